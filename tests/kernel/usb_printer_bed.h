// An emulated USB printer: a usb_device in the test bed's /sys (device and
// configuration descriptors of a printer-class device) and its usbfs node
// /dev/bus/usb/BBB/DDD, whose ioctls are answered as the kernel's usbfs
// answers them: capabilities, claim and release, usblp detach and attach,
// control transfers, bulk URBs submitted, reaped and discarded. The printer
// behind it is the simulator. A bulk IN URB completes on a short or
// zero-length packet or a full buffer, as on a real host controller.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ioctl_handler.h"
#include "platform/clock.h"
#include "printer_sim.h"

namespace halvoran::kernel {

// How the printer cuts its records into USB transfers.
enum class Transfers {
    WholeRecord,       // header and payload as one transfer
    HeaderThenPayload, // the header, then the payload
    SmallWrites,       // the header, then the payload in writes of SmallWriteSize bytes
};

struct UsbPrinterOptions {
    uint16_t PacketSize = 64;       // wMaxPacketSize of the bulk endpoints (64 full speed, 512 high speed)
    Transfers Shape = Transfers::WholeRecord;
    size_t SmallWriteSize = 100;
    bool ZeroLengthPackets = true;  // a transfer of whole packets ends with a zero-length packet
    bool UsblpBound = false;        // the kernel's usblp holds the printer interface at start
    bool HeldByOtherProgram = false;  // another program has claimed the printer interface
    bool IppInterfaceFirst = false; // an IPP-over-USB interface (protocol 4) comes before the printer's
    bool StallVendorRequest = false;  // the printer stalls the reply-mode vendor request
    bool IppOnly = false;           // the one printer-class interface speaks only IPP over USB
    uint8_t HubPort = 1;            // the root hub port: sysfs name "1-<HubPort>"
    uint8_t Address = 2;            // the device number: /dev/bus/usb/001/<Address>
    std::string Serial = "HV0001";  // the serial number string
    // What the printer answers to GET_DEVICE_ID, after its two length bytes
    // (usblp's ieee1284_id attribute holds the same).
    std::string DeviceId = "MFG:Halvoran;MDL:P1;CMD:ESC;CLS:PRINTER;";
    sim::SimOptions Printer;
};

class Testbed;

// A USB device that is no printer, for discovery to leave out: one vendor-specific interface.
void AddOtherUsbDevice(Testbed& bed, uint8_t hubPort, uint8_t address);

// A USB-serial adapter (FTDI FT232R, serial A50285BI) on root hub port
// hubPort, with its tty node; returns the node, "/dev/ttyUSB<index>".
std::string AddUsbSerialAdapter(Testbed& bed, uint8_t hubPort, uint8_t address, int index);

class UsbPrinterBed final : private IoctlHandler {
public:
    // Adds the printer as bus 1, device Address, port HubPort ("1-1" by default),
    // with its interfaces in /sys and the driver each is bound to.
    UsbPrinterBed(Testbed& bed, UsbPrinterOptions options);
    ~UsbPrinterBed() override;

    // The usbfs node, "/dev/bus/usb/001/002".
    std::string DevNode() const;
    // Where halvoran finds the printer interface, "usb:1-1:0" (or ":1" behind an IPP interface).
    std::string Location() const;

    // Once the printer has taken this many bytes, it takes nothing (bulk OUT
    // answers NAK) for ms, as while erasing its flash.
    void TakeNothingAfter(size_t bytes, uint32_t ms);
    // Bytes reach the printer as if written by an earlier program run.
    void FeedPrinter(const std::vector<uint8_t>& bytes);
    // The device is unplugged: pending and later calls fail with ENODEV.
    void Unplug();

    bool UsblpBound();
    int ClaimCount();
    std::vector<std::vector<uint8_t>> VendorRequests();
    // The setup packets of the GET_DEVICE_ID requests the printer answered.
    std::vector<std::vector<uint8_t>> DeviceIdRequests();
    std::vector<uint8_t> Received();  // every byte the printer took
    template <typename F>
    auto WithPrinter(F&& f) {
        std::lock_guard lock(mutex_);
        return f(printer_);
    }

private:
    struct Urb {
        UMockdevIoctlData* Data = nullptr;    // the client's usbdevfs_urb, referenced
        UMockdevIoctlData* Buffer = nullptr;  // its buffer, a child of Data
        UMockdevIoctlClient* Client = nullptr;
        unsigned long Address = 0;
        uint8_t Type = 0;
        uint8_t Endpoint = 0;
        std::vector<uint8_t> In;
        size_t Length = 0;
        int Status = 0;
    };

    bool OnIoctl(UMockdevIoctlClient* client, unsigned long request) override;
    void OnClosed(UMockdevIoctlClient* client) override;

    int Submit(UMockdevIoctlClient* client);
    void Reap(UMockdevIoctlClient* client);
    int Discard(UMockdevIoctlClient* client);
    int Claim(UMockdevIoctlClient* client, unsigned interface, bool disconnectDriver, const char* exceptDriver);
    int DriverIoctl(UMockdevIoctlClient* client);
    void Pump();
    void ShapeOutput();
    void AddTransfer(const std::vector<uint8_t>& bytes);
    void FillInUrbs();
    void Done(Urb urb);
    void SignalReady(bool ready);
    // The printer interface's driver link in /sys follows who holds it: usblp, usbfs or nothing.
    void ShowDriver();
    unsigned PrinterInterface() const { return options_.IppInterfaceFirst ? 1 : 0; }

    Testbed& bed_;
    UsbPrinterOptions options_;
    std::string sysPath_;
    std::string interfacePath_;  // the printer interface's sysfs folder
    std::mutex mutex_;
    sim::PrinterSim printer_;
    std::deque<std::vector<uint8_t>> packets_;  // device side, waiting for IN tokens
    std::vector<uint8_t> output_;               // the printer's bytes not yet cut into transfers
    size_t recordLeft_ = 0;                     // payload bytes of the current record still to come
    bool inPayload_ = false;
    std::deque<Urb> pendingIn_;
    std::deque<Urb> pendingOut_;
    std::deque<Urb> done_;
    std::chrono::steady_clock::time_point takeNothingUntil_{};
    size_t takeNothingAfter_ = 0;
    uint32_t takeNothingMs_ = 0;
    std::map<unsigned, UMockdevIoctlClient*> claims_;
    bool usblp_;
    bool unplugged_ = false;
    std::vector<std::vector<uint8_t>> vendorRequests_;
    std::vector<std::vector<uint8_t>> deviceIdRequests_;
    std::vector<uint8_t> received_;
    int readyFd_ = -1;  // the node's FIFO, held full while no URB waits to be reaped
    bool stop_ = false;
    std::condition_variable wake_;
    std::thread pump_;
};

}  // namespace halvoran::kernel
