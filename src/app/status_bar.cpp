/*
 * Keeps the status bar's label, message, cause and error flag behind one mutex, so the logic
 * thread can set them while other threads read them. Content takes all four under a single lock,
 * so a front end drawing later never gets a message paired with another message's cause or colour.
 */
#include "app/status_bar.h"

namespace halvoran {

void CColorStatusBar::SetLabel(const std::string& label) {
    std::lock_guard lock(mutex_);
    labelText_ = label;
    // Setting the label clears the error flag, so the message part turns black until the next
    // SetMessage with an error.
    isError_ = 0;
}

void CColorStatusBar::SetMessage(const std::string& text, uint8_t isError, const std::string& cause) {
    std::lock_guard lock(mutex_);
    messageText_ = text;
    causeText_ = cause;
    isError_ = isError & 1;
}

std::string CColorStatusBar::PartText(int part) const {
    std::lock_guard lock(mutex_);
    if (part == 0) return labelText_;
    if (part == 1) return messageText_;
    return {};
}

Rgb CColorStatusBar::PartColor(int part) const {
    std::lock_guard lock(mutex_);
    // Only part 1 turns red; the label part stays NormalColor even while the flag is set.
    return part == 1 && isError_ ? ErrorColor : NormalColor;
}

bool CColorStatusBar::IsError() const {
    std::lock_guard lock(mutex_);
    return isError_ != 0;
}

std::string CColorStatusBar::MessageText() const { return PartText(1); }

std::string CColorStatusBar::CauseText() const {
    std::lock_guard lock(mutex_);
    return causeText_;
}

StatusBarContent CColorStatusBar::Content() const {
    std::lock_guard lock(mutex_);
    return {labelText_, messageText_, causeText_, isError_ != 0};
}

}  // namespace halvoran
