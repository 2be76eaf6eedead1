/*
 * Reads the desktop program's arguments in two ways. A quick scan of the raw argv looks for
 * --version, and a strict parse turns the remaining arguments into DesktopOptions.
 */
#include "gui/command_line.h"

#include <string_view>

namespace halvoran {

bool AsksForVersion(int argc, const char* const* argv) {
    // Starts at 1 to skip the program name; --version counts anywhere, even where it stands as the
    // value of --device or --trace.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") return true;
    }
    return false;
}

// Each option takes the next argument as its value and skips over it; a missing or empty value, or
// any other argument, fails with error set. A repeated option keeps its last value, e.g. --device
// a --device b gives b.
std::optional<DesktopOptions> ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
    DesktopOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--device") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "--device needs a device path";
                return std::nullopt;
            }
            options.SerialDevice = args[++i];
        } else if (args[i] == "--trace") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "--trace needs a file name (- for stderr)";
                return std::nullopt;
            }
            options.TraceFile = args[++i];
        } else {
            error = "unknown argument: " + args[i];
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace halvoran
