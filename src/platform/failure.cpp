/*
 * Builds Failure records and formats them into one trace line. ErrnoFailure takes its text from
 * strerror and picks a reason from the errno value; PlainFailure carries a given reason and text
 * with no code. DescribeFailure reads any of them.
 */
#include "platform/failure.h"

#include <cerrno>
#include <cstring>

namespace halvoran {

Failure ErrnoFailure(FailureStep step, std::string call, int error, std::string device) {
    Failure failure;
    failure.Step = step;
    failure.Call = std::move(call);
    failure.Code = error;
    failure.Text = std::strerror(error);
    failure.Device = std::move(device);
    // Codes not listed here keep the reason Other.
    switch (error) {
        case EACCES:
        case EPERM: failure.Reason = FailureReason::PermissionDenied; break;
        case EBUSY: failure.Reason = FailureReason::Busy; break;
        case ENOENT:
        case ENODEV:
        case ENXIO: failure.Reason = FailureReason::NoDevice; break;
        default: break;
    }
    return failure;
}

// Code stays 0, so DescribeFailure leaves out the code part.
Failure PlainFailure(FailureStep step, FailureReason reason, std::string call, std::string text, std::string device) {
    Failure failure;
    failure.Step = step;
    failure.Reason = reason;
    failure.Call = std::move(call);
    failure.Text = std::move(text);
    failure.Device = std::move(device);
    return failure;
}

std::string DescribeFailure(const Failure& failure) {
    // Indexed by the FailureStep value, so these eleven texts must stay in the enum's order.
    static constexpr const char* kSteps[] = {"none",      "open", "claim",        "negotiate",        "line settings", "write",
                                             "read",      "read time-out", "wrong echo", "oversized record", "reopen"};
    std::string line = kSteps[static_cast<size_t>(failure.Step)];
    line += ' ' + failure.Device + ": " + failure.Text + " (" + failure.Call;
    // For example, step ReadTimeout, device "/dev/lp0", text "no reply", call "read" and code 0
    // give "read time-out /dev/lp0: no reply (read)".
    if (failure.Code != 0) line += ", code " + std::to_string(failure.Code);
    return line + ")";
}

}  // namespace halvoran
