// Baud rates and line formats by value, as the command line takes them,
// read from the rows of the serial settings lists.
#include <gtest/gtest.h>

#include "link/uart_tables.h"

namespace halvoran {
namespace {

TEST(SerialValues, EachValueNamesItsRowAndNothingElseDoes) {
    struct Case {
        const char* Text;
        std::optional<int> Baud;
        std::optional<int> Format;
    } const kCases[] = {
        {"19200", 0, {}}, {"9600", 1, {}}, {"4800", 2, {}}, {"2400", 3, {}}, {"1200", 4, {}}, {"600", 5, {}},
        {"8N1", {}, 0},   {"8N2", {}, 1},  {"8E1", {}, 2},  {"8O1", {}, 3},  {"8M1", {}, 4},  {"8S1", {}, 5},
        // Near misses: other rates and formats, other spellings, the list's own texts.
        {"57600", {}, {}}, {"09600", {}, {}}, {"9600 ", {}, {}}, {"", {}, {}}, {"8n1", {}, {}},
        {"7E1", {}, {}},   {"8E2", {}, {}},   {"8Bit No   1Stop", {}, {}},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(BaudRowOfValue(c.Text), c.Baud) << c.Text;
        EXPECT_EQ(FormatRowOfName(c.Text), c.Format) << c.Text;
    }
}

}  // namespace
}  // namespace halvoran
