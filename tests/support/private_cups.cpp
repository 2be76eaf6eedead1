/*
 * Runs a private cupsd for tests and gives them shell-based helpers to inspect it. Start builds
 * the folder tree, writes stub backends and both configuration files, and points this process's
 * environment and the CUPS library at the private socket. It then spawns cupsd in the foreground
 * and polls lpstat until the scheduler answers. The destructor stops the daemon, resets the server
 * setting and removes the folder. HoldJobs and ReleaseJobs only create and delete the hold file
 * that the backend script polls, and Printed reads the file that the backend appends to.
 */
#include "support/private_cups.h"

#include <cups/cups.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/cups_hold_message.h"

// environ is handed to posix_spawn so cupsd inherits CUPS_SERVER and the rest of this process's
// environment.
extern char** environ;

namespace halvoran::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";

void WriteFile(const fs::path& path, const std::string& text,
               fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
    // The temporary stream is flushed and closed at the end of this statement, before the
    // permissions are changed.
    std::ofstream(path) << text;
    fs::permissions(path, mode);
}

// Appends the job (the file named after the options, else standard input) to
// printed/$PRINTER, then keeps printing while the hold file exists (60 s at
// most, so a failed test leaves no job behind).
std::string BackendScript(const fs::path& dir) {
    const std::string d = dir.string();
    // A backend run with no arguments is being asked to list devices; exiting with no output lists
    // none. The loop runs 600 rounds of 0.1 s, which gives the 60 s limit.
    return "#!/bin/sh\n"
           "[ $# -eq 0 ] && exit 0\n"
           "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi >> " + d + "/printed/\"$PRINTER\"\n"
           "i=0\n"
           "while [ -e " + d + "/hold ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done\n"
           "exit 0\n";
}

}  // namespace

std::string Shell(const std::string& command) {
    std::string out;
    // The error output is merged into the pipe, and the unique_ptr calls pclose on every return
    // path.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    if (!pipe) return out;
    char chunk[512];
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe.get())) out.append(chunk, n);
    return out;
}

std::string QueueStatus(const std::string& name) { return Shell("lpstat -p " + name); }

bool HeldByTool(const std::string& name) {
    const std::string status = QueueStatus(name);
    // Both words must appear, so a queue that is stopped for another reason does not count as held
    // by the tool.
    return status.find("disabled") != std::string::npos && status.find(kHeldMessage) != std::string::npos;
}

bool Enabled(const std::string& name) { return QueueStatus(name).find("enabled") != std::string::npos; }

bool WaitFor(const std::function<bool()>& condition, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        // The condition is checked before the deadline, so it is tried at least once even when
        // seconds is zero.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool PrivateCups::Installed() { return access(kCupsd, X_OK) == 0; }

bool PrivateCups::Start(std::string& problem) {
    char pattern[] = "/tmp/halvoran-cups-XXXXXX";
    // The comma expression sets problem and then returns false.
    if (!mkdtemp(pattern)) return problem = "no temporary folder", false;
    dir_ = pattern;
    for (const char* sub : {"conf", "spool", "cache", "state", "log", "tmp", "ssl", "printed", "bin/backend",
                            "bin/filter"})
        fs::create_directories(dir_ / sub);
    // cupsd starts backends through its helper in ServerBin/daemon.
    std::error_code linkError;
    // The error_code overload keeps a failed link from throwing; the failure is ignored here.
    fs::create_directory_symlink("/usr/lib/cups/daemon", dir_ / "bin/daemon", linkError);
    for (const char* backend : {"serial", "parallel", "usb"})
        WriteFile(dir_ / "bin/backend" / backend, BackendScript(dir_), fs::perms::owner_all);
    socket_ = (dir_ / "cups.sock").string();
    WriteFile(dir_ / "conf/cupsd.conf", "Listen " + socket_ +
                                            "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
                                            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                            "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                            "  </Limit>\n</Policy>\n");
    const std::string d = dir_.string();
    WriteFile(dir_ / "conf/cups-files.conf",
              "ServerRoot " + d + "/conf\nServerBin " + d + "/bin\nCacheDir " + d + "/cache\nStateDir " + d +
                  "/state\nRequestRoot " + d + "/spool\nTempDir " + d + "/tmp\nServerKeychain " + d +
                  "/ssl\nPrintcap " + d + "/printcap\nErrorLog " + d + "/log/error_log\nAccessLog " + d +
                  "/log/access_log\nPageLog " + d + "/log/page_log\nFileDevice Yes\nSystemGroup root\n");
    // Programs started later, such as lpstat and lpadmin, read the environment variable; this
    // process's own CUPS calls follow cupsSetServer.
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    cupsSetServer(socket_.c_str());

    const std::string conf = d + "/conf/cupsd.conf", files = d + "/conf/cups-files.conf";
    // -f keeps cupsd in the foreground, so pid_ is the daemon itself and the destructor can signal
    // it and wait for it.
    const char* argv[] = {kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    if (posix_spawn(&pid_, kCupsd, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return problem = "cupsd could not be started", false;
    // 200 tries at 25 ms apart give cupsd about 5 s to answer.
    for (int i = 0; i < 200; ++i) {
        if (Shell("lpstat -r").find("scheduler is running") != std::string::npos) return true;
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // cupsd has already exited and been reaped, so pid_ is cleared to keep the destructor
            // from signalling or waiting for it.
            pid_ = -1;
            break;
        }
        usleep(25000);
    }
    problem = "cupsd did not come up; its log: " + Shell("grep -v Filter " + d + "/log/error_log");
    return false;
}

PrivateCups::~PrivateCups() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    cupsSetServer(nullptr);
    unsetenv("CUPS_SERVER");
    // dir_ stays empty when mkdtemp failed, so nothing is removed then.
    if (!dir_.empty()) fs::remove_all(dir_);
}

std::string PrivateCups::AddQueue(const std::string& name, const std::string& uri) {
    const std::string out = Shell("lpadmin -p " + name + " -E -v '" + uri + "'");
    // Success is judged by lpstat reporting the queue enabled, not by lpadmin's exit; an empty
    // string means success.
    return Enabled(name) ? std::string() : name + ": " + out;
}

void PrivateCups::HoldJobs() { WriteFile(dir_ / "hold", ""); }

void PrivateCups::ReleaseJobs() { fs::remove(dir_ / "hold"); }

std::string PrivateCups::Printed(const std::string& queue) const {
    std::ifstream in(dir_ / "printed" / queue, std::ios::binary);
    std::ostringstream bytes;
    // A queue that has printed nothing yet has no file, and the result is then an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace halvoran::test
