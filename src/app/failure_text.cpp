/*
 * Turns a Failure into one line of text: the device, the failure's text, the call in parentheses,
 * and then translated advice when the reason has any. For example, a PermissionDenied failure
 * yields "device: text (call): " followed by the CauseNoAccess text.
 */
#include "app/failure_text.h"

#include "texts/texts.h"

namespace halvoran {

namespace {

const TextPair* Advice(FailureReason reason) {
    switch (reason) {
        case FailureReason::PermissionDenied: return &text::CauseNoAccess;
        case FailureReason::Busy: return &text::CauseBusy;
        case FailureReason::NoDevice: return &text::CauseNoDevice;
        case FailureReason::DriverMissing: return &text::CauseNoPpdev;
        case FailureReason::Other: break;
    }
    // Reached for FailureReason::Other, which gives the cause without an advice part.
    return nullptr;
}

}  // namespace

std::string FailureCause(const Failure& failure) {
    // An unknown failure gives an empty string.
    if (!failure.Known()) return {};
    std::string cause = failure.Device + ": " + failure.Text + " (" + failure.Call + ")";
    if (const TextPair* advice = Advice(failure.Reason)) cause += std::string(": ") + Tr(*advice);
    return cause;
}

}  // namespace halvoran
