// The link trace: one line per event on the printer link (open, close, line
// settings, claim, negotiation, each read and write with its bytes in hex,
// time-outs, failures), each with a monotonic time in milliseconds. Off until
// a front end starts it; a user attaches the file to a bug report.
// Callable from any thread; a line is written whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvoran::trace {

// Starts tracing to the file at target ("-" for stderr), replacing the file.
// False, with problem set, when the file cannot be opened.
bool Start(const std::string& target, std::string& problem);
void Stop();
bool On();

// Writes one event line; nothing when the trace is off.
void Line(std::string_view text);

// Longest write shown whole: frames always are; longer writes (upload data)
// show their first and last kEdgeBytes bytes.
inline constexpr size_t kWholeWriteLimit = 4096;
inline constexpr size_t kEdgeBytes = 64;

// "<what> <device> <n> bytes: <hex>"; writes longer than kWholeWriteLimit are
// shortened to their edges.
void Bytes(std::string_view what, std::string_view device, const uint8_t* data, size_t n);

// "<what> <device> failed: <system text> (errno <error>)".
void Failure(std::string_view what, std::string_view device, int error);

// The bytes in hex, space-separated; past limit only the first and last
// kEdgeBytes bytes with the count left out between them.
std::string Hex(const uint8_t* data, size_t n, size_t limit = SIZE_MAX);

}  // namespace halvoran::trace
