// The real LibusbPrinterBus on the emulated USB printer.
#include <gtest/gtest.h>

#include "platform/libusb_printer_bus.h"
#include "testbed.h"
#include "usb_printer_bed.h"

namespace halvoran::kernel {
namespace {

// Lists the emulated printer through the real bus class and checks that Open claims the printer's
// interface exactly once and that Close gives the claim back, as the bed's count shows.
TEST(UsbBed, ListsAndOpensThePrinter) {
    ASSERT_TRUE(Testbed::Preloaded());
    Testbed bed;
    UsbPrinterBed printer(bed, {});
    LibusbPrinterBus bus;
    auto found = bus.ListPrinterInterfaces();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(UsbLocation(found[0]), printer.Location());
    ASSERT_TRUE(bus.Open(printer.Location()));
    EXPECT_EQ(printer.ClaimCount(), 1);
    bus.Close();
    EXPECT_EQ(printer.ClaimCount(), 0);
}

}  // namespace
}  // namespace halvoran::kernel
