// The desktop program's command line: halvoran-config [--device PATH] | --version
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "gui/desktop_session.h"

namespace halvoran {

// The options, or nullopt with error set for an unknown or incomplete argument.
std::optional<DesktopOptions> ParseCommandLine(const std::vector<std::string>& args, std::string& error);

// True when the arguments ask for the version (--version anywhere).
bool AsksForVersion(int argc, const char* const* argv);

inline constexpr const char* kUsage =
    "usage: halvoran-config [--device PATH] [--trace FILE]\n"
    "       halvoran-config --version\n"
    "  --device PATH  start with \"COM Port\" selected and its port number\n"
    "                 pointing at this serial device (a tty or pty) for this run\n"
    "  --trace FILE   write the link trace to FILE (- for stderr)\n";

}  // namespace halvoran
