// The first head of a connection to the browser host, waited for and judged
// before the HTTP server sees the connection. The head is only peeked at: it
// stays in the socket for the server to read, and no byte of a body is read
// before the head is admitted. Every wait is bounded.
#pragma once
#include <array>
#include <chrono>
#include <string_view>

#include "bridge/host_head.h"

namespace halvoran {

// The host's time and count limits; tests shorten them.
struct HostLimits {
    // A new connection waits this long for a head to begin.
    std::chrono::milliseconds IdleTimeout{5000};
    // The whole head must arrive within this time of its first byte.
    std::chrono::milliseconds HeadTimeout{5000};
    // An admitted connection may be silent this long (a kept-alive one
    // between requests, a body being read, an answer being written); whole
    // seconds, at least one.
    std::chrono::milliseconds IoTimeout{10000};
    // Reading a whole admitted request (its head and body).
    std::chrono::milliseconds RequestTimeout{600000};
    // Connections held at once; when full, the oldest one that has not yet
    // shown the secret makes room.
    size_t MaxConnections = 32;
    // Requests on one kept-alive connection.
    size_t MaxRequestsPerConnection = 100;
};

class HeadReader {
public:
    using Clock = std::chrono::steady_clock;
    enum class Head { Ready, Closed, TimedOut, TooLarge };

    HeadReader(int fd, const HostLimits& limits) : fd_(fd), limits_(limits) {}

    // Waits until the socket holds a whole head (up to its empty line) and
    // returns a copy of it. Closed when the peer closed or sent nothing
    // before the idle time ran out.
    Head Peek(std::string_view& head);
    // Sends a short refusal that closes the connection; the head read is
    // taken out of the socket first, whatever follows it is not.
    void Refuse(int status);

private:
    // Waits until the socket has events or the time runs out.
    bool WaitFor(short events, Clock::time_point until) const;

    const int fd_;
    const HostLimits& limits_;
    std::array<char, kMaxHeadBytes> buffer_{};
    size_t held_ = 0;  // bytes peeked at
};

}  // namespace halvoran
