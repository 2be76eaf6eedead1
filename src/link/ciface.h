// CIface: the port interface over USB, parallel and serial printers.
// Every operation returns true for success and false for failure; ports never
// show messages, the caller picks the text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "link/frames.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/spooler.h"

namespace halvoran {

enum PortKindValue : uint8_t { kPortUsb = 0, kPortParallel = 1, kPortSerial = 2 };

inline constexpr size_t kReplyBufferSize = 2048;
// Before the connect command the port drops what the printer still has
// queued: the drain ends after this long without a byte (1000 ms at most).
inline constexpr uint32_t kConnectDrainQuietMs = 50;
inline constexpr size_t kMaxHeldPrinters = 256;

// What a port needs from the platform: its byte device, time, and the spooler.
struct PortEnv {
    Device* Dev;
    Clock* Time;
    Sleeper* Pause;
    Spooler* PrintSpooler;  // may be null: no installed printers to move
};

// env with its byte device replaced: ports whose device is their line or bus.
inline PortEnv WithDevice(PortEnv env, Device& device) {
    env.Dev = &device;
    return env;
}

class CIface {
public:
    CIface(uint8_t portKind, uint32_t timeoutMs, PortEnv env);
    virtual ~CIface() = default;
    CIface(const CIface&) = delete;
    CIface& operator=(const CIface&) = delete;

    // The ten operations, in slot order (the destructor is slot 0).
    virtual bool Configure(uint8_t portNumber, uint32_t readTimeout, uint32_t writeTimeout);
    virtual bool Connect();
    virtual bool Disconnect(uint8_t mode);
    virtual bool Open();
    virtual bool Close();
    // On entry length holds the caller's capacity; on success the payload length.
    virtual bool ReadRecord(uint8_t* buffer, uint32_t& length);
    virtual bool Write(const uint8_t* data, uint32_t count);
    virtual bool SetBidiMode(uint8_t on);
    virtual bool Release();

    bool IsOpen() const { return env_.Dev->IsOpen(); }
    // Why the last failed step failed (open, claim, negotiation, line
    // settings, write, read, time-out, wrong echo, oversized record, reopen);
    // Known() is false when nothing is known.
    const Failure& LastFailure() const { return failure_; }

    // Moves installed printers on this port to "FILE:" / gives them their port back.
    // When a printer on the port is printing a job, ReleaseSpoolerPort gives
    // back the printers it moved, moves no more and returns false.
    bool ReleaseSpoolerPort();
    void RestoreSpoolerPort();
    // "LPT%d:" or "COM%d:" with PortNumber.
    std::string SpoolerPortName() const;

    // Shared members, in declaration order.
    uint8_t PortKind;
    uint8_t PortNumber = 0;
    uint8_t BidiMode = 0;
    uint32_t ReadTimeout;
    uint32_t WriteTimeout;
    std::string DevicePath;
    uint8_t RecordMarker = 0;
    uint8_t ReplyBuffer[kReplyBufferSize] = {};
    std::vector<HeldPrinter> HeldPrinters;
    uint16_t HeldPrinterCount = 0;
    uint8_t ReleaseOnOpen = 1;

protected:
    // The spooler step of every Open: runs ReleaseSpoolerPort while
    // ReleaseOnOpen is set. False, with the failure recorded, when a print job is
    // printing on the port: the port is then not to be opened.
    bool TakePortFromSpooler();
    // The spooler step of Disconnect and Release: sets ReleaseOnOpen, so that
    // the next Open holds the printers again, and gives back those held.
    void GiveBackSpoolerPort();

    // Names the device to open for PortNumber; ports fill DevicePath from it.
    virtual std::string FormDevicePath() { return DevicePath; }

    // Reads exactly n bytes; fails after ReadTimeout ms (or inactivityMs)
    // without any byte arriving. A read that delivers nothing is no failure.
    bool ReadExactly(uint8_t* buffer, uint32_t n) { return ReadExactly(buffer, n, ReadTimeout); }
    bool ReadExactly(uint8_t* buffer, uint32_t n, uint32_t inactivityMs);
    // One record, header and payload each read to their full length however
    // the printer cuts them up. A payload larger than the capacity passed in
    // is refused as a failed read; nothing is stored past it. The header may
    // be given its own inactivity limit.
    bool ReadRecordExactly(uint8_t* buffer, uint32_t& length) { return ReadRecordExactly(buffer, length, ReadTimeout); }
    bool ReadRecordExactly(uint8_t* buffer, uint32_t& length, uint32_t headerLimitMs);
    // Reads and drops what the printer still has queued from an earlier
    // exchange, until it stays quiet briefly; bounded in time.
    void DiscardPending();
    // The connect handshake: Open, SetBidiMode(1), pause, write the connect
    // command (10 bytes, or the 64-byte block), read and check the echo.
    bool ConnectHandshake(uint32_t pauseMs, bool clearReleaseOnOpen, bool requireBidi, bool writeBlock);
    // Reads the connect echo into ReplyBuffer; its length comes back in length.
    virtual bool ReadEcho(uint32_t& length);
    // Whether a connect echo of `length` bytes in ReplyBuffer answers the command.
    bool EchoMatches(uint32_t length) const;
    // Disconnect of the parallel and serial ports.
    bool DisconnectAndClose(uint8_t mode, uint32_t pauseBeforeCloseMs);

    Device& Dev() { return *env_.Dev; }
    // The device file or location the port opened, as failures name it;
    // DevicePath until an open names another.
    std::string LinkDevice() const { return openedDevice_.empty() ? DevicePath : openedDevice_; }
    void SetOpenedDevice(std::string device) { openedDevice_ = std::move(device); }
    // Records why a step failed and writes it to the link trace.
    void SetFailure(Failure failure);
    // Records the device's own failure for this step (what the port saw when
    // the device has none) and returns false, the step's result.
    bool DeviceFailed(FailureStep step, const char* what);
    Clock& Time() { return *env_.Time; }
    Sleeper& Pause() { return *env_.Pause; }

    PortEnv env_;

private:
    // The last ReleaseSpoolerPort met a printer that is printing a job.
    bool jobOnPort_ = false;
    Failure failure_;
    std::string openedDevice_;
};

// True when the handshake echo's first 10 bytes equal the connect command.
bool IsConnectEcho(const uint8_t* payload, uint32_t length);

}  // namespace halvoran
