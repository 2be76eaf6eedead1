/*
 * Implements the parallel line double by passing reads and writes through to the printer Device.
 * After a negotiation grants a mode, the acknowledgement bytes wait in pendingAck_, and reads
 * drain them before any read reaches the printer. Negotiate takes its answer from the queued
 * answers first and from the standing answer after that. Open leaves an already open printer as it
 * is, so closing and reopening the line keeps the same printer session.
 */
#include "support/fake_parallel_line.h"

namespace halvoran {

namespace {

// An IEEE 1284 handshake takes a little time on the wire.
constexpr uint32_t kNegotiationMs = 1;

}  // namespace

bool FakeParallelLine::Open(const std::string& path) {
    lastPath_ = path;
    // lastPath_ is recorded before the checks, so a refused open still shows which path was tried.
    if (open_ || failOpen_) return false;
    if (!printer_.IsOpen() && !printer_.Open(path)) return false;
    open_ = true;
    ++opens_;
    return true;
}

long FakeParallelLine::Read(uint8_t* buffer, size_t n, uint32_t timeoutMs) {
    if (!open_) return -1;
    // Once the acknowledgement has been drained, reads go to the printer again; a read that drains
    // it returns only acknowledgement bytes, never printer bytes mixed in.
    if (pendingAck_.empty()) return printer_.Read(buffer, n, timeoutMs);
    size_t got = 0;
    while (got < n && !pendingAck_.empty()) {
        buffer[got++] = pendingAck_.front();
        pendingAck_.pop_front();
    }
    return static_cast<long>(got);
}

bool FakeParallelLine::Write(const uint8_t* data, size_t n) { return open_ && printer_.Write(data, n); }

bool FakeParallelLine::WriteWithin(const uint8_t* data, size_t n, uint32_t timeoutMs) {
    if (!open_) return false;
    if (stallWrites_) {
        sleeper_.SleepMs(timeoutMs);
        return false;
    }
    return printer_.Write(data, n);
}

NegotiationResult FakeParallelLine::Negotiate(NegotiationMasks request) {
    ++negotiations_;
    sleeper_.SleepMs(kNegotiationMs);
    // The negotiation count and the delay apply even on a closed line, which answers with a
    // default-constructed result.
    if (!open_) return {};
    NegotiationResult answer = standing_;
    if (!queued_.empty()) {
        answer = queued_.front();
        queued_.pop_front();
    }
    if (IsGranted(answer, request)) {
        if (acknowledge_) {
            acknowledge_();
        } else {
            // assign replaces any acknowledgement not yet read rather than appending to it.
            pendingAck_.assign(ack_.begin(), ack_.end());
        }
    }
    return answer;
}

}  // namespace halvoran
