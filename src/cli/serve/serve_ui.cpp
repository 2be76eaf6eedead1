/*
 * Implements the window interface for the browser by turning each display call into an Update of
 * the shared window state, keyed by ControlName. The layout calls do nothing. Questions block in
 * the question broker. Save As reserves a path on the download shelf and queues the offer on the
 * logic queue. EndDialog sets a flag that WaitForEnd waits on.
 */
#include "cli/serve/serve_ui.h"

#include <cstdio>

#include "app/status_bar.h"
#include "texts/texts.h"

namespace halvoran::serve {

namespace {

std::string Colour(Rgb rgb) {
    char text[8];
    // Each channel prints as two lowercase hex digits, so {255,128,0} gives "#ff8000". The buffer
    // holds these 7 characters plus the terminator.
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb.Red, rgb.Green, rgb.Blue);
    return text;
}

// The name the window would suggest for a saved file of this filter.
std::string SuggestedName(const SaveFilter& filter) {
    // Only the "*.txt" pattern gets report.txt; every other filter gets conf.cfg.
    return filter.Pattern == "*.txt" ? "report.txt" : "conf.cfg";
}

}  // namespace

const char* ControlName(Control control) {
    switch (control) {
        case Control::Browser: return "Browser";
        case Control::ConnectButton: return "ConnectButton";
        case Control::DisconnectButton: return "DisconnectButton";
        case Control::InterfaceLabel: return "InterfaceLabel";
        case Control::InterfaceList: return "InterfaceList";
        case Control::PortNumberList: return "PortNumberList";
        case Control::SerialGroup: return "SerialGroup";
        case Control::BaudLabel: return "BaudLabel";
        case Control::BaudList: return "BaudList";
        case Control::FormatLabel: return "FormatLabel";
        case Control::FormatList: return "FormatList";
        case Control::StatusBar: return "StatusBar";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

ServeUi::ServeUi(StateBroadcaster& state, QuestionBroker& questions, DownloadShelf& downloads, LogicQueue& logic,
                 BrowserView& browser)
    : state_(state), questions_(questions), downloads_(downloads), logic_(logic), browser_(browser) {
    state_.Update([](WindowState& s) {
        s.AboutTitle = kAboutTitle;
        s.AboutText = std::string(text::WindowTitle.English) + text::Version;
    });
}

void ServeUi::ShowStandardButtons() {
    state_.Update([](WindowState& s) {
        s.OkText = Tr(kOkButton);
        s.CancelText = Tr(kCancelButton);
    });
}

void ServeUi::SetCaption(const std::string& caption) {
    state_.Update([&](WindowState& s) { s.Caption = caption; });
}

void ServeUi::SetControlText(Control control, const std::string& text) {
    state_.Update([&](WindowState& s) { s.Controls[ControlName(control)].Text = text; });
}

void ServeUi::ShowList(Control list, const std::vector<std::string>& rows, int selected) {
    state_.Update([&](WindowState& s) {
        ControlState& c = s.Controls[ControlName(list)];
        c.IsList = true;
        c.Rows = rows;
        c.Hints.clear();
        c.Attached.clear();
        // An out-of-range selected becomes -1: with 3 rows, 3 or -5 gives -1, while 2 stays 2.
        // Hints and Attached are cleared because they belonged to the old rows.
        c.Selected = selected >= 0 && static_cast<size_t>(selected) < rows.size() ? selected : -1;
    });
}

void ServeUi::SelectRow(Control list, int row) {
    state_.Update([&](WindowState& s) {
        ControlState& c = s.Controls[ControlName(list)];
        c.Selected = row >= 0 && static_cast<size_t>(row) < c.Rows.size() ? row : -1;
    });
}

void ServeUi::SetRowHint(Control list, int row, const std::string& hint, bool attached) {
    state_.Update([&](WindowState& s) {
        ControlState& c = s.Controls[ControlName(list)];
        // A row outside the list is ignored. Hints and Attached are grown to the row count only
        // when needed, since ShowList leaves them empty.
        if (row < 0 || static_cast<size_t>(row) >= c.Rows.size()) return;
        c.Hints.resize(c.Rows.size());
        c.Attached.resize(c.Rows.size());
        c.Hints[row] = hint;
        c.Attached[row] = attached;
    });
}

void ServeUi::EnableControl(Control control, bool enabled) {
    state_.Update([&](WindowState& s) { s.Controls[ControlName(control)].Enabled = enabled; });
}

void ServeUi::ShowStatusBar(const CColorStatusBar& bar) {
    // The status is built before Update, so the bar is read outside the state's lock.
    StatusState status{bar.PartText(0), bar.PartText(1), bar.CauseText(), Colour(bar.PartColor(0)),
                       Colour(bar.PartColor(1))};
    state_.Update([&](WindowState& s) { s.Status = status; });
}

void ServeUi::ShowAboutItem(const std::string& text) {
    state_.Update([&](WindowState& s) { s.AboutItem = text; });
}

void ServeUi::EndDialog() {
    {
        std::lock_guard lock(endMutex_);
        // ended_ is set under endMutex_ so a waiter cannot test the flag and then miss the notify.
        ended_ = true;
    }
    endChanged_.notify_all();
}

bool ServeUi::WaitForEnd(std::chrono::milliseconds limit) {
    std::unique_lock lock(endMutex_);
    // Returns true once the window has ended, and false if the limit passes first.
    return endChanged_.wait_for(lock, limit, [this] { return ended_.load(); });
}

bool ServeUi::AskOkCancel(const std::string& text, bool warningIcon) { return questions_.Ask(text, warningIcon); }

std::optional<std::string> ServeUi::AskSavePath(const SaveFilter& filter) {
    std::optional<std::string> path = downloads_.PathFor(SuggestedName(filter));
    // The logic writes the file as soon as this returns, within the same
    // request; the next task of the logic thread finds it written.
    if (path) logic_.Post([this, saved = *path] { downloads_.Offer(saved); });
    return path;
}

}  // namespace halvoran::serve
