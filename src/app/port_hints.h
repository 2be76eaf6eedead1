// What a port number opens, as text: the attached device, whether the user
// may open it and who uses it. The port listing of halvoran-cli prints it;
// the window shows it beside each row of the port number list.
#pragma once
#include <string>
#include <vector>

#include "app/port_set.h"
#include "app/window_ui.h"
#include "platform/port_discovery.h"

namespace halvoran {

// "Halvoran P1 1d6b:4c50 serial A1, ID MFG:Halvoran;MDL:P1;"; empty when nothing is known.
std::string AttachedText(const FoundPort& port);
// "free", or why the user cannot open it and who holds it, in the current language.
std::string UseText(const FoundPort& port);
// The whole hint of a row: device node, what is attached, its use.
std::string PortHint(const FoundPort& port);

// Gives each row of the port number list the hint of the device its number
// opens on this interface row; rows with something attached are marked.
// Nothing happens for a port set without discovery.
void ShowPortHints(WindowUi& ui, const PortSet& ports, int interfaceRow);

}  // namespace halvoran
