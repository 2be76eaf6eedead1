/*
 * Holds the serial line's choices as rows, a baud table and a frame format table indexed by the
 * same row numbers. Lookups turn a baud text or a short format name such as "8N1" back into a row.
 * A selection outside the tables falls back to the last row.
 */
#include "link/uart_tables.h"

#include "platform/line_request.h"

namespace halvoran {

const std::array<BaudRow, kSerialRowCount> BaudTable = {{
    {"19200", 19200},
    {"9600", 9600},
    {"4800", 4800},
    {"2400", 2400},
    {"1200", 1200},
    {"600", 600},
}};

const std::array<FormatRow, kSerialRowCount> FormatTable = {{
    {"8Bit No   1Stop", 0x13},
    {"8Bit No   2Stop", 0x33},
    {"8Bit Even 1Stop", 0x03},
    {"8Bit Odd  1Stop", 0x07},
    {"8Bit Mark 1Stop", 0x0F},
    {"8Bit Spc  1Stop", 0x0B},
}};

uint8_t LineCodeParity(uint8_t code) {
    // Bits 0x1C of a line code pick the parity. Example: 0x13 & 0x1C is 0x10, no parity, which
    // matches its row text; 0x07 & 0x1C is 0x04, odd parity.
    switch (code & 0x1C) {
        case 0x00: return kParityEven;
        case 0x04: return kParityOdd;
        case 0x08: return kParitySpace;
        case 0x0C: return kParityMark;
        default: return kParityNone;  // 0x10
    }
}

// Data bits, then the parity letter, then 2 or 1 for the stop bits. FormatRowOfName matches
// against exactly this text.
std::string FormatShortName(const FormatRow& row) {
    static constexpr char kParityLetters[] = {'N', 'O', 'E', 'M', 'S'};  // by parity code
    const uint8_t code = row.LineCode;
    return std::to_string(LineCodeDataBits(code)) + kParityLetters[LineCodeParity(code)] +
           (LineCodeStopBits(code) == kTwoStopBits ? "2" : "1");
}

std::optional<int> BaudRowOfValue(std::string_view text) {
    // Only an exact match counts: "9600" gives row 1, while "9600 " gives none.
    for (int row = 0; row < kSerialRowCount; ++row)
        if (text == BaudTable[row].Text) return row;
    return std::nullopt;
}

std::optional<int> FormatRowOfName(std::string_view text) {
    for (int row = 0; row < kSerialRowCount; ++row)
        if (text == FormatShortName(FormatTable[row])) return row;
    return std::nullopt;
}

int ClampSerialRow(int selection) {
    // Negative and too-large selections both fall back to the last row.
    return selection < 0 || selection >= kSerialRowCount ? kSerialRowCount - 1 : selection;
}

}  // namespace halvoran
