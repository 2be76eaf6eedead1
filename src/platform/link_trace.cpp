/*
 * A process-wide trace log, written to a file or to stderr. Start and Stop swap the target under
 * gLock, and Line writes one line with a monotonic millisecond stamp. Failure and Bytes check the
 * atomic gOn first, so they build no text while tracing is off. Hex shortens long data to its two
 * ends.
 */
#include "platform/link_trace.h"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace halvoran::trace {

namespace {

std::mutex gLock;
std::FILE* gFile = nullptr;
std::atomic<bool> gOn{false};

uint64_t MonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 12 s and 345678901 ns give 12345 ms.
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

void CloseLocked() {
    // stderr is never closed, only let go.
    if (gFile && gFile != stderr) std::fclose(gFile);
    gFile = nullptr;
    gOn = false;
}

}  // namespace

bool Start(const std::string& target, std::string& problem) {
    std::lock_guard<std::mutex> hold(gLock);
    CloseLocked();
    // "-" means stderr. The 'e' in the mode opens the file close-on-exec, and "w" empties any old
    // content.
    std::FILE* file = target == "-" ? stderr : std::fopen(target.c_str(), "we");
    if (!file) {
        problem = "cannot write the trace file " + target;
        return false;
    }
    gFile = file;
    gOn = true;
    return true;
}

void Stop() {
    std::lock_guard<std::mutex> hold(gLock);
    CloseLocked();
}

bool On() { return gOn; }

void Line(std::string_view text) {
    // This check avoids taking the lock while tracing is off. gFile is checked again under the
    // lock, because Stop may have run in between.
    if (!gOn) return;
    const uint64_t now = MonotonicMs();
    std::lock_guard<std::mutex> hold(gLock);
    if (!gFile) return;
    std::fprintf(gFile, "%10llu %.*s\n", static_cast<unsigned long long>(now), static_cast<int>(text.size()),
                 text.data());
    // Each line is flushed at once, so the trace keeps every line up to a crash.
    std::fflush(gFile);
}

std::string Hex(const uint8_t* data, size_t n, size_t limit) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    auto put = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            // The marker ends in '.', so a space still comes before the tail bytes.
            if (!out.empty() && out.back() != ' ') out += ' ';
            out += kDigits[data[i] >> 4];
            out += kDigits[data[i] & 15];
        }
    };
    // Data is shortened only when it is longer than both the limit and the two edges together, so
    // the middle left out always holds at least one byte.
    if (n <= limit || n <= 2 * kEdgeBytes) {
        put(0, n);
        return out;
    }
    put(0, kEdgeBytes);
    out += " ... (" + std::to_string(n - 2 * kEdgeBytes) + " bytes) ...";
    put(n - kEdgeBytes, n);
    return out;
}

void Failure(std::string_view what, std::string_view device, int error) {
    if (!gOn) return;
    std::string line(what);
    line += ' ';
    line += device;
    line += " failed: ";
    line += std::strerror(error);
    line += " (errno " + std::to_string(error) + ")";
    Line(line);
}

void Bytes(std::string_view what, std::string_view device, const uint8_t* data, size_t n) {
    if (!gOn) return;
    std::string line(what);
    line += ' ';
    line += device;
    line += ' ' + std::to_string(n) + (n == 1 ? " byte" : " bytes");
    if (n) line += ": " + Hex(data, n, kWholeWriteLimit);
    Line(line);
}

}  // namespace halvoran::trace
