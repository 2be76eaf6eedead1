// The serial port against a scripted printer and a line double, in virtual time.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "link/uart_port.h"
#include "platform/line_request.h"
#include "support/fake_serial_line.h"
#include "support/fake_spooler.h"
#include "support/scripted_device.h"

namespace halvoran {
namespace {

using test::Bytes;

Bytes Command(uint8_t code) {
    ModeCommand c = MakeModeCommand(code);
    return Bytes(c.begin(), c.end());
}

// True only for 57600 baud both ways, 8 data bits, no parity, one stop bit, no RTS/CTS, no input
// flow control and no parity check; software output flow control (IXON) must be on exactly when
// xon is, and the start and stop characters must be XON 0x11 and XOFF 0x13.
bool Is57600_8N1(const LineConfig& t, bool xon) {
    return cfgetospeed(&t) == B57600 && cfgetispeed(&t) == B57600 && (t.c_cflag & CSIZE) == CS8 &&
           !(t.c_cflag & (PARENB | CSTOPB | CRTSCTS)) && !(t.c_iflag & IXOFF) && !(t.c_iflag & INPCK) &&
           ((t.c_iflag & IXON) != 0) == xon && t.c_cc[VSTART] == 0x11 && t.c_cc[VSTOP] == 0x13;
}

// Members are built in declaration order, which is why device follows time, line follows device
// and port comes last. The one virtual clock serves as both the port's clock and its sleeper, so
// every wait the port makes shows up in time.Elapsed().
struct UartRig {
    VirtualTime time;
    test::ScriptedDevice device{time};
    test::FakeSerialLine line{device};
    test::FakeSpooler spooler;
    ComMap ports;
    CUartPort port{{&device, &time, &time, &spooler}, line, ports};
    // The fake line's configuration before any Open, compared byte for byte with memcmp to prove
    // that Close restores it.
    LineConfig found{};

    UartRig() {
        // Port 3 opens this path, yet the port reports itself as COM3.
        ports.Override(3, "/dev/pts/test3");
        found = line.Current;
        // Baud index 1 is 9600 and format 0 is 8N1, the user settings the Connect test expects on
        // the first Set.
        port.SetLineSettings(3, 1, 0);
    }
    // The echo answers the connect command, not the 20 bytes of the wake burst
    // before it: Connect drops whatever arrives before its command.
    void QueueEcho() {
        // One empty reply for each burst byte, so the echo answers the 21st write.
        for (int i = 0; i < 20; ++i) device.QueueReply(Bytes{});
        device.QueueReply(test::MakeRecord(Command(kModeConnect)));
    }
    // Writes after the burst and the connect command.
    std::vector<Bytes> LaterWrites() const {
        auto all = device.Writes();
        // Skips the 20 burst writes and the connect command; the min stops a short write list from
        // being sliced past its end.
        return std::vector<Bytes>(all.begin() + std::min<size_t>(all.size(), 21), all.end());
    }
};

// Lets TEST_F bodies use the rig's members directly.
struct UartFixture : ::testing::Test, UartRig {};

// Baud index i gives 19200 >> i for 0 to 5, and format rows 0 to 5 are none/2-stop, none, even,
// odd, mark and space. Any index past 5 or below 0 (6, 255, -1) falls back to row 5: 600 baud,
// space parity.
TEST(UartTables, SelectionsOutsideTheListsSelectRowFive) {
    VirtualTime time;
    test::ScriptedDevice device(time);
    test::FakeSerialLine line(device);
    ComMap ports;
    CUartPort port({&device, &time, &time, nullptr}, line, ports);
    struct {
        int Baud, Format;
        uint32_t LineBaud;
        uint8_t Parity, StopBits;
    } const kRows[] = {
        {0, 0, 19200, kParityNone, 0}, {1, 1, 9600, kParityNone, 2}, {2, 2, 4800, kParityEven, 0},
        {3, 3, 2400, kParityOdd, 0},   {4, 4, 1200, kParityMark, 0}, {5, 5, 600, kParitySpace, 0},
        {6, 6, 600, kParitySpace, 0},  {255, 255, 600, kParitySpace, 0}, {-1, -1, 600, kParitySpace, 0},
    };
    for (const auto& row : kRows) {
        // Non-default values, so the checks below show that SetLineSettings resets both.
        port.ReadTimeout = 1;
        port.BidiMode = 1;
        ASSERT_TRUE(port.SetLineSettings(7, row.Baud, row.Format));
        EXPECT_EQ(port.PortNumber, 7);
        // For example, -1 maps to 5, 255 maps to 5 and 3 stays 3.
        EXPECT_EQ(port.BaudIndex, std::min(row.Baud < 0 ? 5 : row.Baud, 5));
        EXPECT_EQ(port.LineBaud, row.LineBaud) << row.Baud;
        EXPECT_EQ(port.LineDataBits, 8);
        EXPECT_EQ(port.LineParity, row.Parity) << row.Format;
        EXPECT_EQ(port.LineStopBits, row.StopBits) << row.Format;
        EXPECT_EQ(port.ReadTimeout, 10000u);
        EXPECT_EQ(port.WriteTimeout, 10000u);
        EXPECT_EQ(port.BidiMode, 0);
    }
    EXPECT_STREQ(FormatTable[5].Text, "8Bit Spc  1Stop");
    // Every row's label is 15 characters wide.
    for (const FormatRow& row : FormatTable) EXPECT_EQ(std::string(row.Text).size(), 15u);
}

// Open puts the line at the user's rows; the termios flags of every format row.
TEST_F(UartFixture, OpenAppliesTheFormatRowToTheLine) {
    // Mark parity is PARENB | PARODD | CMSPAR and space parity is PARENB | CMSPAR. The input
    // parity check (INPCK) is expected only on the odd and mark rows.
    struct {
        int Format;
        tcflag_t Cflags;  // of PARENB | PARODD | CMSPAR | CSTOPB
        bool ParityCheck;
    } const kRows[] = {
        {0, 0, false},
        {1, CSTOPB, false},
        {2, PARENB, false},
        {3, PARENB | PARODD, true},
        {4, PARENB | PARODD | CMSPAR, true},
        {5, PARENB | CMSPAR, false},
    };
    for (const auto& row : kRows) {
        // Baud index 2 is 4800, which the B4800 check confirms.
        port.SetLineSettings(3, 2, row.Format);
        ASSERT_TRUE(port.Open());
        const LineConfig& t = line.Current;
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR | CSTOPB), row.Cflags) << row.Format;
        EXPECT_EQ((t.c_iflag & INPCK) != 0, row.ParityCheck) << row.Format;
        EXPECT_EQ(t.c_cflag & (CSIZE | CRTSCTS), tcflag_t{CS8}) << row.Format;
        // A plain Open never enables XON/XOFF; only download mode turns IXON on.
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u) << row.Format;
        EXPECT_EQ(cfgetospeed(&t), B4800);
        EXPECT_TRUE(line.Dtr);
        EXPECT_FALSE(line.Rts);
        // The device opened the overridden path, while DevicePath keeps the COM name.
        EXPECT_EQ(device.LastPath(), "/dev/pts/test3");
        EXPECT_EQ(port.DevicePath, "COM3");
        ASSERT_TRUE(port.Close());
        // Close leaves the device as Open found it.
        EXPECT_EQ(std::memcmp(&line.Current, &found, sizeof found), 0) << row.Format;
    }
}

TEST_F(UartFixture, ConnectSendsTheBurstAtUserSettingsThenRunsAt57600) {
    QueueEcho();
    ASSERT_TRUE(port.Connect());
    auto writes = device.Writes();
    ASSERT_EQ(writes.size(), 21u);
    // The burst alternates and starts with XON: i = 0 sends 0x11 and i = 1 sends 0x13.
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(writes[i], Bytes{static_cast<uint8_t>(i % 2 ? 0x13 : 0x11)}) << i;
    EXPECT_EQ(writes[20], Command(kModeConnect));
    // Open at the user's 9600 8N1, then the link settings, nothing in between.
    ASSERT_EQ(line.Sets.size(), 2u);
    EXPECT_EQ(cfgetospeed(&line.Sets[0]), B9600);
    EXPECT_TRUE(Is57600_8N1(line.Current, false));
    EXPECT_TRUE(line.Dtr);
    EXPECT_FALSE(line.Rts);
    // 20 burst pauses of 1 ms, 200 ms after the burst, 200 ms before the command.
    EXPECT_GE(time.Elapsed(), 420u);
    // After Connect both fields read 0.
    EXPECT_EQ(port.ReleaseOnOpen, 0);
    EXPECT_EQ(port.BidiMode, 0);
}

// Each case builds its own UartRig, so no refusal, failure or queued reply leaks into the next
// case; Release closes whatever the case left open.
TEST_F(UartFixture, ConnectOutcomes) {
    struct {
        const char* Title;
        std::function<void(UartRig&)> Setup;
        bool Connects;
    } const kCases[] = {
        {"device refusing parity still links (a pty)",
         [](UartRig& f) {
             // Baud index 0 with format 2 is 19200 even parity. The line refuses any configuration
             // with PARENB, so the user settings are rejected, but the 57600 link settings have no
             // parity and Connect still succeeds.
             f.port.SetLineSettings(3, 0, 2);
             f.line.Refuse = [](const LineConfig& t) { return (t.c_cflag & PARENB) != 0; };
             f.QueueEcho();
         },
         true},
        {"no modem lines is not a failure",
         [](UartRig& f) {
             // DTR and RTS cannot be driven on this line.
             f.line.HasModemLines = false;
             f.QueueEcho();
         },
         true},
        {"refused link settings fail", [](UartRig& f) {
             // Only the switch to the 57600 link settings is refused.
             f.line.Refuse = [](const LineConfig& t) { return cfgetospeed(&t) == B57600; };
             f.QueueEcho();
         },
         false},
        {"unreadable configuration fails", [](UartRig& f) {
             f.line.FailGet = true;
             f.QueueEcho();
         },
         false},
        {"no such device", [](UartRig& f) { f.device.FailOpen(true); }, false},
        {"silent printer", [](UartRig&) {}, false},
        {"wrong echo", [](UartRig& f) { f.device.QueueReply(test::MakeRecord(Command(kModeDisconnect))); },
         false},
    };
    for (const auto& c : kCases) {
        UartRig f;
        c.Setup(f);
        EXPECT_EQ(f.port.Connect(), c.Connects) << c.Title;
        f.port.Release();
    }
}

// Open succeeds even though it could not read the configuration, so Close has nothing saved to
// write back.
TEST_F(UartFixture, CloseWritesBackNothingWhenOpenFoundNoConfiguration) {
    line.FailGet = true;
    ASSERT_TRUE(port.Open());
    // With the read working again, Close still writes nothing, which shows the decision rests on
    // what Open saved.
    line.FailGet = false;
    ASSERT_TRUE(port.Close());
    EXPECT_TRUE(line.Sets.empty());
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(UartFixture, DownloadModeKeepsThePortOpenWithXonXoffAndLaterDisconnectSends0x16) {
    // Connect moves queue "q" off COM3: to FILE:, and the final disconnect moves it back.
    spooler.Add("q", "COM3:");
    QueueEcho();
    ASSERT_TRUE(port.Connect());
    EXPECT_EQ(spooler.Port("q"), "FILE:");
    const uint64_t before = time.Elapsed();
    ASSERT_TRUE(port.Disconnect(kDownloadMode));
    // Entering download mode waits at least 300 ms.
    EXPECT_GE(time.Elapsed() - before, 300u);
    EXPECT_TRUE(port.IsOpen());
    // Still 57600 8N1, now with software flow control on.
    EXPECT_TRUE(Is57600_8N1(line.Current, true));
    EXPECT_EQ(port.ReleaseOnOpen, 0);
    EXPECT_EQ(port.HeldPrinterCount, 1);
    EXPECT_EQ(LaterWrites(), std::vector<Bytes>{Command(kModeDownload)});

    // Mode 1 on a port held in download mode sends the disconnect command, closes the port,
    // restores the spooler and puts back the found line settings.
    ASSERT_TRUE(port.Disconnect(1));
    EXPECT_EQ(LaterWrites().back(), Command(kModeDisconnect));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.ReleaseOnOpen, 1);
    EXPECT_EQ(spooler.Port("q"), "COM3:");
    EXPECT_EQ(std::memcmp(&line.Current, &found, sizeof found), 0);
}

TEST_F(UartFixture, ReleaseKeepsTheLinkSettingsAndCloseRestoresTheFoundOnes) {
    for (bool release : {true, false}) {
        QueueEcho();
        ASSERT_TRUE(port.Connect());
        // Purges counted before closing, so only new purges are measured.
        const int purges = line.Purges;
        ASSERT_TRUE(release ? port.Release() : port.Close());
        EXPECT_FALSE(port.IsOpen());
        // Closing never drops output: only unread input is purged.
        EXPECT_EQ(line.Purges, purges);
        if (release) {
            EXPECT_TRUE(Is57600_8N1(line.Current, false));
        } else {
            // Close purges unread input exactly once.
            EXPECT_EQ(line.InputPurges, 1);
            EXPECT_EQ(std::memcmp(&line.Current, &found, sizeof found), 0);
        }
        // Starts the next round from the original configuration.
        line.Current = found;
    }
}

// On a closed port both disconnect modes fail while Close succeeds. On an open port, bidi modes 0
// and 2 and disconnect mode 0 all succeed without writing a byte.
TEST_F(UartFixture, ClosedPortAndBidiOffSendNothing) {
    EXPECT_FALSE(port.Disconnect(1));
    EXPECT_FALSE(port.Disconnect(kDownloadMode));
    EXPECT_TRUE(port.Close());
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.SetBidiMode(0));
    EXPECT_TRUE(port.SetBidiMode(2));
    EXPECT_TRUE(device.Writes().empty());
    EXPECT_TRUE(port.Disconnect(0));
    EXPECT_TRUE(device.Writes().empty());
}

// A record with an empty payload and the marker flag set: ReadRecord returns length 0 and sets
// RecordMarker to 1 without advancing the clock.
TEST_F(UartFixture, EmptyRecordReadsAtOnceAndMarkerFollowsTheHeader) {
    ASSERT_TRUE(port.Open());
    device.Deliver(test::MakeRecord(Bytes{}, true));
    uint8_t buffer[16];
    // length goes in as the buffer capacity and comes back as the payload size.
    uint32_t length = sizeof buffer;
    const uint64_t before = time.Elapsed();
    ASSERT_TRUE(port.ReadRecord(buffer, length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(port.RecordMarker, 1);
    EXPECT_EQ(time.Elapsed(), before);
}

TEST_F(UartFixture, FailedBurstWritesAreIgnoredButAFailedCommandWriteFails) {
    ASSERT_TRUE(port.Open());
    device.FailWrites(true);
    // SetBidiMode(1) still succeeds and switches the line even though every write fails, while a
    // direct Write of a command reports the failure.
    EXPECT_TRUE(port.SetBidiMode(1));
    EXPECT_TRUE(Is57600_8N1(line.Current, false));
    EXPECT_FALSE(port.Write(Command(kModeConnect).data(), kModeCommandSize));
}

}  // namespace
}  // namespace halvoran
