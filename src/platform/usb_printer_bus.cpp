/*
 * Names printer interfaces by location, orders them for port numbering and turns vendor command
 * bytes into a control request.
 */
#include "platform/usb_printer_bus.h"

#include <algorithm>
#include <tuple>

namespace halvoran {

std::string UsbLocation(const UsbPrinterInterface& printer) {
    // Bus 1, PortPath {1, 4} and Interface 0 give "usb:1-1.4:0".
    std::string text = "usb:" + std::to_string(printer.Bus) + "-";
    for (size_t i = 0; i < printer.PortPath.size(); ++i) {
        if (i > 0) text += ".";
        text += std::to_string(printer.PortPath[i]);
    }
    return text + ":" + std::to_string(printer.Interface);
}

bool DiscoveryOrder(const UsbPrinterInterface& a, const UsbPrinterInterface& b) {
    // Port paths compare element by element, so {1} sorts before {1, 4}, which sorts before {2}.
    return std::tie(a.Bus, a.PortPath, a.Interface) < std::tie(b.Bus, b.PortPath, b.Interface);
}

std::vector<UsbPrinterInterface> InPortOrder(std::vector<UsbPrinterInterface> interfaces) {
    // IPP-only interfaces are removed before sorting, so they take no port number.
    std::erase_if(interfaces, [](const UsbPrinterInterface& i) { return i.IppOnly; });
    std::sort(interfaces.begin(), interfaces.end(), DiscoveryOrder);
    return interfaces;
}

std::optional<UsbVendorRequest> VendorRequestFor(const uint8_t* command, size_t n) {
    if (n < 3) return std::nullopt;
    UsbVendorRequest request;
    request.Request = command[0];
    // Bytes {0x10, 0x01, 0x02, 0xAA} give Request 0x10, Value 0x0102 and Data {0xAA}.
    request.Value = static_cast<uint16_t>(command[1] << 8 | command[2]);
    request.Data.assign(command + 3, command + n);
    return request;
}

}  // namespace halvoran
