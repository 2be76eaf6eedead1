// The parallel port over the real ParportLine (ppdev), in this process and
// through halvoran-cli, on the emulated /dev/parport0.
#include <gtest/gtest.h>

#include <chrono>

#include "cli/cli_fixture.h"
#include "link/ecp_port.h"
#include "parport_bed.h"
#include "platform/lpt_map.h"
#include "platform/parport_line.h"
#include "testbed.h"

namespace halvoran::kernel {
namespace {

using Clock = std::chrono::steady_clock;

// Runs the CLI on the lpt interface, port 1, using the fixture's folder, with each test's
// arguments appended.
class ParportCliTest : public test::CliTest {
protected:
    test::CliRun RunLpt(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--folder", folder.Path(), "--interface", "lpt", "--port", "1"};
        all.insert(all.end(), args.begin(), args.end());
        return Run(all);
    }

    Testbed bed;
};

// The parameter sets ByteMode, so the same test covers both reverse modes.
class ParportReverseModes : public ParportCliTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ParportReverseModes, GetsAPageInTheReverseModeThePortOffers) {
    ParportOptions options;
    options.ByteMode = GetParam();
    ParportBed port(bed, options);
    test::CliRun run = RunLpt({"get", "/status.htm"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("Up time"), std::string::npos);
    // Proves that the read used the mode the port offered, not just that a page came back.
    EXPECT_EQ(port.LastReverseMode(), GetParam() ? "byte" : "nibble");
}

INSTANTIATE_TEST_SUITE_P(Modes, ParportReverseModes, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "byte" : "nibble"); });

// The port is held for 3 s; the CLI's claim waits in the queue, and the pump grants it after the
// hold ends.
TEST_F(ParportCliTest, APortClaimedForAFewSecondsIsWaitedFor) {
    ParportBed port(bed, {});
    port.ClaimElsewhere(3000);
    test::CliRun run = RunLpt({"get", "/status.htm"});
    EXPECT_EQ(run.Status, 0) << run.Err;
}

// A hold that never ends: the CLI must give up with status 2, within 15 s.
TEST_F(ParportCliTest, APortClaimedForGoodFailsWithinTheTenSeconds) {
    ParportBed port(bed, {});
    port.ClaimElsewhere(UINT32_MAX);
    const auto start = Clock::now();
    test::CliRun run = RunLpt({"probe"});
    EXPECT_EQ(run.Status, 2) << run.Err;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
}

// An in-process link over the real ParportLine. The members are declared in the order the
// constructor needs, so ports and line exist before port is built from them.
struct Rig {
    Rig() : line(SystemClock(), SystemSleeper()), port({nullptr, &SystemClock(), &SystemSleeper(), nullptr}, line, ports) {
        // Configures port 1 with two values of 10000; the silent-printer test expects Connect to
        // take at least 10000 ms.
        port.Configure(1, 10000, 10000);
    }
    LptMap ports;
    ParportLine line;
    CECP port;
};

struct SilentCase {
    const char* Name;
    bool Ieee1284;
    bool Acknowledges;
};

class ParportSilentPrinter : public ::testing::TestWithParam<SilentCase> {};

// A printer that does not answer yet gets the link's whole 10 s, not a failure at the first read.
TEST_P(ParportSilentPrinter, GetsTheFullTenSeconds) {
    Testbed bed;
    ParportOptions options;
    options.Ieee1284 = GetParam().Ieee1284;
    options.Acknowledges = GetParam().Acknowledges;
    ParportBed printer(bed, options);
    Rig rig;
    const auto start = Clock::now();
    // Connect must fail only after the full time has passed (between 10 and 15 s), not at the
    // first refused read.
    EXPECT_FALSE(rig.port.Connect());
    const auto spent = Clock::now() - start;
    EXPECT_GE(spent, std::chrono::milliseconds(10000));
    EXPECT_LT(spent, std::chrono::milliseconds(15000));
    rig.port.Release();
}

// Two ways a printer stays silent: it answers no IEEE 1284 negotiation (reads fail with EIO), or
// it negotiates but sends no acknowledgement.
INSTANTIATE_TEST_SUITE_P(Printers, ParportSilentPrinter,
                         ::testing::Values(SilentCase{"not_ieee1284", false, true},
                                           SilentCase{"no_acknowledgement", true, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ParportBedTest, AVanishedPortEndsTheWaitAtOnce) {
    Testbed bed;
    ParportBed printer(bed, {});
    Rig rig;
    ASSERT_TRUE(rig.port.Connect());
    // After Unplug, every call fails with ENODEV, so ReadRecord must fail within 2 s instead of
    // waiting out its time.
    printer.Unplug();
    const auto start = Clock::now();
    uint8_t buffer[64];
    uint32_t length = sizeof buffer;
    EXPECT_FALSE(rig.port.ReadRecord(buffer, length));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    rig.port.Release();
}

}  // namespace
}  // namespace halvoran::kernel
