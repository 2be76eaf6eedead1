// The IEEE 1284 device ID a printer reports ("MFG:Halvoran;MDL:P1;CMD:...;"):
// over USB the answer to the printer class's GET_DEVICE_ID request, which
// starts with its own length as two big-endian bytes, the two included.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvoran {

// The largest answer asked for; the length field allows up to 65535 bytes.
inline constexpr size_t kMaxDeviceIdBytes = 4096;

struct DeviceIdAnswer {
    std::string Id;          // the ID text, made printable (see PrintableText)
    bool Truncated = false;  // the length field promised more bytes than came
};

// The ID in a GET_DEVICE_ID answer of n bytes. The text ends where the length
// field says or where the answer ends, whichever comes first; a length field
// below 2 (it counts itself) leaves an empty ID. Bytes after a NUL are dropped.
DeviceIdAnswer ParseDeviceIdAnswer(const uint8_t* data, size_t n);

// Text from a device (a USB string, a device ID) safe to print on a terminal
// and in JSON: control characters and bytes that are not UTF-8 become '?',
// and surrounding blanks are dropped.
std::string PrintableText(std::string_view raw);

}  // namespace halvoran
