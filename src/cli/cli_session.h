// One run of halvoran-cli: connect over this machine's ports with the stored
// settings and the command line's, run one command through the session, then
// disconnect (the uploads end the link themselves). The session runs on the
// main thread, which also runs what the workers hand back.
#pragma once
#include <string>
#include <thread>

#include "app/logic_thread.h"
#include "app/machine_ports.h"
#include "app/session.h"
#include "cli/cli_options.h"
#include "cli/status_printer.h"

namespace halvoran {

// The command-line tool shows no pages; the page cache files are its output.
class NoBrowser : public BrowserView {
public:
    void Navigate(const std::string&, const NavigationEvent*) override {}
};

class CliSession final : public SessionFrontEnd, private LogicQueue {
public:
    // places: where the settings file and the page cache lie.
    CliSession(const CliOptions& options, const ProgramPlaces& places, StatusPrinter& printer);
    ~CliSession() override;
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    // Runs the command; returns the exit status.
    int Run();

    // SessionFrontEnd
    void StatusShown(const CColorStatusBar& bar) override;
    void DisconnectAsked() override { session_.Disconnect(); }
    void ConnectPossible() override {}
    BrowserView& Browser() override { return browser_; }
    BrowserArea BrowserAreaSize() override { return {}; }
    // The overwrite question is answered by --force; no path is asked for.
    bool AskOkCancel(const std::string& text, bool warningIcon) override;
    std::optional<std::string> AskSavePath(const SaveFilter&) override { return std::nullopt; }

private:
    // LogicQueue: the main thread.
    void Post(std::function<void()> task) override { tasks_.Post(std::move(task)); }
    bool IsCurrent() const override { return std::this_thread::get_id() == mainThread_; }

    // The link the command line asks for, filled in from the stored settings.
    LinkSettings ChosenLink() const;
    int Connect();
    int Get();
    int Post();
    int Save(uint8_t kind);
    int Upload(uint8_t mode);
    // The exit status of a failed fetch, post or save.
    int Failed(const Result& result);
    // Runs what the workers hand back while one runs; an interrupt signal
    // gives the Disconnect command, answered OK.
    void WaitForWorker();
    // The exit status of a run that ended with status: the signal's status
    // when an interrupt signal ended it early.
    int Ended(int status) const;

    const CliOptions& options_;
    StatusPrinter& printer_;
    std::thread::id mainThread_ = std::this_thread::get_id();
    TaskQueue tasks_;
    MachinePorts machine_;
    NoBrowser browser_;
    // An interrupt signal stopped the worker.
    bool interrupted_ = false;
    Session session_;
};

}  // namespace halvoran
