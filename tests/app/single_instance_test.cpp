// The single-instance guard and the start-up that uses it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "app/vk_app.h"
#include "support/temp_folder.h"

namespace halvoran {
namespace {

using test::TempFolder;

// The second object opens the same lock file and is refused while the first holds it, even in one
// process. After Release the same refused object gets it. A folder that does not exist gives
// Failed, not HeldElsewhere.
TEST(InstanceLock, SecondHolderRefusedUntilTheFirstLetsGo) {
    TempFolder folder;
    InstanceLock first, second;
    ASSERT_EQ(first.Acquire(folder.Path(), kInstanceLockName), LockResult::Acquired);
    // A second open of the file, even in this process, does not get the lock.
    EXPECT_EQ(second.Acquire(folder.Path(), kInstanceLockName), LockResult::HeldElsewhere);
    EXPECT_FALSE(second.Held());
    first.Release();
    EXPECT_EQ(second.Acquire(folder.Path(), kInstanceLockName), LockResult::Acquired);
    EXPECT_EQ(InstanceLock().Acquire(folder.Path() + "/missing", kInstanceLockName), LockResult::Failed);
}

// The child takes the lock and waits in pause, and SIGKILL ends it without any Release, so the
// lock must go away with the process itself.
TEST(InstanceLock, AKilledHolderNeverBlocksTheNextCopy) {
    TempFolder folder;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock held;
        // The child reports through the pipe whether it got the lock, so the parent tries only
        // once the lock is surely held.
        char ok = held.Acquire(folder.Path(), kInstanceLockName) == LockResult::Acquired ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char ok = 0;
    // The parent's write end is already closed, so a child that dies before writing makes read
    // return 0 instead of hanging.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, '1');
    InstanceLock mine;
    EXPECT_EQ(mine.Acquire(folder.Path(), kInstanceLockName), LockResult::HeldElsewhere);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // waitpid has reaped the child, so the object refused a moment ago now gets the lock.
    EXPECT_EQ(mine.Acquire(folder.Path(), kInstanceLockName), LockResult::Acquired);
}

// Records the startup messages and the settings path of each window run. DuringRun lets a test act
// while the first copy's window is still open.
class RecordingHost : public AppHost {
public:
    void ShowStartupMessage(const std::string& text) override { Messages.push_back(text); }
    void RunMainWindow(const ProgramPlaces& places) override {
        Runs.push_back(places.SettingsPath);
        if (DuringRun) DuringRun();
    }
    std::vector<std::string> Messages;
    std::vector<std::string> Runs;
    std::function<void()> DuringRun;
};

TEST(StartUp, OneCopyRunsTheOtherIsToldAndEnds) {
    TempFolder runtime, program;
    const ProgramPlaces exe = PortablePlaces(program.Path() + "/halvoran-config");
    CvkApp first, second;
    RecordingHost firstHost, secondHost;
    // The second start happens inside the first copy's window run, the only time the first one
    // holds the lock.
    firstHost.DuringRun = [&] {
        EXPECT_EQ(second.InitInstance(secondHost, runtime.Path(), exe), StartResult::AlreadyRunning);
    };
    EXPECT_EQ(first.InitInstance(firstHost, runtime.Path(), exe), StartResult::Ran);
    // The settings path is the folder holding halvoran-config plus /sysinfo.inf.
    EXPECT_EQ(firstHost.Runs, std::vector<std::string>{program.Path() + "/sysinfo.inf"});
    EXPECT_EQ(secondHost.Messages, std::vector<std::string>{"One Program is running"});
    EXPECT_TRUE(secondHost.Runs.empty());
    // The lock is dropped once InitInstance returns, which is why the object refused earlier can
    // run afterwards.
    EXPECT_FALSE(first.InstanceMutex.Held()) << "released when the window has ended";

    RecordingHost again;
    EXPECT_EQ(second.InitInstance(again, runtime.Path(), exe), StartResult::Ran);
}

TEST(StartUp, MissingPageCacheIsNamedAndNothingRuns) {
    TempFolder runtime, program;
    std::filesystem::remove_all(program.PageCache());
    CvkApp app;
    RecordingHost host;
    EXPECT_EQ(app.InitInstance(host, runtime.Path(), PortablePlaces(program.Path() + "/halvoran-config")),
              StartResult::BadProgramFolder);
    ASSERT_EQ(host.Messages.size(), 1u);
    EXPECT_NE(host.Messages[0].find(program.PageCache()), std::string::npos) << host.Messages[0];
    EXPECT_TRUE(host.Runs.empty());
    EXPECT_FALSE(app.InstanceMutex.Held());

    // One slash and 250 letters, 251 characters in all, must be reported as too long.
    std::string deep = "/" + std::string(250, 'd');
    EXPECT_NE(ProgramFolderProblem(deep).find("too long"), std::string::npos);
}

}  // namespace
}  // namespace halvoran
