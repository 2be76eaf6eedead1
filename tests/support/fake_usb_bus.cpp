/*
 * Implements the USB bus double. Open accepts only a location that one of the listed interfaces
 * maps to through UsbLocation, and the bytes of the opened interface then go straight to and from
 * the printer Device. Device ID reads answer from a per-location table and need no open.
 */
#include "support/fake_usb_bus.h"

#include <algorithm>
#include <cerrno>

namespace halvoran {

std::optional<std::vector<uint8_t>> FakeUsbBus::ReadDeviceId(const std::string& location, Failure& failure) {
    ++deviceIdReads_;
    auto answer = deviceIds_.find(location);
    if (answer == deviceIds_.end()) {
        // An unlisted location reports an ENODEV open failure; a found one resets failure, so
        // nothing is left over from an earlier call.
        failure = ErrnoFailure(FailureStep::Open, "open", ENODEV, location);
        return std::nullopt;
    }
    failure = {};
    return answer->second;
}

bool FakeUsbBus::Open(const std::string& location) {
    if (open_ || failOpen_) return false;
    bool listed = std::any_of(printers_.begin(), printers_.end(),
                              [&](const UsbPrinterInterface& p) { return UsbLocation(p) == location; });
    if (!listed) return false;
    if (!printer_.IsOpen() && !printer_.Open(location)) return false;
    open_ = true;
    // opened_ is not cleared by Close, so OpenedLocation still names the last location opened.
    opened_ = location;
    ++opens_;
    return true;
}

long FakeUsbBus::Read(uint8_t* buffer, size_t n, uint32_t timeoutMs) {
    if (!open_) return -1;
    return printer_.Read(buffer, n, timeoutMs);
}

bool FakeUsbBus::Write(const uint8_t* data, size_t n) { return open_ && printer_.Write(data, n); }

bool FakeUsbBus::WriteWithin(const uint8_t* data, size_t n, uint32_t timeoutMs) {
    if (!open_) return false;
    if (stallWrites_) {
        sleeper_.SleepMs(timeoutMs);
        return false;
    }
    return printer_.Write(data, n);
}

bool FakeUsbBus::SendVendorRequest(const UsbVendorRequest& request) {
    if (!open_) return false;
    vendorRequests_.push_back(request);
    // The request is recorded even when refused, so tests can check what was sent.
    return !rejectVendor_;
}

}  // namespace halvoran
