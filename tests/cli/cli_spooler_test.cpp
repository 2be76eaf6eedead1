// halvoran-cli and the print queues of a private cupsd: every end of a run
// gives the queue on its port back (signals included), a killed run's hold
// is given back by the next start while a running copy's is left alone, and
// a queue printing a job keeps its port.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

#include "cli_fixture.h"
#include "support/private_cups.h"

namespace halvoran::test {
namespace {

// The far end of a pseudo-terminal that never answers: a run connecting
// over it waits for the printer's echo, with the queue on its port held.
class SilentLine {
public:
    SilentLine() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) path_ = ptsname(master_);
    }
    ~SilentLine() {
        if (master_ >= 0) close(master_);
    }
    SilentLine(const SilentLine&) = delete;
    SilentLine& operator=(const SilentLine&) = delete;
    const std::string& Path() const { return path_; }

private:
    int master_ = -1;
    std::string path_;
};

class CliSpoolerTest : public CliTest {
protected:
    static void SetUpTestSuite() {
        if (!PrivateCups::Installed()) return;
        cups_ = std::make_unique<PrivateCups>();
        std::string problem;
        if (!cups_->Start(problem)) startProblem_ = problem;
    }
    static void TearDownTestSuite() { cups_.reset(); }
    void SetUp() override {
        if (!PrivateCups::Installed()) GTEST_SKIP() << "cupsd is not installed (Debian package cups-daemon)";
        ASSERT_TRUE(startProblem_.empty()) << startProblem_;
    }

    // A queue printing to the line, on COM1 for a run that points COM1 at it.
    static void AddQueue(const std::string& name, const SilentLine& line) {
        ASSERT_FALSE(line.Path().empty()) << "no pseudo-terminal";
        const std::string problem = cups_->AddQueue(name, "serial:" + line.Path());
        ASSERT_TRUE(problem.empty()) << problem;
    }
    // Starts `probe` on COM1 pointed at device; its output goes to name.out / name.err.
    std::unique_ptr<Process> StartProbe(const std::string& device, const std::string& name) {
        return std::make_unique<Process>(
            HALVORAN_BIN_DIR "/halvoran-cli",
            std::vector<std::string>{"--folder", folder.Path(), "--interface", "com", "--port", "1", "--device", device,
                                     "probe"},
            folder.Path() + "/" + name + ".out", folder.Path() + "/" + name + ".err");
    }
    std::string ErrOf(const std::string& name) const { return folder.Read(name + ".err"); }

    static inline std::unique_ptr<PrivateCups> cups_;
    static inline std::string startProblem_;
};

TEST_F(CliSpoolerTest, EachSignalEndsTheRunWithItsStatusAndGivesTheQueueBack) {
    const struct {
        int Signal;
        int Status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& c : cases) {
        const std::string queue = "signal-" + std::to_string(c.Signal);
        SCOPED_TRACE(queue);
        SilentLine line;
        AddQueue(queue, line);
        auto run = StartProbe(line.Path(), queue);
        ASSERT_TRUE(WaitFor([&] { return HeldByTool(queue); }, 10)) << QueueStatus(queue) << ErrOf(queue);
        run->Signal(c.Signal);
        // The wait for the echo ends at once, not after its 10 s.
        EXPECT_EQ(run->Wait(), c.Status) << ErrOf(queue);
        EXPECT_TRUE(Enabled(queue)) << QueueStatus(queue);
    }
}

TEST_F(CliSpoolerTest, AKilledRunsHoldIsGivenBackAtTheNextStartAndARunningCopysIsLeftAlone) {
    SilentLine killedLine, liveLine;
    AddQueue("killed", killedLine);
    AddQueue("live", liveLine);
    auto killed = StartProbe(killedLine.Path(), "killed");
    ASSERT_TRUE(WaitFor([] { return HeldByTool("killed"); }, 10)) << ErrOf("killed");
    killed->Signal(SIGKILL);
    EXPECT_EQ(killed->Wait(), -1);
    EXPECT_TRUE(HeldByTool("killed")) << "nothing ran to give it back";

    auto live = StartProbe(liveLine.Path(), "live");
    ASSERT_TRUE(WaitFor([] { return HeldByTool("live"); }, 10)) << ErrOf("live");

    // The next start: a run that cannot even open its device.
    auto next = StartProbe(folder.Path() + "/no-such-device", "next");
    EXPECT_EQ(next->Wait(), 2) << ErrOf("next");
    EXPECT_TRUE(Enabled("killed")) << QueueStatus("killed");
    EXPECT_TRUE(HeldByTool("live")) << QueueStatus("live");

    live->Signal(SIGTERM);
    EXPECT_EQ(live->Wait(), 143) << ErrOf("live");
    EXPECT_TRUE(Enabled("live")) << QueueStatus("live");
}

TEST_F(CliSpoolerTest, AQueuePrintingAJobKeepsThePortAndTheCauseFollowsTheFailure) {
    SilentLine line;
    AddQueue("printing", line);
    const std::string job = "a job of its own\n" + std::string(2000, 'j') + "\n";
    cups_->HoldJobs();
    Shell("lp -d printing -o raw " + folder.Write("job.txt", job));
    const bool printing = WaitFor([] { return QueueStatus("printing").find("now printing") != std::string::npos; }, 10);
    ASSERT_TRUE(printing) << QueueStatus("printing");

    auto run = StartProbe(line.Path(), "busy");
    EXPECT_EQ(run->Wait(), 2);
    EXPECT_NE(ErrOf("busy").find("Fail to connect printer, please check connection\n"
                                 "a print job is printing on this port\n"),
              std::string::npos)
        << ErrOf("busy");
    EXPECT_TRUE(Enabled("printing"));
    cups_->ReleaseJobs();
    ASSERT_TRUE(WaitFor([] { return Shell("lpstat -o printing").empty(); }, 30)) << Shell("lpstat -o");
    EXPECT_EQ(cups_->Printed("printing"), job) << "printed once, whole";
}

}  // namespace
}  // namespace halvoran::test
