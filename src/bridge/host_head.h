// The head of a request to the browser host (request line and header lines),
// read and judged before anything else of the request: its size and line
// count are bounded, and the method, the Host header and the secret decide
// whether the body is read at all.
#pragma once
#include <cstddef>
#include <string_view>

namespace halvoran {

// Longest head accepted, its final empty line included; a longer one is
// refused with 431.
inline constexpr size_t kMaxHeadBytes = 16 * 1024;
// Most header lines accepted (the request line not counted).
inline constexpr size_t kMaxHeaderLines = 64;

// What admission needs of a head; views into the head's text.
struct RequestHead {
    std::string_view Method;
    std::string_view Target;
    std::string_view Host;     // first Host header
    std::string_view Referer;  // first Referer header
    bool HasBody = false;      // a Content-Length other than 0, or a Transfer-Encoding
};

// Parses "METHOD SP TARGET SP HTTP/1.x" CRLF, header lines "Name: value"
// CRLF, ending with the empty line. 0 on success, else the HTTP status that
// refuses the head: 400 malformed, 431 too many header lines.
int ParseRequestHead(std::string_view head, RequestHead& out);

// 0 when the request may be read on; else the refusal: 405 a method other
// than GET, HEAD or POST; 403 a foreign Host header, or a target without the
// secret that does not come from one of the host's own pages (Referer); 400 a
// GET or HEAD with a body.
int AdmitRequestHead(const RequestHead& head, int port, std::string_view secret);

}  // namespace halvoran
