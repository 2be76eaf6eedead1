// The window's state as server-sent events: revisions move only on a real
// change, a late subscriber starts from the whole current state, every
// subscriber sees the latest state, and closing ends every wait.
#include <gtest/gtest.h>

#include <thread>

#include "cli/serve/state_broadcaster.h"

namespace halvoran::serve {
namespace {

using namespace std::chrono_literals;

void SetMessage(StateBroadcaster& b, const std::string& text) {
    b.Update([&](WindowState& s) { s.Status.Message = text; });
}

TEST(StateBroadcasterTest, RevisionMovesOnlyOnAChange) {
    StateBroadcaster b;
    const uint64_t start = b.Revision();
    EXPECT_EQ(b.Update([](WindowState& s) { s.Status.Message = "Not connected to printer"; }), start + 1);
    EXPECT_EQ(b.Update([](WindowState& s) { s.Status.Message = "Not connected to printer"; }), start + 1);
    EXPECT_EQ(b.Update([](WindowState& s) { s.Controls["ConnectButton"].Enabled = false; }), start + 2);
}

TEST(StateBroadcasterTest, LateSubscriberGetsTheWholeCurrentStateFirst) {
    StateBroadcaster b;
    b.Update([](WindowState& s) {
        s.Controls["InterfaceList"] = {"", true, true, {"USB Port", "LPT Port", "COM Port"}, 2, {}, {}};
        s.Status = {"State:", "Printer has been successfully connected ", "", "#000000", "#000000"};
    });
    SetMessage(b, "/cfgs.htm is loaded !");

    StateStream late(b, 10ms);
    std::string chunk;
    ASSERT_TRUE(late.Next(chunk));
    EXPECT_TRUE(chunk.starts_with("id: " + std::to_string(b.Revision()) + "\nevent: state\ndata: {"));
    EXPECT_TRUE(chunk.ends_with("}\n\n"));
    EXPECT_NE(chunk.find("\"rows\":[\"USB Port\",\"LPT Port\",\"COM Port\"],\"selected\":2"), std::string::npos);
    EXPECT_NE(chunk.find("\"message\":\"/cfgs.htm is loaded !\""), std::string::npos);
    // Nothing new: an empty chunk after the wait, not a repeat.
    ASSERT_TRUE(late.Next(chunk));
    EXPECT_EQ(chunk, "");
}

TEST(StateBroadcasterTest, TwoSubscribersEndOnTheSameLatestState) {
    StateBroadcaster b;
    StateStream first(b, 10ms), second(b, 10ms);
    std::string a, c;
    ASSERT_TRUE(first.Next(a));
    // Several changes while the second subscriber was not reading: it gets
    // the latest state in one event, the first one too.
    for (const char* text : {"This change requires a reset of the printer, please wait  14",
                             "This change requires a reset of the printer, please wait  13"}) {
        SetMessage(b, text);
    }
    ASSERT_TRUE(first.Next(a));
    ASSERT_TRUE(second.Next(c));
    EXPECT_EQ(a, c);
    EXPECT_NE(a.find("wait  13"), std::string::npos);
}

TEST(StateBroadcasterTest, AWaitingSubscriberWakesOnChangeAndOnClose) {
    StateBroadcaster b;
    StateStream stream(b, 10s);
    std::string chunk;
    ASSERT_TRUE(stream.Next(chunk));
    std::thread changer([&] {
        std::this_thread::sleep_for(20ms);
        SetMessage(b, "Connecting the printer, please wait!");
    });
    ASSERT_TRUE(stream.Next(chunk));  // would take 10 s without the wake-up
    changer.join();
    EXPECT_NE(chunk.find("Connecting the printer"), std::string::npos);

    std::thread closer([&] {
        std::this_thread::sleep_for(20ms);
        b.Close();
    });
    EXPECT_FALSE(stream.Next(chunk));
    closer.join();
}

TEST(WindowStateJsonTest, EscapesWhatCouldBreakTheLineOrThePage) {
    EXPECT_EQ(JsonString("a\"b\\c\nd\x01</script>"), "\"a\\\"b\\\\c\\nd\\u0001\\u003c/script>\"");
    // UTF-8 passes unchanged.
    EXPECT_EQ(JsonString("未连接到打印机"), "\"未连接到打印机\"");
}

}  // namespace
}  // namespace halvoran::serve
