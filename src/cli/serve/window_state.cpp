/*
 * Turns a WindowState into the single JSON object the browser page draws, by appending text fields
 * one after another and quoting every string through JsonString. ToJson writes the fixed top-level
 * parts in a set order, and ControlJson adds each control's part. Absent optional parts become
 * null.
 */
#include "cli/serve/window_state.h"

namespace halvoran::serve {

namespace {

const char* Bool(bool value) { return value ? "true" : "false"; }

std::string ControlJson(const ControlState& control) {
    std::string out = "{\"text\":" + JsonString(control.Text) + ",\"enabled\":" + Bool(control.Enabled);
    // Only lists carry rows, selection, hints and attached flags; any other control gives just
    // text and enabled. The three arrays are written as they stand, with no check that their
    // lengths match.
    if (control.IsList) {
        out += ",\"rows\":[";
        for (size_t i = 0; i < control.Rows.size(); ++i) out += (i ? "," : "") + JsonString(control.Rows[i]);
        out += "],\"selected\":" + std::to_string(control.Selected);
        out += ",\"hints\":[";
        for (size_t i = 0; i < control.Hints.size(); ++i) out += (i ? "," : "") + JsonString(control.Hints[i]);
        out += "],\"attached\":[";
        // Bool gives a const char*, so one side must become a std::string before the + can join
        // them.
        for (size_t i = 0; i < control.Attached.size(); ++i) out += std::string(i ? "," : "") + Bool(control.Attached[i]);
        out += "]";
    }
    return out + "}";
}

}  // namespace

std::string ToJson(const WindowState& state, uint64_t revision) {
    std::string out = "{\"revision\":" + std::to_string(revision);
    out += ",\"caption\":" + JsonString(state.Caption);
    out += ",\"about\":{\"item\":" + JsonString(state.AboutItem) + ",\"title\":" + JsonString(state.AboutTitle) +
           ",\"text\":" + JsonString(state.AboutText) + "}";
    out += ",\"buttons\":{\"ok\":" + JsonString(state.OkText) + ",\"cancel\":" + JsonString(state.CancelText) + "}";
    out += ",\"controls\":{";
    bool first = true;
    // std::map walks its keys in sorted order, so the same state always gives the same text, with
    // "BaudList" before "ConnectButton".
    for (const auto& [name, control] : state.Controls) {
        out += (first ? "" : ",") + JsonString(name) + ":" + ControlJson(control);
        first = false;
    }
    const StatusState& status = state.Status;
    out += "},\"status\":{\"label\":" + JsonString(status.Label) + ",\"message\":" + JsonString(status.Message) +
           ",\"cause\":" + JsonString(status.Cause) + ",\"labelColor\":" + JsonString(status.LabelColor) +
           ",\"messageColor\":" + JsonString(status.MessageColor) + "}";
    out += ",\"panel\":{\"path\":" + JsonString(state.PanelPath) + ",\"load\":" + std::to_string(state.PanelLoad) + "}";
    // A literal plus a const char* does not compile, so the std::string is needed here.
    out += ",\"busy\":" + std::string(Bool(state.Busy));
    out += ",\"question\":";
    if (state.Question) {
        out += "{\"id\":" + std::to_string(state.Question->Id) + ",\"text\":" + JsonString(state.Question->Text) +
               ",\"warning\":" + Bool(state.Question->Warning) + "}";
    } else {
        out += "null";
    }
    out += ",\"download\":";
    if (state.Download) {
        out += "{\"id\":" + std::to_string(state.Download->Id) + ",\"name\":" + JsonString(state.Download->Name) + "}";
    } else {
        out += "null";
    }
    return out + "}";
}

}  // namespace halvoran::serve
