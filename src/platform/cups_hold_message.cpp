/*
 * Writes and reads the state message that marks a CUPS queue as held by this tool. HoldMessage
 * appends " (process PID on HOST, start TICKS)" to the fixed text, and IsHoldMessage peels the
 * same pieces off the front in that order with TakeText and TakeNumber, so the two must change
 * together.
 */
#include "platform/cups_hold_message.h"

#include <charconv>
#include <string_view>

namespace halvoran {

namespace {

constexpr std::string_view kProcess = " (process ";
constexpr std::string_view kOn = " on ";
constexpr std::string_view kStart = ", start ";

// Takes a decimal number from the front of text.
template <typename Number>
bool TakeNumber(std::string_view& text, Number& value) {
    // from_chars takes no leading blanks or plus sign, so text that does not start with a digit
    // (or a minus for a signed type) fails here.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return true;
}

bool TakeText(std::string_view& text, std::string_view expected) {
    if (!text.starts_with(expected)) return false;
    text.remove_prefix(expected.size());
    return true;
}

}  // namespace

std::string HoldMessage(const ProcessOwner& owner) {
    return std::string(kHeldMessage) + std::string(kProcess) + std::to_string(owner.Pid) + std::string(kOn) +
           owner.Host + std::string(kStart) + std::to_string(owner.StartTicks) + ")";
}

bool IsHoldMessage(const std::string& message, std::optional<ProcessOwner>& owner) {
    owner.reset();
    std::string_view text = message;
    if (!TakeText(text, kHeldMessage)) return false;
    // The bare fixed text is a hold whose owner stays empty.
    if (text.empty()) return true;
    ProcessOwner parsed;
    if (!TakeText(text, kProcess) || !TakeNumber(text, parsed.Pid) || !TakeText(text, kOn)) return false;
    // The host ends at the last ", start ", so "box, start 1, start 2)" gives host "box, start 1"
    // and ticks 2; an empty host is refused.
    const size_t hostEnd = text.rfind(kStart);
    if (hostEnd == std::string_view::npos || hostEnd == 0) return false;
    parsed.Host = std::string(text.substr(0, hostEnd));
    text.remove_prefix(hostEnd + kStart.size());
    // Exactly ")" must remain, so trailing text makes the message not a hold.
    if (!TakeNumber(text, parsed.StartTicks) || text != ")") return false;
    owner = std::move(parsed);
    return true;
}

}  // namespace halvoran
