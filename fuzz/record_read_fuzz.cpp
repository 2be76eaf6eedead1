// Reading a ResponseRecord from whatever bytes the line delivers, in chunks
// of any size: never more than the buffer holds, never a wait without end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/ciface.h"
#include "platform/clock.h"
#include "platform/device.h"

namespace {

using namespace halvoran;

// Delivers the input in chunks whose sizes the input's first bytes choose;
// an empty line waits out the time-out in virtual time.
class FuzzDevice : public Device {
public:
    FuzzDevice(const uint8_t* data, size_t size, VirtualTime& time) : data_(data), size_(size), time_(time) {}
    bool Open(const std::string&) override { return open_ = true; }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    long Read(uint8_t* buffer, size_t n, uint32_t timeoutMs) override {
        if (at_ >= size_) {
            time_.Advance(timeoutMs);
            return 0;
        }
        const size_t chunk = std::min({n, size_ - at_, size_t{1} + data_[at_] % 64});
        std::memcpy(buffer, data_ + at_, chunk);
        at_ += chunk;
        return static_cast<long>(chunk);
    }
    bool Write(const uint8_t*, size_t) override { return true; }
    bool Flush() override { return true; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    VirtualTime& time_;
    bool open_ = false;
};

class FuzzPort : public CIface {
public:
    explicit FuzzPort(PortEnv env) : CIface(kPortSerial, 10000, env) {}
    bool ReadRecord(uint8_t* buffer, uint32_t& length) override { return ReadRecordExactly(buffer, length); }

protected:
    std::string FormDevicePath() override { return "fuzz"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VirtualTime time;
    FuzzDevice device(data, size, time);
    FuzzPort port({&device, &time, &time, nullptr});
    device.Open("fuzz");
    static uint8_t buffer[20000];
    uint32_t length = size > 0 ? 1 + data[0] * 100u : 20000;
    if (length > sizeof buffer) length = sizeof buffer;
    const uint32_t capacity = length;
    if (port.ReadRecord(buffer, length) && length > capacity) std::abort();
    return 0;
}
