// The parallel port over the ppdev double, with a scripted printer behind it.
#include <gtest/gtest.h>

#include "link/ecp_port.h"
#include "support/fake_parallel_line.h"
#include "support/fake_spooler.h"
#include "support/scripted_device.h"

namespace halvoran::test {
namespace {

// The ten bytes Connect sends and then must get back as the payload of a record, which
// ConnectWithEcho queues in advance.
const Bytes kConnectCommand = {0x1D, 0x1A, 0x1B, 0x1C, 0x1D, 'M', 'O', 'D', 'E', 0x15};
// Differs from the connect command only in its tenth byte; Disconnect(1) sends it and
// Disconnect(0) sends nothing, as the disconnect cases check.
const Bytes kDisconnectCommand = {0x1D, 0x1A, 0x1B, 0x1C, 0x1D, 'M', 'O', 'D', 'E', 0x16};
// Masks granting no mode in either direction; every negotiation case that answers with it is
// refused.
const NegotiationMasks kNothing{0, 0};

class EcpTest : public ::testing::Test {
protected:
    // Printer a uses the port name of port 1 and b that of port 2, so each test can see which
    // printers an Open or Connect moves to FILE:.
    void SetUp() override {
        port.Configure(1, 10000, 10000);
        spooler.Add("a", "LPT1:");
        spooler.Add("b", "LPT2:");
    }
    // The reply is queued before Connect so the scripted printer has the echo ready when the
    // connect command arrives.
    bool ConnectWithEcho() {
        printer.QueueReply(MakeRecord(kConnectCommand));
        return port.Connect();
    }

    // One virtual clock is shared by the printer, the line and both clock slots of the port, so
    // timeouts pass without real waiting and Elapsed measures them.
    VirtualTime time;
    // Member order matters: the printer needs the clock, the line needs the printer, and the port
    // needs the line and the spooler, so each is built after what it refers to.
    ScriptedDevice printer{time};
    FakeParallelLine line{printer, time};
    FakeSpooler spooler;
    LptMap ports;
    CECP port{PortEnv{nullptr, &time, &time, &spooler}, line, ports};
};

// Connect opens the first parport, negotiates once and opens the device three times; afterwards
// the port is in reply mode, printer a on LPT1: is held on FILE:, b on LPT2: is left alone, and a
// new Configure sets BidiMode back to 0.
TEST_F(EcpTest, ConnectNegotiatesReopensAndChecksTheEcho) {
    ASSERT_TRUE(ConnectWithEcho());
    EXPECT_EQ(line.LastPath(), "/dev/parport0");
    EXPECT_EQ(printer.Writes(), std::vector<Bytes>{kConnectCommand});
    EXPECT_EQ(line.NegotiationCount(), 1);
    EXPECT_EQ(line.OpenCount(), 3);  // Open, reopen before the acknowledgement, reopen after the echo
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.BidiMode, 1);
    EXPECT_EQ(port.ReleaseOnOpen, 0);
    EXPECT_EQ(spooler.Port("a"), "FILE:");
    EXPECT_EQ(spooler.Port("b"), "LPT2:");

    port.Configure(1, 10000, 10000);
    EXPECT_EQ(port.BidiMode, 0);
}

// Port number 2 maps to /dev/parport1 and the name LPT2:, so only b is moved and a stays on LPT1:.
TEST_F(EcpTest, PortTwoOpensTheSecondParportAndMovesLpt2Printers) {
    port.Configure(2, 10000, 10000);
    ASSERT_TRUE(ConnectWithEcho());
    EXPECT_EQ(line.LastPath(), "/dev/parport1");
    EXPECT_EQ(port.SpoolerPortName(), "LPT2:");
    EXPECT_EQ(spooler.Port("a"), "LPT1:");
    EXPECT_EQ(spooler.Port("b"), "FILE:");
}

// The second Open is refused without closing or reopening the device, which is why OpenCount stays
// at 1.
TEST_F(EcpTest, OpenOnAnOpenPortFailsAndKeepsTheDevice) {
    ASSERT_TRUE(port.Open());
    EXPECT_FALSE(port.Open());
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(line.OpenCount(), 1);
}

// With the open refused, Connect fails before anything reaches the printer.
TEST_F(EcpTest, AFailedOpenFailsConnect) {
    line.FailOpen(true);
    EXPECT_FALSE(ConnectWithEcho());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(printer.Writes().empty());
}

// One negotiation answer that the line gives every time, and whether SetBidiMode(1) must succeed
// with it.
struct NegotiationCase {
    const char* Title;
    NegotiationResult Answer;
    bool Granted;
};

// A granted mode counts even with NotConnected, Failed ignores whatever the masks hold, and masks
// holding neither kChannelNibble nor kIeeeCompatibility grant nothing.
const NegotiationCase kNegotiationCases[] = {
    {"nibble reverse granted", {NegotiateStatus::Done, {kChannelNibble, 0}}, true},
    {"compatibility forward granted", {NegotiateStatus::Done, {0, kIeeeCompatibility}}, true},
    {"not connected but a mode granted", {NegotiateStatus::NotConnected, {kChannelNibble, 0}}, true},
    {"not connected, nothing granted", {NegotiateStatus::NotConnected, kNothing}, false},
    {"answered, nothing granted", {NegotiateStatus::Done, kNothing}, false},
    {"other failure ignores the masks", {NegotiateStatus::Failed, {kChannelNibble, kIeeeCompatibility}}, false},
    {"only modes not asked for", {NegotiateStatus::Done, {0x0004, 0x0001}}, false},
};

class EcpNegotiationTest : public EcpTest, public ::testing::WithParamInterface<NegotiationCase> {};

// A granted case negotiates once; a refused one keeps retrying until at least kNegotiationLimitMs
// have passed, ends within two retry intervals after that, and leaves the port open.
TEST_P(EcpNegotiationTest, GrantedModesDecideAndRefusalGivesUpAfterTenSeconds) {
    const NegotiationCase& c = GetParam();
    SCOPED_TRACE(c.Title);
    line.SetNegotiationAnswer(c.Answer);
    ASSERT_TRUE(port.Open());
    const uint64_t start = time.Elapsed();
    EXPECT_EQ(port.SetBidiMode(1), c.Granted);
    EXPECT_EQ(port.BidiMode, c.Granted ? 1 : 0);
    if (c.Granted) {
        EXPECT_EQ(line.NegotiationCount(), 1);
        return;
    }
    const uint64_t spent = time.Elapsed() - start;
    EXPECT_GE(spent, kNegotiationLimitMs);
    // The upper bound makes the retry loop stop soon after the limit, not merely at some later
    // point.
    EXPECT_LT(spent, kNegotiationLimitMs + 2 * kNegotiationRetryMs);
    // Attempts are spaced by sleeps, not run back to back.
    EXPECT_LE(line.NegotiationCount(), static_cast<int>(kNegotiationLimitMs / kNegotiationRetryMs) + 2);
    EXPECT_TRUE(port.IsOpen());
}

// Rows are named by index because gtest test names can't hold the spaces in Title; the title
// appears through SCOPED_TRACE instead.
INSTANTIATE_TEST_SUITE_P(Answers, EcpNegotiationTest, ::testing::ValuesIn(kNegotiationCases),
                         [](const auto& info) { return std::to_string(info.index); });

// Five NotConnected answers and one Failed answer, none of them granting a mode, are each retried;
// the seventh negotiation gets the line's default answer and Connect succeeds well before the
// limit.
TEST_F(EcpTest, NegotiationRetriesUntilThePrinterAnswers) {
    for (int i = 0; i < 5; ++i) line.QueueNegotiation({NegotiateStatus::NotConnected, kNothing});
    line.QueueNegotiation({NegotiateStatus::Failed, kNothing});
    ASSERT_TRUE(ConnectWithEcho());
    EXPECT_EQ(line.NegotiationCount(), 7);
    EXPECT_LT(time.Elapsed(), kNegotiationLimitMs);
}

struct AckCase {
    const char* Title;
    Bytes Ack;
    bool Accepted;
};

// Only the exact two bytes in this order accept; a missing, wrong, lone or reversed second byte
// refuses.
const AckCase kAckCases[] = {
    {"ESC backslash", {0x1B, 0x5C}, true},
    {"no acknowledgement", {}, false},
    {"ESC then another byte", {0x1B, 0x41}, false},
    {"a single ESC", {0x1B}, false},
    {"reversed", {0x5C, 0x1B}, false},
};

class EcpAckTest : public EcpTest, public ::testing::WithParamInterface<AckCase> {};

TEST_P(EcpAckTest, OnlyEscBackslashAcknowledges) {
    const AckCase& c = GetParam();
    SCOPED_TRACE(c.Title);
    line.SetAcknowledgement(c.Ack);
    ASSERT_TRUE(port.Open());
    const uint64_t start = time.Elapsed();
    EXPECT_EQ(port.SetBidiMode(1), c.Accepted);
    EXPECT_EQ(port.BidiMode, c.Accepted ? 1 : 0);
    // With fewer than two bytes the port waits the whole ReadTimeout for the rest; two wrong bytes
    // may be refused at once, so no time is checked for them.
    if (c.Ack.size() < 2) EXPECT_GE(time.Elapsed() - start, port.ReadTimeout);
}

INSTANTIATE_TEST_SUITE_P(Acks, EcpAckTest, ::testing::ValuesIn(kAckCases),
                         [](const auto& info) { return std::to_string(info.index); });

// After Connect the port is already in reply mode, so SetBidiMode(1) reopens the device without
// negotiating and then waits for the acknowledgement: first with nothing delivered, then with ESC
// backslash waiting.
TEST_F(EcpTest, WhileInReplyModeSetBidiModeSkipsNegotiationButStillWaitsForTheAck) {
    ASSERT_TRUE(ConnectWithEcho());
    const int opens = line.OpenCount();
    EXPECT_FALSE(port.SetBidiMode(1));  // nothing acknowledges without a negotiation
    EXPECT_EQ(line.NegotiationCount(), 1);
    EXPECT_EQ(line.OpenCount(), opens + 1);

    printer.Deliver({0x1B, 0x5C});
    EXPECT_TRUE(port.SetBidiMode(1));
    EXPECT_EQ(line.NegotiationCount(), 1);
}

// After each record is read the device is reopened once, and the marker flag that MakeRecord set
// in the header shows up in RecordMarker.
TEST_F(EcpTest, EveryRecordIsFollowedByAReopen) {
    ASSERT_TRUE(ConnectWithEcho());
    printer.QueueReply(MakeRecord("hello", true));
    const Bytes request = ToBytes("GET");
    ASSERT_TRUE(port.Write(request.data(), static_cast<uint32_t>(request.size())));
    // Opens are counted after the write, so the check sees only the reopen caused by the read.
    const int opens = line.OpenCount();
    uint8_t buffer[64] = {};
    uint32_t length = sizeof buffer;
    ASSERT_TRUE(port.ReadRecord(buffer, length));
    EXPECT_EQ(Bytes(buffer, buffer + length), ToBytes("hello"));
    EXPECT_EQ(port.RecordMarker, 1);
    EXPECT_EQ(line.OpenCount(), opens + 1);
    EXPECT_TRUE(port.IsOpen());
}

// When the reopen after a record fails, ReadRecord returns false, but the four bytes and their
// length are already in the buffer, and the port ends up closed.
TEST_F(EcpTest, AFailedReopenFailsTheReadWithTheRecordInTheBuffer) {
    ASSERT_TRUE(ConnectWithEcho());
    printer.QueueReply(MakeRecord("page"));
    const Bytes request = ToBytes("GET");
    ASSERT_TRUE(port.Write(request.data(), static_cast<uint32_t>(request.size())));
    line.FailOpen(true);
    uint8_t buffer[64] = {};
    uint32_t length = sizeof buffer;
    EXPECT_FALSE(port.ReadRecord(buffer, length));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(Bytes(buffer, buffer + 4), ToBytes("page"));
    EXPECT_FALSE(port.IsOpen());
}

// Each call uses the WriteTimeout current at that call, whether larger or smaller than the one
// before, and a stalled write takes exactly that much virtual time; the port stays open.
TEST_F(EcpTest, AStalledWriteFailsAfterTheWriteTimeoutOfItsCall) {
    ASSERT_TRUE(port.Open());
    line.StallWrites(true);
    const uint8_t data[] = {1, 2, 3};
    for (uint32_t limit : {10000u, 200000u, 500u}) {
        port.WriteTimeout = limit;
        const uint64_t start = time.Elapsed();
        EXPECT_FALSE(port.Write(data, sizeof data));
        EXPECT_EQ(time.Elapsed() - start, limit);
    }
    EXPECT_TRUE(port.IsOpen());
}

// A printer that takes no data fails Connect before any write counts, and Release still puts a
// back on LPT1:.
TEST_F(EcpTest, APrinterThatNeverTakesDataFailsConnect) {
    line.StallWrites(true);
    EXPECT_FALSE(ConnectWithEcho());
    EXPECT_TRUE(printer.Writes().empty());
    EXPECT_TRUE(port.Release());
    EXPECT_EQ(spooler.Port("a"), "LPT1:");
}

struct DisconnectCase {
    const char* Title;
    uint8_t Mode;
    bool StallWrites;
    std::vector<Bytes> Sent;
};

// Either mode and even a refused disconnect write still end in a closed port with the printers
// given back.
const DisconnectCase kDisconnectCases[] = {
    {"mode 1 tells the printer", 1, false, {kDisconnectCommand}},
    {"mode 0 sends nothing", 0, false, {}},
    {"a refused disconnect command still closes", 1, true, {}},
};

class EcpDisconnectTest : public EcpTest, public ::testing::WithParamInterface<DisconnectCase> {};

// Disconnect returns true in every case, clears BidiMode, sets ReleaseOnOpen so the next Open
// holds the printers again, and empties the held list.
TEST_P(EcpDisconnectTest, EndsReplyModeReturnsPrintersAndCloses) {
    const DisconnectCase& c = GetParam();
    SCOPED_TRACE(c.Title);
    ASSERT_TRUE(ConnectWithEcho());
    // The writes made by Connect are skipped, so only what Disconnect sent is compared with Sent.
    const size_t before = printer.Writes().size();
    line.StallWrites(c.StallWrites);
    EXPECT_TRUE(port.Disconnect(c.Mode));
    std::vector<Bytes> writes = printer.Writes();
    EXPECT_EQ(std::vector<Bytes>(writes.begin() + static_cast<long>(before), writes.end()), c.Sent);
    EXPECT_EQ(port.BidiMode, 0);
    EXPECT_EQ(port.ReleaseOnOpen, 1);
    EXPECT_EQ(port.HeldPrinterCount, 0);
    EXPECT_EQ(spooler.Port("a"), "LPT1:");
    EXPECT_FALSE(port.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Modes, EcpDisconnectTest, ::testing::ValuesIn(kDisconnectCases),
                         [](const auto& info) { return std::to_string(info.index); });

// A port that was never opened refuses Disconnect and writes nothing.
TEST_F(EcpTest, DisconnectOnAClosedPortFailsAndSendsNothing) {
    EXPECT_FALSE(port.Disconnect(1));
    EXPECT_TRUE(printer.Writes().empty());
}

// Close leaves a held on FILE:, while Release gives it back, clears the held count and sets
// ReleaseOnOpen again.
TEST_F(EcpTest, CloseKeepsPrintersHeldReleaseGivesThemBackAndRearms) {
    ASSERT_TRUE(ConnectWithEcho());
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(spooler.Port("a"), "FILE:");
    EXPECT_EQ(port.HeldPrinterCount, 1);

    EXPECT_TRUE(port.Release());
    EXPECT_EQ(spooler.Port("a"), "LPT1:");
    EXPECT_EQ(port.HeldPrinterCount, 0);
    EXPECT_EQ(port.ReleaseOnOpen, 1);
    EXPECT_EQ(printer.Writes().size(), 1u);  // only the connect command

    // Release ended the use of the port: the next Open holds the printers
    // again, so no job can start on the line while the tool uses it.
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(spooler.Port("a"), "FILE:");
    port.Release();
}

}  // namespace
}  // namespace halvoran::test
