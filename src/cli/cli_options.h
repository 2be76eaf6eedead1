// The command line of halvoran-cli: global options, a command and its arguments.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace halvoran {

// Exit statuses of halvoran-cli.
enum CliExit : int {
    kExitOk = 0,
    kExitUsage = 1,
    kExitNoConnection = 2,
    kExitCommunication = 3,
    kExitInvalidFile = 4,
    kExitUploadFailed = 5,
    // A run ended by SIGINT, SIGTERM or SIGHUP outside an upload or a restart
    // wait: this plus the signal's number (130, 143, 129).
    kExitSignalBase = 128,
};

struct CliOptions {
    bool Help = false;
    bool Version = false;
    bool Force = false;
    bool Json = false;                 // devices --json
    std::string Folder;                // empty: the executable's own folder
    std::optional<int> Interface;      // interface row: 0 usb, 1 lpt, 2 com
    std::optional<int> PortNumber;     // 1..16
    std::optional<int> BaudRow;        // row of BaudTable (--baud-row, or --baud by value)
    std::optional<int> FormatRow;      // row of FormatTable (--format-row, or --format by name)
    std::string Device;                // opened instead of the mapped device
    std::string Trace;                 // link trace file, "-" for stderr; empty: no trace
    int ListenPort = 0;                // serve: the port on 127.0.0.1; 0: a free one
    bool Open = false;                 // serve: open the page's address with xdg-open
    std::string Command;
    std::vector<std::string> Args;
};

// The options, or nullopt with problem set for an unknown option, a bad
// value, an unknown command or a wrong number of arguments.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& problem);

const char* CliUsage();

}  // namespace halvoran
