#include "cli/serve_session.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>

#include "bridge/host_request.h"
#include "bridge/navigation_dispatcher.h"
#include "app/port_hints.h"
#include "app/vk_app.h"
#include "platform/instance_lock.h"
#include "platform/interrupt_signals.h"
#include "platform/open_url.h"

namespace halvoran {

namespace {

// How long the close request may take once a signal came: an upload stops
// after the chunk being written, a restart wait within a second.
constexpr std::chrono::seconds kCloseLimit{30};

std::optional<Control> ListNamed(const std::string& name) {
    for (Control c : {Control::InterfaceList, Control::PortNumberList, Control::BaudList, Control::FormatList}) {
        if (name == serve::ControlName(c)) return c;
    }
    return std::nullopt;
}

// The path part of one of the host's URLs.
std::string PathOf(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return path == std::string::npos ? std::string("/") : url.substr(path);
}

}  // namespace

void ServeSession::Navigation::OnBeforeNavigate2(NavigationEvent& event) {
    if (Dialog) halvoran::OnBeforeNavigate2(Dialog->Bridge(), event);
    else event.Cancel = true;
}

ServeSession::ServeSession(const CliOptions& options, const ProgramPlaces& places)
    : options_(options),
      host_(places.ProgramFolder, navigation_, [this](std::function<void()> task) { logic_.Post(std::move(task)); }),
      ui_(state_, questions_, downloads_, logic_, host_),
      dialog_(ui_, logic_, machine_.WindowPorts(), places) {
    navigation_.Dialog = &dialog_;
}

ServeSession::~ServeSession() { Shutdown(); }

void ServeSession::Shutdown() {
    // Requests waiting for the logic are answered first, then every tab's
    // stream ends; the logic thread finishes its task and takes no more.
    // Workers still waiting for it are released when their tasks are dropped.
    questions_.AnswerAllWith(false);
    host_.Stop();
    state_.Close();
    logic_.Stop();
}

bool ServeSession::RunOnLogic(std::function<void()> task) {
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> done = ran->get_future();
    logic_.Post([task = std::move(task), ran] {
        task();
        ran->set_value();
    });
    try {
        done.get();
        return true;
    } catch (const std::future_error&) {
        return false;  // dropped unrun
    }
}

int ServeSession::Run() {
    if (!downloads_.Ready()) {
        std::fprintf(stderr, "halvoran-cli: cannot make a private folder for saved files\n");
        return kExitUsage;
    }
    host_.SetTopLevelLoader([this](const std::string& url) {
        state_.Update([&](serve::WindowState& s) {
            s.PanelPath = PathOf(url);
            ++s.PanelLoad;
        });
    });
    const std::string token = NewHostSecret();
    auto routes = std::make_shared<serve::PageRoutes>(serve::PageParts{state_, questions_, downloads_, *this},
                                                      host_.Secret(), options_.ListenPort, token);
    host_.SetAppHandler([routes](const AppRequest& request) { return routes->Handle(request); });
    if (!host_.Start(options_.ListenPort)) {
        std::fprintf(stderr, "halvoran-cli: cannot listen on 127.0.0.1:%d\n", options_.ListenPort);
        return kExitUsage;
    }
    // With a free port chosen by the system, the routes learn it now.
    routes->SetPort(host_.Port());

    int status = kExitOk;
    RunOnLogic([&] {
        // Queues left held by a run that was killed are given back first.
        machine_.ResumeLeftoverHolds();
        dialog_.OnInitDialog();
        ui_.ShowStandardButtons();
        status = Preselect();
    });
    if (status != kExitOk) return status;

    const std::string address =
        "http://127.0.0.1:" + std::to_string(host_.Port()) + "/" + host_.Secret() + "/app/";
    std::printf("%s\n", address.c_str());
    std::fflush(stdout);
    if (options_.Open && !OpenInBrowser(address)) std::fprintf(stderr, "halvoran-cli: cannot start xdg-open\n");

    pollfd wake{InterruptWakeFd(), POLLIN, 0};
    while (InterruptSignal() == 0 && !ui_.Ended()) {
        if (::poll(&wake, 1, 1000) < 0 && errno != EINTR) break;
    }
    // The signal is the close request, its questions answered OK as the
    // CLI's Ctrl-C does: an upload or restart wait stops, the link is
    // disconnected and the queues are given back.
    questions_.AnswerAllWith(true);
    logic_.Post([this] { dialog_.OnClose(); });
    ui_.WaitForEnd(kCloseLimit);
    Shutdown();
    return InterruptSignal() ? kExitSignalBase + InterruptSignal() : kExitOk;
}

int ServeSession::Preselect() {
    if (options_.Interface) {
        dialog_.SelectRow(Control::InterfaceList, *options_.Interface);
        dialog_.OnInterfaceChanged();
    }
    if (options_.PortNumber) dialog_.SelectRow(Control::PortNumberList, *options_.PortNumber - 1);
    if (options_.BaudRow) dialog_.SelectRow(Control::BaudList, *options_.BaudRow);
    if (options_.FormatRow) dialog_.SelectRow(Control::FormatList, *options_.FormatRow);
    if (options_.Device.empty()) return kExitOk;

    if (dialog_.SelectedRow(Control::PortNumberList) < 0) dialog_.SelectRow(Control::PortNumberList, 0);
    const int number = dialog_.SelectedRow(Control::PortNumberList) + 1;
    const int kind = dialog_.SelectedRow(Control::InterfaceList);
    if (!machine_.UseDevice(kind, number, options_.Device)) {
        std::fprintf(stderr, "halvoran-cli: --device needs --interface com or lpt\n");
        return kExitUsage;
    }
    // The number's hint names the device it now opens.
    ShowPortHints(ui_, dialog_.Link().Ports(), kind);
    return kExitOk;
}

bool ServeSession::Command(std::function<void()> command) {
    bool idle = false;
    if (!busy_.compare_exchange_strong(idle, true)) return false;
    state_.Update([](serve::WindowState& s) { s.Busy = true; });
    logic_.Post([this, command = std::move(command)] {
        command();
        busy_ = false;
        state_.Update([](serve::WindowState& s) { s.Busy = false; });
    });
    return true;
}

bool ServeSession::Connect() {
    return Command([this] { dialog_.OnConnect(); });
}

bool ServeSession::Disconnect() {
    return Command([this] { dialog_.OnDisconnect(); });
}

bool ServeSession::Select(const std::string& list, int row) {
    const std::optional<Control> control = ListNamed(list);
    if (!control) return false;
    return Command([this, control = *control, row] {
        dialog_.OnRowChosen(control, row);
        // Every tab shows the choice, as the logic took it.
        ui_.SelectRow(control, dialog_.SelectedRow(control));
    });
}

namespace {

class ServeApp final : public AppHost {
public:
    explicit ServeApp(const CliOptions& options) : options_(options) {}
    void ShowStartupMessage(const std::string& text) override {
        std::fprintf(stderr, "halvoran-cli: %s\n", text.c_str());
    }
    void RunMainWindow(const ProgramPlaces& places) override {
        ServeSession session(options_, places);
        status_ = session.Run();
    }
    int Status() const { return status_; }

private:
    const CliOptions& options_;
    int status_ = kExitUsage;
};

}  // namespace

int RunServe(const CliOptions& options, const ProgramPlaces& places) {
    ServeApp app(options);
    CvkApp program;
    const std::string lockFolder = RuntimeFolder();
    if (program.InitInstance(app, lockFolder, places) == StartResult::LockFailed) {
        std::fprintf(stderr, "halvoran-cli: cannot take the single-instance lock in '%s': %s\n", lockFolder.c_str(),
                     std::strerror(program.InstanceMutex.Error()));
    }
    return app.Status();
}

}  // namespace halvoran
