/*
 * Builds the three port objects of a run over this machine and hands them out as a PortSet.
 * Devices owns the spooler, the low-level lines and the ports built on them. Declaration order
 * makes each port come after what it refers to and go before it. The COM and LPT maps live in
 * MachinePorts itself. Overrides of those maps and port discovery act through the maps.
 */
#include "app/machine_ports.h"

#include <initializer_list>

#include "link/ecp_port.h"
#include "link/uart_port.h"
#include "link/usb_port.h"
#include "platform/clock.h"
#include "platform/cups_spooler.h"
#include "platform/fd_device.h"
#include "platform/libusb_printer_bus.h"
#include "platform/parport_line.h"
#include "platform/system_tree.h"
#include "platform/termios_line.h"

namespace halvoran {

// Members are constructed in declaration order: spooler, bus, lines, device, then ports. They are
// destroyed in reverse, so every port is gone before the line or spooler it was built on.
struct MachinePorts::Devices {
    Devices(const ComMap& comPorts, const LptMap& lptPorts)
        : spooler(comPorts, lptPorts),
          parallelLine(SystemClock(), SystemSleeper()),
          serialLine(serialDevice),
          usb(Env(nullptr), usbBus),
          parallel(Env(nullptr), parallelLine, lptPorts),
          serial(Env(&serialDevice), serialLine, comPorts) {}
    // The destructor body runs before any member is destroyed, so the spooler is still alive here
    // for RestoreSpoolerPort.
    ~Devices() {
        // The run ends: no print queue stays held, whatever path led here.
        for (CIface* port : {static_cast<CIface*>(&parallel), static_cast<CIface*>(&serial)})
            if (port->HeldPrinterCount != 0) port->RestoreSpoolerPort();
    }
    Devices(const Devices&) = delete;
    Devices& operator=(const Devices&) = delete;

    // Only the serial port gets a Device, serialDevice. The USB and parallel ports get nullptr.
    PortEnv Env(Device* device) { return {device, &SystemClock(), &SystemSleeper(), &spooler}; }

    CupsSpooler spooler;
    LibusbPrinterBus usbBus;
    ParportLine parallelLine;
    FdDevice serialDevice;
    TermiosLine serialLine;
    CUSBPort usb;
    CECP parallel;
    CUartPort serial;
};

// comPorts_ and lptPorts_ are declared before devices_, so they already exist when Devices takes
// them by reference.
MachinePorts::MachinePorts() : devices_(std::make_unique<Devices>(comPorts_, lptPorts_)) {}

MachinePorts::~MachinePorts() = default;

int MachinePorts::ResumeLeftoverHolds() { return devices_->spooler.ResumeLeftoverHolds(); }

PortSet MachinePorts::Ports() { return MakePortSet(devices_->usb, devices_->parallel, devices_->serial); }

bool MachinePorts::UseDevice(int interfaceRow, int number, const std::string& device) {
    if (interfaceRow == kPortSerial) comPorts_.Override(number, device);
    else if (interfaceRow == kPortParallel) lptPorts_.Override(number, device);
    else return false;
    return true;
}

// The lambdas capture this, so the returned PortSet must not outlive this MachinePorts.
PortSet MachinePorts::WindowPorts() {
    PortSet ports = Ports();
    ports.DiscoverPorts = [this] { return DiscoverPorts(); };
    ports.PortDevice = [this](int kind, int number) {
        if (kind == kPortSerial) return comPorts_.DevicePath(number);
        if (kind == kPortParallel) return lptPorts_.DevicePath(number);
        // Any other kind, such as USB, has no device map and gives an empty path.
        return std::string();
    };
    return ports;
}

std::vector<FoundPort> MachinePorts::DiscoverPorts() {
    // Built afresh on each call, so every discovery sees the system as it is now.
    const SystemTree tree;
    return halvoran::DiscoverPorts({tree, devices_->usbBus, comPorts_, lptPorts_, devices_->spooler.QueuesInUse()});
}

}  // namespace halvoran
