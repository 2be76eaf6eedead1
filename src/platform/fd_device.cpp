#include "platform/fd_device.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/interrupt_signals.h"
#include "platform/link_trace.h"

namespace halvoran {

FdDevice::~FdDevice() { Close(); }

bool FdDevice::Open(const std::string& path) {
    if (fd_ >= 0) return false;
    // Non-blocking so that reads and writes wait only in poll, with a time-out.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        SetFailure(ErrnoFailure(FailureStep::Open, "open", errno, path));
        return false;
    }
    path_ = path;
    // The line is ours alone while open: another program that takes the same
    // advisory lock is refused, and a tty refuses further opens (TIOCEXCL;
    // root is exempt from that one, not from the lock).
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int cause = errno;
        Failure inUse = ErrnoFailure(FailureStep::Claim, "flock", cause, path);
        if (cause == EWOULDBLOCK) {
            inUse.Reason = FailureReason::Busy;
            inUse.Text = "another program has the line open";
        }
        SetFailure(std::move(inUse));
        Close();
        errno = cause;
        return false;
    }
    if (::isatty(fd_)) ::ioctl(fd_, TIOCEXCL);
    ClearFailure();
    trace::Line("open " + path);
    return true;
}

void FdDevice::Close() {
    if (fd_ >= 0) {
        if (::isatty(fd_)) ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
        trace::Line("close " + path_);
        path_.clear();
    }
}

long FdDevice::Read(uint8_t* buffer, size_t n, uint32_t timeoutMs) {
    if (fd_ < 0) return -1;
    if (n == 0) return 0;
    // The second entry is ignored while no interrupt signals are armed.
    pollfd p[2] = {{fd_, POLLIN, 0}, {InterruptWakeFd(), POLLIN, 0}};
    int ready;
    do {
        ready = ::poll(p, 2, static_cast<int>(timeoutMs));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        SetFailure(ErrnoFailure(FailureStep::Read, "poll", errno, path_));
        return -1;
    }
    // A signal ends the run: the read fails at once, as a lost device would.
    if (p[1].revents & POLLIN) {
        SetFailure(PlainFailure(FailureStep::Read, FailureReason::Other, "poll", "stopped by a signal", path_));
        return -1;
    }
    if (ready == 0) return 0;
    ssize_t got = ::read(fd_, buffer, n);
    if (got < 0) {
        if (errno == EAGAIN || errno == EINTR) return 0;
        SetFailure(ErrnoFailure(FailureStep::Read, "read", errno, path_));
        return -1;
    }
    if (got == 0 && (p[0].revents & (POLLHUP | POLLERR))) {
        SetFailure(PlainFailure(FailureStep::Read, FailureReason::NoDevice, "read", "the line hung up", path_));
        return -1;
    }
    trace::Bytes("read", path_, buffer, static_cast<size_t>(got));
    return got;
}

bool FdDevice::Write(const uint8_t* data, size_t n) {
    if (fd_ < 0) return false;
    size_t done = 0;
    while (done < n) {
        ssize_t put = ::write(fd_, data + done, n - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR) {
            SetFailure(ErrnoFailure(FailureStep::Write, "write", errno, path_));
            return false;
        }
        // The device buffer is full: wait until it drains, at most 10 s per step.
        pollfd p[2] = {{fd_, POLLOUT, 0}, {InterruptWakeFd(), POLLIN, 0}};
        int ready = ::poll(p, 2, 10000);
        if (ready == 0) {
            SetFailure(PlainFailure(FailureStep::Write, FailureReason::NoAnswer, "write",
                                    "the device took nothing for 10 s", path_));
            return false;
        }
        if ((ready < 0 && errno != EINTR) || (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) ||
            (p[1].revents & POLLIN)) {
            SetFailure(PlainFailure(FailureStep::Write, FailureReason::NoDevice, "write",
                                    "the line hung up or a signal stopped the write", path_));
            return false;
        }
    }
    trace::Bytes("write", path_, data, n);
    return true;
}

bool FdDevice::Flush() {
    if (fd_ < 0) return false;
    if (::isatty(fd_)) return ::tcdrain(fd_) == 0;
    return true;
}

}  // namespace halvoran
