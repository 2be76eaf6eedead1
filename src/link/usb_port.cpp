#include "link/usb_port.h"

#include <cerrno>

namespace halvoran {

namespace {

constexpr uint32_t kUsbStartTimeoutMs = 1000;
constexpr uint32_t kPauseMs = 1;
constexpr size_t kDevicePathCapacity = 260;  // paths hold at most 259 characters
constexpr uint8_t kBidiOn = 0x01;
constexpr uint8_t kBidiOff = 0x1B;

}  // namespace

CUSBPort::CUSBPort(PortEnv env, UsbPrinterBus& bus)
    : CIface(kPortUsb, kUsbStartTimeoutMs, WithDevice(env, bus)), bus_(bus) {}

std::optional<std::string> CUSBPort::FindUsbPrinter(uint8_t index) {
    const std::vector<UsbPrinterInterface> printers = InPortOrder(bus_.ListPrinterInterfaces());
    if (index >= printers.size()) return std::nullopt;
    return UsbLocation(printers[index]);
}

bool CUSBPort::Open() {
    if (IsOpen()) return false;
    SetFailure({});
    std::optional<std::string> path = FindUsbPrinter(static_cast<uint8_t>(PortNumber - 1));
    if (!path) {
        SetFailure(ErrnoFailure(FailureStep::Open, "printer-class interface " + std::to_string(PortNumber), ENODEV,
                                "USB printer " + std::to_string(PortNumber)));
        return false;
    }
    if (path->size() >= kDevicePathCapacity) return false;
    InterfacePath = *path;
    DevicePath = InterfacePath;
    if (ReleaseOnOpen) ReleaseSpoolerPort();
    return Dev().Open(DevicePath) || DeviceFailed(FailureStep::Open, "open");
}

bool CUSBPort::SetBidiMode(uint8_t on) {
    const uint8_t command[3] = {0x1D, 0x1A, on ? kBidiOn : kBidiOff};
    if (!bus_.SendVendorRequest(*VendorRequestFor(command, sizeof command))) {
        return DeviceFailed(FailureStep::Write, "vendor request");
    }
    BidiMode = on;
    return true;
}

bool CUSBPort::Write(const uint8_t* data, uint32_t count) {
    if (!IsOpen()) return false;
    // Bounded like a read, so a printer that takes nothing cannot hang the caller.
    if (!bus_.WriteWithin(data, count, WriteTimeout)) return DeviceFailed(FailureStep::Write, "write");
    Dev().Flush();
    return true;
}

bool CUSBPort::ReadEcho(uint32_t& length) {
    if (!IsOpen()) return false;
    length = kReplyBufferSize;
    return ReadRecordExactly(ReplyBuffer, length, kEchoHeaderLimitMs);
}

// A printer that refuses the vendor request may still answer the 64-byte block.
bool CUSBPort::Connect() { return ConnectHandshake(kPauseMs, false, false, true); }

bool CUSBPort::ReadRecord(uint8_t* buffer, uint32_t& length) {
    if (!IsOpen()) return false;
    return ReadRecordExactly(buffer, length);
}

bool CUSBPort::Disconnect(uint8_t mode) {
    if (!IsOpen()) {
        // An upload ends with a plain Close; the Disconnect command that
        // follows still lets the printer go.
        if (mode != 0) bus_.GiveBackDriver();
        return false;
    }
    if (mode != 0) {
        static constexpr CommandBlock kDisconnect = MakeCommandBlock(kModeDisconnect);
        Write(kDisconnect.data(), kCommandBlockSize);
        SetBidiMode(0);
    }
    BidiMode = 0;
    Pause().SleepMs(kPauseMs);
    Close();
    // Mode 0 is the restart monitor's, which connects again: the driver stays off.
    if (mode != 0) bus_.GiveBackDriver();
    return true;
}

bool CUSBPort::Release() {
    Close();
    bus_.GiveBackDriver();
    return true;
}

}  // namespace halvoran
