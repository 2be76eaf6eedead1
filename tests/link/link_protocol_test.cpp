/*
 * Tests the stream port's link protocol against a scripted device: the mode commands and record
 * headers, the connect handshake that needs the command echoed back as a record, the cause each
 * failed Connect records, record reads with their marker, size limit and inactivity timeout, and
 * Disconnect. Device and port share one VirtualTime clock, so timeouts pass at once and Elapsed
 * measures them. LinkTest gives each test a fresh device and port; tests that need several build
 * them from the same clock.
 */
#include <gtest/gtest.h>

#include <functional>

#include "link/frames.h"
#include "support/scripted_device.h"
#include "support/stream_port.h"

namespace halvoran::test {
namespace {

// These are the same bytes that MakeModeCommand(kModeConnect) builds, as
// Frames.ModeCommandsAndBlocks checks.
const Bytes kConnectCommand = {0x1D, 0x1A, 0x1B, 0x1C, 0x1D, 'M', 'O', 'D', 'E', 0x15};

class LinkTest : public ::testing::Test {
protected:
    // Declared in this order because the device needs the clock and the port needs both.
    VirtualTime time;
    ScriptedDevice device{time};
    StreamPort port{PortEnv{&device, &time, &time, nullptr}};
};

TEST(Frames, ModeCommandsAndBlocks) {
    ModeCommand connect = MakeModeCommand(kModeConnect);
    EXPECT_EQ(Bytes(connect.begin(), connect.end()), kConnectCommand);
    // The block carries the disconnect mode's code 0x16 at index 9 and zeros in every byte after
    // it.
    CommandBlock block = MakeCommandBlock(kModeDisconnect);
    EXPECT_EQ(block[9], 0x16);
    for (size_t i = 10; i < block.size(); ++i) EXPECT_EQ(block[i], 0) << i;
}

// The length is read big-endian from bytes 0 and 1 (0x01, 0x02 gives 0x0102), and only 0x55
// followed by 0xAA in bytes 2 and 3 sets the marker.
TEST(Frames, RecordHeaderMarkerNeedsBothBytes) {
    const uint8_t marked[] = {0x01, 0x02, 0x55, 0xAA};
    const uint8_t swapped[] = {0x00, 0x05, 0xAA, 0x55};
    EXPECT_EQ(ParseRecordHeader(marked).Length, 0x0102);
    EXPECT_TRUE(ParseRecordHeader(marked).Marker);
    EXPECT_FALSE(ParseRecordHeader(swapped).Marker);
}

struct EchoCase {
    const char* name;
    Bytes echo;
    bool connects;
};

class ConnectEcho : public LinkTest, public ::testing::WithParamInterface<EchoCase> {};

// Connect writes the command exactly once in every case; a failed connect still leaves the port
// open so that Release can give the printers back.
TEST_P(ConnectEcho, ConnectsOnlyOnAFullMatchingEcho) {
    device.QueueReply(MakeRecord(GetParam().echo));
    EXPECT_EQ(port.Connect(), GetParam().connects);
    ASSERT_EQ(device.Writes().size(), 1u);
    EXPECT_EQ(device.Writes()[0], kConnectCommand);
    EXPECT_EQ(port.ReleaseOnOpen, 0);
    EXPECT_TRUE(port.IsOpen()) << "a failed connect leaves the port open for Release";
}

// The connect command with its tenth byte replaced, used for wrong echoes and for the disconnect
// command.
Bytes WithCode(uint8_t code) {
    Bytes b = kConnectCommand;
    b[9] = code;
    return b;
}

// Adds two bytes after the command; twelveBytes shows that an echo longer than the command still
// connects, so only the first ten bytes are compared.
Bytes Extended(Bytes b) {
    b.push_back(0xEE);
    b.push_back(0xFF);
    return b;
}

INSTANTIATE_TEST_SUITE_P(Echoes, ConnectEcho,
                         ::testing::Values(EchoCase{"exact", kConnectCommand, true},
                                           EchoCase{"nineBytes", Bytes(kConnectCommand.begin(), kConnectCommand.end() - 1), false},
                                           EchoCase{"wrongCode", WithCode(0x16), false},
                                           EchoCase{"twelveBytes", Extended(kConnectCommand), true},
                                           EchoCase{"empty", Bytes{}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A silent printer fails Connect only after at least 10000 ms of virtual time.
TEST_F(LinkTest, ConnectFailsWhenThePrinterIsSilent) {
    device.FallSilent();
    EXPECT_FALSE(port.Connect());
    EXPECT_GE(time.Elapsed(), 10000u);
}

TEST_F(LinkTest, ConnectFailsWhenOpenFails) {
    device.FailOpen(true);
    EXPECT_FALSE(port.Connect());
    EXPECT_TRUE(device.Writes().empty());
}

// Each failing step of a Connect leaves its cause; a good Connect none.
TEST_F(LinkTest, FailedConnectRecordsTheStepThatFailed) {
    // One byte more than kReplyBufferSize, so the echo record cannot fit in the reply buffer.
    Bytes huge = kConnectCommand;
    huge.resize(kReplyBufferSize + 1, 0x41);
    struct Case {
        const char* Name;
        std::function<void(ScriptedDevice&)> Arrange;
        FailureStep Step;
        FailureReason Reason;
        const char* Text;
    } cases[] = {
        {"open refused", [](ScriptedDevice& d) { d.FailOpen(true); }, FailureStep::Open,
         FailureReason::PermissionDenied, "Permission denied"},
        {"write refused", [](ScriptedDevice& d) { d.FailWrites(true); }, FailureStep::Write, FailureReason::Other,
         ""},
        {"silent printer", [](ScriptedDevice& d) { d.FallSilent(); }, FailureStep::ReadTimeout,
         FailureReason::NoAnswer, "no answer within 10 s (0 of 4 bytes arrived)"},
        {"wrong echo", [](ScriptedDevice& d) { d.QueueReply(MakeRecord(WithCode(0x16))); }, FailureStep::WrongEcho,
         FailureReason::WrongAnswer, "a wrong answer to the connect command: 1d 1a 1b 1c 1d 4d 4f 44 45 16"},
        {"short echo", [](ScriptedDevice& d) { d.QueueReply(MakeRecord(Bytes(kConnectCommand.begin(), kConnectCommand.end() - 1))); },
         FailureStep::WrongEcho, FailureReason::WrongAnswer, "a short answer"},
        {"oversized echo", [&](ScriptedDevice& d) { d.QueueReply(MakeRecord(huge)); }, FailureStep::OversizedRecord,
         FailureReason::WrongAnswer, "a record of 2049 bytes, the buffer holds 2048"},
    };
    // Each case gets its own device and port so that no earlier failure carries over; the shared
    // clock just keeps advancing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedDevice fresh(time);
        StreamPort failing({&fresh, &time, &time, nullptr});
        c.Arrange(fresh);
        EXPECT_FALSE(failing.Connect());
        const Failure& failure = failing.LastFailure();
        EXPECT_EQ(failure.Step, c.Step);
        EXPECT_EQ(failure.Reason, c.Reason);
        // Text only has to contain the expected words; the write case's empty text matches any
        // text.
        EXPECT_NE(failure.Text.find(c.Text), std::string::npos) << failure.Text;
        EXPECT_EQ(failure.Device, "/dev/test0");
    }
    // A good Connect on the fixture's port must leave no known failure.
    device.QueueReply(MakeRecord(kConnectCommand));
    EXPECT_TRUE(port.Connect());
    EXPECT_FALSE(port.LastFailure().Known());
}

TEST_F(LinkTest, ConnectEchoLargerThanReplyBufferIsRefused) {
    Bytes huge = kConnectCommand;
    huge.resize(kReplyBufferSize + 1, 0x41);
    device.QueueReply(MakeRecord(huge));
    EXPECT_FALSE(port.Connect());
}

// Each record's header flag replaces RecordMarker: set by the first record, cleared by the second.
TEST_F(LinkTest, RecordMarkerIsSetAndClearedPerRecord) {
    ASSERT_TRUE(port.Open());
    device.Deliver(MakeRecord(Bytes{1, 2, 3, 4, 5}, true));
    device.Deliver(MakeRecord(Bytes{6, 7, 8, 9, 10}, false));
    uint8_t buffer[16];
    uint32_t length = sizeof buffer;
    ASSERT_TRUE(port.ReadRecord(buffer, length));
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(port.RecordMarker, 1);
    EXPECT_EQ(buffer[0], 1);
    length = sizeof buffer;
    ASSERT_TRUE(port.ReadRecord(buffer, length));
    EXPECT_EQ(port.RecordMarker, 0);
    EXPECT_EQ(buffer[4], 10);
}

// A zero-length record returns length 0 with no virtual time spent; nothing is written into the
// buffer.
TEST_F(LinkTest, ZeroLengthRecordSucceedsAtOnce) {
    ASSERT_TRUE(port.Open());
    device.Deliver(MakeRecord(Bytes{}));
    uint8_t buffer[4] = {9, 9, 9, 9};
    uint32_t length = sizeof buffer;
    ASSERT_TRUE(port.ReadRecord(buffer, length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(time.Elapsed(), 0u);
}

// A 17-byte record against a capacity of 16 is refused before anything is copied, so all 32 bytes
// stay zero, including those past the capacity.
TEST_F(LinkTest, RecordLargerThanCapacityIsRefusedWithoutOverrun) {
    ASSERT_TRUE(port.Open());
    device.Deliver(MakeRecord(Bytes(17, 0x41)));
    uint8_t buffer[32];
    std::fill(std::begin(buffer), std::end(buffer), 0);
    uint32_t length = 16;
    EXPECT_FALSE(port.ReadRecord(buffer, length));
    for (uint8_t b : buffer) EXPECT_EQ(b, 0);
}

// The timeout counts from the last byte received: the four header bytes and four payload bytes
// arrive 9000 ms apart, never reaching 10000, so at least 8 × 9000 = 72000 ms pass and the read
// still succeeds.
TEST_F(LinkTest, ReadExactlyLimitIsInactivityNotTotalTime) {
    port.ReadTimeout = 10000;
    ASSERT_TRUE(port.Open());
    // One byte every 9 s: 36 s in all, never 10 s without a byte.
    device.Deliver(MakeRecord(Bytes{1, 2, 3, 4}));
    ScriptedReply slow{MakeRecord(Bytes{1, 2, 3, 4}), 9000, 9000};
    device.QueueReply(slow);
    uint8_t buffer[8];
    uint32_t length = sizeof buffer;
    ASSERT_TRUE(port.ReadRecord(buffer, length));  // the first, prompt record
    // The write makes the device send its queued slow reply.
    ASSERT_TRUE(port.Write(buffer, 1));            // triggers the slow one
    length = sizeof buffer;
    const uint64_t start = time.Elapsed();
    ASSERT_TRUE(port.ReadRecord(buffer, length));
    EXPECT_EQ(length, 4u);
    EXPECT_GE(time.Elapsed() - start, 8u * 9000u);
}

// A 10000 ms pause before the first byte reaches the limit, so the read fails.
TEST_F(LinkTest, ReadExactlyFailsAfterTenSecondPause) {
    ASSERT_TRUE(port.Open());
    ScriptedReply paused{MakeRecord(Bytes{1}), 10000, 0};
    device.QueueReply(paused);
    ASSERT_TRUE(port.Write(kConnectCommand.data(), 1));
    uint8_t buffer[8];
    uint32_t length = sizeof buffer;
    EXPECT_FALSE(port.ReadRecord(buffer, length));
}

// With nothing more delivered, the second read fails on the header and leaves RecordMarker as the
// first record set it.
TEST_F(LinkTest, FailedHeaderReadKeepsTheMarker) {
    ASSERT_TRUE(port.Open());
    device.Deliver(MakeRecord(Bytes{1}, true));
    uint8_t buffer[8];
    uint32_t length = sizeof buffer;
    ASSERT_TRUE(port.ReadRecord(buffer, length));
    length = sizeof buffer;
    EXPECT_FALSE(port.ReadRecord(buffer, length));
    EXPECT_EQ(port.RecordMarker, 1);
}

TEST_F(LinkTest, DisconnectSendsCommandOnlyWhenAsked) {
    for (uint8_t mode : {uint8_t{0}, uint8_t{1}}) {
        ScriptedDevice dev{time};
        StreamPort p{PortEnv{&dev, &time, &time, nullptr}};
        ASSERT_TRUE(p.Open());
        // Set by hand to look like a connected port; Disconnect resets both in either mode, and
        // only mode 1 writes the disconnect command.
        p.ReleaseOnOpen = 0;
        p.BidiMode = 1;
        EXPECT_TRUE(p.Disconnect(mode));
        EXPECT_FALSE(p.IsOpen());
        EXPECT_EQ(p.BidiMode, 0);
        EXPECT_EQ(p.ReleaseOnOpen, 1);
        if (mode == 0) {
            EXPECT_TRUE(dev.Writes().empty());
        } else {
            ASSERT_EQ(dev.Writes().size(), 1u);
            EXPECT_EQ(dev.Writes()[0], WithCode(0x16));
        }
    }
}

// Disconnect needs an open port, while Close succeeds even on a closed one.
TEST_F(LinkTest, ClosedPortDisconnectFailsAndCloseSucceeds) {
    EXPECT_FALSE(port.Disconnect(1));
    EXPECT_TRUE(port.Close());
    EXPECT_TRUE(device.Writes().empty());
}

TEST_F(LinkTest, OpenTwiceFails) {
    ASSERT_TRUE(port.Open());
    EXPECT_FALSE(port.Open());
}

}  // namespace
}  // namespace halvoran::test
