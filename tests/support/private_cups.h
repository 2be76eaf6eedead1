// A cupsd of the test's own: configuration, socket, spool, state, cache,
// logs and printcap all inside one temporary folder, so a CUPS of the machine
// is never touched. CUPS_SERVER points at it while it lives, for this process
// and the programs it starts. Stub backends named serial, parallel and usb
// let lpadmin accept those device URIs; each job's bytes are appended to
// printed/QUEUE, and the job then stays printing while jobs are held.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace halvoran::test {

class PrivateCups {
public:
    PrivateCups() = default;
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Whether this machine has a cupsd to start.
    static bool Installed();
    // Starts it; false with problem set when it does not come up.
    bool Start(std::string& problem);

    // Makes a queue on uri, enabled and accepting; its lpadmin output on failure.
    std::string AddQueue(const std::string& name, const std::string& uri);
    // From HoldJobs until ReleaseJobs, a job the backend took stays printing
    // (a test sees it printing however slowly the machine runs).
    void HoldJobs();
    void ReleaseJobs();
    // The bytes that reached the queue's device so far.
    std::string Printed(const std::string& queue) const;
    std::filesystem::path Folder() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::string socket_;
    pid_t pid_ = -1;
};

// Runs a shell command; its output and error output.
std::string Shell(const std::string& command);
// lpstat's line for the queue.
std::string QueueStatus(const std::string& name);
// Stopped with the tool's hold message.
bool HeldByTool(const std::string& name);
bool Enabled(const std::string& name);
// Waits up to seconds for condition; whether it came true.
bool WaitFor(const std::function<bool()>& condition, int seconds);

}  // namespace halvoran::test
