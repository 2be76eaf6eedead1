/*
 * Builds the hint texts that describe a discovered port. It gives what is attached, whether the
 * port can be opened and who holds it. PortHint joins the node, AttachedText and UseText with Add,
 * which drops empty parts. ShowPortHints runs discovery once per call, matches each number row of
 * the list to a found port, and otherwise falls back to the mapped device path.
 */
#include "app/port_hints.h"

#include <algorithm>
#include <cstdio>

#include "app/vk_dlg.h"
#include "texts/device_texts.h"
#include "texts/failure_text.h"

namespace halvoran {

namespace {

// Empty parts are skipped, and the separator goes only between parts. For example, Add("", "x")
// gives "x", and Add("a", "b", " ") gives "a b".
void Add(std::string& text, const std::string& part, const char* separator = ", ") {
    if (part.empty()) return;
    if (!text.empty()) text += separator;
    text += part;
}

}  // namespace

std::string AttachedText(const FoundPort& port) {
    if (port.IppOnly) return Tr(text::IppOnly);
    // A COM port with nothing attached returns the NoUart text alone.
    if (!port.Attached && port.Interface == PortInterface::Com) return Tr(text::NoUart);
    std::string text = port.Manufacturer;
    Add(text, port.Product, " ");
    // Ids of 0:0 count as unknown and are left out. Vendor 0x1d6b and product 0x4c50 print as
    // "1d6b:4c50", nine characters with the terminator, within ids[16].
    if (port.VendorId != 0 || port.ProductId != 0) {
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", port.VendorId, port.ProductId);
        Add(text, ids, " ");
    }
    if (!port.Serial.empty()) Add(text, Tr(text::SerialNumberLabel) + port.Serial, " ");
    if (!port.DeviceId.empty()) Add(text, Tr(text::DeviceIdLabel) + port.DeviceId);
    if (port.PastLastNumber) Add(text, Tr(text::PastLastNumber), "; ");
    return text;
}

std::string UseText(const FoundPort& port) {
    std::string text;
    if (port.Access.Known()) Add(text, FailureCause(port.Access), "; ");
    if (!port.HeldBy.empty()) {
        std::string who;
        for (const std::string& holder : port.HeldBy) Add(who, holder);
        Add(text, Tr(text::PortHeldBy) + who, "; ");
    }
    if (!port.Queue.Name.empty())
        Add(text, Tr(port.Queue.HeldByTool ? text::QueueHeldByTool : text::QueuePrinting) + port.Queue.Name, "; ");
    // The port counts as free only when there is no known access failure, no holder and no queue.
    // The usblp note is appended even then.
    if (text.empty()) text = Tr(text::PortFree);
    if (port.Driver == "usblp") Add(text, Tr(text::HeldByUsblp), "; ");
    return text;
}

std::string PortHint(const FoundPort& port) {
    std::string text = port.Node;
    Add(text, AttachedText(port), ": ");
    Add(text, UseText(port), " - ");
    return text;
}

void ShowPortHints(WindowUi& ui, const PortSet& ports, int interfaceRow) {
    // Interface rows are cast straight to PortInterface, so only rows kPortUsb through kPortSerial
    // are accepted.
    if (!ports.DiscoverPorts || interfaceRow < kPortUsb || interfaceRow > kPortSerial) return;
    const auto interface = static_cast<PortInterface>(interfaceRow);
    const std::vector<FoundPort> found = PortsOf(ports.DiscoverPorts(), interface);
    for (int row = 0; row < kPortNumberRows; ++row) {
        // Row 0 of the list stands for port number 1.
        const int number = row + 1;
        auto port = std::find_if(found.begin(), found.end(), [number](const FoundPort& p) { return p.Number == number; });
        if (port != found.end()) {
            ui.SetRowHint(Control::PortNumberList, row, PortHint(*port), port->Attached);
            continue;
        }
        // For a number without a found port, the hint shows the mapped device path if there is
        // one. Such rows are never marked as attached.
        const std::string device = ports.PortDevice ? ports.PortDevice(interfaceRow, number) : std::string();
        const std::string nothing = Tr(interface == PortInterface::Usb ? text::NoUsbPrinter : text::NothingAttached);
        ui.SetRowHint(Control::PortNumberList, row, device.empty() ? nothing : device + ": " + nothing, false);
    }
}

}  // namespace halvoran
