#include "platform/process_owner.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace halvoran {

namespace {

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

// Field 22 of /proc/PID/stat, counted after the command name's closing
// parenthesis (the name itself may hold blanks); 0 when there is no such process.
unsigned long long StartTicksOf(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // Fields 3 to 21, then the start time.
    for (int i = 3; i <= 21; ++i) fields >> field;
    unsigned long long ticks = 0;
    fields >> ticks;
    return ticks;
}

}  // namespace

ProcessOwner CurrentProcessOwner() {
    const long pid = static_cast<long>(getpid());
    return {pid, StartTicksOf(pid), HostName()};
}

bool OwnerRuns(const ProcessOwner& owner) {
    if (owner.Host != HostName()) return true;
    if (owner.Pid <= 0) return false;
    if (const unsigned long long ticks = StartTicksOf(owner.Pid); ticks != 0) return ticks == owner.StartTicks;
    // No start time to compare (/proc hides other users' processes, or the
    // process is gone): a process that exists counts as the owner.
    return kill(static_cast<pid_t>(owner.Pid), 0) == 0 || errno == EPERM;
}

}  // namespace halvoran
