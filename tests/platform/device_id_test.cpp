// The IEEE 1284 device ID answer: its length field, however it lies, never
// makes the parse read past what came; the text is safe to print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ieee1284_id.h"

namespace halvoran {
namespace {

// Two length bytes, high byte first, then the text. The claim counts those two bytes as well:
// "exact" claims 22 for 20 text bytes.
std::vector<uint8_t> Answer(size_t claimed, const std::string& text) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(claimed >> 8), static_cast<uint8_t>(claimed & 0xff)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

TEST(DeviceIdAnswer, TheLengthFieldBoundsTheTextAndNeverReachesPastTheAnswer) {
    const std::string longId = "MFG:Halvoran;MDL:P1;CMD:" + std::string(300, 'X') + ";";
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        std::string Id;
        bool Truncated;
    } const kCases[] = {
        {"exact", Answer(22, "MFG:Halvoran;MDL:P1;"), "MFG:Halvoran;MDL:P1;", false},
        {"longer than 255", Answer(longId.size() + 2, longId), longId, false},
        {"claims more than came", Answer(500, "MFG:Halvoran;MDL:"), "MFG:Halvoran;MDL:", true},
        {"claims less than came", Answer(14, "MFG:Halvoran;MDL:P1;"), "MFG:Halvoran", false},
        {"claims less than itself", Answer(1, "MFG:Halvoran;"), "", false},
        {"claims nothing", Answer(0, "MFG:Halvoran;"), "", false},
        {"one byte", {0x01}, "", true},
        {"nothing", {}, "", true},
        {"ends at a NUL", Answer(15, std::string("MFG:A;\0MDL:B;", 13)), "MFG:A;", false},
        {"control bytes", Answer(13, "MFG:\x1b[2J;\x07;"), "MFG:?[2J;?;", false},
        {"line ends are blanks", Answer(16, "MFG:A;\r\nMDL:B;"), "MFG:A;  MDL:B;", false},
        {"not UTF-8", Answer(10, "MDL:\xff\xc3;x"), "MDL:??;x", false},
        {"UTF-8 kept", Answer(13, "MDL:打印;"), "MDL:打印;", false},
    };
    for (const Case& c : kCases) {
        // The parse is given only the pointer and the size, so the size alone bounds what it may
        // read.
        const DeviceIdAnswer answer = ParseDeviceIdAnswer(c.Bytes.data(), c.Bytes.size());
        EXPECT_EQ(answer.Id, c.Id) << c.Name;
        EXPECT_EQ(answer.Truncated, c.Truncated) << c.Name;
    }
}

}  // namespace
}  // namespace halvoran
