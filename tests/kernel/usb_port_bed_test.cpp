// The USB port over the real LibusbPrinterBus, in this process, on the
// emulated USB printer.
#include <gtest/gtest.h>

#include <chrono>

#include "link/usb_port.h"
#include "platform/libusb_printer_bus.h"
#include "testbed.h"
#include "usb_printer_bed.h"

namespace halvoran::kernel {
namespace {

// Each test needs umockdev's preload, and the fixture's Testbed outlives the printer beds the
// tests make on it.
class UsbPortBedTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Testbed::Preloaded()) << "run under umockdev-wrapper"; }

    Testbed bed;
};

// Opening succeeds with one claim and no recorded failure, and Close drops the claim.
TEST_F(UsbPortBedTest, ListsAndOpensThePrinterInterface) {
    UsbPrinterBed printer(bed, {});
    LibusbPrinterBus bus;
    auto found = bus.ListPrinterInterfaces();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(UsbLocation(found[0]), printer.Location());
    ASSERT_TRUE(bus.Open(printer.Location()));
    EXPECT_EQ(printer.ClaimCount(), 1);
    EXPECT_FALSE(bus.LastFailure().Known());
    bus.Close();
    EXPECT_EQ(printer.ClaimCount(), 0);
}

// An IPP-only interface is still listed, with its IppOnly flag set, but Open refuses it before any
// claim is made.
TEST_F(UsbPortBedTest, AnIppOnlyInterfaceIsListedMarkedAndNeverOpened) {
    UsbPrinterOptions options;
    options.IppOnly = true;
    UsbPrinterBed printer(bed, options);
    LibusbPrinterBus bus;
    auto found = bus.ListPrinterInterfaces();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].IppOnly);
    EXPECT_FALSE(bus.Open(printer.Location()));
    EXPECT_EQ(printer.ClaimCount(), 0);
}

// The port is built over the real bus with the system clock and sleeper. bus is declared before
// port, so it already exists when the port's constructor is handed it.
struct Rig {
    explicit Rig(UsbPrinterBed&) : port({nullptr, &SystemClock(), &SystemSleeper(), nullptr}, bus) {
        port.Configure(1, 10000, 10000);
    }
    LibusbPrinterBus bus;
    CUSBPort port;
};

// usblp is taken off at the first Connect. It stays off through Disconnect(0), a later Connect and
// Close, and is bound again only at Release.
TEST_F(UsbPortBedTest, UsblpStaysOffAcrossTheLinksOwnCloseAndComesBackAtRelease) {
    UsbPrinterOptions options;
    options.UsblpBound = true;
    UsbPrinterBed printer(bed, options);
    Rig rig(printer);
    ASSERT_TRUE(rig.port.Connect());
    EXPECT_FALSE(printer.UsblpBound());
    // The restart monitor's way: Disconnect(0), attempts with a Close between
    // them, and Release after the last.
    EXPECT_TRUE(rig.port.Disconnect(0));
    EXPECT_FALSE(printer.UsblpBound());
    ASSERT_TRUE(rig.port.Connect());
    rig.port.Close();
    EXPECT_FALSE(printer.UsblpBound());
    rig.port.Release();
    EXPECT_TRUE(printer.UsblpBound());
}

// Disconnect(1) rebinds usblp at once, without waiting for Release.
TEST_F(UsbPortBedTest, TheDisconnectCommandGivesUsblpBack) {
    UsbPrinterOptions options;
    options.UsblpBound = true;
    UsbPrinterBed printer(bed, options);
    Rig rig(printer);
    ASSERT_TRUE(rig.port.Connect());
    EXPECT_TRUE(rig.port.Disconnect(1));
    EXPECT_TRUE(printer.UsblpBound());
}

// After Unplug, pending URBs finish with ESHUTDOWN and every other request gets ENODEV, so
// ReadRecord fails within two seconds. With the device gone from sysfs, Connect fails after
// Release.
TEST_F(UsbPortBedTest, AnUnpluggedPrinterEndsTheWaitAtOnce) {
    UsbPrinterBed printer(bed, {});
    Rig rig(printer);
    ASSERT_TRUE(rig.port.Connect());
    printer.Unplug();
    const auto start = std::chrono::steady_clock::now();
    uint8_t buffer[64];
    uint32_t length = sizeof buffer;
    EXPECT_FALSE(rig.port.ReadRecord(buffer, length));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    rig.port.Release();
    EXPECT_FALSE(rig.port.Connect());
}

}  // namespace
}  // namespace halvoran::kernel
