#include "cli/cli_session.h"

#include <cstdio>
#include <cstring>

#include "texts/texts.h"
#include "bridge/form_submission.h"
#include "bridge/page_cache.h"
#include "bridge/page_path.h"
#include "bridge/save_file.h"
#include "download/download_file.h"
#include "download/download_worker.h"
#include "platform/files.h"
#include "platform/interrupt_signals.h"

namespace halvoran {

namespace {

void Problem(const std::string& text) { std::fprintf(stderr, "halvoran-cli: %s\n", text.c_str()); }

bool CopyToStdout(const std::string& path) {
    const auto bytes = ReadWholeFile(path, kMaxCacheFileSize);
    if (!bytes) return false;
    const bool written = std::fwrite(bytes->data(), 1, bytes->size(), stdout) == bytes->size();
    return std::fflush(stdout) == 0 && written;
}

struct SaveRow {
    uint8_t Kind;
    std::string_view Page;
    std::string_view Extension;
};

constexpr SaveRow kSaveRows[] = {{kSaveConfigFile, "/conf.cfg", ".cfg"}, {kSaveReport, "/report.txt", ".txt"}};

const SaveRow& SaveRowOf(uint8_t kind) { return kind == kSaveConfigFile ? kSaveRows[0] : kSaveRows[1]; }

}  // namespace

CliSession::CliSession(const CliOptions& options, const ProgramPlaces& places, StatusPrinter& printer)
    : options_(options), ui_(printer), dialog_(ui_, machine_.Ports(), places) {}

CliSession::~CliSession() {
    // Workers still waiting for the window are released before the bridge joins them.
    ui_.StopTasks();
}

std::string CliSession::PageFile(const std::string& page) {
    std::string file = LocalPagePath(dialog_.SysInfo.ProgramFolder, page);
    if (file.empty()) Problem("'" + page + "' is not a page path such as /status.htm");
    return file;
}

int CliSession::Connect() {
    dialog_.OnInitDialog();
    if (options_.Interface) {
        ui_.SelectRow(Control::InterfaceList, *options_.Interface);
        dialog_.OnInterfaceChanged();
    }
    if (options_.PortNumber) ui_.SelectRow(Control::PortNumberList, *options_.PortNumber - 1);
    if (ui_.SelectedRow(Control::PortNumberList) < 0) ui_.SelectRow(Control::PortNumberList, 0);
    if (options_.BaudRow) ui_.SelectRow(Control::BaudList, *options_.BaudRow);
    if (options_.FormatRow) ui_.SelectRow(Control::FormatList, *options_.FormatRow);

    if (!options_.Device.empty()) {
        const int number = ui_.SelectedRow(Control::PortNumberList) + 1;
        const int kind = ui_.SelectedRow(Control::InterfaceList);
        if (kind == kPortSerial) machine_.ComPorts().Override(number, options_.Device);
        else if (kind == kPortParallel) machine_.LptPorts().Override(number, options_.Device);
        else {
            Problem("--device needs --interface com or lpt");
            return kExitUsage;
        }
    }

    switch (dialog_.OnConnect()) {
        case CvkDlg::ConnectResult::Connected: return kExitOk;
        case CvkDlg::ConnectResult::PageCacheFailed: return kExitCommunication;
        case CvkDlg::ConnectResult::Failed: break;
    }
    return kExitNoConnection;
}

int CliSession::Ended(int status) const {
    // A worker stopped by the signal has its own status.
    if (interrupted_ || InterruptSignal() == 0) return status;
    return kExitSignalBase + InterruptSignal();
}

int CliSession::Run() {
    // Queues left held by a run that was killed are given back first.
    machine_.ResumeLeftoverHolds();
    const std::string& command = options_.Command;
    // Arguments are checked before the printer is disturbed.
    std::vector<std::string> pageFiles;
    if (command == "get" || command == "post") {
        for (size_t i = 0; i < (command == "get" ? options_.Args.size() : 1); ++i) {
            pageFiles.push_back(PageFile(options_.Args[i]));
            if (pageFiles.back().empty()) return kExitUsage;
        }
    }
    if (command == "save-config" || command == "save-report") {
        const SaveRow& row = SaveRowOf(command == "save-config" ? kSaveConfigFile : kSaveReport);
        const std::string destination = WithSaveExtension(options_.Args[0], row.Extension);
        if (destination.size() >= kPathCapacity) {
            Problem("the destination path is too long");
            return kExitUsage;
        }
        if (FileExists(destination) && !options_.Force) {
            Problem(FileNamePart(destination) + Tr(text::AlreadyExists) + " (--force replaces it)");
            return kExitUsage;
        }
    }
    if ((command == "upload-firmware" || command == "upload-config") &&
        options_.Args[0].find('"') != std::string::npos) {
        Problem("an upload file name cannot contain a double quote");
        return kExitInvalidFile;
    }

    if (InterruptSignal() != 0) return Ended(kExitOk);
    if (const int connected = Connect(); connected != kExitOk) {
        // A link that failed after the handshake is ended as Disconnect ends it.
        if (connected == kExitCommunication) dialog_.OnDisconnect();
        return Ended(connected);
    }

    int status = kExitOk;
    if (InterruptSignal() != 0) status = kExitCommunication;
    else if (command == "get") status = Get();
    else if (command == "post") status = Post();
    else if (command == "save-config") status = Save(kSaveConfigFile);
    else if (command == "save-report") status = Save(kSaveReport);
    else if (command == "upload-firmware") return Ended(Upload(kDownloadFirmware));
    else if (command == "upload-config") return Ended(Upload(kDownloadConfig));

    dialog_.OnDisconnect();
    ui_.PumpPending();
    return Ended(status);
}

int CliSession::Get() {
    for (const std::string& page : options_.Args) {
        if (InterruptSignal() != 0) return kExitCommunication;
        const std::string file = LocalPagePath(dialog_.SysInfo.ProgramFolder, page);
        if (!FetchPage(page, dialog_.Bridge, file, false)) return FetchFailed(file);
        if (!CopyToStdout(file)) {
            Problem("cannot write " + page + " to the output");
            return kExitCommunication;
        }
    }
    return kExitOk;
}

int CliSession::FetchFailed(const std::string& file) {
    if (dialog_.StatusBar.IsError()) return kExitCommunication;
    Problem("cannot write the page cache file " + file);
    return kExitUsage;
}

int CliSession::Post() {
    const std::string& page = options_.Args[0];
    const std::string& data = options_.Args[1];
    const std::string file = LocalPagePath(dialog_.SysInfo.ProgramFolder, page);
    PanelBridge& bridge = dialog_.Bridge;
    if (!SubmitForm(page, data.c_str(), bridge, file, static_cast<int32_t>(data.size()))) return kExitCommunication;
    const bool shown = CopyToStdout(file);
    if (bridge.RestartRunning) {
        WaitForWorker(bridge.RestartRunning);
        if (bridge.RestartThread.joinable()) bridge.RestartThread.join();
        ui_.PumpPending();
        if (interrupted_ || bridge.RestartResult != WorkerResult::Succeeded) return kExitNoConnection;
    }
    return shown ? kExitOk : kExitCommunication;
}

int CliSession::Save(uint8_t kind) {
    const SaveRow& row = SaveRowOf(kind);
    const std::string cached = LocalPagePath(dialog_.SysInfo.ProgramFolder, row.Page);
    if (!FetchPage(row.Page, dialog_.Bridge, cached, true)) return FetchFailed(cached);

    ui_.SavePath = options_.Args[0];
    ui_.OkAnswer = options_.Force;
    SaveCachedFile(kind, dialog_.Bridge);
    const std::string destination = WithSaveExtension(options_.Args[0], row.Extension);
    const auto source = ReadWholeFile(cached, kMaxCacheFileSize);
    if (!source || ReadWholeFile(destination, kMaxCacheFileSize) != source) {
        Problem("cannot write " + destination);
        return kExitUsage;
    }
    return kExitOk;
}

int CliSession::Upload(uint8_t mode) {
    PanelBridge& bridge = dialog_.Bridge;
    uploadForm_ = "filename=\"" + options_.Args[0] + "\"";
    bridge.PostData = uploadForm_.c_str();
    const bool started = StartDownload(mode, bridge);
    bridge.PostData = nullptr;
    if (!started) {
        dialog_.OnDisconnect();
        return kExitUploadFailed;
    }
    WaitForWorker(bridge.DownloadRunning);
    if (bridge.DownloadThread.joinable()) bridge.DownloadThread.join();
    // Runs the Disconnect command the worker handed over.
    ui_.PumpPending();

    switch (bridge.DownloadResult.load()) {
        case WorkerResult::InvalidFile:
            // A refused file leaves the connection as it was.
            dialog_.OnDisconnect();
            return kExitInvalidFile;
        case WorkerResult::Succeeded: return interrupted_ ? kExitUploadFailed : kExitOk;
        default: return kExitUploadFailed;
    }
}

void CliSession::WaitForWorker(const std::atomic<bool>& running) {
    ui_.PumpUntil([&] {
        if (InterruptSignal() != 0 && !interrupted_) {
            interrupted_ = true;
            // Ctrl-C is the Disconnect command answered OK: the worker stops.
            ui_.OkAnswer = true;
            dialog_.OnDisconnect();
        }
        return !running;
    });
}

}  // namespace halvoran
