// Hands an address to the user's browser (xdg-open), without waiting for it.
#pragma once
#include <string>

namespace halvoran {

// Starts xdg-open with url, its output discarded; false when it could not be started.
bool OpenInBrowser(const std::string& url);

}  // namespace halvoran
