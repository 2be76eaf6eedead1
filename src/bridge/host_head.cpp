/*
 * Reads a request head into views of its text and decides whether the request may be read on.
 * Parsing only checks the shape of the head, keeps the first Host and Referer headers and notes
 * whether a body is announced. Admission then checks method, Host header and secret, in that
 * order, so one head yields one status.
 */
#include "bridge/host_head.h"

#include <cctype>
#include <string>

#include "bridge/host_request.h"

namespace halvoran {

namespace {

// Header names compare case-insensitively in ASCII; different lengths never match.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Only spaces and tabs are stripped, as around header values.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Empty text, control bytes, space, bytes 0x7F and above, and ':' all fail.
bool IsToken(std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text) {
        if (c <= ' ' || c >= 0x7F || c == ':') return false;
    }
    return true;
}

// The line splits at its first two spaces: "GET /s/p1/a.htm HTTP/1.1" gives GET, /s/p1/a.htm and
// HTTP/1.1; a third space stays in the version, which then fails.
bool ParseRequestLine(std::string_view line, RequestHead& out) {
    const size_t first = line.find(' ');
    if (first == std::string_view::npos) return false;
    const size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos) return false;
    out.Method = line.substr(0, first);
    out.Target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    return IsToken(out.Method) && IsToken(out.Target) && (version == "HTTP/1.1" || version == "HTTP/1.0");
}

}  // namespace

int ParseRequestHead(std::string_view head, RequestHead& out) {
    out = RequestHead{};
    // With the final empty line assured, every search for CRLF below finds one, and the loop stops
    // before that empty line: for "GET / HTTP/1.1\r\n\r\n" (18 bytes) end is 14, at is 16, and no
    // header is read.
    if (!head.ends_with("\r\n\r\n")) return 400;
    size_t end = head.find("\r\n");
    if (!ParseRequestLine(head.substr(0, end), out)) return 400;
    bool haveHost = false;
    bool haveReferer = false;
    size_t lines = 0;
    for (size_t at = end + 2; at < head.size() - 2; at = end + 2) {
        end = head.find("\r\n", at);
        // Counted before the line is parsed, so the 65th header line gives 431 even if malformed.
        if (++lines > kMaxHeaderLines) return 431;
        const std::string_view line = head.substr(at, end - at);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return 400;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = Trimmed(line.substr(colon + 1));
        if (SameName(name, "Host") && !haveHost) {
            out.Host = value;
            haveHost = true;
        } else if (SameName(name, "Referer") && !haveReferer) {
            out.Referer = value;
            haveReferer = true;
        } else if (SameName(name, "Content-Length")) {
            // A value of only zeros, such as "00" or an empty one, announces no body.
            if (value.find_first_not_of('0') != std::string_view::npos) out.HasBody = true;
        } else if (SameName(name, "Transfer-Encoding")) {
            out.HasBody = true;
        }
    }
    return 0;
}

int AdmitRequestHead(const RequestHead& head, int port, std::string_view secret) {
    // HEAD is judged like GET.
    const bool get = head.Method == "GET" || head.Method == "HEAD";
    if (!get && head.Method != "POST") return 405;
    if (!IsHostHeaderAccepted(head.Host, port)) return 403;
    const std::string root = "/" + std::string(secret) + "/";
    // An empty secret refuses everything; with secret "abc" the target must start with "/abc/"
    // unless the Referer is one of the host's own pages.
    if (secret.empty() || (!head.Target.starts_with(root) && !IsOwnReferer(head.Referer, port, secret))) return 403;
    // Checked last, so a head without the secret gets 403 rather than 400.
    if (get && head.HasBody) return 400;
    return 0;
}

}  // namespace halvoran
