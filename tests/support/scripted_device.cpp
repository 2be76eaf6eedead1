/*
 * Implements the scripted printer in virtual time. Each write is recorded and moves the next
 * queued reply into incoming_, as single bytes with due times; Deliver schedules bytes without any
 * write. Read never sleeps: it advances the shared VirtualTime by the whole timeout, or up to the
 * first due byte, and then takes every byte due by then. One mutex guards all the state, including
 * the reply queue.
 */
#include "support/scripted_device.h"

#include <algorithm>
#include <cerrno>

namespace halvoran::test {

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes MakeRecord(const Bytes& payload, bool marker) {
    // The header is the payload length as two big-endian bytes, then the marker pair or two zeros;
    // a 300-byte payload starts 0x01, 0x2C.
    Bytes record{static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size() & 0xFF),
                 static_cast<uint8_t>(marker ? 0x55 : 0x00), static_cast<uint8_t>(marker ? 0xAA : 0x00)};
    record.insert(record.end(), payload.begin(), payload.end());
    return record;
}

Bytes MakeRecord(const std::string& payload, bool marker) { return MakeRecord(ToBytes(payload), marker); }

void ScriptedDevice::QueueReply(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
}

void ScriptedDevice::Deliver(Bytes data) {
    std::lock_guard lock(mutex_);
    Schedule(ScriptedReply{std::move(data)});
}

void ScriptedDevice::Schedule(const ScriptedReply& reply) {
    // New bytes queue behind the pending ones. With now 100, last due 120, DelayMs 5, PerByteMs 2
    // and three bytes, they are due at 125, 127 and 129.
    uint64_t due = std::max<uint64_t>(time_.Elapsed(), incoming_.empty() ? 0 : incoming_.back().DueMs) + reply.DelayMs;
    for (size_t i = 0; i < reply.Data.size(); ++i) {
        if (i > 0) due += reply.PerByteMs;
        incoming_.push_back({reply.Data[i], due});
    }
}

std::vector<Bytes> ScriptedDevice::Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

Bytes ScriptedDevice::AllWritten() const {
    std::lock_guard lock(mutex_);
    Bytes all;
    for (const Bytes& w : writes_) all.insert(all.end(), w.begin(), w.end());
    return all;
}

bool ScriptedDevice::Open(const std::string& path) {
    std::lock_guard lock(mutex_);
    lastPath_ = path;
    // A second open fails without changing the recorded failure; lastPath_ is still updated.
    if (open_) return false;
    if (failOpen_) {
        SetFailure(ErrnoFailure(FailureStep::Open, "open", EACCES, path));
        return false;
    }
    ClearFailure();
    open_ = true;
    ++openCount_;
    return true;
}

void ScriptedDevice::Close() {
    std::lock_guard lock(mutex_);
    open_ = false;
}

long ScriptedDevice::Read(uint8_t* buffer, size_t n, uint32_t timeoutMs) {
    std::lock_guard lock(mutex_);
    if (!open_) return -1;
    const uint64_t now = time_.Elapsed();
    // With now 0 and timeout 50, a first byte due at 50 counts as a timeout, which returns 0 and
    // moves time to 50; a byte due at 49 moves time to 49 and is read.
    if (incoming_.empty() || (incoming_.front().DueMs > now && incoming_.front().DueMs >= now + timeoutMs)) {
        time_.Advance(timeoutMs);
        return 0;
    }
    // A byte due exactly at the deadline arrives too late, as when poll times out.
    // Otherwise wait (in virtual time) for the first byte and take what has arrived.
    if (incoming_.front().DueMs > now) time_.Advance(incoming_.front().DueMs - now);
    const uint64_t at = time_.Elapsed();
    size_t got = 0;
    while (got < n && !incoming_.empty() && incoming_.front().DueMs <= at) {
        buffer[got++] = incoming_.front().Byte;
        incoming_.pop_front();
    }
    return static_cast<long>(got);
}

bool ScriptedDevice::Write(const uint8_t* data, size_t n) {
    std::lock_guard lock(mutex_);
    // A failed write neither records the bytes nor uses up a reply.
    if (!open_ || failWrites_) return false;
    writes_.emplace_back(data, data + n);
    // Once silent, writes are still recorded, but queued replies stay unused.
    if (!silent_ && !replies_.empty()) {
        Schedule(replies_.front());
        replies_.pop_front();
    }
    return true;
}

}  // namespace halvoran::test
