/*
 * Turns halvoran-cli's argument words into a CliOptions value, or into nullopt with a problem
 * text. ParseCliOptions walks the words once with an index i that its lambdas share. value takes
 * the next word, and number and row build on value to check a whole number or look up a
 * serial-list row. The loop then sorts each word into an option, the command or an argument. After
 * the loop, help and version win over every check; then a command must be present, --json must go
 * with devices, and the argument count must fit the command's row in kCommands. CliUsage returns
 * the text printed with these problems.
 */
#include "cli/cli_options.h"

#include <charconv>

#include "app/vk_dlg.h"
#include "link/ciface.h"
#include "link/uart_tables.h"

namespace halvoran {

namespace {

// A command the parser accepts and the range of argument counts it allows; MaxArgs of SIZE_MAX
// lets get take any number of pages from one upward.
struct CommandRow {
    const char* Name;
    size_t MinArgs;
    size_t MaxArgs;
};

// Searched by name once parsing ends; a command word with no row here is reported as unknown even
// when every option parsed.
constexpr CommandRow kCommands[] = {
    {"probe", 0, 0},       {"get", 1, SIZE_MAX},        {"post", 2, 2},          {"save-config", 1, 1},
    {"save-report", 1, 1}, {"upload-firmware", 1, 1}, {"upload-config", 1, 1}, {"devices", 0, 0},
    {"serve", 0, 0},
};

// The whole text must be a decimal int within [low, high]. An empty text, trailing characters (at
// != end), a value too big for int or one outside the bounds gives nullopt. For example, with 1 to
// 65535, "8080" gives 8080, while "8080x" and "0" give nullopt.
std::optional<int> WholeNumber(const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || value < low || value > high) return std::nullopt;
    return value;
}

// "19200, 9600, ..." or "8N1, 8N2, ...": the values a row option takes.
template <typename Name>
std::string Choices(Name name) {
    std::string list;
    // The separator goes before every row but row 0, so the list starts without a comma;
    // std::string(...) accepts whatever text type name returns.
    for (int row = 0; row < kSerialRowCount; ++row) list += (row ? ", " : "") + std::string(name(row));
    return list;
}

// Only these lower-case words match; "USB" gives nullopt and the caller's error text.
std::optional<int> InterfaceRow(const std::string& name) {
    if (name == "usb") return kPortUsb;
    if (name == "lpt") return kPortParallel;
    if (name == "com") return kPortSerial;
    return std::nullopt;
}

}  // namespace

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& problem) {
    CliOptions options;
    size_t i = 0;
    // Takes the value of the option at i; false when it is missing.
    auto value = [&](std::string& out) {
        // When the option is the last word there is no value, and problem names the option as
        // written, e.g. "--port needs a value".
        if (i + 1 >= args.size()) {
            problem = args[i] + " needs a value";
            return false;
        }
        // Moves the shared index onto the value, so the loop's ++i then goes to the word after it;
        // a value starting with "-" is taken as well.
        out = args[++i];
        return true;
    };
    auto number = [&](std::optional<int>& out, int low, int high) {
        std::string text;
        if (!value(text)) return false;
        out = WholeNumber(text, low, high);
        // args[i - 1] is the option word, since value moved i onto the value; e.g. "--listen 0"
        // gives "--listen takes 1 to 65535, not '0'".
        if (!out) problem = args[i - 1] + " takes " + std::to_string(low) + " to " + std::to_string(high) + ", not '" + text + "'";
        return out.has_value();
    };

    // A serial list's row by its value; a value outside the list names the choices.
    auto row = [&](std::optional<int>& out, auto rowOf, auto name) {
        std::string text;
        if (!value(text)) return false;
        // rowOf is the table lookup (BaudRowOfValue or FormatRowOfName); when it finds no row, the
        // message lists every row's name through Choices.
        out = rowOf(text);
        if (!out) problem = args[i - 1] + " takes " + Choices(name) + ", not '" + text + "'";
        return out.has_value();
    };
    // Called by Choices for each row, so the message lists exactly what the tables hold.
    auto baudName = [](int r) { return BaudTable[r].Text; };
    auto formatName = [](int r) { return FormatShortName(FormatTable[r]); };

    // Options go before or after the command ("serve --open" as well as
    // "--open serve"). After the command, a word that is no option of ours
    // is an argument, and "--" makes every later word one.
    bool optionsEnded = false;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Read before the word is handled, so the word that sets the command is not also taken as
        // an argument. A second plain word after the command becomes an argument rather than a new
        // command.
        const bool afterCommand = !options.Command.empty();
        bool ok = true;
        // After "--", even "--help" is an argument. When "--" comes before any command, the
        // command word lands in Args too, and parsing ends with "no command given".
        if (optionsEnded) options.Args.push_back(arg);
        else if (arg == "--") optionsEnded = true;
        else if (arg == "--help" || arg == "-h") options.Help = true;
        else if (arg == "--version") options.Version = true;
        else if (arg == "--force") options.Force = true;
        else if (arg == "--json") options.Json = true;
        else if (arg == "--folder") ok = value(options.Folder);
        else if (arg == "--device") ok = value(options.Device);
        else if (arg == "--trace") ok = value(options.Trace);
        else if (arg == "--open") options.Open = true;
        else if (arg == "--listen") {
            // ListenPort is a plain int, so the value goes through a temporary and is stored only
            // when it is valid.
            std::optional<int> port;
            ok = number(port, 1, 65535);
            if (ok) options.ListenPort = *port;
        }
        else if (arg == "--port") ok = number(options.PortNumber, 1, kPortNumberRows);
        else if (arg == "--baud-row") ok = number(options.BaudRow, 0, kSerialRowCount - 1);
        else if (arg == "--format-row") ok = number(options.FormatRow, 0, kSerialRowCount - 1);
        else if (arg == "--baud") ok = row(options.BaudRow, BaudRowOfValue, baudName);
        else if (arg == "--format") ok = row(options.FormatRow, FormatRowOfName, formatName);
        else if (arg == "--interface") {
            std::string name;
            ok = value(name);
            // The assignment inside the condition stores the row or nullopt; the bad name needs
            // its own message here because value has already succeeded.
            if (ok && !(options.Interface = InterfaceRow(name))) {
                problem = "--interface takes usb, lpt or com, not '" + name + "'";
                ok = false;
            }
        } else if (afterCommand) {
            options.Args.push_back(arg);
        } else if (arg.starts_with("-") && arg.size() > 1) {
            problem = "unknown option " + arg;
            ok = false;
        } else {
            // Only reached while Command is empty, so the first plain word is the command.
            options.Command = arg;
        }
        // The first failure ends parsing with the problem set by the step that failed.
        if (!ok) return std::nullopt;
    }
    // Returned before any other check, so "--help" succeeds with no command, an unknown command or
    // any number of arguments.
    if (options.Help || options.Version) return options;
    if (options.Command.empty()) {
        problem = "no command given";
        return std::nullopt;
    }
    // --json is accepted anywhere on the line but is valid only with devices.
    if (options.Json && options.Command != "devices") {
        problem = "--json belongs to devices";
        return std::nullopt;
    }
    for (const CommandRow& row : kCommands) {
        if (options.Command != row.Name) continue;
        // E.g. "get" with no page fails MinArgs 1, and "post /a.htm" fails because post needs
        // exactly two.
        if (options.Args.size() < row.MinArgs || options.Args.size() > row.MaxArgs) {
            problem = "wrong number of arguments for " + options.Command;
            return std::nullopt;
        }
        return options;
    }
    // Reached only when no row has the command's name.
    problem = "unknown command " + options.Command;
    return std::nullopt;
}

// The choices listed for --baud and --format are written out in this text, apart from the tables
// that Choices reads for error messages.
const char* CliUsage() {
    return "usage: halvoran-cli [--folder DIR] [--interface usb|lpt|com] [--port N] [--baud RATE]\n"
           "                    [--format 8N1|...] [--baud-row R] [--format-row R] [--device PATH]\n"
           "                    [--trace FILE] [--force] COMMAND [ARGS]\n"
           "       halvoran-cli [options above] [--listen PORT] [--open] serve\n"
           "Options may also follow the command; after \"--\" every word is an argument.\n"
           "\n"
           "Commands (each connects, runs, then disconnects):\n"
           "  devices                 list what each port number opens and what is attached\n"
           "                          (no connection; --json prints a JSON array)\n"
           "  probe                   connect and disconnect\n"
           "  get PAGE [PAGE...]      fetch each page (\"/status.htm\") and write its bytes to stdout\n"
           "  post PAGE DATA          submit url-encoded DATA to PAGE and write the answer to stdout;\n"
           "                          waits for the printer's restart when the answer asks for one\n"
           "  save-config DEST        fetch /conf.cfg and copy it to DEST (.cfg added when missing)\n"
           "  save-report DEST        fetch /report.txt and copy it to DEST (.txt added when missing)\n"
           "  upload-firmware FILE    check and send a firmware file\n"
           "  upload-config FILE      check and send a configuration file\n"
           "  serve                   show the window as a web page on 127.0.0.1 and print its\n"
           "                          address (with its secret) on stdout; runs until Ctrl-C\n"
           "\n"
           "Options (the defaults are the settings file's, as the window preselects them):\n"
           "  --folder DIR            program folder holding p1 and sysinfo.inf (default: the program's\n"
           "                          own folder when p1 is beside it, else ~/.config/halvoran and\n"
           "                          ~/.cache/halvoran)\n"
           "  --interface usb|lpt|com the interface to connect over\n"
           "  --port N                port number 1 to 16\n"
           "  --baud RATE             19200, 9600, 4800, 2400, 1200 or 600 (COM only)\n"
           "  --format F              8N1, 8N2, 8E1, 8O1, 8M1 or 8S1: data bits, parity (none, even,\n"
           "                          odd, mark, space), stop bits (COM only)\n"
           "  --baud-row R            row of the baud list, 0 to 5 (COM only)\n"
           "  --format-row R          row of the format list, 0 to 5 (COM only)\n"
           "  --device PATH           open PATH instead of the port number's device (COM: a tty or pty;\n"
           "                          LPT: a parport device)\n"
           "  --trace FILE            write the link trace to FILE (- for stderr): every open, line\n"
           "                          setting, read and write with its bytes, time-out and failure\n"
           "  --json                  devices: print the list as a JSON array\n"
           "  --listen PORT           serve: listen on this port (default: a free one)\n"
           "  --open                  serve: open the address in the user's browser (xdg-open)\n"
           "  --force                 let save-config and save-report replace an existing DEST\n"
           "  --help                  show this text\n"
           "  --version               print the program's name and version\n"
           "\n"
           "Exit status: 0 success, 1 usage error, 2 could not connect, 3 communication error,\n"
           "4 invalid upload file, 5 upload failed. Status texts go to stderr in the settings\n"
           "file's language. Ctrl-C during an upload or a restart wait stops it as the\n"
           "Disconnect command does.\n";
}

}  // namespace halvoran
