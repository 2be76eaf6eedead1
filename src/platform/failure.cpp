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

}  // namespace halvoran
