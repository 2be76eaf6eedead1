// The program's icon for its windows and the desktop.
#pragma once
#include <QIcon>

namespace halvoran {

// The icon in every size that ships with the program (16 to 128 pixels).
QIcon AppIcon();

// The desktop entry's name without ".desktop": task bars and Wayland
// compositors match the window to its entry and icon through it.
inline constexpr const char* kDesktopEntryName = "com.halvoran.ConfigTool";

}  // namespace halvoran
