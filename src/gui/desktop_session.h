// One run of the main window: the port objects, the Qt window, the logic
// thread with the CvkDlg logic on it, the navigation dispatcher and the
// loopback browser host that the window's web view shows.
#pragma once
#include <memory>
#include <string>

#include "app/machine_ports.h"
#include "app/vk_app.h"
#include "app/vk_dlg.h"
#include "bridge/browser_host.h"
#include "bridge/navigation_dispatcher.h"
#include "gui/logic_ui.h"
#include "gui/logic_worker.h"
#include "gui/main_window.h"
#include "gui/qt_translations.h"

namespace halvoran {

struct DesktopOptions {
    // --device: the serial port's device for this run; start-up selects
    // "COM Port" and points the selected COM number at it. Empty: unchanged.
    std::string SerialDevice;
    // --trace: the link trace's file, "-" for stderr. Empty: no trace.
    std::string TraceFile;
};

class DesktopSession {
public:
    DesktopSession(const ProgramPlaces& places, DesktopOptions options);
    // Stops the logic's queue, the window's calls, the logic thread and the host, in that order.
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Starts the browser host and queues the window's start-up, after which
    // the window shows; false when the host cannot start.
    bool Start();
    // Runs the application's event loop until the window has ended.
    void Run();

    MainWindow& Window() { return window_; }
    // The logic and its thread: the dialog is used on that thread only.
    CvkDlg& Dialog() { return dialog_; }
    LogicWorker& Logic() { return logic_; }
    BrowserHost& Host() { return host_; }
    // The COM number to device map; the logic thread reads it at each Connect.
    ComMap& ComPorts() { return ports_.ComPorts(); }

private:
    // Logic thread: selects "COM Port" and points its port number at path.
    void UseSerialDevice(const std::string& path);

    DesktopOptions options_;
    // Qt's own texts in the window's language, for as long as the window runs.
    QtTranslations translations_;
    MachinePorts ports_;
    MainWindow window_;
    LogicWorker logic_;
    // Raises its events through dispatcher_, which is only used once started.
    BrowserHost host_;
    LogicUi logicUi_;
    CvkDlg dialog_;
    NavigationDispatcher dispatcher_;
};

// The desktop program's side of start-up: message boxes and the window.
class DesktopApp final : public AppHost {
public:
    explicit DesktopApp(DesktopOptions options) : options_(std::move(options)) {}
    void ShowStartupMessage(const std::string& text) override;
    void RunMainWindow(const ProgramPlaces& places) override;
    bool Failed() const { return failed_; }

private:
    DesktopOptions options_;
    bool failed_ = false;
};

}  // namespace halvoran
