/*
 * Parses the command line of the simulated printer into a SimCommandLine and supplies its usage
 * text. ParseSimArgs walks the arguments once, left to right. Flag values are taken from the next
 * argument and checked as whole unsigned numbers. It stops at the first problem and reports it in
 * a message. If neither help nor version was asked for, it also requires --pty.
 */
#include "sim_args.h"

#include <charconv>

namespace halvoran::sim {

const char* SimUsage() {
    return "Usage: halvoran-sim --pty [options]\n"
           "The simulated Halvoran P1 printer: it speaks the printer's side of the config tool's link,\n"
           "serves a sample web panel, takes firmware and configuration uploads and restarts on request.\n"
           "\n"
           "Transport:\n"
           "  --pty               open a pseudo-terminal and print the path of its serial side on stdout\n"
           "  --link PATH         also make a symbolic link PATH to that path (removed at exit)\n"
           "  --baud N            pace the line at N baud, 8N1 (N/10 bytes per second each way)\n"
           "\n"
           "Printer:\n"
           "  --state FILE        keep settings and installed firmware in FILE (read at start, written on change)\n"
           "  --restart-ms N      a restart keeps the printer silent for N ms (default 8000)\n"
           "  --xoff-every N      serial download mode: send XOFF after every N bytes received, XON later\n"
           "  --xoff-ms N         time between that XOFF and its XON (default 20)\n"
           "\n"
           "Faults:\n"
           "  --slow-byte-ms N    send every byte N ms after the one before\n"
           "  --silent-after N    answer N requests, then ignore everything (0: even the connect)\n"
           "  --wrong-echo        answer the connect command with a wrong code byte\n"
           "  --oversized         pad every answer to 20001 bytes, beyond the tool's page buffer\n"
           "  --drop-after N      answer N requests, then drop the line (the pty is closed)\n"
           "\n"
           "  --quiet             do not report unexpected input and events on stderr\n"
           "  --help              show this text\n"
           "  --version           print the program's name and version\n"
           "\n"
           "Runs until SIGTERM or SIGINT.\n";
}

namespace {

// True only when the whole of text is an unsigned decimal that fits in 32 bits. For example, "12x"
// fails because parsing stops at 'x', "-1" fails as an invalid argument, "4294967296" fails as out
// of range, and "" fails because of the empty check.
bool ParseNumber(const std::string& text, uint32_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// A flag given twice keeps its last value. Help and version do not stop the parse, so an unknown
// flag after --help is still an error.
bool ParseSimArgs(const std::vector<std::string>& args, SimCommandLine& out, std::string& problem) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        // Advances i past the value it consumes, so the value is never examined as a flag on the
        // next round.
        auto text = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                problem = flag + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        auto number = [&](uint32_t& into) {
            std::string value;
            if (!text(value)) return false;
            if (!ParseNumber(value, into)) {
                problem = flag + " needs a whole number, not '" + value + "'";
                return false;
            }
            return true;
        };
        // Stores into a std::optional, so "--silent-after 0" (ignore even the connect) stays
        // distinct from not giving the flag at all.
        auto optionalNumber = [&](std::optional<uint32_t>& into) {
            uint32_t value = 0;
            if (!number(value)) return false;
            into = value;
            return true;
        };
        bool ok = true;
        if (flag == "--help" || flag == "-h") out.Help = true;
        else if (flag == "--version") out.Version = true;
        else if (flag == "--pty") out.Pty = true;
        else if (flag == "--quiet") out.Quiet = true;
        else if (flag == "--wrong-echo") out.Printer.WrongEcho = true;
        else if (flag == "--oversized") out.Printer.OversizedRecord = true;
        else if (flag == "--link") ok = text(out.LinkPath);
        else if (flag == "--state") ok = text(out.Printer.StateFile);
        else if (flag == "--baud") ok = number(out.Baud);
        else if (flag == "--restart-ms") ok = number(out.Printer.RestartMs);
        else if (flag == "--slow-byte-ms") ok = number(out.Printer.SlowByteMs);
        else if (flag == "--xoff-every") ok = number(out.Printer.XoffEvery);
        else if (flag == "--xoff-ms") ok = number(out.Printer.XoffMs);
        else if (flag == "--silent-after") ok = optionalNumber(out.Printer.SilentAfter);
        else if (flag == "--drop-after") ok = optionalNumber(out.Printer.DropAfter);
        else {
            // The parse stops here, so later arguments are never looked at.
            problem = "unknown option " + flag;
            return false;
        }
        if (!ok) return false;
    }
    // Reached only after every argument parsed. A command line with no transport is rejected
    // unless it only asks for help or the version.
    if (!out.Help && !out.Version && !out.Pty) {
        problem = "choose a transport: --pty";
        return false;
    }
    return true;
}

}  // namespace halvoran::sim
