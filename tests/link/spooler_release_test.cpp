// Moving installed printers off the port and back, against a spooler double.
#include <gtest/gtest.h>

#include <set>

#include "platform/clock.h"
#include "support/fake_spooler.h"
#include "support/scripted_device.h"
#include "support/stream_port.h"

namespace halvoran {
namespace {

using test::FakeSpooler;

// One spooler printer: its port before the test, after ReleaseSpoolerPort, and after
// RestoreSpoolerPort.
struct Printer {
    std::string Name;
    std::string Port;
    std::string AfterRelease;  // port text while the tool holds the port
    std::string AfterRestore;
};

struct SpoolerCase {
    const char* Title;
    uint8_t Kind;
    uint8_t PortNumber;
    std::vector<Printer> Printers;
    bool Released;  // ReleaseSpoolerPort's result
    // Printers the spooler doesn't let anyone change, and printers whose change fails.
    std::set<std::string> Denied = {};
    std::set<std::string> Failing = {};
    std::string MovedMeanwhile = {};  // printer the user moves to "LPT3:" while held
};

// A port matches only by its exact name with the colon, in any case; lists and colonless names
// stay put; a denied printer stops the pass, so later ones stay; a failed change skips only that
// printer; USB ports move nothing and Release returns false.
const SpoolerCase kCases[] = {
    {"two on the port, one elsewhere", kPortParallel, 1,
     {{"a", "LPT1:", "FILE:", "LPT1:"}, {"b", "LPT2:", "LPT2:", "LPT2:"}, {"c", "LPT1:", "FILE:", "LPT1:"}}, true},
    {"lower case port comes back upper case", kPortSerial, 2, {{"a", "com2:", "FILE:", "COM2:"}}, true},
    {"list of ports and name without colon stay", kPortSerial, 2,
     {{"a", "COM1:,COM2:", "COM1:,COM2:", "COM1:,COM2:"}, {"b", "COM2", "COM2", "COM2"},
      {"c", "COM12:", "COM12:", "COM12:"}},
     true},
    {"serial port name has the colon, parallel name is not confused", kPortSerial, 1,
     {{"a", "LPT1:", "LPT1:", "LPT1:"}, {"b", "COM1:", "FILE:", "COM1:"}}, true},
    {"a printer that may not be changed ends the pass", kPortSerial, 2,
     {{"a", "COM2:", "FILE:", "COM2:"}, {"b", "COM2:", "COM2:", "COM2:"}, {"c", "COM2:", "COM2:", "COM2:"}},
     true, {"b"}},
    {"a failed change skips only that printer", kPortSerial, 2,
     {{"a", "COM2:", "COM2:", "COM2:"}, {"b", "COM2:", "FILE:", "COM2:"}}, true, {}, {"a"}},
    {"a printer moved meanwhile stays where the user put it", kPortParallel, 1,
     {{"a", "LPT1:", "FILE:", "LPT3:"}, {"b", "LPT1:", "FILE:", "LPT1:"}}, true, {}, {}, "a"},
    {"USB takes no part", kPortUsb, 1, {{"a", "COM1:", "COM1:", "COM1:"}, {"b", "LPT1:", "LPT1:", "LPT1:"}}, false},
};

class SpoolerReleaseTest : public ::testing::TestWithParam<SpoolerCase> {};

// Every printer reading FILE: after the release counts as held, so HeldPrinterCount and
// HeldPrinters must both match that count, and Restore must empty both.
TEST_P(SpoolerReleaseTest, MovesExactlyThePortsPrintersAndGivesThemBack) {
    const SpoolerCase& c = GetParam();
    VirtualTime time;
    test::ScriptedDevice device(time);
    FakeSpooler spooler;
    for (const Printer& p : c.Printers) spooler.Add(p.Name, p.Port);
    spooler.Denied = c.Denied;
    spooler.Failing = c.Failing;
    test::StreamPort port({&device, &time, &time, &spooler});
    port.PortKind = c.Kind;
    port.PortNumber = c.PortNumber;

    EXPECT_EQ(port.ReleaseSpoolerPort(), c.Released);
    size_t held = 0;
    for (const Printer& p : c.Printers) {
        EXPECT_EQ(spooler.Port(p.Name), p.AfterRelease) << p.Name;
        if (p.AfterRelease == "FILE:") ++held;
    }
    EXPECT_EQ(port.HeldPrinterCount, held);
    ASSERT_EQ(port.HeldPrinters.size(), held);

    // The user moves the printer while it is held; after Restore it keeps LPT3: instead of going
    // back to its old port.
    if (!c.MovedMeanwhile.empty()) spooler.SetPrinterPort(c.MovedMeanwhile, "LPT3:");
    port.RestoreSpoolerPort();
    for (const Printer& p : c.Printers) EXPECT_EQ(spooler.Port(p.Name), p.AfterRestore) << p.Name;
    EXPECT_EQ(port.HeldPrinterCount, 0);
    EXPECT_TRUE(port.HeldPrinters.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SpoolerReleaseTest, ::testing::ValuesIn(kCases));

struct SpoolerFixture : ::testing::Test {
    VirtualTime time;
    test::ScriptedDevice device{time};
    FakeSpooler spooler;
    test::StreamPort port{{&device, &time, &time, &spooler}};
    SpoolerFixture() { port.PortNumber = 2; }
};

// With 255 printers all are held; with 256 ReleaseSpoolerPort fails and moves none, and after
// Restore p254 reads COM2: in both cases.
TEST_F(SpoolerFixture, NothingIsMovedWith256PrintersButAllWith255) {
    for (int count : {256, 255}) {
        FakeSpooler many;
        for (int i = 0; i < count; ++i) many.Add("p" + std::to_string(i), "COM2:");
        test::StreamPort p({&device, &time, &time, &many});
        p.PortNumber = 2;
        EXPECT_EQ(p.ReleaseSpoolerPort(), count == 255) << count;
        EXPECT_EQ(p.HeldPrinterCount, count == 255 ? 255 : 0) << count;
        EXPECT_EQ(many.Port("p0"), count == 255 ? "FILE:" : "COM2:") << count;
        p.RestoreSpoolerPort();
        EXPECT_EQ(many.Port("p254"), "COM2:");
    }
}

// While printers are held a second release returns false, and b, added meanwhile, stays on COM2:.
TEST_F(SpoolerFixture, SecondReleaseWhileHeldDoesNothing) {
    spooler.Add("a", "COM2:");
    ASSERT_TRUE(port.ReleaseSpoolerPort());
    spooler.Add("b", "COM2:");
    EXPECT_FALSE(port.ReleaseSpoolerPort());
    EXPECT_EQ(spooler.Port("b"), "COM2:");
    EXPECT_EQ(port.HeldPrinterCount, 1);
}

// An unreadable printer is skipped while the others still move; a spooler that can't be listed
// makes the release fail with nothing held.
TEST_F(SpoolerFixture, UnlistableOrUnreadableSpoolerMovesNothing) {
    spooler.Add("a", "COM2:");
    spooler.Add("b", "COM2:");
    spooler.Unreadable = {"a"};
    EXPECT_TRUE(port.ReleaseSpoolerPort());
    EXPECT_EQ(spooler.Port("a"), "COM2:");
    EXPECT_EQ(spooler.Port("b"), "FILE:");
    port.RestoreSpoolerPort();

    spooler.FailList = true;
    EXPECT_FALSE(port.ReleaseSpoolerPort());
    EXPECT_EQ(port.HeldPrinterCount, 0);
}

// Connect holds a and clears ReleaseOnOpen; Release and Disconnect each give a back and set
// ReleaseOnOpen, so the following Open holds a again.
TEST_F(SpoolerFixture, OpenMovesPrintersOncePerConnectionAndEveryEndGivesThemBack) {
    spooler.Add("a", "COM2:");
    const ModeCommand connect = MakeModeCommand(kModeConnect);
    device.QueueReply(test::MakeRecord(test::Bytes(connect.begin(), connect.end())));
    ASSERT_TRUE(port.Connect());
    EXPECT_EQ(spooler.Port("a"), "FILE:");
    EXPECT_EQ(port.ReleaseOnOpen, 0);
    // Release (after a failed connect or an upload) gives the port back and
    // ends the use: the next Open holds the printers again.
    port.Release();
    EXPECT_EQ(spooler.Port("a"), "COM2:");
    EXPECT_EQ(port.ReleaseOnOpen, 1);
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(spooler.Port("a"), "FILE:");
    EXPECT_TRUE(port.Disconnect(1));
    EXPECT_EQ(spooler.Port("a"), "COM2:");
    EXPECT_EQ(port.ReleaseOnOpen, 1);

    // A link error closes the port alone; the Disconnect that follows finds
    // it closed, sends nothing and still gives the printers back.
    ASSERT_TRUE(port.Open());
    // Looks like a connected port, so that Close alone leaves a held.
    port.ReleaseOnOpen = 0;
    port.Close();
    EXPECT_EQ(spooler.Port("a"), "FILE:");
    const size_t writes = device.Writes().size();
    EXPECT_FALSE(port.Disconnect(1));
    EXPECT_EQ(device.Writes().size(), writes);
    EXPECT_EQ(spooler.Port("a"), "COM2:");
    EXPECT_EQ(port.HeldPrinterCount, 0);
    EXPECT_EQ(port.ReleaseOnOpen, 1);
}

// A busy printer makes Open fail with JobPrinting: Changes shows a and then b set to FILE:, then a
// set back, and c is never reached; b still reads COM2: and nothing stays held.
TEST_F(SpoolerFixture, APrinterPrintingAJobKeepsThePortClosedAndNothingStaysHeld) {
    for (const char* name : {"a", "b", "c"}) spooler.Add(name, "COM2:");
    spooler.Busy = {"b"};
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LastFailure().Reason, FailureReason::JobPrinting);
    EXPECT_EQ(port.HeldPrinterCount, 0);
    for (const char* name : {"a", "b", "c"}) EXPECT_EQ(spooler.Port(name), "COM2:") << name;
    EXPECT_EQ(spooler.Changes, (std::vector<std::string>{"a=FILE:", "b=FILE:", "a=COM2:"})) << "c was not touched";

    // Once the job is done the next Open holds them all.
    spooler.Busy.clear();
    ASSERT_TRUE(port.Open());
    EXPECT_FALSE(port.LastFailure().Known());
    for (const char* name : {"a", "b", "c"}) EXPECT_EQ(spooler.Port(name), "FILE:") << name;
    port.Release();
}

}  // namespace
}  // namespace halvoran
