// The owner of something that outlives a process, such as a held print
// queue: a process id, the process's start time and the host. The start time
// (clock ticks after boot, from /proc) tells a live copy of the program from
// a later process that happens to get the same id.
#pragma once
#include <string>

namespace halvoran {

struct ProcessOwner {
    long Pid = 0;
    unsigned long long StartTicks = 0;
    std::string Host;
    bool operator==(const ProcessOwner&) const = default;
};

// This process.
ProcessOwner CurrentProcessOwner();

// False only when the owner ran on this host and no process with its id and
// start time runs there now. An owner on another host cannot be asked and
// counts as running, and so does a process with the owner's id whose start
// time cannot be read.
bool OwnerRuns(const ProcessOwner& owner);

}  // namespace halvoran
