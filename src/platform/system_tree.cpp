/*
 * Reads the kernel's /sys, /dev and /proc trees through Place, which puts the root in front of
 * paths inside those three trees only, so tests can run against a prepared folder while other
 * paths are read where they are. Exists, Attribute, List and AccessProblem each map one path and
 * make one kind of system call. Resolve walks a path part by part and reads each prefix built so
 * far as a link. OpenDeviceNodes combines List, Attribute and ReadLink over /proc. Every method is
 * const, and the only state they share is the root.
 */
#include "platform/system_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>

namespace halvoran {

namespace {

// Attribute reads at most this many bytes, and a longer file is cut there.
constexpr size_t kMaxAttributeBytes = 4096;
// Resolve returns empty after this many link hops, so a cycle of links cannot keep it walking.
constexpr int kMaxLinks = 40;

// A tree root matches only exactly or when "/" follows it, so "/sys/class" matches while "/system"
// does not.
bool KernelPath(const std::string& path) {
    for (const std::string top : {"/sys", "/dev", "/proc"})
        if (path == top || path.starts_with(top + "/")) return true;
    return false;
}

// Gives the target text as stored, not resolved. On failure it returns nullopt and leaves errno
// from readlink, which is EINVAL for an existing path that is not a link; Resolve tells parts
// apart by that errno.
std::optional<std::string> ReadLink(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) return std::nullopt;
    return std::string(target, static_cast<size_t>(n));
}

}  // namespace

// With root "R", "/dev/ttyS0" becomes "R/dev/ttyS0", while a path outside the three trees is
// returned unchanged.
std::string SystemTree::Place(const std::string& path) const { return KernelPath(path) ? root_ + path : path; }

bool SystemTree::Exists(const std::string& path) const {
    struct stat info;
    return ::stat(Place(path).c_str(), &info) == 0;
}

std::optional<std::string> SystemTree::Attribute(const std::string& path) const {
    // A node that cannot be opened gives nullopt, while a file that opens but holds nothing gives
    // an empty string.
    const int fd = ::open(Place(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string text(kMaxAttributeBytes, '\0');
    size_t done = 0;
    // Stops at end of file, at any read error other than EINTR, or once kMaxAttributeBytes are in.
    while (done < text.size()) {
        const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    text.resize(done);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
    return text;
}

std::string SystemTree::Resolve(const std::string& path) const {
    // A relative path gives an empty result, the same as a missing part.
    if (!path.starts_with("/")) return {};
    // Resolved part by part with readlink, relative targets against the folder of the link.
    std::vector<std::string> done;
    std::vector<std::string> todo;
    // Splits text on '/' and drops empty parts, so "a//b/" gives a and b. It puts them ahead of
    // what is still to do, so a link's target is walked before the parts that followed the link.
    auto push = [&todo](const std::string& text) {
        std::vector<std::string> parts;
        size_t at = 0;
        while (at <= text.size()) {
            const size_t end = std::min(text.find('/', at), text.size());
            if (end > at) parts.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        todo.insert(todo.begin(), parts.begin(), parts.end());
    };
    push(path);
    int links = 0;
    while (!todo.empty()) {
        const std::string part = todo.front();
        todo.erase(todo.begin());
        if (part == ".") continue;
        if (part == "..") {
            // ".." at the top stays at the top, so "/.." resolves to "/".
            if (!done.empty()) done.pop_back();
            continue;
        }
        done.push_back(part);
        std::string now;
        for (const std::string& p : done) now += "/" + p;
        // Example: with done = sys, class, tty, ttyUSB0 and target "../../devices/x", ttyUSB0 is
        // popped. The four target parts are queued, the two ".." pop tty and class, and the walk
        // goes on at /sys/devices/x. An absolute target empties done first.
        if (auto target = ReadLink(Place(now))) {
            if (++links > kMaxLinks) return {};
            done.pop_back();
            if (target->starts_with("/")) done.clear();
            push(*target);
        } else if (errno != EINVAL) {
            return {};
        }
    }
    std::string resolved;
    for (const std::string& p : done) resolved += "/" + p;
    return resolved.empty() ? "/" : resolved;
}

std::string SystemTree::LinkName(const std::string& path) const {
    auto target = ReadLink(Place(path));
    if (!target) return {};
    // A target without '/' gives npos + 1 = 0, so the whole target text is returned.
    return target->substr(target->rfind('/') + 1);
}

std::vector<std::string> SystemTree::List(const std::string& folder) const {
    std::vector<std::string> names;
    DIR* dir = ::opendir(Place(folder).c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // Sorted because readdir gives names in no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

Failure SystemTree::AccessProblem(const std::string& node) const {
    // Read and write are checked together, so a node that may only be read still yields the errno
    // of access.
    if (::access(Place(node).c_str(), R_OK | W_OK) == 0) return {};
    return ErrnoFailure(FailureStep::Open, "access", errno, node);
}

std::map<std::string, std::vector<std::string>> SystemTree::OpenDeviceNodes() const {
    std::map<std::string, std::vector<std::string>> holders;
    const std::string self = std::to_string(::getpid());
    // Only folders whose names are all digits are processes; names such as "self" are skipped.
    for (const std::string& pid : List("/proc/")) {
        if (!std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); })) continue;
        const std::string folder = "/proc/" + pid;
        // A process that ended or hides its comm still counts, under the name "?".
        const std::string name = Attribute(folder + "/comm").value_or("?");
        const std::string holder = name + " (process " + pid + (pid == self ? ", this program)" : ")");
        for (const std::string& fd : List(folder + "/fd/")) {
            // Targets are taken as stored. Descriptors for sockets or pipes do not begin with
            // "/dev/" and are skipped, and a process that vanished mid-scan yields no descriptors.
            auto target = ReadLink(Place(folder + "/fd/" + fd));
            if (!target || !target->starts_with("/dev/")) continue;
            auto& list = holders[*target];
            // A process holding one node through several descriptors is listed once for it.
            if (std::find(list.begin(), list.end(), holder) == list.end()) list.push_back(holder);
        }
    }
    return holders;
}

}  // namespace halvoran
