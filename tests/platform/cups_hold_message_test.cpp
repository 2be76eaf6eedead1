// The owner written into a queue's hold message, read back, and whether that
// owner still runs.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/cups_hold_message.h"

namespace halvoran {
namespace {

// The message is compared word for word, then parsed back; comparing the whole ProcessOwner shows
// that the pid 4711, the start 123456 and the host all survive the round trip.
TEST(HoldMessage, NamesItsOwnerAndReadsBackExactly) {
    const ProcessOwner owner{4711, 123456, "print-server.example"};
    const std::string message = HoldMessage(owner);
    EXPECT_EQ(message,
              "Held by Halvoran Config Tool while it uses the port (process 4711 on print-server.example, start "
              "123456)");
    std::optional<ProcessOwner> read;
    ASSERT_TRUE(IsHoldMessage(message, read));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, owner);
}

TEST(HoldMessage, OtherTextsAreNoHoldAndTheBareTextHasNoOwner) {
    struct Case {
        std::string Message;
        bool Hold;
    } cases[] = {
        {kHeldMessage, true},  // written by earlier versions
        {"", false},
        {"Job stopped due to printer being paused.", false},
        {"maintenance", false},
        {std::string(kHeldMessage) + ".", false},
        {std::string(kHeldMessage) + " (process x on box, start 1)", false},
        {std::string(kHeldMessage) + " (process 12 on box, start 1", false},
        {std::string(kHeldMessage) + " (process 12 on box, start 1) and more", false},
        {std::string(kHeldMessage) + " (process 12 on , start 1)", false},
    };
    for (const Case& c : cases) {
        // The owner is seeded with a value so that each case shows IsHoldMessage clears it, even
        // for the bare kHeldMessage, which still counts as a hold.
        std::optional<ProcessOwner> owner{ProcessOwner{1, 1, "x"}};
        EXPECT_EQ(IsHoldMessage(c.Message, owner), c.Hold) << c.Message;
        // A pid that is not a number, a missing ")", trailing text or an empty host all reject the
        // message and leave no owner.
        EXPECT_FALSE(owner.has_value()) << c.Message;
    }
}

TEST(ProcessOwner, OnlyAnEndedProcessOnThisHostHasStoppedRunning) {
    const ProcessOwner self = CurrentProcessOwner();
    EXPECT_EQ(self.Pid, static_cast<long>(getpid()));
    EXPECT_NE(self.StartTicks, 0u);
    EXPECT_TRUE(OwnerRuns(self));

    ProcessOwner reused = self;  // the same id taken by a later process
    // The same pid with other start ticks counts as a different process, so OwnerRuns compares
    // start ticks as well as the pid.
    reused.StartTicks += 1;
    EXPECT_FALSE(OwnerRuns(reused));

    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // The child exits at once and is reaped, so its pid names a process that has ended.
    waitpid(child, nullptr, 0);
    ProcessOwner ended = self;
    ended.Pid = child;
    EXPECT_FALSE(OwnerRuns(ended));

    // A process on another host cannot be checked from here, so OwnerRuns answers true and such a
    // hold is left alone.
    ended.Host = self.Host + "-elsewhere";
    EXPECT_TRUE(OwnerRuns(ended)) << "a copy on another host cannot be asked";
}

}  // namespace
}  // namespace halvoran
