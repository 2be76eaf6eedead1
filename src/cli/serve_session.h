// `halvoran-cli serve`: the window's logic without Qt, shown as a web page by
// the loopback browser host. The page is the whole window: the printer's
// panel in a frame and, below it, the lists, buttons and status bar. It runs
// until SIGINT, SIGTERM or SIGHUP, which end it as the window's close
// request does (the link disconnected, print queues given back).
#pragma once
#include <string>

#include "app/logic_thread.h"
#include "app/machine_ports.h"
#include "app/program_places.h"
#include "app/vk_dlg.h"
#include "bridge/browser_host.h"
#include "cli/cli_options.h"
#include "cli/serve/download_shelf.h"
#include "cli/serve/page_routes.h"
#include "cli/serve/question_broker.h"
#include "cli/serve/serve_ui.h"
#include "cli/serve/state_broadcaster.h"

namespace halvoran {

class ServeSession final : public serve::PageCommands {
public:
    ServeSession(const CliOptions& options, const ProgramPlaces& places);
    ~ServeSession() override;
    ServeSession(const ServeSession&) = delete;
    ServeSession& operator=(const ServeSession&) = delete;

    // Serves until a signal ends the run; returns the exit status.
    int Run();

    bool Connect() override;
    bool Disconnect() override;
    bool Select(const std::string& list, int row) override;

private:
    // The browser's events for the window's bridge, once the window exists.
    struct Navigation final : NavigationHandler {
        CvkDlg* Dialog = nullptr;
        void OnBeforeNavigate2(NavigationEvent& event) override;
    };

    // Runs command on the logic thread unless another one still runs there.
    bool Command(std::function<void()> command);
    // Runs task on the logic thread and waits for it; false when dropped unrun.
    bool RunOnLogic(std::function<void()> task);
    // The usual options' choices on top of the settings file's.
    int Preselect();
    void Shutdown();

    const CliOptions& options_;
    MachinePorts machine_;
    serve::StateBroadcaster state_;
    serve::QuestionBroker questions_{state_};
    serve::DownloadShelf downloads_{state_};
    LogicThread logic_;
    Navigation navigation_;
    BrowserHost host_;
    serve::ServeUi ui_;
    CvkDlg dialog_;
    std::atomic<bool> busy_{false};
};

// Runs serve as the window's program does: under the single-instance guard
// (a running desktop window or another serve refuses it), in places. Returns
// the exit status.
int RunServe(const CliOptions& options, const ProgramPlaces& places);

}  // namespace halvoran
