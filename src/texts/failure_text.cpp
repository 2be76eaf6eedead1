#include "texts/failure_text.h"

#include "texts/texts.h"

namespace halvoran {

namespace {

// Who grants access depends on the kind of device node.
const TextPair& NoAccessAdvice(const std::string& device) {
    if (device.starts_with("/dev/parport")) return text::CauseNoAccessParallel;
    if (device.starts_with("/dev/bus/usb") || device.starts_with("usb:")) return text::CauseNoAccessUsb;
    return text::CauseNoAccessSerial;
}

const TextPair* Advice(const Failure& failure) {
    switch (failure.Reason) {
        case FailureReason::PermissionDenied: return &NoAccessAdvice(failure.Device);
        case FailureReason::Busy: return &text::CauseBusy;
        case FailureReason::NoDevice: return &text::CauseNoDevice;
        case FailureReason::DriverMissing: return &text::CauseNoPpdev;
        case FailureReason::NoAnswer: return &text::CauseNoAnswer;
        case FailureReason::WrongAnswer: return &text::CauseWrongAnswer;
        case FailureReason::JobPrinting: return &text::CauseJobPrinting;
        case FailureReason::Other: break;
    }
    return nullptr;
}

}  // namespace

std::string FailureCause(const Failure& failure) {
    if (!failure.Known()) return {};
    const TextPair* advice = Advice(failure);
    // A failure without a system text of its own is told by its advice alone.
    if (failure.Text.empty()) return advice ? Tr(*advice) : std::string();
    std::string cause = failure.Device + ": " + failure.Text + " (" + failure.Call + ")";
    if (advice) cause += std::string(": ") + Tr(*advice);
    return cause;
}

}  // namespace halvoran
