// halvoran-cli: the Config Tool's commands for scripts and terminals.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/program_places.h"
#include "app/vk_app.h"
#include "cli/cli_options.h"
#include "cli/cli_session.h"
#include "cli/devices_command.h"
#include "cli/serve_session.h"
#include "platform/interrupt_signals.h"
#include "platform/link_trace.h"
#include "platform/program_path.h"
#include "texts/texts.h"

int main(int argc, char** argv) {
    using namespace halvoran;
    // From here SIGINT, SIGTERM and SIGHUP end the run in order: the link is
    // closed and print queues are given back before the program exits.
    ArmInterruptSignals();
    std::string problem;
    const std::optional<CliOptions> options = ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc), problem);
    if (!options) {
        std::fprintf(stderr, "halvoran-cli: %s\n%s", problem.c_str(), CliUsage());
        return kExitUsage;
    }
    if (options->Help) {
        std::fputs(CliUsage(), stdout);
        return kExitOk;
    }
    if (options->Version) {
        std::printf("halvoran-cli %s\n", text::Version);
        return kExitOk;
    }

    // With --folder the program "lives" in DIR: the settings file and p1 are DIR's.
    const ProgramPlaces places = options->Folder.empty() ? ChoosePlaces(ProgramFilePath(), CurrentUserFolders())
                                                         : PortablePlaces(options->Folder + "/halvoran-cli");
    if (const std::string folderProblem = PreparePlaces(places); !folderProblem.empty()) {
        std::fprintf(stderr, "halvoran-cli: %s\n", folderProblem.c_str());
        return kExitUsage;
    }

    if (!options->Trace.empty() && !trace::Start(options->Trace, problem)) {
        std::fprintf(stderr, "halvoran-cli: %s\n", problem.c_str());
        return kExitUsage;
    }

    if (options->Command == "devices") return RunDevices(*options, places);
    if (options->Command == "serve") return RunServe(*options, places);

    StatusPrinter printer(stderr, isatty(STDERR_FILENO) == 1);
    int status;
    {
        CliSession session(*options, places, printer);
        status = session.Run();
    }
    printer.Finish();
    return status;
}
