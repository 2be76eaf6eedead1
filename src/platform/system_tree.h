// The kernel's own file trees as discovery reads them: /sys for devices and
// their attributes, /dev for device nodes, /proc for the programs that hold
// them. Every such path is read under a root, "" on a running system and a
// prepared folder in tests; other paths (a pseudo-terminal a port number was
// pointed at) are read as they are. Nothing here opens a device.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace halvoran {

class SystemTree {
public:
    explicit SystemTree(std::string root = {}) : root_(std::move(root)) {}

    // Where path lies for this tree: under the root for /sys, /dev and /proc.
    std::string Place(const std::string& path) const;
    bool Exists(const std::string& path) const;
    // An attribute file's text, at most 4096 bytes, without the line end;
    // nullopt when it cannot be read.
    std::optional<std::string> Attribute(const std::string& path) const;
    // The path with every symbolic link resolved, in the tree's terms
    // (without the root); empty when a part is missing.
    std::string Resolve(const std::string& path) const;
    // The last part of a symbolic link's target ("usblp" for .../drivers/usblp); empty when not a link.
    std::string LinkName(const std::string& path) const;
    // Names in a folder, sorted; empty when it cannot be read.
    std::vector<std::string> List(const std::string& folder) const;
    // Why this user may not open node for reading and writing; not Known() when it may.
    Failure AccessProblem(const std::string& node) const;
    // For every device node a process has open: "name (process pid)" of each
    // such process, this one marked as such. Only processes this user may
    // look into are seen.
    std::map<std::string, std::vector<std::string>> OpenDeviceNodes() const;

private:
    std::string root_;
};

}  // namespace halvoran
