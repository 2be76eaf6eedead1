// halvoran-cli end to end over the real libusb code, on the emulated USB
// printer with the simulator behind it.
#include <gtest/gtest.h>

#include "cli/cli_fixture.h"
#include "testbed.h"
#include "usb_printer_bed.h"

namespace halvoran::kernel {
namespace {

class UsbCliTest : public test::CliTest {
protected:
    test::CliRun RunUsb(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--folder", folder.Path(), "--interface", "usb", "--port", "1"};
        all.insert(all.end(), args.begin(), args.end());
        return Run(all);
    }

    Testbed bed;
};

struct ShapeCase {
    const char* Name;
    uint16_t PacketSize;
    Transfers Shape;
};

class UsbCliShapes : public UsbCliTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(UsbCliShapes, ProbeAndGetAPage) {
    UsbPrinterOptions options;
    options.PacketSize = GetParam().PacketSize;
    options.Shape = GetParam().Shape;
    UsbPrinterBed printer(bed, options);

    test::CliRun probe = RunUsb({"probe"});
    EXPECT_EQ(probe.Status, 0) << probe.Err;
    test::CliRun page = RunUsb({"get", "/status.htm"});
    EXPECT_EQ(page.Status, 0) << page.Err;
    EXPECT_NE(page.Out.find("status"), std::string::npos) << page.Out.substr(0, 200);
}

INSTANTIATE_TEST_SUITE_P(Transfers, UsbCliShapes,
                         ::testing::Values(ShapeCase{"whole_64", 64, Transfers::WholeRecord},
                                           ShapeCase{"whole_512", 512, Transfers::WholeRecord},
                                           ShapeCase{"header_then_payload_64", 64, Transfers::HeaderThenPayload},
                                           ShapeCase{"small_writes_512", 512, Transfers::SmallWrites}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace halvoran::kernel
