/*
 * Holds the behaviour every port shares: what the ten operations do when a port does not override
 * them, and the helpers the ports build on. Open runs the spooler step before the device is
 * opened, and the connect handshake runs Open, SetBidiMode, Write and ReadEcho in that order.
 * ReadExactly and ReadRecordExactly wait on the device with inactivity limits. Every failing step
 * leaves its reason in failure_ through SetFailure or DeviceFailed, and the caller reads it back
 * with LastFailure.
 */
#include "link/ciface.h"

#include <algorithm>
#include <cstring>

#include "platform/link_trace.h"

namespace halvoran {

namespace {

// Upper bound on the whole of DiscardPending, so a printer that keeps sending cannot hold the
// connect up for longer than this.
constexpr uint32_t kDrainLimitMs = 1000;

}  // namespace

CIface::CIface(uint8_t portKind, uint32_t timeoutMs, PortEnv env)
    : PortKind(portKind), ReadTimeout(timeoutMs), WriteTimeout(timeoutMs), env_(env) {}

// Only stores the values; no device is touched, and the result is always true.
bool CIface::Configure(uint8_t portNumber, uint32_t readTimeout, uint32_t writeTimeout) {
    PortNumber = portNumber;
    ReadTimeout = readTimeout;
    WriteTimeout = writeTimeout;
    return true;
}

// Without an override there is no handshake, so connecting fails.
bool CIface::Connect() { return false; }

bool CIface::Disconnect(uint8_t) { return true; }

// A port that is already open returns false before the failure is cleared, so the earlier failure
// stays readable.
bool CIface::Open() {
    if (IsOpen()) return false;
    SetFailure({});
    DevicePath = FormDevicePath();
    if (!TakePortFromSpooler()) return false;
    SetOpenedDevice(DevicePath);
    // DeviceFailed always returns false, so this is the device's own result with the failure
    // recorded when it is false.
    return Dev().Open(DevicePath) || DeviceFailed(FailureStep::Open, "open");
}

// An empty failure clears the record without writing to the trace.
void CIface::SetFailure(Failure failure) {
    if (failure.Known()) trace::Line("failed: " + DescribeFailure(failure));
    failure_ = std::move(failure);
}

bool CIface::DeviceFailed(FailureStep step, const char* what) {
    Failure failure = Dev().LastFailure();
    // When the device has no reason, the text tells a failed call apart from a port that an
    // earlier error already closed.
    if (!failure.Known()) {
        failure = PlainFailure(step, FailureReason::Other, what,
                               IsOpen() ? "failed" : "the port was closed after an earlier failure", LinkDevice());
    }
    // The device's record is already in the trace.
    failure_ = std::move(failure);
    return false;
}

bool CIface::Close() {
    Dev().Close();
    return true;
}

bool CIface::ReadRecord(uint8_t*, uint32_t&) { return false; }

bool CIface::Write(const uint8_t*, uint32_t) { return false; }

bool CIface::SetBidiMode(uint8_t) { return true; }

bool CIface::Release() { return false; }

// The limit counts from the last byte that arrived, not from the start, and each Read waits only
// for what is left of it. Example: a 10000 ms limit and 3000 ms since the last byte gives a wait
// of 7000. Unsigned differences stay correct when NowMs wraps.
bool CIface::ReadExactly(uint8_t* buffer, uint32_t n, uint32_t inactivityMs) {
    uint32_t received = 0;
    uint32_t last = Time().NowMs();
    while (true) {
        uint32_t idle = Time().NowMs() - last;
        uint32_t wait = idle < inactivityMs ? inactivityMs - idle : 0;
        long got = Dev().Read(buffer + received, n - received, wait);
        if (got > 0) {
            received += static_cast<uint32_t>(got);
            last = Time().NowMs();
        }
        // Completion is checked before the error and the time-out, so the last bytes are never
        // thrown away.
        if (received >= n) return true;
        // A device error (a tty hung up or gone) will not deliver the rest.
        if (got < 0) return DeviceFailed(FailureStep::Read, "read");
        // The message gives whole seconds: 10000 ms shows as "10 s", and 500 ms as "0 s".
        if (Time().NowMs() - last >= inactivityMs) {
            SetFailure(PlainFailure(FailureStep::ReadTimeout, FailureReason::NoAnswer, "read",
                                    "no answer within " + std::to_string(inactivityMs / 1000) + " s (" +
                                        std::to_string(received) + " of " + std::to_string(n) + " bytes arrived)",
                                    LinkDevice()));
            return false;
        }
    }
}

// The header uses headerLimitMs and the payload uses ReadTimeout. RecordMarker is set even when
// the payload read fails later, and a refused record leaves length unchanged.
bool CIface::ReadRecordExactly(uint8_t* buffer, uint32_t& length, uint32_t headerLimitMs) {
    uint8_t header[kRecordHeaderSize];
    if (!ReadExactly(header, kRecordHeaderSize, headerLimitMs)) return false;
    RecordHeader parsed = ParseRecordHeader(header);
    RecordMarker = parsed.Marker ? 1 : 0;
    if (parsed.Length > length) {  // would overrun the caller's buffer
        SetFailure(PlainFailure(FailureStep::OversizedRecord, FailureReason::WrongAnswer, "read",
                                "a record of " + std::to_string(parsed.Length) + " bytes, the buffer holds " +
                                    std::to_string(length),
                                LinkDevice()));
        return false;
    }
    // A zero-length record reads no payload and still succeeds with length 0.
    if (parsed.Length > 0 && !ReadExactly(buffer, parsed.Length)) return false;
    length = parsed.Length;
    return true;
}

// Stops at the first Read that brings nothing or an error within the quiet time, or when
// kDrainLimitMs has passed. Read errors are not recorded here.
void CIface::DiscardPending() {
    uint8_t scratch[512];
    const uint32_t start = Time().NowMs();
    while (Time().NowMs() - start < kDrainLimitMs) {
        if (Dev().Read(scratch, sizeof scratch, kConnectDrainQuietMs) <= 0) return;
    }
}

bool IsConnectEcho(const uint8_t* payload, uint32_t length) {
    static constexpr ModeCommand kConnect = MakeModeCommand(kModeConnect);
    // Only the first kModeCommandSize bytes are compared, so a longer echo with the right start
    // still matches.
    return length >= kModeCommandSize && std::memcmp(payload, kConnect.data(), kModeCommandSize) == 0;
}

bool CIface::EchoMatches(uint32_t length) const { return IsConnectEcho(ReplyBuffer, length); }

// clearReleaseOnOpen takes effect after this Open, so the reopens that follow skip the spooler
// step. When requireBidi is false, a failed SetBidiMode is ignored.
bool CIface::ConnectHandshake(uint32_t pauseMs, bool clearReleaseOnOpen, bool requireBidi, bool writeBlock) {
    if (!Open()) return false;
    if (clearReleaseOnOpen) ReleaseOnOpen = 0;
    if (!SetBidiMode(1) && requireBidi) return false;
    // A reply left over from an interrupted exchange must not pass for the echo.
    DiscardPending();
    if (pauseMs) Pause().SleepMs(pauseMs);
    static constexpr CommandBlock kBlock = MakeCommandBlock(kModeConnect);
    uint32_t size = writeBlock ? kCommandBlockSize : kModeCommandSize;
    if (!Write(kBlock.data(), size)) return false;
    uint32_t length = 0;
    if (!ReadEcho(length)) return false;
    if (EchoMatches(length)) return true;
    // The hex dump shows at most kModeCommandSize bytes, fewer when the echo was short.
    SetFailure(PlainFailure(FailureStep::WrongEcho, FailureReason::WrongAnswer, "connect",
                            std::string(length < kModeCommandSize ? "a short" : "a wrong") +
                                " answer to the connect command: " +
                                trace::Hex(ReplyBuffer, std::min<uint32_t>(length, kModeCommandSize)),
                            LinkDevice()));
    return false;
}

bool CIface::ReadEcho(uint32_t& length) {
    // The echo may use the whole of ReplyBuffer, 2048 bytes.
    length = kReplyBufferSize;
    return ReadRecord(ReplyBuffer, length);
}

bool CIface::DisconnectAndClose(uint8_t mode, uint32_t pauseBeforeCloseMs) {
    // Gives false for a port that is closed.
    if (!IsOpen()) {
        // Closed after a link error: the printers held for the link still
        // get their port back.
        GiveBackSpoolerPort();
        return false;
    }
    // Mode 0 sends no disconnect command. A failed Write is not checked, so the port still closes.
    if (mode != 0) {
        static constexpr ModeCommand kDisconnect = MakeModeCommand(kModeDisconnect);
        Write(kDisconnect.data(), kModeCommandSize);
    }
    if (pauseBeforeCloseMs) Pause().SleepMs(pauseBeforeCloseMs);
    BidiMode = 0;
    GiveBackSpoolerPort();
    return Close();
}

}  // namespace halvoran
