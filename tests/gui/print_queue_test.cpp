// The desktop window and the print queues of a private cupsd: start-up gives
// back a killed copy's holds, a queue printing a job fails Connect with its
// cause in the status bar, and closing the window gives the queue back.
#include <sys/wait.h>
#include <unistd.h>

#include "texts/texts.h"
#include "desktop_fixture.h"
#include "gui/status_bar_widget.h"
#include "link/ciface.h"
#include "platform/cups_spooler.h"
#include "support/private_cups.h"
#include "support/stream_port.h"

namespace halvoran::test {
namespace {

using DesktopPrintQueues = DesktopTest;

// Leaves queue held as a copy that has ended would: its owner is a process
// that no longer runs.
void HoldAsAnEndedCopy(int comNumber) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    ProcessOwner ended = CurrentProcessOwner();
    ended.Pid = child;
    ComMap comPorts;
    LptMap lptPorts;
    CupsSpooler spooler(comPorts, lptPorts, ended);
    VirtualTime time;
    StreamPort port({nullptr, &time, &time, &spooler});
    port.PortNumber = static_cast<uint8_t>(comNumber);
    port.ReleaseSpoolerPort();
}

TEST_F(DesktopPrintQueues, StartConnectAndCloseLeaveNoQueueHeld) {
    if (!PrivateCups::Installed()) GTEST_SKIP() << "cupsd is not installed (Debian package cups-daemon)";
    PrivateCups cups;
    std::string problem;
    ASSERT_TRUE(cups.Start(problem)) << problem;
    ASSERT_EQ(cups.AddQueue("leftover", "serial:/dev/ttyUSB5"), "");  // COM10
    HoldAsAnEndedCopy(10);
    ASSERT_TRUE(HeldByTool("leftover"));

    StartWindow();
    EXPECT_TRUE(Enabled("leftover")) << QueueStatus("leftover");

    // A job printing on the window's port: Connect fails with the cause.
    ASSERT_EQ(cups.AddQueue("panel", "serial:" + link_), "");
    cups.HoldJobs();
    Shell("lp -d panel -o raw " + folder_.Write("job.txt", "a job\n"));
    const bool printing = test::WaitFor([] { return QueueStatus("panel").find("now printing") != std::string::npos; }, 10);
    ASSERT_TRUE(printing) << QueueStatus("panel");
    ClickButton(Control::ConnectButton);
    EXPECT_EQ(Status(), text::ConnectFailed.English);
    EXPECT_EQ(session_->Window().StatusBarControl()->ShownText(1).toStdString(),
              std::string(text::ConnectFailed.English) + "  (" + text::CauseJobPrinting.English + ")");
    EXPECT_TRUE(Enabled("panel"));

    // Once the job has printed, Connect holds the queue and closing the window gives it back.
    cups.ReleaseJobs();
    ASSERT_TRUE(test::WaitFor([] { return Shell("lpstat -o panel").empty(); }, 30));
    ConnectAndWaitForHomePage();
    EXPECT_TRUE(HeldByTool("panel")) << QueueStatus("panel");
    EXPECT_EQ(session_->Window().StatusBarControl()->ShownText(1).toStdString(), Status());
    session_->Window().close();
    ASSERT_TRUE(WaitFor([&] { return session_->Window().Ended(); }));
    EXPECT_TRUE(Enabled("panel")) << QueueStatus("panel");
    EXPECT_EQ(cups.Printed("panel"), "a job\n");
}

}  // namespace
}  // namespace halvoran::test
