// The cause of a failure as the user reads it, in the current language:
// the device, the system's own error text and the call, then what to do.
#pragma once
#include <string>

#include "platform/failure.h"

namespace halvoran {

// "/dev/parport0: Permission denied (open): no permission: add the user to
// the lp group ..."; empty when the failure is not known.
std::string FailureCause(const Failure& failure);

}  // namespace halvoran
