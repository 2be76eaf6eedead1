// The state message of a CUPS queue this tool holds: the fixed text, then its
// owner, so that a later start can tell a hold left by a run that ended
// without giving it back from the hold of a copy that still runs:
//   Held by Halvoran Config Tool while it uses the port (process 4711 on box, start 123456)
#pragma once
#include <optional>
#include <string>

#include "platform/process_owner.h"

namespace halvoran {

inline constexpr const char* kHeldMessage = "Held by Halvoran Config Tool while it uses the port";

std::string HoldMessage(const ProcessOwner& owner);

// Whether message is a hold of this tool. owner is set when the message names
// one, and empty for the bare text that earlier versions wrote.
bool IsHoldMessage(const std::string& message, std::optional<ProcessOwner>& owner);

}  // namespace halvoran
