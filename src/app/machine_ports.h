// The three port objects of a run over this machine's devices: USB printers
// through libusb, parallel ports through ppdev, serial ports through termios,
// with the CUPS queues as the print spooler. Both front ends use them.
#pragma once
#include <memory>
#include <vector>

#include "app/port_set.h"
#include "platform/com_map.h"
#include "platform/lpt_map.h"
#include "platform/port_discovery.h"

namespace halvoran {

class MachinePorts {
public:
    MachinePorts();
    ~MachinePorts();
    MachinePorts(const MachinePorts&) = delete;
    MachinePorts& operator=(const MachinePorts&) = delete;

    PortSet Ports();
    // The ports with discovery, for a window that shows what each number opens.
    PortSet WindowPorts();
    // What the port numbers open now and what is attached (halvoran-cli devices, the window's hints).
    std::vector<FoundPort> DiscoverPorts();
    // Start-up: gives back print queues that a run of the tool which no
    // longer runs left held; returns how many.
    int ResumeLeftoverHolds();
    // The COM number to device map the serial port reads at each Open.
    ComMap& ComPorts() { return comPorts_; }
    // The LPT number to device map the parallel port reads at each Open.
    LptMap& LptPorts() { return lptPorts_; }
    // Points a COM or LPT port number (interface row kPortSerial or
    // kPortParallel) at device; false for USB, whose numbers have no such map.
    bool UseDevice(int interfaceRow, int number, const std::string& device);

private:
    struct Devices;
    ComMap comPorts_;
    LptMap lptPorts_;
    std::unique_ptr<Devices> devices_;
};

}  // namespace halvoran
