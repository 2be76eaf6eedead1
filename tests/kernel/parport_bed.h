// An emulated parallel port: the ppdev node /dev/parport0 (and the parport0
// entries in /sys), whose ioctls, reads and writes are answered as ppdev
// answers them for a non-blocking descriptor: PPCLAIM waits while another
// driver holds the port, PPNEGOT runs the IEEE 1284 negotiation against the
// printer, a read in compatibility mode negotiates the reverse mode (byte
// mode on a port that can tri-state its data lines, else nibble mode) and
// fails with EIO when the printer does not answer it. The printer behind
// the port is the simulator.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ioctl_handler.h"
#include "printer_sim.h"

namespace halvoran::kernel {

class Testbed;

struct ParportOptions {
    bool ByteMode = false;          // the port can tri-state: reverse reads in byte mode
    bool Ieee1284 = true;           // false: the printer answers no IEEE 1284 negotiation
    bool Acknowledges = true;       // false: no ESC backslash after the negotiation
    bool PpdevLoaded = true;        // false: the port is in /sys, but there is no /dev/parport0
    sim::SimOptions Printer;
};

class ParportBed final : private IoctlHandler {
public:
    ParportBed(Testbed& bed, ParportOptions options);
    ~ParportBed() override;

    std::string DevNode() const { return "/dev/parport0"; }

    // Another driver holds the port for ms (UINT32_MAX: for good).
    void ClaimElsewhere(uint32_t ms);
    // The port goes away (a USB-parallel adapter pulled out).
    void Unplug();
    // The reverse mode the last read negotiated: "nibble" or "byte" ("" before any).
    std::string LastReverseMode();
    int Claims();

private:
    bool OnIoctl(UMockdevIoctlClient* client, unsigned long request) override;
    bool OnRead(UMockdevIoctlClient* client) override;
    bool OnWrite(UMockdevIoctlClient* client) override;
    void OnClosed(UMockdevIoctlClient* client) override;
    void Pump();

    Testbed& bed_;
    ParportOptions options_;
    std::mutex mutex_;
    sim::PrinterSim printer_;
    UMockdevIoctlClient* owner_ = nullptr;      // the descriptor that has claimed the port
    std::vector<UMockdevIoctlClient*> waiting_; // PPCLAIMs waiting for the port
    std::chrono::steady_clock::time_point heldElsewhereUntil_{};
    int mode_ = 0;
    int claims_ = 0;
    std::string lastReverse_;
    bool unplugged_ = false;
    bool stop_ = false;
    std::condition_variable wake_;
    std::thread pump_;
};

}  // namespace halvoran::kernel
