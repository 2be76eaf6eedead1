// The window as the browser page shows it: every control's text, rows,
// selection and enabled state, the two-part status bar with its colours, the
// panel's top-level page, the question being asked and the latest download.
// Plain values; the page draws exactly this.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/serve/json_text.h"

namespace halvoran::serve {

// One control of the window's bottom band. Lists have rows; every other
// control only a text.
struct ControlState {
    std::string Text;
    bool Enabled = true;
    bool IsList = false;
    std::vector<std::string> Rows;
    int Selected = -1;  // -1: no selection
    // Per row: what the row's choice opens, and whether something is attached there.
    std::vector<std::string> Hints;
    std::vector<bool> Attached;
    bool operator==(const ControlState&) const = default;
};

struct StatusState {
    std::string Label;
    std::string Message;
    std::string Cause;  // shown after the message when not empty
    std::string LabelColor = "#000000";
    std::string MessageColor = "#000000";
    bool operator==(const StatusState&) const = default;
};

// The OK/Cancel box captioned "Config Tool" that the logic waits on.
struct QuestionState {
    uint64_t Id = 0;
    std::string Text;
    bool Warning = false;
    bool operator==(const QuestionState&) const = default;
};

// A file the logic saved, offered to the browser under Name.
struct DownloadState {
    uint64_t Id = 0;
    std::string Name;
    bool operator==(const DownloadState&) const = default;
};

struct WindowState {
    std::string Caption;
    std::string AboutItem;
    std::string AboutTitle;
    std::string AboutText;
    // The standard buttons of the question and About boxes, in the window's
    // language as Qt's own catalogue gives them on the desktop.
    std::string OkText = "OK";
    std::string CancelText = "Cancel";
    std::map<std::string, ControlState> Controls;  // by control name ("ConnectButton")
    StatusState Status;
    // The panel's top-level page (a path under the host) and how often the
    // logic has loaded one; a new load is a new number even for the same page.
    std::string PanelPath;
    uint64_t PanelLoad = 0;
    // An operation runs on the logic thread: commands are not taken now.
    bool Busy = false;
    std::optional<QuestionState> Question;
    std::optional<DownloadState> Download;
    bool operator==(const WindowState&) const = default;
};

// The state as one line of JSON (UTF-8 kept; control characters, quotes and
// backslashes escaped, and '<' so that it is safe inside a page).
std::string ToJson(const WindowState& state, uint64_t revision);

}  // namespace halvoran::serve
