// The controls of the main window and the geometry the window's logic speaks in.
#pragma once

namespace halvoran {

// The controls of the main window (control ids in the comments).
enum class Control : int {
    Browser,           // 1000
    ConnectButton,     // 1
    DisconnectButton,  // 2
    InterfaceLabel,    // 1001
    InterfaceList,     // 1003
    PortNumberList,    // 1004
    SerialGroup,       // 1007
    BaudLabel,         // 1008
    BaudList,          // 1005
    FormatLabel,       // 1009
    FormatList,        // 1006
    StatusBar,         // 1016
};
inline constexpr int kControlCount = 12;

struct Rect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const Rect&) const = default;
};

struct Size {
    int Width = 0, Height = 0;
    bool operator==(const Size&) const = default;
};

// A size event of the window: its type (2 when maximised) and client size.
struct SizeEvent {
    int Type = 0;
    int Width = 0, Height = 0;
    bool operator==(const SizeEvent&) const = default;
};

struct ControlMove {
    Control Which;
    Rect To;
    bool operator==(const ControlMove&) const = default;
};

}  // namespace halvoran
