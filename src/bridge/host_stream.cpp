/*
 * Adapts one accepted socket to httplib::Stream with every wait bounded by HostLimits. ReadHead
 * gathers a request head in the fixed buffer, and read hands those same bytes to the parser before
 * it touches the socket. StartRequest sets the deadline that read honours, and Refuse sends its
 * closing answer through write.
 */
#include "bridge/host_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace halvoran {

namespace {

// Any status without a case here gets "Refused"; Refuse also sends the reason as the body.
const char* ReasonOf(int status) {
    switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 431: return "Request Header Fields Too Large";
    default: return "Refused";
    }
}

// ip stays empty unless the lookup succeeds with an IPv4 address; port is 0 only when the lookup
// fails.
void AddressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                         : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    char text[INET_ADDRSTRLEN] = "";
    if (got == 0 && address.sin_family == AF_INET) ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    ip = text;
    port = got == 0 ? ntohs(address.sin_port) : 0;
}

}  // namespace

// Polls in slices of at most a minute until until passes, retrying on EINTR. A hang-up or error
// event also returns true, and the recv that follows then reports it.
bool HostStream::WaitFor(short events, Clock::time_point until) const {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd entry{fd_, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 1000 * 60)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

HostStream::Head HostStream::ReadHead(std::string_view& head) {
    const auto idleUntil = Clock::now() + limits_.IdleTimeout;
    auto headUntil = Clock::time_point::max();
    for (;;) {
        const std::string_view held(buffer_.data() + begin_, end_ - begin_);
        // The head limit starts at the first byte held, not at the call, so a slow start spends
        // only idle time. Bytes left over from a pipelined request start it at once.
        if (!held.empty() && headUntil == Clock::time_point::max()) headUntil = Clock::now() + limits_.HeadTimeout;
        const size_t blank = held.find("\r\n\r\n");
        if (blank != std::string_view::npos) {
            head = held.substr(0, blank + 4);
            return Head::Ready;
        }
        // A full buffer with no empty line means the head is larger than kMaxHeadBytes.
        if (held.size() == buffer_.size()) return Head::TooLarge;
        // Bytes left over from the previous request move to the front, so recv gets all the free
        // space.
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, held.size());
            end_ = held.size();
            begin_ = 0;
        }
        const bool started = end_ > 0;
        // A timeout before any byte arrives counts as a quiet close; after the first byte it
        // counts as a timed-out head.
        if (!WaitFor(POLLIN, started ? headUntil : idleUntil)) return started ? Head::TimedOut : Head::Closed;
        const ssize_t got = ::recv(fd_, buffer_.data() + end_, buffer_.size() - end_, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return Head::Closed;
        end_ += static_cast<size_t>(got);
    }
}

void HostStream::Refuse(int status) {
    const std::string reason = ReasonOf(status);
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                               "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(reason.size()) +
                               "\r\nConnection: close\r\n\r\n" + reason;
    write(answer.data(), answer.size());
}

bool HostStream::is_readable() const { return begin_ < end_ || WaitFor(POLLIN, Clock::now() + limits_.IoTimeout); }

bool HostStream::is_writable() const { return WaitFor(POLLOUT, Clock::now() + limits_.IoTimeout); }

ssize_t HostStream::read(char* ptr, size_t size) {
    if (begin_ < end_) {
        const size_t n = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_.data() + begin_, n);
        begin_ += n;
        if (begin_ == end_) begin_ = end_ = 0;
        return static_cast<ssize_t>(n);
    }
    // Until StartRequest runs, deadline_ holds the construction time, so reading past the buffered
    // bytes fails at once. After it, each wait is the shorter of IoTimeout and the request's
    // remaining time.
    const auto until = std::min(deadline_, Clock::now() + limits_.IoTimeout);
    for (;;) {
        if (!WaitFor(POLLIN, until)) return -1;
        const ssize_t got = ::recv(fd_, ptr, size, 0);
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

ssize_t HostStream::write(const char* ptr, size_t size) {
    size_t done = 0;
    while (done < size) {
        if (!is_writable()) return -1;
        const ssize_t put = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        // EAGAIN loops back to is_writable, which waits up to IoTimeout for room each time.
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (put <= 0) return -1;
        done += static_cast<size_t>(put);
    }
    return static_cast<ssize_t>(done);
}

void HostStream::get_remote_ip_and_port(std::string& ip, int& port) const { AddressOf(fd_, true, ip, port); }

void HostStream::get_local_ip_and_port(std::string& ip, int& port) const { AddressOf(fd_, false, ip, port); }

}  // namespace halvoran
