// One connection of the browser host as a stream for the HTTP parser: every
// wait is bounded (per read and write, per head, per request), and the head
// of each request is read into a fixed buffer first, so that it can be judged
// before the parser sees it and before any body is read.
#pragma once
#include <httplib.h>

#include <array>
#include <chrono>
#include <string_view>

#include "bridge/host_head.h"

namespace halvoran {

// The host's time and count limits; tests shorten them.
struct HostLimits {
    // A new connection, or one between requests, waits this long for a head to begin.
    std::chrono::milliseconds IdleTimeout{5000};
    // The whole head must arrive within this time of its first byte.
    std::chrono::milliseconds HeadTimeout{5000};
    // Each read of a body and each write of an answer.
    std::chrono::milliseconds IoTimeout{10000};
    // Reading a whole admitted request (its head and body).
    std::chrono::milliseconds RequestTimeout{600000};
    // Connections held at once; when full, the oldest one that has not yet
    // shown the secret makes room.
    size_t MaxConnections = 32;
    // Requests on one kept-alive connection.
    size_t MaxRequestsPerConnection = 100;
};

class HostStream final : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;
    enum class Head { Ready, Closed, TimedOut, TooLarge };

    HostStream(int fd, const HostLimits& limits) : fd_(fd), limits_(limits) {}

    // Waits for the next head and holds it (up to its empty line) in the
    // buffer, where the parser will read it again. Closed when the peer
    // closed or sent nothing before the idle time ran out.
    Head ReadHead(std::string_view& head);
    // Starts the time limit of the request whose head was just read.
    void StartRequest() { deadline_ = Clock::now() + limits_.RequestTimeout; }
    // Sends a short refusal that closes the connection.
    void Refuse(int status);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

private:
    // Waits until the socket has events or the time left runs out.
    bool WaitFor(short events, Clock::time_point until) const;

    const int fd_;
    const HostLimits& limits_;
    Clock::time_point deadline_ = Clock::now();
    std::array<char, kMaxHeadBytes> buffer_{};
    size_t begin_ = 0;
    size_t end_ = 0;
};

}  // namespace halvoran
