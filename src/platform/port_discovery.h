// What each port number opens and what is attached, read without opening any
// port: the USB printer interfaces in the order the USB port numbers them,
// the serial devices of the COM numbers, the parallel ports of the LPT
// numbers; with the attached device's identity, whether this user may open
// the node, and who uses it now.
//
// The IEEE 1284 device ID of a USB printer is read only where no print job
// can be running on the interface: from the attribute the kernel's printer
// driver (usblp) keeps when the driver holds it, and with a GET_DEVICE_ID
// request (no claim, no detach) when nothing holds it. An interface another
// program has claimed is not asked.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com_map.h"
#include "platform/failure.h"
#include "platform/lpt_map.h"
#include "platform/spooler.h"
#include "platform/system_tree.h"
#include "platform/usb_printer_bus.h"

namespace halvoran {

// The rows of the interface list.
enum class PortInterface : uint8_t { Usb = 0, Lpt = 1, Com = 2 };

// USB port numbers count printer interfaces from 1 to this.
inline constexpr int kUsbPortCount = 16;

struct FoundPort {
    PortInterface Interface = PortInterface::Usb;
    int Number = 0;            // the port number that opens it; 0 when none does
    std::string Node;          // /dev/bus/usb/001/002, /dev/ttyUSB0, /dev/parport0
    std::string Location;      // USB: usb:1-1:0
    uint16_t VendorId = 0;     // USB printer or USB-serial adapter
    uint16_t ProductId = 0;
    std::string Manufacturer;  // the USB device's strings, as the kernel read them
    std::string Product;
    std::string Serial;
    std::string DeviceId;      // IEEE 1284 device ID
    std::string Driver;        // the kernel driver bound to the interface or port
    bool Attached = true;      // false: a serial node with no UART behind it, a parallel port with no ID
    bool IppOnly = false;      // a printer interface that speaks only IPP over USB
    bool PastLastNumber = false;  // a USB printer counted after the last port number
    Failure Access;            // Known(): the user cannot open it, and why
    std::vector<std::string> HeldBy;  // other programs that have it: "cupsd (process 812)"
    PrintingQueue Queue;       // Name non-empty: a print queue busy on it

    bool InUse() const { return !HeldBy.empty() || !Queue.Name.empty(); }
};

struct DiscoverySources {
    const SystemTree& Tree;
    UsbPrinterBus& Usb;
    const ComMap& ComPorts;
    const LptMap& LptPorts;
    std::vector<PrintingQueue> BusyQueues;
};

// USB ports first, then LPT, then COM, each by number; unnumbered USB
// interfaces after the numbered ones.
std::vector<FoundPort> DiscoverPorts(const DiscoverySources& sources);

// The ports of one interface, in order.
std::vector<FoundPort> PortsOf(const std::vector<FoundPort>& ports, PortInterface interface);

}  // namespace halvoran
