/*
 * Sums proportional set size over a process and its descendants by walking /proc. PssTreeKib keeps
 * a stack of pending pids, adds each one's Pss from smaps_rollup and pushes the children that
 * every thread of it lists. A process gone before it is read adds 0 and contributes no children.
 */
#include "pss_tree.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace halvoran::bench {

namespace {

uint64_t PssKib(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        // The Pss value is in kB; strtoull skips the spaces after the tag and stops at the unit
        // that follows the number.
        if (line.rfind("Pss:", 0) == 0) return std::strtoull(line.c_str() + 4, nullptr, 10);
    }
    return 0;
}

// The children of every thread of pid.
std::vector<pid_t> Children(pid_t pid) {
    std::vector<pid_t> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return children;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream list(tasks + "/" + entry->d_name + "/children");
        pid_t child;
        while (list >> child) children.push_back(child);
    }
    closedir(dir);
    return children;
}

}  // namespace

uint64_t PssTreeKib(pid_t root) {
    uint64_t total = 0;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        total += PssKib(pid);
        for (pid_t child : Children(pid)) pending.push_back(child);
    }
    return total;
}

}  // namespace halvoran::bench
