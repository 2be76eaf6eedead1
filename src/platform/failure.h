// Why a platform operation failed, recorded where it failed: the step, the
// system call or library function, its error code and text, the device.
// The ports keep returning plain results; whoever tells the user reads the
// cause from the device's LastFailure().
#pragma once
#include <cstdint>
#include <string>

namespace halvoran {

// What was being done.
enum class FailureStep : uint8_t {
    None,             // nothing has failed
    Open,             // finding and opening the device node
    Claim,            // taking the port or interface for this program
    Negotiate,        // IEEE 1284 negotiation of the parallel port
    LineSettings,     // the serial line's speed, format and flow control
    Write,            // sending bytes to the printer
    Read,             // the device failed while reading
    ReadTimeout,      // the printer sent nothing within the read time-out
    WrongEcho,        // the printer answered the connect command with other bytes
    OversizedRecord,  // a record larger than the buffer waiting for it
    Reopen,           // the parallel port's reopen after a reply
};

// What the user can do something about.
enum class FailureReason : uint8_t {
    Other,             // see the call, code and text
    PermissionDenied,  // no access to the device node
    Busy,              // another program or driver holds it
    NoDevice,          // no such device
    DriverMissing,     // the hardware is there, the driver that makes its node is not (ppdev)
    NoAnswer,          // the printer took or sent nothing in time
    WrongAnswer,       // the printer answered, but not as the link expects
    JobPrinting,       // a print queue is printing a job on the port
};

struct Failure {
    FailureStep Step = FailureStep::None;
    FailureReason Reason = FailureReason::Other;
    std::string Call;    // "open", "PPCLAIM", "libusb_claim_interface"
    int Code = 0;        // errno, or the libusb error code
    std::string Text;    // the system's text for Code
    std::string Device;  // the device node or USB location

    bool Known() const { return Step != FailureStep::None; }
};

// A failure from an errno value, its reason read from the code.
Failure ErrnoFailure(FailureStep step, std::string call, int error, std::string device);
// A failure that carries a text of its own instead of a system error code.
Failure PlainFailure(FailureStep step, FailureReason reason, std::string call, std::string text, std::string device);
// "write /dev/ttyUSB0: Input/output error (write, code 5)" for the trace.
std::string DescribeFailure(const Failure& failure);

}  // namespace halvoran
