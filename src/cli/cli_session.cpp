/*
 * Runs one halvoran-cli command against the printer through a Session, acting as both the
 * session's front end and its main-thread task queue. Run checks the arguments before touching the
 * printer and connects with the link ChosenLink builds from the options and the stored settings.
 * It then dispatches to Get, Post, Save or Upload, disconnects, and runs the tasks left queued.
 * WaitForWorker drives uploads and restart waits, running queued tasks in 50 ms slices and turning
 * a pending interrupt signal into a stop of the worker. interrupted_ records that stop, so Ended
 * can tell a handled signal from one that must set the exit status.
 */
#include "cli/cli_session.h"

#include <chrono>
#include <cstdio>

#include "app/status_bar.h"
#include "bridge/page_path.h"
#include "bridge/save_file.h"
#include "download/download_file.h"
#include "platform/files.h"
#include "platform/interrupt_signals.h"
#include "texts/texts.h"

namespace halvoran {

namespace {

// Every problem goes to stderr, keeping stdout for page bytes alone.
void Problem(const std::string& text) { std::fprintf(stderr, "halvoran-cli: %s\n", text.c_str()); }

// False when the cached file cannot be read within kMaxCacheFileSize, the write is short or the
// flush fails; the flush is tried even after a short write.
bool CopyToStdout(const std::string& path) {
    const auto bytes = ReadWholeFile(path, kMaxCacheFileSize);
    if (!bytes) return false;
    const bool written = std::fwrite(bytes->data(), 1, bytes->size(), stdout) == bytes->size();
    return std::fflush(stdout) == 0 && written;
}

// Every kind other than the config file gets ".txt"; Run passes only these two kinds.
std::string_view SaveExtension(uint8_t kind) { return kind == kSaveConfigFile ? ".cfg" : ".txt"; }

}  // namespace

// session_ gets this object twice, as front end and as queue, and it is the last field, so
// machine_, tasks_ and the other fields it uses are built before it. mainThread_ records the
// constructing thread, which IsCurrent then treats as the main thread.
CliSession::CliSession(const CliOptions& options, const ProgramPlaces& places, StatusPrinter& printer)
    : options_(options), printer_(printer), session_(*this, *this, machine_.Ports(), places) {}

CliSession::~CliSession() {
    // Workers still waiting for the main thread are released before the session joins them.
    tasks_.Stop();
}

// Each status bar change prints its message text as a line.
void CliSession::StatusShown(const CColorStatusBar& bar) {
    printer_.Show(bar.MessageText());
    // The cause goes on a line of its own after the system's text.
    if (const std::string cause = bar.CauseText(); !cause.empty()) printer_.Show(cause);
}

// The question is printed and --force is the answer; the icon flag plays no part.
bool CliSession::AskOkCancel(const std::string& text, bool) {
    printer_.Show(text);
    return options_.Force;
}

LinkSettings CliSession::ChosenLink() const {
    const CSysInfo& settings = session_.Settings();
    LinkSettings link;
    // Each field comes from the command line when it is given, else from the settings file.
    link.Interface = static_cast<uint8_t>(options_.Interface.value_or(settings.PortSetting));
    if (options_.PortNumber) {
        link.PortNumber = static_cast<uint8_t>(*options_.PortNumber);
    } else {
        // The number last connected for this interface; 1 when none is stored.
        uint8_t stored = 1;
        switch (link.Interface) {
            case kPortUsb: stored = settings.UsbSetting; break;
            case kPortParallel: stored = settings.LptSetting; break;
            case kPortSerial: stored = settings.UartSetting; break;
        }
        // A stored number outside 1 to 16 becomes 1; e.g. a stored 0 connects port 1.
        link.PortNumber = stored >= 1 && stored <= 16 ? stored : 1;
    }
    // Rows from the command line were limited by the parser; stored rows pass here unchanged.
    link.BaudRow = static_cast<uint8_t>(options_.BaudRow.value_or(settings.UartBaudSetting));
    link.FormatRow = static_cast<uint8_t>(options_.FormatRow.value_or(settings.UartFormatSetting));
    return link;
}

int CliSession::Connect() {
    // Loaded before ChosenLink reads the settings.
    session_.LoadSettings();
    session_.ShowStatus(Tr(text::NotConnected));
    const LinkSettings link = ChosenLink();
    // UseDevice is called only with --device; its refusal is a usage error that comes before any
    // connection.
    if (!options_.Device.empty() && !machine_.UseDevice(link.Interface, link.PortNumber, options_.Device)) {
        Problem("--device needs --interface com or lpt");
        return kExitUsage;
    }
    // Only Done counts as connected: NotConnected gives 2 and every other outcome gives 3, which
    // Run follows with a Disconnect.
    switch (session_.Connect(link).What) {
        case Outcome::Done: return kExitOk;
        case Outcome::NotConnected: return kExitNoConnection;
        default: return kExitCommunication;
    }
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
    if (command == "get" || command == "post") {
        // For get every argument is a page; for post only the first is, since the second is the
        // data.
        for (size_t i = 0; i < (command == "get" ? options_.Args.size() : 1); ++i) {
            if (session_.PageFile(options_.Args[i]).empty()) {
                Problem("'" + options_.Args[i] + "' is not a page path such as /status.htm");
                return kExitUsage;
            }
        }
    }
    if (command == "save-config" || command == "save-report") {
        const uint8_t kind = command == "save-config" ? kSaveConfigFile : kSaveReport;
        // The same extension rule as the save itself, so the checks see the final path; "out"
        // becomes "out.cfg" and "dir.v2/out" becomes "dir.v2/out.cfg".
        const std::string destination = WithSaveExtension(options_.Args[0], SaveExtension(kind));
        if (destination.size() >= kPathCapacity) {
            Problem("the destination path is too long");
            return kExitUsage;
        }
        // Without --force, an existing destination ends the run here, before connecting, instead
        // of reaching the overwrite question.
        if (FileExists(destination) && !options_.Force) {
            Problem(FileNamePart(destination) + Tr(text::AlreadyExists) + " (--force replaces it)");
            return kExitUsage;
        }
    }

    // A signal that came during the checks ends the run unconnected; Ended turns kExitOk into 128
    // plus the signal.
    if (InterruptSignal() != 0) return Ended(kExitOk);
    if (const int connected = Connect(); connected != kExitOk) {
        // A link that failed after the handshake is ended as Disconnect ends it.
        if (connected == kExitCommunication) session_.Disconnect();
        return Ended(connected);
    }

    int status = kExitOk;
    // A signal during connecting skips the command; Ended then replaces status 3 with the signal's
    // status.
    if (InterruptSignal() != 0) status = kExitCommunication;
    else if (command == "get") status = Get();
    else if (command == "post") status = Post();
    else if (command == "save-config") status = Save(kSaveConfigFile);
    else if (command == "save-report") status = Save(kSaveReport);
    else if (command == "upload-firmware") return Ended(Upload(kDownloadFirmware));
    else if (command == "upload-config") return Ended(Upload(kDownloadConfig));

    session_.Disconnect();
    // Runs what the disconnect queued before Run returns.
    tasks_.RunPending();
    return Ended(status);
}

// A file failure prints its cause and counts as a usage error, as does a cancelled save.
int CliSession::Failed(const Result& result) {
    switch (result.What) {
        case Outcome::FileFailed:
            Problem(result.Cause);
            return kExitUsage;
        case Outcome::Cancelled: return kExitUsage;
        case Outcome::NotConnected: return kExitNoConnection;
        default: return kExitCommunication;
    }
}

int CliSession::Get() {
    for (const std::string& page : options_.Args) {
        // A signal between pages stops the command; pages already written stay on stdout.
        if (InterruptSignal() != 0) return kExitCommunication;
        if (Result fetched = session_.Fetch(page); !fetched) return Failed(fetched);
        if (!CopyToStdout(session_.PageFile(page))) {
            Problem("cannot write " + page + " to the output");
            return kExitCommunication;
        }
    }
    return kExitOk;
}

int CliSession::Post() {
    const std::string& page = options_.Args[0];
    if (Result posted = session_.Submit(page, options_.Args[1]); !posted) return Failed(posted);
    // The answer is copied before any wait, so stdout gets it even when the restart wait then
    // fails.
    const bool shown = CopyToStdout(session_.PageFile(page));
    // An answer asking for a restart leaves a RestartWait worker; a stopped or failed wait gives
    // 2.
    if (session_.Worker() == Running::RestartWait) {
        WaitForWorker();
        if (interrupted_ || session_.LastResult(Running::RestartWait) != WorkerResult::Succeeded)
            return kExitNoConnection;
    }
    return shown ? kExitOk : kExitCommunication;
}

int CliSession::Save(uint8_t kind) {
    const Result saved = session_.Save(kind, options_.Args[0]);
    return saved ? kExitOk : Failed(saved);
}

int CliSession::Upload(uint8_t mode) {
    // An upload that does not start closes the link here and gives 5.
    if (!session_.StartUpload(mode, options_.Args[0])) {
        session_.Disconnect();
        return kExitUploadFailed;
    }
    // Runs the Disconnect command the worker hands over.
    WaitForWorker();

    switch (session_.LastResult(Running::Upload)) {
        case WorkerResult::InvalidFile:
            // A refused file leaves the connection as it was.
            session_.Disconnect();
            return kExitInvalidFile;
        // A success that comes after Ctrl-C stopped the worker still counts as failed.
        case WorkerResult::Succeeded: return interrupted_ ? kExitUploadFailed : kExitOk;
        default: return kExitUploadFailed;
    }
}

void CliSession::WaitForWorker() {
    for (;;) {
        // Queued tasks run in 50 ms slices, so the signal check below comes round about that often
        // while the worker keeps being served.
        tasks_.RunFor(std::chrono::milliseconds(50));
        // Only the first signal stops the worker; interrupted_ then keeps Ended from using the
        // signal's status.
        if (InterruptSignal() != 0 && !interrupted_) {
            interrupted_ = true;
            // Ctrl-C is the Disconnect command answered OK: the worker stops.
            const Running worker = session_.Worker();
            if (worker != Running::Nothing) {
                printer_.Show(Tr(worker == Running::Upload ? text::StopWhileDownloading : text::StopWhileRebooting));
                session_.StopWorker(worker);
            }
        }
        // The loop ends only when no worker runs, however long the worker takes to stop.
        if (session_.Worker() == Running::Nothing) break;
    }
    // Runs once no worker is reported running.
    session_.CollectWorkers();
    // What the worker handed over on its way out.
    tasks_.RunPending();
}

}  // namespace halvoran
