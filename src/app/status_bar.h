// CColorStatusBar: the model of the two-part status bar, a label part and a
// message part drawn black, or red for errors. The front end draws it from
// PartText and PartColor.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

namespace halvoran {

struct Rgb {
    uint8_t Red, Green, Blue;
    bool operator==(const Rgb&) const = default;
};

// What the status bar shows at one moment, for a front end that draws it later.
struct StatusBarContent {
    std::string Label;
    std::string Message;
    std::string Cause;
    bool IsError = false;
};

class CColorStatusBar {
public:
    static constexpr int kControlId = 1016;
    // The label part ends this many pixels from the left; the message part runs to the right edge.
    static constexpr int kLabelPartEnd = 100;
    static constexpr Rgb ErrorColor{255, 0, 0};
    static constexpr Rgb NormalColor{0, 0, 0};

    void SetLabel(const std::string& label);
    // Only the lowest bit of isError counts. cause, when given, says why the
    // message came about; the front end shows it after the message, which
    // itself stays as given.
    void SetMessage(const std::string& text, uint8_t isError, const std::string& cause = {});

    // Part 0 is the label, part 1 the message; any other part is empty.
    std::string PartText(int part) const;
    Rgb PartColor(int part) const;
    bool IsError() const;
    // The message shown now; readable from any thread.
    std::string MessageText() const;
    // The cause given with the message shown now; empty when there is none.
    std::string CauseText() const;
    // Label, message, cause and colour, taken together.
    StatusBarContent Content() const;

private:
    mutable std::mutex mutex_;
    uint8_t isError_ = 0;
    std::string labelText_;
    std::string messageText_;
    std::string causeText_;
};

}  // namespace halvoran
