// halvoran-sim: the simulated printer on a pseudo-terminal.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "platform/clock.h"
#include "texts/texts.h"
#include "pty_link.h"
#include "sim_args.h"

namespace {

// Set by the signal handler and polled by the pty loop it is passed to. It is atomic because the
// handler runs asynchronously to that loop.
std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

}  // namespace

int main(int argc, char** argv) {
    using namespace halvoran::sim;
    SimCommandLine command;
    std::string problem;
    // Argument errors exit with 2 and print the usage text. Start-up failures further down exit
    // with 1 and print only the problem.
    if (!ParseSimArgs(std::vector<std::string>(argv + 1, argv + argc), command, problem)) {
        std::cerr << "halvoran-sim: " << problem << "\n\n" << SimUsage();
        return 2;
    }
    if (command.Help) {
        std::cout << SimUsage();
        return 0;
    }
    if (command.Version) {
        std::cout << "halvoran-sim " << halvoran::text::Version << "\n";
        return 0;
    }
    halvoran::Clock& clock = halvoran::SystemClock();
    if (!command.Quiet) {
        // Captures clock by reference. It refers to SystemClock(), which outlives the printer that
        // calls this log.
        command.Printer.Log = [&clock](const std::string& line) {
            std::fprintf(stderr, "halvoran-sim [%u ms]: %s\n", clock.NowMs(), line.c_str());
        };
    }
    PrinterSim printer(clock, command.Printer);
    if (!printer.LoadState(problem)) {
        std::cerr << "halvoran-sim: " << problem << "\n";
        return 1;
    }
    // sa_flags stays zero, so SA_RESTART is not set. A blocking system call interrupted by SIGTERM
    // or SIGINT returns EINTR instead of resuming.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // With SIGPIPE ignored, a write to a pty whose other side has gone fails with an error instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    PtyLink line;
    if (!line.Open(command.LinkPath, problem)) {
        std::cerr << "halvoran-sim: " << problem << "\n";
        return 1;
    }
    // std::endl flushes, so a script reading stdout gets the slave path before Run blocks.
    std::cout << line.SlavePath() << std::endl;
    line.Run(printer, command.Baud, g_stop);
    return 0;
}
