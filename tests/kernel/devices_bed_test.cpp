// halvoran-cli devices on emulated kernel devices: which port number opens
// which printer, what is attached, who may open it and who uses it; and the
// number it shows opens that printer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "cli/cli_fixture.h"
#include "testbed.h"
#include "usb_printer_bed.h"

namespace halvoran::kernel {
namespace {

// The line of the listing that starts with prefix; empty when none does.
std::string LineOf(const std::string& listing, const std::string& prefix) {
    // Walks the listing line by line. With "usb 1  a\nusb 2  b" and the prefix "usb 2 " it returns
    // "usb 2  b"; a last line without '\n' is still checked before the loop ends.
    size_t at = 0;
    while (at < listing.size()) {
        const size_t end = listing.find('\n', at);
        // When end is npos, end - at is large enough that substr takes the rest of the listing.
        const std::string line = listing.substr(at, end - at);
        if (line.starts_with(prefix)) return line;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return {};
}

// Each printer gets a device ID built from its serial, so serial FIRST1 gives
// "MFG:Halvoran;MDL:P1;SN:FIRST1;".
UsbPrinterOptions Printer(uint8_t hubPort, uint8_t address, const std::string& serial) {
    UsbPrinterOptions options;
    options.HubPort = hubPort;
    options.Address = address;
    options.Serial = serial;
    options.DeviceId = "MFG:Halvoran;MDL:P1;SN:" + serial + ";";
    return options;
}

class DevicesBedTest : public test::CliTest {
protected:
    // Runs halvoran-cli with the folder and these arguments; as an
    // unprivileged user when asked (root is never refused a device node).
    test::CliRun Cli(std::vector<std::string> args, bool unprivileged = false) {
        args.insert(args.begin(), {"--folder", folder.Path()});
        // A caller that is not root is already refused by the node's permissions, so it runs
        // directly; root must drop its rights for a denial to happen.
        if (!unprivileged || ::geteuid() != 0) return Run(args);
        bed.OpenToEveryone();
        // Every file and folder under the test folder is opened to all, so the user nobody can
        // read the bed and write cli.out and cli.err.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::all);
        std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
        // setpriv runs halvoran-cli as nobody and nogroup with no supplementary groups; the
        // arguments after "--" are the program and its arguments.
        std::vector<std::string> all{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                                     HALVORAN_BIN_DIR "/halvoran-cli"};
        all.insert(all.end(), args.begin(), args.end());
        test::Process process("/usr/bin/setpriv", all, folder.Path() + "/cli.out", folder.Path() + "/cli.err");
        return Finish(process);
    }

    Testbed bed;
};

TEST_F(DevicesBedTest, TwoPrintersOnOneBusAreToldApartAndTheNumberShownOpensThatPrinter) {
    UsbPrinterBed first(bed, Printer(1, 2, "FIRST1"));
    UsbPrinterOptions secondOptions = Printer(2, 3, "SECOND2");
    // The second printer starts bound to usblp, which the listing must report and the run must
    // leave in place.
    secondOptions.UsblpBound = true;
    UsbPrinterBed second(bed, secondOptions);
    UsbPrinterOptions ippOptions = Printer(3, 4, "IPP3");
    ippOptions.IppOnly = true;
    UsbPrinterBed ipp(bed, ippOptions);
    // A USB device that is not a printer, at hub port 4 and address 5; the checks below expect no
    // line for it.
    AddOtherUsbDevice(bed, 4, 5);

    const test::CliRun run = Cli({"devices"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The free printer was asked for its ID without a claim; usblp's printer
    // tells it through the driver's attribute and keeps its driver.
    EXPECT_EQ(LineOf(run.Out, "usb 1 "),
              "usb 1  /dev/bus/usb/001/002 (usb:1-1:0): Halvoran P1 1d6b:4c50 serial FIRST1, "
              "ID MFG:Halvoran;MDL:P1;SN:FIRST1; - free")
        << run.Out;
    EXPECT_EQ(LineOf(run.Out, "usb 2 "),
              "usb 2  /dev/bus/usb/001/003 (usb:1-2:0): Halvoran P1 1d6b:4c50 serial SECOND2, "
              "ID MFG:Halvoran;MDL:P1;SN:SECOND2; - free; kernel printer driver usblp (Connect takes it over)")
        << run.Out;
    // The IPP-only interface is listed with "-" in place of a port number.
    EXPECT_NE(LineOf(run.Out, "usb -  /dev/bus/usb/001/004 (usb:1-3:0): IPP over USB only"), "") << run.Out;
    EXPECT_EQ(run.Out.find("/dev/bus/usb/001/005"), std::string::npos) << "no printer, no line";
    // Only the two printer-class interfaces get numbers, so there is no port 3.
    EXPECT_EQ(LineOf(run.Out, "usb 3"), "") << run.Out;
    ASSERT_EQ(first.DeviceIdRequests().size(), 1u);
    // wValue 0 (the first configuration), wIndex interface 0 << 8 | alternate setting 0, room for a long ID.
    const std::vector<uint8_t> setup = first.DeviceIdRequests()[0];
    // 0xA1 is a device-to-host class request to an interface, bRequest 0 is the printer class
    // GET_DEVICE_ID, and the last two bytes are wLength in little-endian order: 0x1000, or 4096
    // bytes.
    EXPECT_EQ(setup, (std::vector<uint8_t>{0xA1, 0, 0, 0, 0, 0, 0x00, 0x10}));
    // The free printer answered its ID without its interface being claimed.
    EXPECT_EQ(first.ClaimCount(), 0);
    EXPECT_TRUE(second.DeviceIdRequests().empty());
    EXPECT_TRUE(second.UsblpBound());
    EXPECT_TRUE(ipp.DeviceIdRequests().empty());

    const test::CliRun json = Cli({"devices", "--json"});
    ASSERT_EQ(json.Status, 0) << json.Err;
    EXPECT_NE(json.Out.find("{\"interface\":\"usb\",\"port\":2,\"node\":\"/dev/bus/usb/001/003\",\"location\":\"usb:1-2:0\","
                            "\"vendor_id\":\"1d6b\",\"product_id\":\"4c50\",\"manufacturer\":\"Halvoran\",\"product\":\"P1\","
                            "\"serial\":\"SECOND2\""),
              std::string::npos)
        << json.Out;
    // The IPP-only entry has a JSON null where the others have a port number.
    EXPECT_NE(json.Out.find("\"port\":null"), std::string::npos) << json.Out;

    // Port 2 is the printer with serial SECOND2.
    const test::CliRun get = Cli({"--interface", "usb", "--port", "2", "get", "/status.htm"});
    EXPECT_EQ(get.Status, 0) << get.Err;
    // Only the printer with serial SECOND2 received data, which confirms that port 2 is the number
    // the listing gave it.
    EXPECT_FALSE(second.Received().empty());
    EXPECT_TRUE(first.Received().empty());
    EXPECT_TRUE(second.UsblpBound()) << "the driver is given back after the run";
    // No number opens the IPP-only interface: there is no port 3.
    EXPECT_EQ(Cli({"--interface", "usb", "--port", "3", "probe"}).Status, 2);
    EXPECT_TRUE(ipp.Received().empty());
}

TEST_F(DevicesBedTest, AUsbSerialAdapterShowsItsMakeModelAndSerial) {
    // A USB serial adapter on hub port 5 and address 6; its tty is listed as COM 5 with the
    // adapter's make, model and serial.
    const std::string node = AddUsbSerialAdapter(bed, 5, 6, 0);
    const test::CliRun run = Cli({"devices"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(LineOf(run.Out, "com 5 "), "com 5  " + node + ": FTDI FT232R USB UART 0403:6001 serial A50285BI - free")
        << run.Out;
    EXPECT_EQ(run.Out.find("/dev/bus/usb/001/006"), std::string::npos) << "the adapter is no USB printer";
}

TEST_F(DevicesBedTest, ANodeWithoutPermissionGetsTheConnectAdviceAndKeepsItsNumber) {
    UsbPrinterBed printer(bed, Printer(1, 2, "DENIED"));
    const std::string tty = AddUsbSerialAdapter(bed, 2, 3, 0);
    ::chmod(bed.NodeFile(printer.DevNode()).c_str(), 0);
    ::chmod(bed.NodeFile(tty).c_str(), 0);
    // Run unprivileged, so the zeroed modes really refuse the open; root would be let through.
    const test::CliRun run = Cli({"devices"}, true);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string usb = LineOf(run.Out, "usb 1 ");
    // The advice differs by kind: the USB node points to the udev rule, and the tty points to the
    // dialout group.
    EXPECT_NE(usb.find("/dev/bus/usb/001/002: Permission denied (access): no permission: the package's udev rule"),
              std::string::npos)
        << run.Out;
    EXPECT_NE(LineOf(run.Out, "com 5 ").find("Permission denied (access): no permission: add the user to the dialout group"),
              std::string::npos)
        << run.Out;
    // Access is checked first, so a node the user cannot open is never sent an ID request.
    EXPECT_TRUE(printer.DeviceIdRequests().empty()) << "a node the user cannot open is not asked";
}

TEST_F(DevicesBedTest, AnInterfaceAnotherProgramHoldsIsBusyAndNotAsked) {
    UsbPrinterOptions options = Printer(1, 2, "HELD");
    options.HeldByOtherProgram = true;
    UsbPrinterBed printer(bed, options);
    const test::CliRun run = Cli({"devices"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(LineOf(run.Out, "usb 1 "),
              "usb 1  /dev/bus/usb/001/002 (usb:1-1:0): Halvoran P1 1d6b:4c50 serial HELD - in use by another program")
        << run.Out;
    // An interface held by another program is reported as in use and is not asked for its ID.
    EXPECT_TRUE(printer.DeviceIdRequests().empty());
}

// What a printer says about itself reaches the terminal and the JSON
// readable and harmless: quotes and backslashes escaped, control bytes replaced.
TEST_F(DevicesBedTest, ADeviceIdIsPrintedSafely) {
    UsbPrinterOptions options = Printer(1, 2, "Q1");
    // The ID holds a quote, a backslash and the control bytes \x1b and \x07.
    options.DeviceId = "MFG:Hal\"voran;MDL:P\\1;\x1b]0;x\x07;";
    UsbPrinterBed printer(bed, options);
    const test::CliRun text = Cli({"devices"});
    // In the text listing each control byte becomes '?', and the quote and backslash are printed
    // as they are.
    EXPECT_NE(LineOf(text.Out, "usb 1 ").find("ID MFG:Hal\"voran;MDL:P\\1;?]0;x?; - free"), std::string::npos)
        << text.Out;
    const test::CliRun json = Cli({"devices", "--json"});
    // In the JSON the quote becomes \" and the backslash \\, while each control byte is still
    // replaced by '?'.
    EXPECT_NE(json.Out.find("\"device_id\":\"MFG:Hal\\\"voran;MDL:P\\\\1;?]0;x?;\""), std::string::npos) << json.Out;
}

TEST_F(DevicesBedTest, NothingAttachedIsNoError) {
    const test::CliRun run = Cli({"devices", "--json"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // No "usb" appears anywhere in the JSON output, so no interface entry was written for an empty
    // bus.
    EXPECT_EQ(run.Out.find("\"usb\""), std::string::npos) << run.Out;
}

}  // namespace
}  // namespace halvoran::kernel
