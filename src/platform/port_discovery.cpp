/*
 * Builds the port list without opening any port. DiscoverPorts reads the open device nodes once
 * and passes that map to every Describe function, so all of them share one view of who holds what.
 * USB printer interfaces come first: the first 16 in port order get numbers and the IPP-only ones
 * follow. Then come the LPT and COM numbers whose nodes or kernel ports exist. Each Describe
 * function fills a FoundPort from sysfs attributes, the node's access problem, the processes
 * holding it and a busy queue whose port matches.
 */
#include "platform/port_discovery.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iterator>

#include "platform/ieee1284_id.h"

namespace halvoran {

namespace {

constexpr const char* kUsbDevices = "/sys/bus/usb/devices/";
constexpr int kHexadecimal = 16;

using OpenNodes = std::map<std::string, std::vector<std::string>>;

// A missing attribute becomes the empty string, passed through PrintableText like any other text.
std::string Text(const SystemTree& tree, const std::string& path) {
    return PrintableText(tree.Attribute(path).value_or(""));
}

// from_chars reads leading hex digits, so "04b8" gives 0x04b8; a missing or unparsable attribute
// leaves 0.
uint16_t HexAttribute(const SystemTree& tree, const std::string& path) {
    const std::string text = tree.Attribute(path).value_or("");
    uint16_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, kHexadecimal);
    return value;
}

// "/sys/a/b" gives "/sys/a", while "/sys" and a path with no slash give empty; the upward walk in
// DescribeCom stops on that empty result and never tests the root.
std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The USB device's identity from its sysfs folder.
void ReadUsbDevice(const SystemTree& tree, const std::string& folder, FoundPort& port) {
    port.VendorId = HexAttribute(tree, folder + "/idVendor");
    port.ProductId = HexAttribute(tree, folder + "/idProduct");
    port.Manufacturer = Text(tree, folder + "/manufacturer");
    port.Product = Text(tree, folder + "/product");
    port.Serial = Text(tree, folder + "/serial");
}

// Appends, so the calls for a node and for its resolved path can both add names; a node nobody
// holds adds nothing.
void AddHolders(const OpenNodes& open, const std::string& node, FoundPort& port) {
    auto held = open.find(node);
    if (held == open.end()) return;
    for (const std::string& who : held->second) port.HeldBy.push_back(PrintableText(who));
}

// Only the first queue whose Port equals portText exactly (for example "COM1:") is taken.
void AddQueue(const std::vector<PrintingQueue>& queues, const std::string& portText, FoundPort& port) {
    for (const PrintingQueue& queue : queues) {
        if (queue.Port == portText) {
            port.Queue = queue;
            return;
        }
    }
}

// The serial parameter of a USB device URI ("usb://Make/Model?serial=X&interface=0"),
// its %XX escapes decoded as CUPS writes them; nullopt without one.
std::optional<std::string> UriSerial(std::string_view uri) {
    const size_t query = uri.find('?');
    if (query == std::string_view::npos) return std::nullopt;
    std::string_view rest = uri.substr(query + 1);
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        constexpr std::string_view kKey = "serial=";
        if (!pair.starts_with(kKey)) continue;
        std::string value;
        for (size_t i = kKey.size(); i < pair.size(); ++i) {
            unsigned byte = 0;
            if (pair[i] == '%' && i + 2 < pair.size() &&
                std::from_chars(pair.data() + i + 1, pair.data() + i + 3, byte, 16).ptr == pair.data() + i + 3) {
                value.push_back(static_cast<char>(byte));
                i += 2;
            } else {
                value.push_back(pair[i]);
            }
        }
        return value;
    }
    return std::nullopt;
}

// A USB queue's device URI names the printer by its serial number.
void AddUsbQueue(const std::vector<PrintingQueue>& queues, FoundPort& port) {
    // Skips an empty serial, so a printer without one cannot match a queue whose URI has an empty
    // or missing serial.
    if (port.Serial.empty()) return;
    for (const PrintingQueue& queue : queues) {
        // A URI with no serial gives nullopt, which never equals a string.
        if (queue.Port.starts_with("usb:") && UriSerial(queue.Port) == port.Serial) {
            port.Queue = queue;
            return;
        }
    }
}

FoundPort DescribeUsb(const DiscoverySources& sources, const OpenNodes& open, const UsbPrinterInterface& printer) {
    const SystemTree& tree = sources.Tree;
    FoundPort port;
    port.Interface = PortInterface::Usb;
    port.Location = UsbLocation(printer);
    port.IppOnly = printer.IppOnly;
    // Bus 1 with port path {2, 3} gives "1-2.3", the device's folder name under
    // /sys/bus/usb/devices.
    std::string name = std::to_string(printer.Bus) + "-";
    for (size_t i = 0; i < printer.PortPath.size(); ++i) name += (i ? "." : "") + std::to_string(printer.PortPath[i]);
    const std::string device = kUsbDevices + name;
    ReadUsbDevice(tree, device, port);
    // The IDs from the bus listing replace the ones read from sysfs, which are 0 when the
    // attribute is missing.
    port.VendorId = printer.VendorId;
    port.ProductId = printer.ProductId;
    int bus = 0, address = 0;
    const std::string busText = tree.Attribute(device + "/busnum").value_or("");
    const std::string addressText = tree.Attribute(device + "/devnum").value_or("");
    std::from_chars(busText.data(), busText.data() + busText.size(), bus);
    std::from_chars(addressText.data(), addressText.data() + addressText.size(), address);
    // Bus 1 and address 5 give /dev/bus/usb/001/005; if either is missing or 0, Node stays empty
    // and no access check is made.
    if (bus > 0 && address > 0) {
        char node[40];
        std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus, address);
        port.Node = node;
    }
    // With configuration "1" and interface 0 the folder is "1-2.3:1.0"; a missing
    // bConfigurationValue counts as "1".
    const std::string config = tree.Attribute(device + "/bConfigurationValue").value_or("1");
    const std::string interface = device + ":" + config + "." + std::to_string(printer.Interface);
    port.Driver = tree.LinkName(interface + "/driver");
    if (!port.Node.empty()) port.Access = tree.AccessProblem(port.Node);
    AddUsbQueue(sources.BusyQueues, port);

    // usblp is the tool's to take (Connect detaches it): it holds nothing.
    if (port.Driver == "usblp") {
        port.DeviceId = Text(tree, interface + "/ieee1284_id");
    } else if (!port.Driver.empty()) {
        AddHolders(open, port.Node, port);
        if (port.HeldBy.empty()) port.HeldBy.push_back(port.Driver == "usbfs" ? "another program" : port.Driver);
    } else if (!port.Access.Known() && !port.IppOnly) {
        Failure failure;
        if (auto answer = sources.Usb.ReadDeviceId(port.Location, failure)) {
            const DeviceIdAnswer parsed = ParseDeviceIdAnswer(answer->data(), answer->size());
            // An ID the printer cut short is shown as such.
            port.DeviceId = parsed.Id + (parsed.Truncated && !parsed.Id.empty() ? "..." : "");
        }
    }
    return port;
}

// The sysfs folder of the device node's tty or parport, resolved; empty when there is none.
std::string ClassFolder(const SystemTree& tree, const std::string& resolvedNode, const char* cls) {
    // "/dev/ttyUSB0" gives the resolved /sys/class/tty/ttyUSB0; a path ending in '/' gives an
    // empty name and so no folder.
    const std::string name = resolvedNode.substr(resolvedNode.rfind('/') + 1);
    if (name.empty()) return {};
    return tree.Resolve(std::string("/sys/class/") + cls + "/" + name);
}

FoundPort DescribeCom(const DiscoverySources& sources, const OpenNodes& open, int number, const std::string& node) {
    const SystemTree& tree = sources.Tree;
    FoundPort port;
    port.Interface = PortInterface::Com;
    port.Number = number;
    port.Node = node;
    const std::string resolved = tree.Resolve(node);
    // The node is resolved first so that a link such as a by-id name finds the real tty; when it
    // cannot be resolved, the node's own name is used.
    const std::string folder = ClassFolder(tree, resolved.empty() ? node : resolved, "tty");
    if (!folder.empty()) {
        port.Driver = tree.LinkName(folder + "/device/driver");
        // A USB-serial adapter or modem: the USB device is a folder above the tty.
        for (std::string up = Parent(folder); !up.empty(); up = Parent(up)) {
            if (tree.Attribute(up + "/idVendor")) {
                ReadUsbDevice(tree, up, port);
                break;
            }
        }
        // Serial core reports the UART type; 0 (PORT_UNKNOWN) means none is there.
        if (auto type = tree.Attribute(folder + "/type")) port.Attached = *type != "0";
    }
    port.Access = tree.AccessProblem(node);
    AddHolders(open, node, port);
    // Holders are looked up under both the given path and its resolved target, because the map is
    // keyed by the path that was opened.
    if (!resolved.empty() && resolved != node) AddHolders(open, resolved, port);
    AddQueue(sources.BusyQueues, "COM" + std::to_string(number) + ":", port);
    return port;
}

FoundPort DescribeLpt(const DiscoverySources& sources, const OpenNodes& open, int number, const std::string& node) {
    const SystemTree& tree = sources.Tree;
    FoundPort port;
    port.Interface = PortInterface::Lpt;
    port.Number = number;
    port.Node = node;
    // For example "parport0", the kernel's name for the port.
    const std::string name = node.substr(node.rfind('/') + 1);
    // The ID the kernel read when it probed the port (parport_pc's IEEE 1284 probe).
    for (const char* file : {"/autoprobe", "/autoprobe0"}) {
        port.DeviceId = Text(tree, "/proc/sys/dev/parport/" + name + file);
        if (!port.DeviceId.empty()) break;
    }
    port.Attached = !port.DeviceId.empty();
    if (!tree.Exists(node)) {
        // The port is there, the ppdev node that opens it is not.
        port.Access = ErrnoFailure(FailureStep::Open, "open", ENOENT, node);
        port.Access.Reason = FailureReason::DriverMissing;
    } else {
        port.Access = tree.AccessProblem(node);
    }
    AddHolders(open, node, port);
    // The lp driver's node of the same port.
    AddHolders(open, "/dev/lp" + std::to_string(number - 1), port);
    AddQueue(sources.BusyQueues, "LPT" + std::to_string(number) + ":", port);
    return port;
}

}  // namespace

std::vector<FoundPort> DiscoverPorts(const DiscoverySources& sources) {
    const SystemTree& tree = sources.Tree;
    // Read once here and handed to every Describe call below.
    const OpenNodes open = tree.OpenDeviceNodes();
    std::vector<FoundPort> ports;

    const std::vector<UsbPrinterInterface> all = sources.Usb.ListPrinterInterfaces();
    const std::vector<UsbPrinterInterface> numbered = InPortOrder(all);
    for (size_t i = 0; i < numbered.size(); ++i) {
        ports.push_back(DescribeUsb(sources, open, numbered[i]));
        // The first kUsbPortCount interfaces get numbers 1 to 16. A 17th gets PastLastNumber and
        // keeps Number 0.
        if (i < static_cast<size_t>(kUsbPortCount)) ports.back().Number = static_cast<int>(i + 1);
        else ports.back().PastLastNumber = true;
    }
    std::vector<UsbPrinterInterface> ippOnly;
    // The IPP-only interfaces are taken from the full list and added after the numbered ones,
    // sorted by DiscoveryOrder; their Number stays 0.
    std::copy_if(all.begin(), all.end(), std::back_inserter(ippOnly), [](const auto& i) { return i.IppOnly; });
    std::sort(ippOnly.begin(), ippOnly.end(), DiscoveryOrder);
    for (const UsbPrinterInterface& printer : ippOnly) ports.push_back(DescribeUsb(sources, open, printer));

    for (int n = 1; n <= kLptPortCount; ++n) {
        const std::string node = sources.LptPorts.DevicePath(n);
        const std::string name = node.substr(node.rfind('/') + 1);
        // A port the kernel knows is listed even without its ppdev node, so DescribeLpt can report
        // the missing driver.
        if (tree.Exists(node) || tree.Exists("/sys/class/parport/" + name))
            ports.push_back(DescribeLpt(sources, open, n, node));
    }
    for (int n = 1; n <= kComPortCount; ++n) {
        const std::string node = sources.ComPorts.DevicePath(n);
        // A COM number is listed only when its node exists.
        if (tree.Exists(node)) ports.push_back(DescribeCom(sources, open, n, node));
    }
    return ports;
}

// copy_if keeps the ports in the order of the given list.
std::vector<FoundPort> PortsOf(const std::vector<FoundPort>& ports, PortInterface interface) {
    std::vector<FoundPort> of;
    std::copy_if(ports.begin(), ports.end(), std::back_inserter(of),
                 [interface](const FoundPort& p) { return p.Interface == interface; });
    return of;
}

}  // namespace halvoran
