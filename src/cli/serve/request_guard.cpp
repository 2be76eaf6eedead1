/*
 * Implements the cookie and origin checks. The Cookie header is split on ';' into trimmed
 * name=value pairs, and origin headers are trimmed and lower-cased before an exact comparison.
 */
#include "cli/serve/request_guard.h"

#include <algorithm>
#include <cctype>

namespace halvoran::serve {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool EqualInConstantTime(std::string_view a, std::string_view b) {
    // Only a length mismatch returns early. OR-ing the byte XORs leaves diff nonzero if any byte
    // differs, with no exit partway.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

std::string SessionCookieHeader(std::string_view token, std::string_view secret) {
    return std::string(kSessionCookie) + "=" + std::string(token) + "; Path=/" + std::string(secret) +
           "/; HttpOnly; SameSite=Strict";
}

bool HasSessionCookie(std::string_view cookieHeader, std::string_view token) {
    // An empty token would equal an empty cookie value, so no cookie is accepted then.
    if (token.empty()) return false;
    bool found = false;
    while (!cookieHeader.empty()) {
        const size_t end = std::min(cookieHeader.find(';'), cookieHeader.size());
        std::string_view pair = Trim(cookieHeader.substr(0, end));
        cookieHeader.remove_prefix(std::min(end + 1, cookieHeader.size()));
        const size_t eq = pair.find('=');
        // For "a=1; halvoran_session = T", the pair "a=1" is skipped, and the trimmed value T of
        // the second pair is compared.
        if (eq == std::string_view::npos || Trim(pair.substr(0, eq)) != kSessionCookie) continue;
        // Every cookie of that name is looked at, so timing says nothing about which one matched.
        found = EqualInConstantTime(Trim(pair.substr(eq + 1)), token) || found;
    }
    return found;
}

bool IsSameOriginRequest(const std::optional<std::string>& fetchSite, const std::optional<std::string>& origin,
                         int port) {
    // A request with neither header is refused, and any header that is present must pass.
    if (!fetchSite && !origin) return false;
    if (fetchSite && Lower(Trim(*fetchSite)) != "same-origin") return false;
    if (origin) {
        const std::string value = Lower(Trim(*origin));
        const std::string suffix = ":" + std::to_string(port);
        if (value != "http://127.0.0.1" + suffix && value != "http://localhost" + suffix) return false;
    }
    return true;
}

}  // namespace halvoran::serve
