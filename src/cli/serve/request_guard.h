// Who may use the page's endpoints. The host already refuses a foreign Host
// header and a path without the secret. On top of that:
//   - the page itself, reached by the address with the secret, sets a
//     session cookie (HttpOnly, SameSite=Strict, Path limited to the
//     secret's folder); every other endpoint needs that cookie, which a
//     browser never sends with a request started by another site;
//   - a POST, which presses a button or answers a question, must come from
//     the page's own origin: Sec-Fetch-Site same-origin where the browser
//     sends it, and an Origin of this host's own address.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace halvoran::serve {

inline constexpr std::string_view kSessionCookie = "halvoran_session";

// The Set-Cookie value that gives the session token to the page at /SECRET/.
std::string SessionCookieHeader(std::string_view token, std::string_view secret);

// True when the Cookie header carries the session token (compared in
// constant time).
bool HasSessionCookie(std::string_view cookieHeader, std::string_view token);

// True for a request that comes from a page of this host: Sec-Fetch-Site,
// when sent, is same-origin; Origin, when sent, is http://127.0.0.1:PORT or
// http://localhost:PORT. A request with neither header is refused too: every
// browser that runs the page sends at least one of them with a POST.
bool IsSameOriginRequest(const std::optional<std::string>& fetchSite, const std::optional<std::string>& origin,
                         int port);

}  // namespace halvoran::serve
