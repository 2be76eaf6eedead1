// What each port number opens, read from a prepared /sys, /dev and /proc:
// USB printer interfaces numbered as the USB port numbers them, serial and
// parallel devices with what the kernel knows of them, and who uses them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/port_discovery.h"
#include "support/fake_usb_bus.h"
#include "support/scripted_device.h"
#include "support/temp_folder.h"

namespace halvoran::test {
namespace {

namespace fs = std::filesystem;

// The result is on bus 1 at the given port path; UsbLocation turns At({2}, 0) into "usb:1-2:0".
UsbPrinterInterface At(std::vector<uint8_t> ports, uint8_t interfaceNumber, bool ippOnly = false) {
    UsbPrinterInterface printer{1, std::move(ports), interfaceNumber, 0x1d6b, 0x4c50};
    printer.IppOnly = ippOnly;
    return printer;
}

class DiscoveryTest : public ::testing::Test {
protected:
    // Writes a file of the prepared tree, with its folders.
    void Put(const std::string& at, const std::string& content) {
        // Put joins with "/", so its path is relative, while Link joins without one, so its path
        // must begin with "/".
        fs::create_directories(fs::path(root.Path() + "/" + at).parent_path());
        root.Write(at, content);
    }
    void Link(const std::string& at, const std::string& target) {
        fs::create_directories(fs::path(root.Path() + at).parent_path());
        fs::create_symlink(target, root.Path() + at);
    }
    // A USB device's folder with its strings and address.
    void UsbDevice(const std::string& name, int address, const std::string& serial) {
        // The node name is padded with only two zeros, so the address must be a single digit for
        // it to match the path discovery reports, e.g. 2 gives 002.
        const std::string folder = "sys/bus/usb/devices/" + name + "/";
        Put(folder + "busnum", "1\n");
        Put(folder + "devnum", std::to_string(address) + "\n");
        Put(folder + "bConfigurationValue", "1\n");
        Put(folder + "manufacturer", "Halvoran\n");
        Put(folder + "product", "P1\n");
        Put(folder + "serial", serial + "\n");
        Put("dev/bus/usb/001/00" + std::to_string(address), "");
    }
    void BindInterface(const std::string& name, const std::string& driver) {
        fs::create_directories(root.Path() + "/sys/bus/usb/devices/" + name);
        // Seen from the interface folder, four levels up is sys/, so the link points to
        // sys/bus/usb/drivers/<driver>.
        Link("/sys/bus/usb/devices/" + name + "/driver", "../../../../bus/usb/drivers/" + driver);
    }
    std::vector<FoundPort> Discover() {
        return DiscoverPorts({tree, bus, comPorts, lptPorts, queues});
    }

    // Members are built in the order they are declared: root comes before the tree made from its
    // path, and time before the printer and bus that take it.
    TempFolder root;
    SystemTree tree{root.Path()};
    VirtualTime time;
    ScriptedDevice printer{time};
    FakeUsbBus bus{printer, time};
    ComMap comPorts;
    LptMap lptPorts;
    std::vector<PrintingQueue> queues;
};

TEST_F(DiscoveryTest, UsbPrintersAreNumberedAsThePortCountsThemAndTheirIdIsReadOnlyWhereNoJobCanRun) {
    // Listed out of order; an IPP-over-USB-only interface among them.
    bus.SetPrinters({At({3}, 0), At({2}, 0, true), At({1}, 0)});
    UsbDevice("1-1", 2, "FIRST");
    UsbDevice("1-2", 3, "IPP");
    UsbDevice("1-3", 4, "SECOND");
    // 1-1 free: asked with GET_DEVICE_ID. 1-3 held by the kernel's usblp: its attribute is read.
    const std::string id = "MFG:Halvoran;MDL:P1;";
    // The length counts its own two bytes: 20 text bytes make 22, which fits in the low byte.
    std::vector<uint8_t> answer = {0, static_cast<uint8_t>(id.size() + 2)};
    answer.insert(answer.end(), id.begin(), id.end());
    bus.SetDeviceIdAnswer("usb:1-1:0", answer);
    BindInterface("1-3:1.0", "usblp");
    Put("sys/bus/usb/devices/1-3:1.0/ieee1284_id", "MFG:Halvoran;MDL:P1;SN:SECOND;\n");

    const std::vector<FoundPort> ports = PortsOf(Discover(), PortInterface::Usb);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].Number, 1);
    EXPECT_EQ(ports[0].Serial, "FIRST");
    EXPECT_EQ(ports[0].Node, "/dev/bus/usb/001/002");
    EXPECT_EQ(ports[0].DeviceId, id);
    EXPECT_FALSE(ports[0].InUse());
    EXPECT_EQ(ports[1].Number, 2);
    EXPECT_EQ(ports[1].Serial, "SECOND");
    EXPECT_EQ(ports[1].DeviceId, "MFG:Halvoran;MDL:P1;SN:SECOND;");
    EXPECT_EQ(ports[1].Driver, "usblp");
    EXPECT_FALSE(ports[1].InUse()) << "usblp is not another program";
    EXPECT_EQ(ports[2].Number, 0) << "no number opens an IPP-over-USB-only interface";
    EXPECT_TRUE(ports[2].IppOnly);
    // One read shows that the interface bound to usblp was read from its sysfs ieee1284_id and not
    // asked.
    EXPECT_EQ(bus.DeviceIdReads(), 1) << "only the free interface is asked";
}

TEST_F(DiscoveryTest, APrinterAfterTheLastUsbNumberHasNoNumber) {
    std::vector<UsbPrinterInterface> printers;
    // Printers sit on ports 1 to kUsbPortCount + 1. Every one is listed, but the last gets number
    // 0 and PastLastNumber.
    for (uint8_t port = 1; port <= kUsbPortCount + 1; ++port) printers.push_back(At({port}, 0));
    bus.SetPrinters(printers);
    const std::vector<FoundPort> ports = PortsOf(Discover(), PortInterface::Usb);
    ASSERT_EQ(ports.size(), static_cast<size_t>(kUsbPortCount + 1));
    EXPECT_EQ(ports[kUsbPortCount - 1].Number, kUsbPortCount);
    EXPECT_FALSE(ports[kUsbPortCount - 1].PastLastNumber);
    EXPECT_EQ(ports[kUsbPortCount].Number, 0);
    EXPECT_TRUE(ports[kUsbPortCount].PastLastNumber);
}

TEST_F(DiscoveryTest, AnInterfaceAnotherProgramClaimedIsNotAskedAndNamesItsHolder) {
    bus.SetPrinters({At({1}, 0)});
    UsbDevice("1-1", 2, "A1");
    // An interface claimed through usbfs, with process 4242 holding its node open, is held by
    // another program. Its holder is named from comm and pid, and its ID is never asked.
    BindInterface("1-1:1.0", "usbfs");
    Put("proc/4242/comm", "usb\n");
    Link("/proc/4242/fd/5", "/dev/bus/usb/001/002");
    // The queue for serial A10 must not match the printer with serial A1, so the serial is
    // compared whole, not as a prefix.
    queues = {{"office", "usb://Halvoran/P1?serial=A1", false}, {"other", "usb://Halvoran/P1?serial=A10", false}};

    const std::vector<FoundPort> ports = PortsOf(Discover(), PortInterface::Usb);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].HeldBy, std::vector<std::string>{"usb (process 4242)"});
    EXPECT_EQ(ports[0].Queue.Name, "office");
    EXPECT_TRUE(ports[0].DeviceId.empty());
    EXPECT_EQ(bus.DeviceIdReads(), 0);
}

// A USB queue is on the printer whose serial number its URI names, escaped as CUPS writes it.
TEST_F(DiscoveryTest, AUsbQueueIsMatchedByItsUrisSerialNumber) {
    bus.SetPrinters({At({1}, 0)});
    UsbDevice("1-1", 2, "A 1/2");
    const struct {
        const char* Uri;
        bool Matches;
    } cases[] = {
        {"usb://Halvoran/P1?serial=A%201%2F2", true},
        {"usb://Halvoran/P1?serial=A%201%2f2&interface=1", true},
        {"usb://Halvoran/P1?interface=1&serial=A%201%2F2", true},
        {"usb://Halvoran/P1?serial=A%201%2F23", false},
        {"usb://Halvoran/P1?xserial=A%201%2F2", false},
        {"usb://Halvoran/P1?serial=A%201%2", false},
        {"serial:/dev/ttyS0?serial=A%201%2F2", false},
    };
    for (const auto& c : cases) {
        queues = {{"q", c.Uri, false}};
        const std::vector<FoundPort> ports = PortsOf(Discover(), PortInterface::Usb);
        ASSERT_EQ(ports.size(), 1u);
        EXPECT_EQ(ports[0].Queue.Name == "q", c.Matches) << c.Uri;
    }
}

TEST_F(DiscoveryTest, SerialDevicesTellTheirAdapterAndWhetherAUartIsThere) {
    // COM1 /dev/ttyS0: a UART, held by minicom; COM2 /dev/ttyS1: no UART;
    // COM5 /dev/ttyUSB0: an FTDI adapter with a queue printing on it.
    for (const char* node : {"dev/ttyS0", "dev/ttyS1", "dev/ttyUSB0"}) Put(node, "");
    Put("sys/devices/platform/serial8250/tty/ttyS0/type", "4\n");
    // Type 0 is read as no UART, so COM2 is listed but not attached.
    Put("sys/devices/platform/serial8250/tty/ttyS1/type", "0\n");
    Link("/sys/class/tty/ttyS0", "../../devices/platform/serial8250/tty/ttyS0");
    Link("/sys/class/tty/ttyS1", "../../devices/platform/serial8250/tty/ttyS1");
    // The adapter's ids and strings are read from the USB device folder above ttyUSB0's interface,
    // which /sys/class/tty links down to.
    const std::string adapter = "sys/devices/pci0000:00/usb1/1-3/";
    Put(adapter + "idVendor", "0403\n");
    Put(adapter + "idProduct", "6001\n");
    Put(adapter + "manufacturer", "FTDI\n");
    Put(adapter + "product", "FT232R USB UART\n");
    Put(adapter + "serial", "A50285BI\n");
    fs::create_directories(root.Path() + "/" + adapter + "1-3:1.0/ttyUSB0/tty/ttyUSB0");
    Link("/sys/class/tty/ttyUSB0", "../../devices/pci0000:00/usb1/1-3/1-3:1.0/ttyUSB0/tty/ttyUSB0");
    Put("proc/77/comm", "minicom\n");
    Link("/proc/77/fd/3", "/dev/ttyS0");
    // A queue named by "COM5:" is matched to the port numbered 5.
    queues = {{"label", "COM5:", false}};

    const std::vector<FoundPort> ports = PortsOf(Discover(), PortInterface::Com);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].Number, 1);
    EXPECT_TRUE(ports[0].Attached);
    EXPECT_EQ(ports[0].HeldBy, std::vector<std::string>{"minicom (process 77)"});
    EXPECT_EQ(ports[1].Number, 2);
    EXPECT_FALSE(ports[1].Attached) << "type 0 is no UART";
    EXPECT_EQ(ports[2].Number, 5);
    EXPECT_EQ(ports[2].Node, "/dev/ttyUSB0");
    EXPECT_EQ(ports[2].VendorId, 0x0403);
    EXPECT_EQ(ports[2].ProductId, 0x6001);
    EXPECT_EQ(ports[2].Product, "FT232R USB UART");
    EXPECT_EQ(ports[2].Serial, "A50285BI");
    EXPECT_EQ(ports[2].Queue.Name, "label");
}

TEST_F(DiscoveryTest, ParallelPortsCarryTheKernelsProbedIdAndAMissingPpdev) {
    Put("dev/parport0", "");
    // parport1 has a sysfs folder but no /dev/parport1, and is reported as not attached with
    // DriverMissing.
    fs::create_directories(root.Path() + "/sys/class/parport/parport0");
    fs::create_directories(root.Path() + "/sys/class/parport/parport1");
    Put("proc/sys/dev/parport/parport0/autoprobe", "CLASS:PRINTER;\nMODEL:P1;\nMANUFACTURER:Halvoran;\n");

    const std::vector<FoundPort> ports = PortsOf(Discover(), PortInterface::Lpt);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].Number, 1);
    // The autoprobe lines are joined with single blanks.
    EXPECT_EQ(ports[0].DeviceId, "CLASS:PRINTER; MODEL:P1; MANUFACTURER:Halvoran;");
    EXPECT_FALSE(ports[0].Access.Known());
    EXPECT_EQ(ports[1].Number, 2);
    EXPECT_FALSE(ports[1].Attached);
    EXPECT_EQ(ports[1].Access.Reason, FailureReason::DriverMissing);
}

TEST_F(DiscoveryTest, AnIdThePrinterCutShortIsShownAsSuch) {
    bus.SetPrinters({At({1}, 0)});
    UsbDevice("1-1", 2, "A1");
    // 0x01 0x00 claims 256 bytes, but only six text bytes follow, so the ID is marked cut short
    // with "...".
    bus.SetDeviceIdAnswer("usb:1-1:0", {0x01, 0x00, 'M', 'F', 'G', ':', 'H', ';'});  // claims 256 bytes
    const std::vector<FoundPort> ports = Discover();
    ASSERT_FALSE(ports.empty());
    EXPECT_EQ(ports[0].DeviceId, "MFG:H;...");
}

TEST(UsbPortOrder, LeavesOutIppOnlyInterfacesAndSortsTheRest) {
    // The IPP-only interface on port 1 is dropped, and the rest are sorted by port path, so {1}
    // comes before {2} whatever order they are passed in.
    const std::vector<UsbPrinterInterface> ordered = InPortOrder({At({2}, 0), At({1}, 1, true), At({1}, 0)});
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_EQ(UsbLocation(ordered[0]), "usb:1-1:0");
    EXPECT_EQ(UsbLocation(ordered[1]), "usb:1-2:0");
}

}  // namespace
}  // namespace halvoran::test
