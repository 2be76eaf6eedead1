// The spooler routines against a private cupsd (tests/support/private_cups.h);
// the queues are made with lpadmin.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "platform/cups_spooler.h"
#include "support/private_cups.h"
#include "support/scripted_device.h"
#include "support/stream_port.h"
#include "support/temp_folder.h"

namespace halvoran {
namespace {

using test::Enabled;
using test::HeldByTool;
using test::QueueStatus;
using test::Shell;

std::string PrinterStatus(const std::string& name) { return QueueStatus(name); }
std::string DeviceUri(const std::string& name) { return Shell("lpstat -v " + name); }

class CupsSpoolerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!test::PrivateCups::Installed()) return;
        cups_ = std::make_unique<test::PrivateCups>();
        std::string problem;
        if (!cups_->Start(problem)) startProblem_ = problem;
    }
    static void TearDownTestSuite() { cups_.reset(); }
    void SetUp() override {
        if (!test::PrivateCups::Installed()) GTEST_SKIP() << "cupsd is not installed (Debian package cups-daemon)";
        ASSERT_TRUE(startProblem_.empty()) << startProblem_;
    }
    // Makes a queue on uri, enabled and accepting (every test names its own).
    static void AddQueue(const std::string& name, const std::string& uri) {
        const std::string problem = cups_->AddQueue(name, uri);
        ASSERT_TRUE(problem.empty()) << problem;
    }

    VirtualTime time;
    test::ScriptedDevice device{time};
    ComMap comPorts;
    LptMap lptPorts;
    CupsSpooler spooler{comPorts, lptPorts};

    static inline std::unique_ptr<test::PrivateCups> cups_;
    static inline std::string startProblem_;
};

TEST_F(CupsSpoolerTest, QueuesOnTheSerialPortAreHeldAndGivenBackExactly) {
    AddQueue("a-com2", "serial:/dev/ttyS1");
    AddQueue("b-com2-options", "serial:/dev/ttyS1?baud=9600");
    AddQueue("c-com2-file", "file:///dev/ttyS1");
    AddQueue("d-com3", "serial:/dev/ttyS2");
    AddQueue("e-usb", "usb://Acme/P1");
    AddQueue("f-moved", "serial:/dev/ttyS1");
    AddQueue("g-stopped", "serial:/dev/ttyS1");
    Shell("cupsdisable -r maintenance g-stopped");

    test::StreamPort port({&device, &time, &time, &spooler});
    port.PortNumber = 2;
    ASSERT_TRUE(port.ReleaseSpoolerPort());
    EXPECT_EQ(port.HeldPrinterCount, 4);
    for (const char* held : {"a-com2", "b-com2-options", "c-com2-file", "f-moved"}) EXPECT_TRUE(HeldByTool(held)) << held;
    for (const char* free : {"d-com3", "e-usb"}) EXPECT_TRUE(Enabled(free)) << free;
    EXPECT_NE(PrinterStatus("g-stopped").find("maintenance"), std::string::npos);

    // The user takes one queue back and points it at another port meanwhile.
    Shell("cupsenable f-moved; lpadmin -p f-moved -v serial:/dev/ttyS3");

    port.RestoreSpoolerPort();
    EXPECT_EQ(port.HeldPrinterCount, 0);
    for (const char* back : {"a-com2", "b-com2-options", "c-com2-file", "d-com3", "e-usb", "f-moved"})
        EXPECT_TRUE(Enabled(back)) << back;
    EXPECT_NE(DeviceUri("a-com2").find("serial:/dev/ttyS1"), std::string::npos);
    EXPECT_NE(DeviceUri("b-com2-options").find("serial:/dev/ttyS1?baud=9600"), std::string::npos);
    EXPECT_NE(DeviceUri("f-moved").find("serial:/dev/ttyS3"), std::string::npos);
    EXPECT_FALSE(Enabled("g-stopped"));
    EXPECT_NE(PrinterStatus("g-stopped").find("maintenance"), std::string::npos);
}

TEST_F(CupsSpoolerTest, ParallelPortQueuesAndAPortPointedElsewhere) {
    AddQueue("p-lpt1", "parallel:/dev/lp0");
    AddQueue("p-lpt1-ppdev", "file:/dev/parport0");
    AddQueue("p-lpt2", "parallel:/dev/lp1");
    test::StreamPort parallel({&device, &time, &time, &spooler});
    parallel.PortKind = kPortParallel;
    parallel.PortNumber = 1;
    ASSERT_TRUE(parallel.ReleaseSpoolerPort());
    EXPECT_TRUE(HeldByTool("p-lpt1"));
    EXPECT_TRUE(HeldByTool("p-lpt1-ppdev"));
    EXPECT_TRUE(Enabled("p-lpt2"));
    parallel.RestoreSpoolerPort();
    EXPECT_TRUE(Enabled("p-lpt1"));

    // COM9 pointed at another device: a queue on that device is on COM9.
    comPorts.Override(9, "/dev/ttyS7");
    AddQueue("s-com9", "serial:/dev/ttyS7");
    test::StreamPort serial({&device, &time, &time, &spooler});
    serial.PortNumber = 9;
    ASSERT_TRUE(serial.ReleaseSpoolerPort());
    EXPECT_EQ(serial.HeldPrinterCount, 1);
    serial.RestoreSpoolerPort();
    EXPECT_TRUE(Enabled("s-com9"));
}

TEST_F(CupsSpoolerTest, UsbTakesNoPart) {
    AddQueue("u-usb", "usb://Acme/P1");
    AddQueue("u-com1", "serial:/dev/ttyS0");
    test::StreamPort usb({&device, &time, &time, &spooler});
    usb.PortKind = kPortUsb;
    usb.PortNumber = 1;
    EXPECT_FALSE(usb.ReleaseSpoolerPort());
    EXPECT_TRUE(Enabled("u-usb"));
    EXPECT_TRUE(Enabled("u-com1"));
}

// The next start gives back the holds of runs that ended without giving them
// back (and the ownerless holds of earlier versions), and leaves the holds of
// a copy that still runs and queues stopped for other reasons alone.
TEST_F(CupsSpoolerTest, LeftoverHoldsOfEndedRunsAreGivenBackAtTheNextStart) {
    AddQueue("l-killed", "serial:/dev/ttyUSB0");
    AddQueue("l-live", "serial:/dev/ttyUSB1");
    AddQueue("l-old", "serial:/dev/ttyUSB2");
    AddQueue("l-other", "serial:/dev/ttyUSB2");
    Shell("cupsdisable -r maintenance l-other");

    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    ProcessOwner ended = CurrentProcessOwner();
    ended.Pid = child;
    CupsSpooler killedRun(comPorts, lptPorts, ended);
    test::StreamPort killed({&device, &time, &time, &killedRun});
    killed.PortNumber = 5;
    ASSERT_TRUE(killed.ReleaseSpoolerPort());
    killed.HeldPrinters.clear();  // gone without giving the port back
    killed.HeldPrinterCount = 0;

    test::StreamPort live({&device, &time, &time, &spooler});  // this process is the live copy
    live.PortNumber = 6;
    ASSERT_TRUE(live.ReleaseSpoolerPort());
    Shell(std::string("cupsdisable -r '") + kHeldMessage + "' l-old");  // an earlier version's hold
    for (const char* held : {"l-killed", "l-live", "l-old"}) ASSERT_TRUE(HeldByTool(held)) << held;

    CupsSpooler nextStart(comPorts, lptPorts, ProcessOwner{1, 1, "next-start"});
    EXPECT_EQ(nextStart.ResumeLeftoverHolds(), 2);
    EXPECT_TRUE(Enabled("l-killed"));
    EXPECT_TRUE(Enabled("l-old"));
    EXPECT_TRUE(HeldByTool("l-live"));
    EXPECT_NE(PrinterStatus("l-other").find("maintenance"), std::string::npos);

    // The live copy's hold names it, and only it gives the queue back.
    EXPECT_NE(PrinterStatus("l-live").find(HoldMessage(CurrentProcessOwner())), std::string::npos);
    live.RestoreSpoolerPort();
    EXPECT_TRUE(Enabled("l-live"));
}

// A queue on the port that is printing is neither paused (which would stop
// the job and print it again from its start) nor shared: the port stays
// closed, and the job prints once, whole.
TEST_F(CupsSpoolerTest, AQueuePrintingAJobKeepsItAndThePortIsNotOpened) {
    AddQueue("j-com8", "serial:/dev/ttyUSB3");
    test::TempFolder folder;
    const std::string job = "job bytes\n" + std::string(3000, 'x') + "\nend of job\n";
    const std::string file = folder.Write("job.txt", job);
    cups_->HoldJobs();
    const std::string submitted = Shell("lp -d j-com8 -o raw " + file);
    const bool printing = test::WaitFor([] { return PrinterStatus("j-com8").find("now printing") != std::string::npos; }, 10);
    ASSERT_TRUE(printing) << PrinterStatus("j-com8") << submitted << Shell("cat " + cups_->Folder().string() + "/log/error_log; ls -la " + cups_->Folder().string() + "/printed");

    test::StreamPort port({&device, &time, &time, &spooler});
    port.PortNumber = 8;
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.LastFailure().Reason, FailureReason::JobPrinting);
    EXPECT_EQ(device.OpenCount(), 0);
    EXPECT_EQ(port.HeldPrinterCount, 0);
    EXPECT_TRUE(Enabled("j-com8"));

    cups_->ReleaseJobs();
    ASSERT_TRUE(test::WaitFor([] { return Shell("lpstat -o j-com8").empty(); }, 30)) << Shell("lpstat -o");
    EXPECT_EQ(cups_->Printed("j-com8"), job) << "printed once, whole";

    // Done printing: the queue is held as usual.
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(HeldByTool("j-com8"));
    port.Release();
    EXPECT_TRUE(Enabled("j-com8"));
}

}  // namespace
}  // namespace halvoran
