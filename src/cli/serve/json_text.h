// Text as a JSON string literal, for the page's state and the port listing.
#pragma once
#include <string>

namespace halvoran::serve {

// text as a JSON string literal, quotes included: UTF-8 kept; control
// characters, quotes and backslashes escaped, and '<' so that it is safe
// inside a page.
std::string JsonString(const std::string& text);

}  // namespace halvoran::serve
