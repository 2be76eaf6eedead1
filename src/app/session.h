// Session: what a front end asks of the Config Tool, in the domain's words.
// Connect over an interface with a port number, baud and format; fetch a
// page; submit a form; save the configuration or the report to a path; start
// an upload of a file; stop a running upload or restart wait; disconnect.
//
// Every call is made on the logic thread (LogicQueue), where the session's
// workers also hand back what they must run. Results are values that carry
// the cause of a failure as the user reads it. Status texts, and what the
// workers ask of the front end, reach it as events (SessionFrontEnd); a
// question goes through the front end's SessionQuestions.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "app/logic_thread.h"
#include "app/port_set.h"
#include "app/program_places.h"
#include "app/status_bar.h"
#include "app/sysinfo.h"
#include "bridge/bridge_window.h"
#include "bridge/panel_bridge.h"

namespace halvoran {

inline constexpr uint32_t kConnectTimeoutMs = 10000;

// The two questions a session may ask. Both are modal: the call returns with
// the user's answer.
class SessionQuestions {
public:
    virtual ~SessionQuestions() = default;
    // A box captioned "Config Tool" with OK and Cancel, with the warning icon
    // when warningIcon is set; true only when the user answers OK.
    virtual bool AskOkCancel(const std::string& text, bool warningIcon) = 0;
    // A Save As dialog with an empty file name, this one filter and no
    // overwrite question of its own: the chosen path, or nullopt when the
    // user cancels.
    virtual std::optional<std::string> AskSavePath(const SaveFilter& filter) = 0;
};

// What the session tells its front end, and the browser it shows pages in.
// Every call is made on the logic thread.
class SessionFrontEnd : public SessionQuestions {
public:
    // The status bar's message changed: show it (text, colour, cause).
    virtual void StatusShown(const CColorStatusBar& bar) = 0;
    // An ended upload, a restart wait or a serial settings form asks for
    // the Disconnect command.
    virtual void DisconnectAsked() = 0;
    // The restart monitor gave up: Connect may be used again.
    virtual void ConnectPossible() = 0;
    // The browser that shows the page cache; a front end without one gives
    // a view that ignores navigation.
    virtual BrowserView& Browser() = 0;
    virtual BrowserArea BrowserAreaSize() = 0;
};

// How to reach the printer: interface row (0 USB, 1 parallel, 2 serial, any
// other value none), port number 1 to 16, and for the serial port the rows
// of the baud and format tables (rows above 5 take row 5).
struct LinkSettings {
    uint8_t Interface = 0;
    uint8_t PortNumber = 1;
    uint8_t BaudRow = 0;
    uint8_t FormatRow = 0;
};

enum class Outcome : uint8_t {
    Done,
    NotConnected,  // no link: the connect failed, or there is none
    LinkFailed,    // the printer did not answer as the link expects
    FileFailed,    // a local file could not be written
    Cancelled,     // the user answered Cancel
    Refused,       // the request itself cannot be carried out (an upload already runs)
};

struct Result {
    Outcome What = Outcome::Done;
    // Why it failed, as the user reads it; empty when unknown or done.
    std::string Cause;
    explicit operator bool() const { return What == Outcome::Done; }
};

// The worker of the session, if one runs.
enum class Running : uint8_t { Nothing, Upload, RestartWait };

class Session final : public BridgeWindow {
public:
    // places: where the settings file and the page cache lie. The front end,
    // the queue and the ports outlive the session.
    Session(SessionFrontEnd& frontEnd, LogicQueue& logic, PortSet ports, ProgramPlaces places);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Reads the settings file (creating it with the defaults) and takes the
    // language from it.
    void LoadSettings();
    const CSysInfo& Settings() const { return sysInfo_; }

    // Shows "Connecting ...", configures the port and runs the handshake. On
    // success the settings are stored, "... connected" shown and the page
    // cache reset; on failure the port is released and the failure shown in
    // red with its cause (NotConnected), or a link that failed while the
    // page cache was reset is left up (LinkFailed).
    Result Connect(const LinkSettings& link);
    bool Connected() const { return bridge_.Port != nullptr; }

    // The page cache file of a page path; empty for a path that is not one.
    std::string PageFile(const std::string& page) const;
    // Fetches the page into its page cache file; fresh asks the printer even
    // when the file is cached.
    Result Fetch(const std::string& page, bool fresh = false);
    // Posts formData to page and writes the answer into the page's cache
    // file. A reset-marked answer starts the restart wait (Running()).
    Result Submit(const std::string& page, const std::string& formData);
    // Fetches the configuration file (kSaveConfigFile) or the report
    // (kSaveReport) afresh and copies it to path, with the kind's extension
    // added as the save rule says. An existing destination is replaced only
    // after OK to the overwrite question.
    Result Save(uint8_t kind, const std::string& path);
    // Starts the upload worker for a firmware (1) or configuration (2) file;
    // any file name works. The worker reports through status texts and asks
    // for the Disconnect command when it has switched the port.
    Result StartUpload(uint8_t mode, const std::string& file);

    Running Worker() const;
    // How the last upload or restart wait ended.
    WorkerResult LastResult(Running worker) const;
    // Asks this worker to stop. A request made after it ended stays until
    // the next worker of its kind starts, which clears it.
    void StopWorker(Running worker);
    // Waits for a worker that has ended to leave its thread.
    void CollectWorkers();

    // Ends the link: the disconnect command to the printer, the port closed.
    void CloseLink();
    // CloseLink, then the bridge back to its start-up state and "Not
    // connected to printer" shown.
    void Disconnect();

    // The status bar's message, shown on the front end.
    void ShowStatus(const std::string& text, bool isError = false, const std::string& cause = {});
    const CColorStatusBar& StatusBar() const { return statusBar_; }
    CColorStatusBar& StatusBar() { return statusBar_; }

    // The tunnel's state, for the navigation dispatcher and the welcome page
    // (its Time and Pause are where tests put virtual time).
    PanelBridge& Bridge() { return bridge_; }

    // BridgeWindow: how the bridge and the workers reach the front end.
    void SetStatusText(const std::string& text, bool isError, const std::string& cause) override;
    std::string MessageText() override { return statusBar_.MessageText(); }
    void PostToWindowThread(std::function<void()> task) override { logic_.Post(std::move(task)); }
    BrowserView& Browser() override { return frontEnd_.Browser(); }
    BrowserArea BrowserAreaSize() override { return frontEnd_.BrowserAreaSize(); }
    void OnDisconnect() override { frontEnd_.DisconnectAsked(); }
    void EnableConnect() override { frontEnd_.ConnectPossible(); }
    bool AskOkCancel(const std::string& text, bool warningIcon) override {
        return frontEnd_.AskOkCancel(text, warningIcon);
    }
    std::optional<std::string> AskSavePath(const SaveFilter& filter) override {
        return frontEnd_.AskSavePath(filter);
    }

private:
    // The port object of this interface row, set up for a new connection; null for other rows.
    CIface* SelectPort(const LinkSettings& link);
    // A failed fetch or post: the link's failure when the status bar shows one.
    Result Failed(const std::string& file) const;
    void AssertLogicThread() const;

    SessionFrontEnd& frontEnd_;
    LogicQueue& logic_;
    PortSet ports_;
    ProgramPlaces places_;
    CSysInfo sysInfo_;
    CColorStatusBar statusBar_;
    // Declared last: its worker threads are joined before the members they use go.
    PanelBridge bridge_;
};

}  // namespace halvoran
