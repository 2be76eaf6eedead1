// halvoran-cli end to end over the real libusb code, on the emulated USB
// printer with the simulator behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "link/frames.h"
#include "testbed.h"
#include "upload_envelope.h"
#include "usb_printer_bed.h"

namespace halvoran::kernel {
namespace {

// Runs the CLI against the emulated USB printer. The Testbed member is built before each test body
// and destroyed after it, so it outlives every UsbPrinterBed a test makes on it.
class UsbCliTest : public test::CliTest {
protected:
    test::CliRun RunUsb(const std::vector<std::string>& args) {
        // The folder, the usb interface and port 1 go ahead of the test's own arguments, so each
        // run reaches the emulated printer over libusb.
        std::vector<std::string> all{"--folder", folder.Path(), "--interface", "usb", "--port", "1"};
        all.insert(all.end(), args.begin(), args.end());
        return Run(all);
    }
    void ExpectStatusPage(const test::CliRun& run) {
        EXPECT_EQ(run.Status, 0) << run.Err;
        // A status page is recognized by the text Up time; on failure the error output or the
        // first 300 characters of the output are shown.
        EXPECT_NE(run.Out.find("Up time"), std::string::npos) << run.Out.substr(0, 300);
    }

    Testbed bed;
};

// Name only labels the instance; PacketSize, Shape and SmallWriteSize go straight into
// UsbPrinterOptions.
struct ShapeCase {
    const char* Name;
    uint16_t PacketSize;
    Transfers Shape;
    size_t SmallWriteSize;
};

class UsbCliShapes : public UsbCliTest, public ::testing::WithParamInterface<ShapeCase> {};

// However the printer cuts a record into transfers (and a zero-length packet
// after whole packets), the answer is read whole, twice in a row.
TEST_P(UsbCliShapes, ProbeAndGetAPage) {
    UsbPrinterOptions options;
    options.PacketSize = GetParam().PacketSize;
    options.Shape = GetParam().Shape;
    options.SmallWriteSize = GetParam().SmallWriteSize;
    UsbPrinterBed printer(bed, options);

    // The probe runs first in the same test, so the get that follows shows a second answer is also
    // read whole.
    test::CliRun probe = RunUsb({"probe"});
    EXPECT_EQ(probe.Status, 0) << probe.Err;
    ExpectStatusPage(RunUsb({"get", "/status.htm"}));
}

// Packet sizes 64 and 512 give full and high speed. Writes of 100 at 512 end every transfer on a
// short packet. Writes of 64 at 64 are whole packets, each followed by a zero-length packet. Test
// names come from Name.
INSTANTIATE_TEST_SUITE_P(
    Transfers, UsbCliShapes,
    ::testing::Values(ShapeCase{"whole_64", 64, Transfers::WholeRecord, 0},
                      ShapeCase{"whole_512", 512, Transfers::WholeRecord, 0},
                      ShapeCase{"header_then_payload_64", 64, Transfers::HeaderThenPayload, 0},
                      ShapeCase{"header_then_payload_512", 512, Transfers::HeaderThenPayload, 0},
                      ShapeCase{"writes_of_100_512", 512, Transfers::SmallWrites, 100},
                      ShapeCase{"whole_packet_writes_and_zlps_64", 64, Transfers::SmallWrites, 64}),
    [](const auto& info) { return std::string(info.param.Name); });

// Builds a request frame: the mode command, the text length as two big-endian bytes, the text,
// then 0x1B 0x5C. For example, the 25-byte GET of /toc.htm below gets the length bytes 0x00 0x19.
std::vector<uint8_t> RequestFrame(const std::string& text) {
    ModeCommand command = MakeModeCommand(0x7A);
    std::vector<uint8_t> frame(command.begin(), command.end());
    frame.push_back(static_cast<uint8_t>(text.size() >> 8));
    frame.push_back(static_cast<uint8_t>(text.size() & 0xff));
    frame.insert(frame.end(), text.begin(), text.end());
    frame.insert(frame.end(), {0x1B, 0x5C});
    return frame;
}

// The printer already has output queued before the CLI starts. Both runs must still return the
// status page and not the leftover toc page.
TEST_F(UsbCliTest, AStaleReplyIsNeverTakenForTheAnswer) {
    UsbPrinterBed printer(bed, {});
    // An earlier run was cut off: the printer still holds an echo and a page.
    ModeCommand connect = MakeModeCommand(kModeConnect);
    printer.FeedPrinter({connect.begin(), connect.end()});
    printer.FeedPrinter(RequestFrame("GET /toc.htm HTTP/1.1\r\n\r\n"));
    ExpectStatusPage(RunUsb({"get", "/status.htm"}));
    ExpectStatusPage(RunUsb({"get", "/status.htm"}));
}

// The IPP-over-USB interface comes first, so the printer's bidirectional interface becomes
// interface 1 and the CLI has to skip interface 0.
TEST_F(UsbCliTest, AnIppOverUsbInterfaceIsNotAPort) {
    UsbPrinterOptions options;
    options.IppInterfaceFirst = true;
    UsbPrinterBed printer(bed, options);
    ExpectStatusPage(RunUsb({"get", "/status.htm"}));
}

// usblp starts out bound. The run has to take it off to claim the interface and put it back
// afterwards.
TEST_F(UsbCliTest, UsblpIsTakenOffAndGivenBack) {
    UsbPrinterOptions options;
    options.UsblpBound = true;
    UsbPrinterBed printer(bed, options);
    ExpectStatusPage(RunUsb({"get", "/status.htm"}));
    EXPECT_TRUE(printer.UsblpBound());
}

// Every non-GET_DEVICE_ID control request stalls with EPIPE. A non-empty request list shows that
// one was sent and that the connect went on anyway.
TEST_F(UsbCliTest, AStalledVendorRequestStillConnects) {
    UsbPrinterOptions options;
    options.StallVendorRequest = true;
    UsbPrinterBed printer(bed, options);
    ExpectStatusPage(RunUsb({"get", "/status.htm"}));
    EXPECT_FALSE(printer.VendorRequests().empty());
}

// The printer stops taking bytes for 12 s after a fifth of the image. The last image.size() bytes
// received must equal the image, because earlier commands may precede it.
TEST_F(UsbCliTest, AFirmwareUploadWaitsForAPrinterErasingItsFlash) {
    UsbPrinterBed printer(bed, {});
    const std::vector<uint8_t> image = sim::MakeFirmwareFile("FLA", 40000);
    const std::string file = folder.Write("firmware.bin", std::string(image.begin(), image.end()));
    // 12 s without taking a byte, a fifth into the image.
    printer.TakeNothingAfter(image.size() / 5, 12000);
    test::CliRun run = RunUsb({"upload-firmware", file});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // Every byte of the image went out, in order, after the pause.
    const std::vector<uint8_t> received = printer.Received();
    ASSERT_GE(received.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), received.end() - static_cast<long>(image.size())));
}

}  // namespace
}  // namespace halvoran::kernel
