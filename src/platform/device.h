// The byte device a port talks through: a printer device file, a tty, or a
// test double. Reads wait in the kernel (or in virtual time), never spin.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/failure.h"
#include "platform/link_trace.h"

namespace halvoran {

class Device {
public:
    virtual ~Device() = default;
    // Opens an existing device for reading and writing; fails when already open.
    virtual bool Open(const std::string& path) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Waits at most timeoutMs for data and reads what has arrived, up to n bytes.
    // Returns the byte count, 0 when nothing arrived in time, -1 on an error.
    virtual long Read(uint8_t* buffer, size_t n, uint32_t timeoutMs) = 0;
    // Writes all n bytes; false when the device refused them.
    virtual bool Write(const uint8_t* data, size_t n) = 0;
    // Waits until written bytes have left the PC.
    virtual bool Flush() = 0;

    // Why the last failed operation failed; Known() is false after a good Open.
    const Failure& LastFailure() const { return failure_; }

protected:
    // Records the failure and writes it to the link trace.
    void SetFailure(Failure failure);
    void ClearFailure() { failure_ = {}; }

private:
    Failure failure_;
};

inline void Device::SetFailure(Failure failure) {
    trace::Line("failed: " + DescribeFailure(failure));
    failure_ = std::move(failure);
}

}  // namespace halvoran
