#include "app/session.h"

#include <cassert>
#include <future>
#include <memory>
#include <utility>

#include "bridge/form_submission.h"
#include "bridge/page_cache.h"
#include "bridge/page_path.h"
#include "bridge/save_file.h"
#include "download/download_worker.h"
#include "texts/failure_text.h"
#include "texts/texts.h"

namespace halvoran {

Session::Session(SessionFrontEnd& frontEnd, LogicQueue& logic, PortSet ports, ProgramPlaces places)
    : frontEnd_(frontEnd), logic_(logic), ports_(std::move(ports)), places_(std::move(places)) {
    sysInfo_.ProgramFolder = places_.ProgramFolder;
    bridge_.Reset(this, sysInfo_.ProgramFolder);
}

Session::~Session() {
    // A worker still running is told to stop; the bridge then joins it.
    bridge_.StopDownload = 1;
    bridge_.StopRestart = 1;
}

void Session::AssertLogicThread() const { assert(logic_.IsCurrent()); }

void Session::LoadSettings() {
    AssertLogicThread();
    sysInfo_.LoadSettings(places_);
    SetLanguageIndex(sysInfo_.LangSetting & 1);
    bridge_.ProgramFolder = sysInfo_.ProgramFolder;
}

CIface* Session::SelectPort(const LinkSettings& link) {
    switch (link.Interface) {
        case kPortUsb:
        case kPortParallel: {
            CIface* port = link.Interface == kPortUsb ? ports_.Usb : ports_.Parallel;
            if (port) port->Configure(link.PortNumber, kConnectTimeoutMs, kConnectTimeoutMs);
            return port;
        }
        case kPortSerial:
            if (ports_.Serial) ports_.SetSerialLine(link.PortNumber, link.BaudRow, link.FormatRow);
            return ports_.Serial;
        default:
            return nullptr;
    }
}

Result Session::Connect(const LinkSettings& link) {
    AssertLogicThread();
    ShowStatus(Tr(text::Connecting));
    bridge_.Port = SelectPort(link);
    CIface* port = bridge_.Port;
    if (!port || !port->Connect()) {
        // The bridge does not keep the released port: a link on the welcome
        // page is then refused by the dispatcher instead of being fetched
        // over it, which would report a link error and block navigation.
        // The cause is read before Release, which opens nothing but may close.
        const std::string cause = port ? FailureCause(port->LastFailure()) : std::string();
        if (port) port->Release();
        bridge_.Port = nullptr;
        // The system's text, and after it what the port knows of the cause.
        ShowStatus(Tr(text::ConnectFailed), true, cause);
        return {Outcome::NotConnected, cause};
    }

    sysInfo_.PortSetting = port->PortKind;
    switch (port->PortKind) {
        case kPortUsb: sysInfo_.UsbSetting = port->PortNumber; break;
        case kPortParallel: sysInfo_.LptSetting = port->PortNumber; break;
        case kPortSerial:
            sysInfo_.UartSetting = port->PortNumber;
            sysInfo_.UartBaudSetting = ports_.SerialBaudIndex();
            sysInfo_.UartFormatSetting = ports_.SerialFormatIndex();
            break;
    }
    sysInfo_.WriteSettings();
    ShowStatus(Tr(text::Connected));
    if (!ResetPageCache(bridge_)) return {Outcome::LinkFailed, PortCause(bridge_)};
    return {};
}

std::string Session::PageFile(const std::string& page) const {
    return LocalPagePath(sysInfo_.ProgramFolder, page);
}

Result Session::Failed(const std::string& file) const {
    // The fetch shows a communication error in red; anything else is the file.
    if (statusBar_.IsError()) return {Outcome::LinkFailed, PortCause(bridge_)};
    return {Outcome::FileFailed, "cannot write the page cache file " + file};
}

Result Session::Fetch(const std::string& page, bool fresh) {
    AssertLogicThread();
    if (!Connected()) return {Outcome::NotConnected, {}};
    const std::string file = PageFile(page);
    if (file.empty()) return {Outcome::Refused, "'" + page + "' is not a page path such as /status.htm"};
    if (!FetchPage(page, bridge_, file, fresh)) return Failed(file);
    return {};
}

Result Session::Submit(const std::string& page, const std::string& formData) {
    AssertLogicThread();
    if (!Connected()) return {Outcome::NotConnected, {}};
    const std::string file = PageFile(page);
    if (file.empty()) return {Outcome::Refused, "'" + page + "' is not a page path such as /status.htm"};
    // The form data is sent up to its first NUL, with its length as given.
    if (!SubmitForm(page, formData.c_str(), bridge_, file, static_cast<int32_t>(formData.size())))
        return Failed(file);
    return {};
}

Result Session::Save(uint8_t kind, const std::string& path) {
    AssertLogicThread();
    if (kind != kSaveConfigFile && kind != kSaveReport) return {Outcome::Refused, {}};
    if (Result fetched = Fetch(kind == kSaveConfigFile ? "/conf.cfg" : "/report.txt", true); !fetched)
        return fetched;
    std::string destination;
    switch (SaveCachedFileTo(kind, bridge_, path, &destination)) {
        case SaveOutcome::Saved: return {};
        case SaveOutcome::Cancelled: return {Outcome::Cancelled, {}};
        case SaveOutcome::Failed: break;
    }
    return {Outcome::FileFailed, "cannot write " + destination};
}

Result Session::StartUpload(uint8_t mode, const std::string& file) {
    AssertLogicThread();
    if (!Connected()) return {Outcome::NotConnected, {}};
    if (Worker() != Running::Nothing) return {Outcome::Refused, {}};
    // Navigation waits while the worker owns the link, as for an upload form.
    bridge_.NavState = Blocked;
    if (!StartDownloadFile(mode, bridge_, file)) {
        bridge_.NavState = Idle;
        return {Outcome::Refused, {}};
    }
    return {};
}

Running Session::Worker() const {
    if (bridge_.DownloadRunning) return Running::Upload;
    if (bridge_.RestartRunning) return Running::RestartWait;
    return Running::Nothing;
}

WorkerResult Session::LastResult(Running worker) const {
    switch (worker) {
        case Running::Upload: return bridge_.DownloadResult;
        case Running::RestartWait: return bridge_.RestartResult;
        case Running::Nothing: break;
    }
    return WorkerResult::None;
}

void Session::StopWorker(Running worker) {
    if (worker == Running::Upload) bridge_.StopDownload = 1;
    if (worker == Running::RestartWait) bridge_.StopRestart = 1;
}

void Session::CollectWorkers() {
    if (!bridge_.DownloadRunning && bridge_.DownloadThread.joinable()) bridge_.DownloadThread.join();
    if (!bridge_.RestartRunning && bridge_.RestartThread.joinable()) bridge_.RestartThread.join();
}

void Session::CloseLink() {
    AssertLogicThread();
    if (bridge_.Port) {
        bridge_.Port->Disconnect(1);
        bridge_.Port = nullptr;
    }
}

void Session::Disconnect() {
    CloseLink();
    bridge_.Reset(this, sysInfo_.ProgramFolder);
    ShowStatus(Tr(text::NotConnected));
}

void Session::ShowStatus(const std::string& text, bool isError, const std::string& cause) {
    SetStatusText(text, isError, cause);
}

void Session::SetStatusText(const std::string& text, bool isError, const std::string& cause) {
    if (logic_.IsCurrent()) {
        statusBar_.SetMessage(text, isError, cause);
        frontEnd_.StatusShown(statusBar_);
        return;
    }
    // Hand the text to the logic thread and wait until it has been taken. If
    // the queue has stopped, the task is destroyed unrun, which breaks the
    // promise and releases the wait.
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    logic_.Post([this, text, isError, cause, taken = std::move(taken)] {
        statusBar_.SetMessage(text, isError, cause);
        frontEnd_.StatusShown(statusBar_);
        taken->set_value();
    });
    done.wait();
}

}  // namespace halvoran
