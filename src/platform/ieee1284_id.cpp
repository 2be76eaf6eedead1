/*
 * Turns raw bytes from a printer into text that is safe to show. ParseDeviceIdAnswer cuts the
 * GET_DEVICE_ID answer to its length field and to any NUL, then passes it to PrintableText.
 * PrintableText keeps printable ASCII and well-formed UTF-8 sequences, which Utf8Length checks,
 * and replaces every other byte.
 */
#include "platform/ieee1284_id.h"

#include <algorithm>

namespace halvoran {

namespace {

// The length of the UTF-8 sequence starting at text[at], 0 when it is not one.
size_t Utf8Length(std::string_view text, size_t at) {
    // Callers keep at below text.size(), so the lead byte always exists; the bounds check below
    // covers the bytes after it.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    else return 0;
    // For example, "é" is C3 A9: C3 gives length 2 and A9 & C0 is 80, so the result is 2. A C3 as
    // the last byte gives 0.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Overlong three- and four-byte forms, surrogates and code points above U+10FFFF.
    if (length == 3 && ((lead == 0xE0 && byte(at + 1) < 0xA0) || (lead == 0xED && byte(at + 1) >= 0xA0))) return 0;
    if (length == 4 && ((lead == 0xF0 && byte(at + 1) < 0x90) || (lead == 0xF4 && byte(at + 1) >= 0x90))) return 0;
    return length;
}

// Only spaces are removed, but PrintableText has already turned line ends and tabs into spaces, so
// a trailing "\r\n" is removed as well.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

DeviceIdAnswer ParseDeviceIdAnswer(const uint8_t* data, size_t n) {
    DeviceIdAnswer answer;
    if (n < 2) {
        answer.Truncated = true;
        return answer;
    }
    // For example, the answer 00 05 41 42 43 with n 5 gives claimed 5 and the ID "ABC". With only
    // 4 bytes it gives "AB" and Truncated.
    const size_t claimed = static_cast<size_t>(data[0]) << 8 | data[1];
    // Here Truncated stays false and the ID stays empty.
    if (claimed < 2) return answer;
    answer.Truncated = claimed > n;
    std::string_view text(reinterpret_cast<const char*>(data + 2), std::min(claimed, n) - 2);
    text = text.substr(0, text.find('\0'));
    answer.Id = PrintableText(text);
    return answer;
}

std::string PrintableText(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (size_t at = 0; at < raw.size();) {
        const unsigned char c = static_cast<unsigned char>(raw[at]);
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
            ++at;
        } else if (const size_t length = c >= 0x80 ? Utf8Length(raw, at) : 0; length != 0) {
            text.append(raw.substr(at, length));
            at += length;
        } else {
            // Line ends inside an ID (the parallel port's probe has them) read as blanks.
            text += c == '\n' || c == '\r' || c == '\t' ? ' ' : '?';
            ++at;
        }
    }
    return std::string(Trim(text));
}

}  // namespace halvoran
