/*
 * Drives the parallel port through its ParallelLine, which also serves as the port's byte device.
 * Connect runs the shared handshake without a pause, clearing ReleaseOnOpen and requiring the
 * reply mode, with the 10-byte command. Reply mode needs an IEEE 1284 negotiation, a reopen and a
 * two-byte acknowledgement. Every record read is followed by a close and reopen of the device.
 */
#include "link/ecp_port.h"

namespace halvoran {

namespace {

constexpr uint32_t kParallelTimeoutMs = 10000;
constexpr uint32_t kAckSize = 2;

}  // namespace

CECP::CECP(PortEnv env, ParallelLine& line, const LptMap& ports)
    : CIface(kPortParallel, kParallelTimeoutMs, WithDevice(env, line)), line_(line), ports_(ports) {}

bool CECP::Configure(uint8_t portNumber, uint32_t readTimeout, uint32_t writeTimeout) {
    CIface::Configure(portNumber, readTimeout, writeTimeout);
    // Clearing BidiMode makes the next SetBidiMode negotiate again.
    BidiMode = 0;
    return true;
}

bool CECP::Connect() { return ConnectHandshake(0, true, true, false); }

bool CECP::Disconnect(uint8_t mode) { return DisconnectAndClose(mode, 0); }

bool CECP::Release() {
    GiveBackSpoolerPort();
    return Close();
}

bool CECP::Write(const uint8_t* data, uint32_t count) {
    return line_.WriteWithin(data, count, WriteTimeout) || DeviceFailed(FailureStep::Write, "write");
}

// After Connect has cleared ReleaseOnOpen, the spooler step here returns at once. A failed open
// leaves the port closed.
bool CECP::Reopen() {
    Close();
    if (!TakePortFromSpooler()) return false;
    if (Dev().Open(DevicePath)) return true;
    DeviceFailed(FailureStep::Reopen, "reopen");
    return false;
}

bool CECP::ReadRecord(uint8_t* buffer, uint32_t& length) {
    // The reopen runs only after a full record; a failed read leaves the port open as it was.
    if (!ReadRecordExactly(buffer, length)) return false;
    // The record stays in the buffer even when the reopen fails.
    return Reopen();
}

bool CECP::Negotiate() {
    // Already in reply mode: no new negotiation.
    if (BidiMode == 1) return true;
    if (!IsOpen()) return false;
    const NegotiationMasks request{kChannelNibble, kIeeeCompatibility};
    const uint32_t start = Time().NowMs();
    while (true) {
        // Retried every kNegotiationRetryMs until kNegotiationLimitMs has passed since the first
        // try.
        if (IsGranted(line_.Negotiate(request), request)) return true;
        if (Time().NowMs() - start >= kNegotiationLimitMs) {
            // The driver's own refusal when there was one, else the printer's silence.
            if (Dev().LastFailure().Step == FailureStep::Negotiate) return DeviceFailed(FailureStep::Negotiate, "PPNEGOT");
            SetFailure(PlainFailure(FailureStep::Negotiate, FailureReason::NoAnswer, "PPNEGOT",
                                    "no IEEE 1284 answer within 10 s", LinkDevice()));
            return false;
        }
        Pause().SleepMs(kNegotiationRetryMs);
    }
}

bool CECP::SetBidiMode(uint8_t on) {
    // Whatever on is, the negotiation, the reopen and the acknowledgement come first. BidiMode
    // changes only once all three succeed.
    if (!Negotiate() || !Reopen()) return false;
    if (!ReadExactly(ReplyBuffer, kAckSize)) return false;
    if (ReplyBuffer[0] != kEsc || ReplyBuffer[1] != kBackslash) {
        SetFailure(PlainFailure(FailureStep::WrongEcho, FailureReason::WrongAnswer, "connect",
                                "a wrong acknowledgement of the reply mode: " + trace::Hex(ReplyBuffer, kAckSize),
                                LinkDevice()));
        return false;
    }
    BidiMode = on;
    return true;
}

}  // namespace halvoran
