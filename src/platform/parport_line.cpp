#include "platform/parport_line.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace halvoran {

namespace {

constexpr uint32_t kRetryStepMs = 5;
constexpr uint32_t kPlainWriteLimitMs = 10000;

bool Retryable(int error) { return error == EAGAIN || error == EINTR; }

// The errors after which the port will not deliver: it has gone, or the
// descriptor is not usable. Anything else while waiting counts as no data.
bool Fatal(int error) { return error == ENODEV || error == EBADF || error == EINVAL || error == EFAULT; }

// PPCLAIM blocks in the kernel for as long as another driver holds the port
// and no time-out can be set on it, so it runs on a helper thread that owns
// the descriptor. When Open stops waiting, the helper releases the port as
// soon as it gets it and closes the descriptor.
struct ClaimAttempt {
    std::mutex Mutex;
    std::condition_variable Done;
    int Fd = -1;
    bool Finished = false;
    bool Abandoned = false;
    int Result = -1;
    int Error = 0;
};

void RunClaim(const std::shared_ptr<ClaimAttempt>& attempt) {
    const int result = ::ioctl(attempt->Fd, PPCLAIM);
    const int error = errno;
    std::lock_guard lock(attempt->Mutex);
    attempt->Finished = true;
    attempt->Result = result;
    attempt->Error = error;
    if (attempt->Abandoned) {
        if (result == 0) ::ioctl(attempt->Fd, PPRELEASE);
        ::close(attempt->Fd);
    }
    attempt->Done.notify_all();
}

// "/dev/parport0" -> "/sys/bus/parport/devices/parport0": the port as the
// kernel knows it, whether or not ppdev made its node.
bool PortKnownToKernel(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    struct stat info {};
    return ::stat(("/sys/bus/parport/devices/" + name).c_str(), &info) == 0;
}

}  // namespace

ParportLine::~ParportLine() { Close(); }

bool ParportLine::Open(const std::string& path) {
    if (fd_ >= 0 || path.empty()) return false;
    ClearFailure();
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Failure failure = ErrnoFailure(FailureStep::Open, "open", errno, path);
        // The port is there but its node is not: the ppdev module is not loaded.
        if (errno == ENOENT && PortKnownToKernel(path)) failure.Reason = FailureReason::DriverMissing;
        SetFailure(std::move(failure));
        return false;
    }
    auto attempt = std::make_shared<ClaimAttempt>();
    attempt->Fd = fd;
    std::thread(RunClaim, attempt).detach();
    std::unique_lock lock(attempt->Mutex);
    if (!attempt->Done.wait_for(lock, std::chrono::milliseconds(kClaimLimitMs), [&] { return attempt->Finished; })) {
        attempt->Abandoned = true;
        Failure failure = ErrnoFailure(FailureStep::Claim, "PPCLAIM", EBUSY, path);
        failure.Text = "the port stayed claimed by another driver for 10 s";
        SetFailure(std::move(failure));
        return false;
    }
    if (attempt->Result != 0) {
        SetFailure(ErrnoFailure(FailureStep::Claim, "PPCLAIM", attempt->Error, path));
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    trace::Line("open and claim " + path);
    return true;
}

void ParportLine::Close() {
    if (fd_ < 0) return;
    ::ioctl(fd_, PPRELEASE);
    ::close(fd_);
    fd_ = -1;
    trace::Line("release and close " + path_);
}

bool ParportLine::WaitStep(uint32_t start, uint32_t timeoutMs) {
    uint32_t spent = clock_.NowMs() - start;
    if (spent >= timeoutMs) return false;
    sleeper_.SleepMs(std::min(kRetryStepMs, timeoutMs - spent));
    return true;
}

long ParportLine::Read(uint8_t* buffer, size_t n, uint32_t timeoutMs) {
    if (fd_ < 0) return -1;
    if (n == 0) return 0;
    const uint32_t start = clock_.NowMs();
    while (true) {
        ssize_t got = ::read(fd_, buffer, n);
        if (got > 0) {
            trace::Bytes("read", path_, buffer, static_cast<size_t>(got));
            return got;
        }
        // EIO: the printer did not answer the reverse-mode negotiation (yet).
        if (got < 0 && Fatal(errno)) {
            SetFailure(ErrnoFailure(FailureStep::Read, "read", errno, path_));
            return -1;
        }
        if (!WaitStep(start, timeoutMs)) return 0;
    }
}

bool ParportLine::WriteWithin(const uint8_t* data, size_t n, uint32_t timeoutMs) {
    if (fd_ < 0) return false;
    const uint32_t start = clock_.NowMs();
    size_t done = 0;
    while (done < n) {
        ssize_t put = ::write(fd_, data + done, n - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && !Retryable(errno)) {
            SetFailure(ErrnoFailure(FailureStep::Write, "write", errno, path_));
            return false;
        }
        // The printer is not taking data: try again until the time is up.
        if (!WaitStep(start, timeoutMs)) {
            SetFailure(PlainFailure(FailureStep::Write, FailureReason::NoAnswer, "write",
                                    "the printer took nothing for " + std::to_string(timeoutMs / 1000) + " s", path_));
            return false;
        }
    }
    trace::Bytes("write", path_, data, n);
    return true;
}

bool ParportLine::Write(const uint8_t* data, size_t n) { return WriteWithin(data, n, kPlainWriteLimitMs); }

NegotiationResult ParportLine::Negotiate(NegotiationMasks request) {
    NegotiationResult result;
    if (fd_ < 0) return result;
    bool notConnected = false;
    if (request.ReadMask & kChannelNibble) {
        int mode = IEEE1284_MODE_NIBBLE;
        if (::ioctl(fd_, PPNEGOT, &mode) == 0) {
            result.Granted.ReadMask |= kChannelNibble;
        } else if (errno == EIO) {
            notConnected = true;  // no IEEE 1284 peripheral answered the handshake
        } else if (errno != ENXIO) {  // ENXIO: the peripheral refused the mode
            SetFailure(ErrnoFailure(FailureStep::Negotiate, "PPNEGOT nibble", errno, path_));
            return result;
        }
    }
    if (request.WriteMask & kIeeeCompatibility) {
        // Back to compatibility mode for forward transfers; the kernel
        // negotiates nibble mode again for each read.
        int mode = IEEE1284_MODE_COMPAT;
        if (::ioctl(fd_, PPNEGOT, &mode) != 0) {
            SetFailure(ErrnoFailure(FailureStep::Negotiate, "PPNEGOT compatibility", errno, path_));
            return result;
        }
        result.Granted.WriteMask |= kIeeeCompatibility;
    }
    result.Status = notConnected ? NegotiateStatus::NotConnected : NegotiateStatus::Done;
    trace::Line("negotiate " + path_ + ": reverse " + ((result.Granted.ReadMask & kChannelNibble) ? "nibble" : "none") +
                (notConnected ? " (no IEEE 1284 answer)" : "") +
                ((result.Granted.WriteMask & kIeeeCompatibility) ? ", forward compatibility" : ""));
    return result;
}

}  // namespace halvoran
