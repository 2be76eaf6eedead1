/*
 * Waits on a socket for a whole request head by peeking, so the bytes stay for the HTTP server,
 * and can send a short refusal that closes the connection. The kernel's receive low-water mark
 * makes each wait end only when a new byte has come, and separate idle, head and write deadlines
 * bound every wait.
 */
#include "bridge/host_head_reader.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace halvoran {

namespace {

// The phrase serves as both the status line's reason and the plain-text body.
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

// poll() reports the socket readable only once it holds this many bytes.
void WakeAt(int fd, int bytes) { ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes); }

}  // namespace

// Polls in slices of at most 60 s, recomputing what is left each time; EINTR retries, other errors
// and an expired deadline give false, and any ready event, hang-ups included, gives true.
bool HeadReader::WaitFor(short events, Clock::time_point until) const {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd entry{fd_, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 1000 * 60)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

HeadReader::Head HeadReader::Peek(std::string_view& head) {
    // The idle deadline is fixed at entry; the head deadline starts only with the first byte.
    const auto idleUntil = Clock::now() + limits_.IdleTimeout;
    auto headUntil = Clock::time_point::max();
    size_t& held = held_;
    Head result = Head::Closed;
    for (;;) {
        const bool started = held > 0;
        // A peek leaves data in the socket, so without a mark above what is held, poll would
        // report the same bytes again and again; with 100 bytes held, poll wakes at 101.
        WakeAt(fd_, static_cast<int>(held + 1));
        if (!WaitFor(POLLIN | POLLRDHUP, started ? headUntil : idleUntil)) {
            result = started ? Head::TimedOut : Head::Closed;
            break;
        }
        // Each peek copies from the start of the stream, so held is the total seen, not the new
        // part.
        const ssize_t got = ::recv(fd_, buffer_.data(), buffer_.size(), MSG_PEEK);
        if (got < 0 && errno == EINTR) continue;
        // No more than before: the peer closed its side.
        if (got <= static_cast<ssize_t>(held)) break;
        held = static_cast<size_t>(got);
        if (!started) headUntil = Clock::now() + limits_.HeadTimeout;
        const std::string_view text(buffer_.data(), held);
        const size_t blank = text.find("\r\n\r\n");
        if (blank != std::string_view::npos) {
            head = text.substr(0, blank + 4);
            result = Head::Ready;
            break;
        }
        // A full buffer without the empty line means a head longer than kMaxHeadBytes.
        if (held == buffer_.size()) {
            result = Head::TooLarge;
            break;
        }
    }
    // Back to the default mark so the HTTP server's own reads are not held back.
    WakeAt(fd_, 1);
    return result;
}

void HeadReader::Refuse(int status) {
    // Closing with the head unread would reset the connection under the answer.
    if (held_ > 0) ::recv(fd_, buffer_.data(), held_, MSG_DONTWAIT);
    const std::string reason = ReasonOf(status);
    const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                               "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(reason.size()) +
                               "\r\nConnection: close\r\n\r\n" + reason;
    // One deadline covers the whole answer; partial sends resume where they stopped, and
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    const auto until = Clock::now() + limits_.IoTimeout;
    for (size_t done = 0; done < answer.size();) {
        if (!WaitFor(POLLOUT, until)) return;
        const ssize_t put = ::send(fd_, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
        if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (put <= 0) return;
        done += static_cast<size_t>(put);
    }
}

}  // namespace halvoran
