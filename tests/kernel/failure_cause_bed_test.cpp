// What halvoran-cli tells about a port that cannot be opened: the system's
// status text, then the cause on a line of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "cli/cli_fixture.h"
#include "parport_bed.h"
#include "testbed.h"
#include "usb_printer_bed.h"

namespace halvoran::kernel {
namespace {

// The status line the CLI prints on failure; CauseLine looks for the cause right after its
// newline.
constexpr const char* kFailText = "Fail to connect printer, please check connection\n";

// Each test adds its devices to bed before calling Probe, so the CLI sees exactly those devices
// and no others.
class FailureCauseTest : public test::CliTest {
protected:
    // Runs the CLI's probe on port 1 of the interface; as an unprivileged
    // user when asked (root is never refused a device node).
    test::CliRun Probe(const char* interface, bool unprivileged = false) {
        std::vector<std::string> args{"--folder", folder.Path(), "--interface", interface, "--port", "1", "probe"};
        // Runs the CLI directly unless a test asks to be unprivileged and this process is root.
        // Root ignores permission bits, so a node set to mode 0 would still open for root.
        if (!unprivileged || ::geteuid() != 0) return Run(args);
        // The CLI will run as nobody, so the bed, the folder and everything in it are opened to
        // all users. The CLI can then read the bed and write its output there.
        bed.OpenToEveryone();
        std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::all);
        // setpriv switches to nobody and nogroup and clears the supplementary groups, so no
        // inherited group (such as lp) grants access to the node. The "--" ends setpriv's own
        // options.
        std::vector<std::string> all{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                                     HALVORAN_BIN_DIR "/halvoran-cli"};
        all.insert(all.end(), args.begin(), args.end());
        test::Process process("/usr/bin/setpriv", all, folder.Path() + "/cli.out", folder.Path() + "/cli.err");
        return Finish(process);
    }
    // The line after the status text.
    static std::string CauseLine(const test::CliRun& run) {
        // With no status text this returns an empty string, so every find on it misses and the
        // test prints run.Err.
        const size_t at = run.Err.find(kFailText);
        if (at == std::string::npos) return {};
        const size_t start = at + std::strlen(kFailText);
        // If no newline follows, find gives npos and the huge length makes substr take the rest.
        // For example, "Fail…\nX: y\n" yields "X: y".
        return run.Err.substr(start, run.Err.find('\n', start) - start);
    }
    // Mode 0 takes every permission bit off the node's file in the bed. Only an unprivileged Probe
    // is refused by it.
    void Deny(const std::string& node) { ::chmod(bed.NodeFile(node).c_str(), 0); }

    Testbed bed;
};

TEST_F(FailureCauseTest, UsbInterfaceHeldByAnotherProgram) {
    UsbPrinterOptions options;
    options.HeldByOtherProgram = true;
    UsbPrinterBed printer(bed, options);
    test::CliRun run = Probe("usb");
    EXPECT_EQ(run.Status, 2);
    const std::string cause = CauseLine(run);
    EXPECT_NE(cause.find("/dev/bus/usb/001/002: "), std::string::npos) << run.Err;
    EXPECT_NE(cause.find("(libusb_claim_interface): in use by another program or driver"), std::string::npos) << cause;
}

// No device is added to the bed, so the USB cause names the printer number instead of a node path.
TEST_F(FailureCauseTest, NoUsbPrinterAtThatNumber) {
    test::CliRun run = Probe("usb");
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(CauseLine(run).find("USB printer 1: No such device"), std::string::npos) << run.Err;
}

TEST_F(FailureCauseTest, UsbNodeWithoutPermission) {
    UsbPrinterBed printer(bed, {});
    Deny(printer.DevNode());
    test::CliRun run = Probe("usb", true);
    EXPECT_EQ(run.Status, 2);
    const std::string cause = CauseLine(run);
    EXPECT_NE(cause.find("/dev/bus/usb/001/002: "), std::string::npos) << run.Err;
    EXPECT_NE(cause.find("no permission: the package's udev rule"), std::string::npos) << cause;
}

TEST_F(FailureCauseTest, ParportNodeWithoutPermission) {
    ParportBed port(bed, {});
    Deny(port.DevNode());
    test::CliRun run = Probe("lpt", true);
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(CauseLine(run).find("/dev/parport0: Permission denied (open): no permission: add the user to the lp group"),
              std::string::npos)
        << run.Err;
}

// parport0 exists in /sys but has no node file. The cause must differ from the case below, where
// /sys has no port at all.
TEST_F(FailureCauseTest, PpdevNotLoaded) {
    ParportOptions options;
    options.PpdevLoaded = false;
    ParportBed port(bed, options);
    test::CliRun run = Probe("lpt");
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(CauseLine(run).find("/dev/parport0: No such file or directory (open): the ppdev module is not loaded"),
              std::string::npos)
        << run.Err;
}

TEST_F(FailureCauseTest, NoParallelPortAtAll) {
    test::CliRun run = Probe("lpt");
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(CauseLine(run).find("/dev/parport0: No such file or directory (open): no such device"),
              std::string::npos)
        << run.Err;
}

}  // namespace
}  // namespace halvoran::kernel
