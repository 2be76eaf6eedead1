/*
 * Emulates a USB printer for libusb under umockdev. It adds sysfs devices and descriptors to a
 * Testbed, answers usbfs ioctls on the printer's node, and keeps a printer simulator behind the
 * bulk endpoints. Submit queues bulk URBs, and a pump thread hands OUT data to the simulator every
 * few milliseconds. The pump then cuts the simulator's output into transfers and packets and packs
 * them into IN URBs. Finished URBs wait in done_ until their client reaps them, while a FIFO at
 * the node is drained or refilled so that poll shows when one is ready. OnIoctl and the pump both
 * lock mutex_ around this state.
 */
#include "usb_printer_bed.h"

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "testbed.h"

namespace halvoran::kernel {

namespace {

constexpr uint16_t kVendorId = 0x1d6b;  // an id of the test bed's own choosing
constexpr uint16_t kProductId = 0x4c50;
constexpr uint8_t kPrinterClass = 7;
// These are interface protocols of the USB printer class: 2 is bidirectional and 4 is IPP over
// USB. Descriptors gives each interface one of them.
constexpr uint8_t kBidirectional = 2;
constexpr uint8_t kIppOverUsb = 4;
// This capability set is reported unchanged to every USBDEVFS_GET_CAPABILITIES request.
constexpr uint32_t kCapabilities = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                   USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_BULK_SCATTER_GATHER |
                                   USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
// How long the pump waits between passes when nothing wakes it.
constexpr auto kPumpStep = std::chrono::milliseconds(2);

// Little-endian, as USB descriptors store 16-bit fields.
void Put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xff));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// The device descriptor and the one configuration, as sysfs's "descriptors" file holds them.
std::vector<uint8_t> Descriptors(const UsbPrinterOptions& options) {
    // Device descriptor: 18 bytes, type 1, USB 2.0, class given per interface and 64-byte control
    // packets. The ids follow, then release 1.00, no strings and one configuration.
    std::vector<uint8_t> out = {18, 1, 0x00, 0x02, 0, 0, 0, 64};
    Put16(out, kVendorId);
    Put16(out, kProductId);
    out.insert(out.end(), {0x00, 0x01, 0, 0, 0, 1});
    // The printer interface's protocol. With IppInterfaceFirst an IPP-over-USB interface is put
    // ahead of it as interface 0, so the printer becomes interface 1.
    std::vector<uint8_t> protocols = {options.IppOnly ? kIppOverUsb : kBidirectional};
    if (options.IppInterfaceFirst) protocols.insert(protocols.begin(), kIppOverUsb);
    // The length counts the configuration's own 9 bytes plus, per interface, 9 for the interface
    // and 7 for each of its two endpoints. One interface gives 32 and two give 55.
    const uint16_t total = static_cast<uint16_t>(9 + protocols.size() * (9 + 2 * 7));
    out.insert(out.end(), {9, 2});
    Put16(out, total);
    // Interface count, configuration value 1, no string, self-powered, and a power field of 1.
    out.insert(out.end(), {static_cast<uint8_t>(protocols.size()), 1, 0, 0xC0, 1});
    for (uint8_t i = 0; i < protocols.size(); ++i) {
        // Interface i, alternate setting 0, two endpoints, printer class, subclass 1 and its
        // protocol.
        out.insert(out.end(), {9, 4, i, 0, 2, kPrinterClass, 1, protocols[i], 0});
        // Bulk OUT endpoint 1+2i and bulk IN endpoint 0x82+2i, both of PacketSize. Submit accepts
        // bulk transfers only on the pair that belongs to PrinterInterface().
        out.insert(out.end(), {7, 5, static_cast<uint8_t>(0x01 + 2 * i), 2});
        Put16(out, options.PacketSize);
        out.push_back(0);
        out.insert(out.end(), {7, 5, static_cast<uint8_t>(0x82 + 2 * i), 2});
        Put16(out, options.PacketSize);
        out.push_back(0);
    }
    return out;
}

// A device of one vendor-specific interface with two bulk endpoints.
std::vector<uint8_t> VendorDescriptors(uint16_t vendor, uint16_t product) {
    // Same device layout with string indices 1 to 3, then one configuration of one class 0xFF
    // interface. The interface has 64-byte bulk endpoints 0x81 and 0x02, making 9+9+7+7 = 32
    // bytes.
    std::vector<uint8_t> out = {18, 1, 0x00, 0x02, 0, 0, 0, 64};
    Put16(out, vendor);
    Put16(out, product);
    out.insert(out.end(), {0x00, 0x06, 1, 2, 3, 1});
    out.insert(out.end(), {9, 2, 32, 0, 1, 1, 0, 0x80, 45});
    out.insert(out.end(), {9, 4, 0, 0, 2, 0xFF, 0xFF, 0xFF, 2});
    out.insert(out.end(), {7, 5, 0x81, 2, 64, 0, 0});
    out.insert(out.end(), {7, 5, 0x02, 2, 64, 0, 0});
    return out;
}

// Adds a USB device at "1-<hubPort>" with these sysfs attributes; returns its sysfs path.
std::string AddUsbDevice(Testbed& bed, uint8_t hubPort, uint8_t address, uint16_t vendor, uint16_t product,
                         const std::vector<std::string>& strings) {
    // Id files hold four hex digits and a newline. The node and DEVNUM use the address padded to
    // three digits, so address 5 gives /dev/bus/usb/001/005.
    char ids[2][8], devNum[4], node[32];
    std::snprintf(ids[0], sizeof ids[0], "%04x\n", vendor);
    std::snprintf(ids[1], sizeof ids[1], "%04x\n", product);
    std::snprintf(devNum, sizeof devNum, "%03u", address);
    std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03u", address);
    const std::string addressText = std::to_string(address) + "\n";
    const std::string name = "1-" + std::to_string(hubPort);
    std::vector<const gchar*> attributes = {"busnum", "1\n", "devnum", addressText.c_str(), "bConfigurationValue",
                                            "1\n", "idVendor", ids[0], "idProduct", ids[1]};
    // The attribute list is name/value pairs ended by a null, so strings must come in pairs. Every
    // pointer stays valid until the call returns.
    for (const std::string& text : strings) attributes.push_back(text.c_str());
    attributes.push_back(nullptr);
    const gchar* properties[] = {"DEVNAME", node, "DEVTYPE", "usb_device", "BUSNUM", "001", "DEVNUM", devNum, nullptr};
    // The device has no parent and sits on bus 1 as 1-<hubPort>.
    gchar* path = umockdev_testbed_add_devicev(bed.Get(), "usb", name.c_str(), nullptr,
                                               const_cast<gchar**>(attributes.data()), const_cast<gchar**>(properties));
    const std::string sysPath = path;
    g_free(path);
    const std::vector<uint8_t> descriptors = VendorDescriptors(vendor, product);
    // Binary attributes take an explicit length, since descriptors hold zero bytes.
    umockdev_testbed_set_attribute_binary(bed.Get(), sysPath.c_str(), "descriptors", const_cast<uint8_t*>(descriptors.data()),
                                          static_cast<gint>(descriptors.size()));
    return sysPath;
}

}  // namespace

// Adds a device whose only interface is vendor-specific, at the given hub port and address, beside
// the printer.
void AddOtherUsbDevice(Testbed& bed, uint8_t hubPort, uint8_t address) {
    AddUsbDevice(bed, hubPort, address, 0x1d6b, 0x0104, {"product", "Not a printer\n"});
}

// Adds a USB device, its interface 1-<hubPort>:1.0 as a child, and ttyUSB<index> under that
// interface, then returns the /dev node of the tty.
std::string AddUsbSerialAdapter(Testbed& bed, uint8_t hubPort, uint8_t address, int index) {
    const std::string device = AddUsbDevice(bed, hubPort, address, 0x0403, 0x6001,
                                            {"manufacturer", "FTDI\n", "product", "FT232R USB UART\n", "serial",
                                             "A50285BI\n"});
    const std::string iface = "1-" + std::to_string(hubPort) + ":1.0";
    const gchar* ifaceProperties[] = {"DEVTYPE", "usb_interface", nullptr};
    gchar* path = umockdev_testbed_add_devicev(bed.Get(), "usb", iface.c_str(), device.c_str(), nullptr,
                                               const_cast<gchar**>(ifaceProperties));
    const std::string ifacePath = path;
    g_free(path);
    const std::string name = "ttyUSB" + std::to_string(index);
    const std::string node = "/dev/" + name;
    const gchar* ttyProperties[] = {"DEVNAME", node.c_str(), nullptr};
    path = umockdev_testbed_add_devicev(bed.Get(), "tty", name.c_str(), ifacePath.c_str(), nullptr,
                                        const_cast<gchar**>(ttyProperties));
    g_free(path);
    // The node itself; the listing only looks at it, nothing opens it.
    const std::string nodeFile = bed.NodeFile(node);
    // An empty node file with mode 0660 is made only when missing, so a second call with the same
    // index keeps the first file.
    if (!std::filesystem::exists(nodeFile)) {
        std::filesystem::create_directories(bed.Root() + "/dev");
        ::close(::open(nodeFile.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0660));
        ::chmod(nodeFile.c_str(), 0660);
    }
    return node;
}

UsbPrinterBed::UsbPrinterBed(Testbed& bed, UsbPrinterOptions options)
    : bed_(bed), options_(std::move(options)), printer_(SystemClock(), options_.Printer), usblp_(options_.UsblpBound) {
    // Speed in Mbit/s as sysfs gives it: 512-byte bulk packets need high speed (480), while
    // 64-byte ones fit full speed (12).
    const std::string speed = options_.PacketSize >= 512 ? "480\n" : "12\n";
    const std::string address = std::to_string(options_.Address) + "\n";
    const std::string hubPort = std::to_string(options_.HubPort) + "\n";
    const std::string serial = options_.Serial + "\n";
    // The same ids as kVendorId and kProductId in sysfs text form; devpath repeats HubPort.
    const gchar* attributes[] = {"busnum",    "1\n",    "devnum",    address.c_str(), "speed",   speed.c_str(),
                                 "bConfigurationValue", "1\n", "idVendor", "1d6b\n", "idProduct", "4c50\n",
                                 "devpath",   hubPort.c_str(), "manufacturer", "Halvoran\n", "product", "P1\n",
                                 "serial", serial.c_str(), nullptr};
    char devNum[4];
    std::snprintf(devNum, sizeof devNum, "%03u", options_.Address);
    const std::string node = DevNode();
    // PRODUCT repeats the vendor, the product and the 0x0100 release from Descriptors.
    const gchar* properties[] = {"DEVNAME", node.c_str(), "DEVTYPE", "usb_device", "BUSNUM", "001",
                                 "DEVNUM", devNum, "PRODUCT", "1d6b/4c50/100", nullptr};
    const std::string name = "1-" + std::to_string(options_.HubPort);
    gchar* path = umockdev_testbed_add_devicev(bed_.Get(), "usb", name.c_str(), nullptr,
                                               const_cast<gchar**>(attributes), const_cast<gchar**>(properties));
    sysPath_ = path;
    g_free(path);
    std::vector<uint8_t> descriptors = Descriptors(options_);
    umockdev_testbed_set_attribute_binary(bed_.Get(), sysPath_.c_str(), "descriptors", descriptors.data(),
                                          static_cast<gint>(descriptors.size()));
    // Only the printer interface gets a sysfs node, named <device>:1.<interface>. With
    // IppInterfaceFirst the IPP interface exists only in the descriptors.
    const std::string iface = name + ":1." + std::to_string(PrinterInterface());
    const gchar* ifaceAttributes[] = {"bInterfaceClass", "07\n", nullptr};
    const gchar* ifaceProperties[] = {"DEVTYPE", "usb_interface", nullptr};
    path = umockdev_testbed_add_devicev(bed_.Get(), "usb", iface.c_str(), sysPath_.c_str(),
                                        const_cast<gchar**>(ifaceAttributes), const_cast<gchar**>(ifaceProperties));
    interfacePath_ = path;
    g_free(path);
    // With UsblpBound, usblp already shows as the interface's driver before any client opens the
    // node.
    ShowDriver();

    // usbfs tells of completed URBs through poll (POLLOUT): a FIFO kept full
    // stands in for the node, and is emptied while a URB waits to be reaped.
    const std::string nodeFile = bed_.NodeFile(node);
    // Parent folders come first, since mkfifo does not create them.
    g_mkdir_with_parents(nodeFile.substr(0, nodeFile.rfind('/')).c_str(), 0755);
    ::mkfifo(nodeFile.c_str(), 0666);
    // Opened read-write and non-blocking, so the open does not wait for a second end and
    // SignalReady can fill or drain without blocking.
    readyFd_ = ::open(nodeFile.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // Starts full, because no URB is done yet and poll must not report the node writable.
    SignalReady(false);
    Attach(bed_, DevNode());
    // The pump starts last, once every member it reads is set.
    pump_ = std::thread([this] { Pump(); });
}

// stop_ is set under the lock and the pump is joined before anything it uses is freed.
UsbPrinterBed::~UsbPrinterBed() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    pump_.join();
    std::lock_guard lock(mutex_);
    // Drops the reference Submit took on each URB still held, whichever queue it is in.
    for (auto* queue : {&pendingIn_, &pendingOut_, &done_}) {
        for (Urb& urb : *queue) g_object_unref(urb.Data);
    }
    if (readyFd_ >= 0) ::close(readyFd_);
}

// Three-digit address on bus 1; for example, address 7 gives /dev/bus/usb/001/007.
std::string UsbPrinterBed::DevNode() const {
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03u", options_.Address);
    return node;
}

// The form the bus lists and the tests compare: HubPort 2 with printer interface 0 gives
// usb:1-2:0.
std::string UsbPrinterBed::Location() const {
    return "usb:1-" + std::to_string(options_.HubPort) + ":" + std::to_string(PrinterInterface());
}

// Mirrors the binding in sysfs. The driver link and ieee1284_id are removed, then the link points
// to usblp when it is bound, or to usbfs when the interface is claimed or HeldByOtherProgram is
// set. With neither there is no link. The ioctls that can change usblp_ or claims_ call this
// afterwards.
void UsbPrinterBed::ShowDriver() {
    const std::string folder = bed_.Root() + interfacePath_;
    ::unlink((folder + "/driver").c_str());
    ::unlink((folder + "/ieee1284_id").c_str());
    const char* driver = nullptr;
    if (usblp_) driver = "usblp";
    else if (claims_.count(PrinterInterface()) || options_.HeldByOtherProgram) driver = "usbfs";
    if (!driver) return;
    ::symlink((std::string("../../../bus/usb/drivers/") + driver).c_str(), (folder + "/driver").c_str());
    // usblp keeps the ID it read when it bound to the interface.
    if (usblp_) umockdev_testbed_set_attribute(bed_.Get(), interfacePath_.c_str(), "ieee1284_id", options_.DeviceId.c_str());
}

// ready drains the FIFO so that poll reports POLLOUT; not ready fills it until a write would
// block.
void UsbPrinterBed::SignalReady(bool ready) {
    if (readyFd_ < 0) return;
    uint8_t chunk[4096] = {};
    if (ready) {
        while (::read(readyFd_, chunk, sizeof chunk) > 0) {
        }
    } else {
        while (::write(readyFd_, chunk, sizeof chunk) > 0) {
        }
    }
}

// Arms one pause: once received_ holds at least bytes, the pump takes nothing from OUT URBs for ms
// milliseconds.
void UsbPrinterBed::TakeNothingAfter(size_t bytes, uint32_t ms) {
    std::lock_guard lock(mutex_);
    takeNothingAfter_ = bytes;
    takeNothingMs_ = ms;
}

// The bytes reach the simulator as if sent to the bulk OUT endpoint but are not added to
// received_.
void UsbPrinterBed::FeedPrinter(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    printer_.Feed(bytes.data(), bytes.size());
}

// The device leaves sysfs, and each pending URB finishes with ESHUTDOWN and moves to done_. This
// makes the node ready, so a waiting poll wakes to reap them.
void UsbPrinterBed::Unplug() {
    std::lock_guard lock(mutex_);
    unplugged_ = true;
    umockdev_testbed_remove_device(bed_.Get(), sysPath_.c_str());
    for (auto* queue : {&pendingIn_, &pendingOut_}) {
        while (!queue->empty()) {
            Urb urb = queue->front();
            queue->pop_front();
            urb.Status = -ESHUTDOWN;
            Done(urb);
        }
    }
    SignalReady(true);
}

// These accessors copy under the lock, since the pump thread and ioctl handling change the fields.
bool UsbPrinterBed::UsblpBound() {
    std::lock_guard lock(mutex_);
    return usblp_;
}

int UsbPrinterBed::ClaimCount() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(claims_.size());
}

std::vector<std::vector<uint8_t>> UsbPrinterBed::VendorRequests() {
    std::lock_guard lock(mutex_);
    return vendorRequests_;
}

std::vector<std::vector<uint8_t>> UsbPrinterBed::DeviceIdRequests() {
    std::lock_guard lock(mutex_);
    return deviceIdRequests_;
}

std::vector<uint8_t> UsbPrinterBed::Received() {
    std::lock_guard lock(mutex_);
    return received_;
}

// Each request is answered through Complete here, under mutex_, and the method returns true. After
// Unplug every request except REAPURBNDELAY fails with ENODEV, so URBs that Unplug finished can
// still be reaped.
bool UsbPrinterBed::OnIoctl(UMockdevIoctlClient* client, unsigned long request) {
    std::lock_guard lock(mutex_);
    if (unplugged_ && request != USBDEVFS_REAPURBNDELAY) {
        Complete(client, -1, ENODEV);
        return true;
    }
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* data = Resolve(client, sizeof(uint32_t));
            std::memcpy(Bytes(data), &kCapabilities, sizeof kCapabilities);
            Complete(client, 0, 0);
            return true;
        }
        // A plain claim never disconnects usblp, so a bound usblp makes it fail with EBUSY.
        case USBDEVFS_CLAIMINTERFACE: {
            UMockdevIoctlData* data = Resolve(client, sizeof(unsigned));
            const int error = Claim(client, *static_cast<unsigned*>(Bytes(data)), false, nullptr);
            ShowDriver();
            Complete(client, error ? -1 : 0, error);
            return true;
        }
        // With EXCEPT_DRIVER naming usblp, the claim fails while usblp is bound. Otherwise usblp
        // is taken off and the interface claimed.
        case USBDEVFS_DISCONNECT_CLAIM: {
            UMockdevIoctlData* data = Resolve(client, sizeof(usbdevfs_disconnect_claim));
            auto* claim = static_cast<usbdevfs_disconnect_claim*>(Bytes(data));
            const bool except = claim->flags & USBDEVFS_DISCONNECT_CLAIM_EXCEPT_DRIVER;
            const int error = Claim(client, claim->interface, true, except ? claim->driver : nullptr);
            ShowDriver();
            Complete(client, error ? -1 : 0, error);
            return true;
        }
        // Only the client that holds the claim can release it. Anyone else gets EINVAL and the
        // claim stays.
        case USBDEVFS_RELEASEINTERFACE: {
            UMockdevIoctlData* data = Resolve(client, sizeof(unsigned));
            auto claim = claims_.find(*static_cast<unsigned*>(Bytes(data)));
            const bool mine = claim != claims_.end() && claim->second == client;
            if (mine) claims_.erase(claim);
            ShowDriver();
            Complete(client, mine ? 0 : -1, mine ? 0 : EINVAL);
            return true;
        }
        // usblp is reported only for the printer interface; an interface that is neither bound nor
        // claimed answers ENODATA.
        case USBDEVFS_GETDRIVER: {
            UMockdevIoctlData* data = Resolve(client, sizeof(usbdevfs_getdriver));
            auto* get = static_cast<usbdevfs_getdriver*>(Bytes(data));
            const char* name = nullptr;
            if (get->interface == PrinterInterface() && usblp_) name = "usblp";
            else if (claims_.count(get->interface)) name = "usbfs";
            if (name) std::snprintf(get->driver, sizeof get->driver, "%s", name);
            Complete(client, name ? 0 : -1, name ? 0 : ENODATA);
            return true;
        }
        // A forwarded disconnect or connect can change usblp_, hence the call to ShowDriver.
        case USBDEVFS_IOCTL: {
            const int error = DriverIoctl(client);
            ShowDriver();
            Complete(client, error ? -1 : 0, error);
            return true;
        }
        // Accepted and answered with success without changing any state.
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESET:
            Complete(client, 0, 0);
            return true;
        // Submit returns an errno for a refused URB. An accepted one is answered 0 and finishes
        // later through Done.
        case USBDEVFS_SUBMITURB: {
            const int error = Submit(client);
            Complete(client, error ? -1 : 0, error);
            return true;
        }
        case USBDEVFS_REAPURBNDELAY:
            Reap(client);
            return true;
        case USBDEVFS_DISCARDURB: {
            const int error = Discard(client);
            Complete(client, error ? -1 : 0, error);
            return true;
        }
        // Unexpected requests are logged, so a failing test shows which one the client sent.
        default:
            std::fprintf(stderr, "usb bed: ioctl %#lx not emulated\n", request);
            Complete(client, -1, ENOTTY);
            return true;
    }
}

// The checks run in order. An interface above the printer's does not exist (ENOENT). A claim
// already held by the same client succeeds again; one held by another gives EBUSY. On the printer
// interface, HeldByOtherProgram gives EBUSY. A bound usblp also gives EBUSY, unless disconnecting
// is asked and usblp is not the driver to spare; then it is unbound. So DISCONNECT_CLAIM without
// EXCEPT_DRIVER unbinds usblp and records the claim.
int UsbPrinterBed::Claim(UMockdevIoctlClient* client, unsigned interface, bool disconnectDriver,
                         const char* exceptDriver) {
    if (interface > PrinterInterface()) return ENOENT;
    auto claim = claims_.find(interface);
    if (claim != claims_.end()) return claim->second == client ? 0 : EBUSY;
    if (interface == PrinterInterface() && options_.HeldByOtherProgram) return EBUSY;
    if (interface == PrinterInterface() && usblp_) {
        if (!disconnectDriver || (exceptDriver && std::strcmp(exceptDriver, "usblp") == 0)) return EBUSY;
        usblp_ = false;
    }
    claims_[interface] = client;
    return 0;
}

// Only USBDEVFS_DISCONNECT and USBDEVFS_CONNECT are known. Disconnect needs usblp bound on the
// printer interface, else ENODATA. Connect is EBUSY while the interface is claimed; it rebinds
// usblp only on the printer interface and succeeds on others without change.
int UsbPrinterBed::DriverIoctl(UMockdevIoctlClient* client) {
    UMockdevIoctlData* data = Resolve(client, sizeof(usbdevfs_ioctl));
    auto* command = static_cast<usbdevfs_ioctl*>(Bytes(data));
    const bool printer = static_cast<unsigned>(command->ifno) == PrinterInterface();
    if (command->ioctl_code == static_cast<int>(USBDEVFS_DISCONNECT)) {
        if (!printer || !usblp_) return ENODATA;
        usblp_ = false;
        return 0;
    }
    if (command->ioctl_code == static_cast<int>(USBDEVFS_CONNECT)) {
        if (claims_.count(static_cast<unsigned>(command->ifno))) return EBUSY;
        if (printer) usblp_ = true;  // the kernel probes usblp, which binds to a printer interface
        return 0;
    }
    return ENOTTY;
}

// Turns a submitted usbdevfs_urb into a Urb, keeping its data and resolved buffer so the reply can
// be written at reap.
int UsbPrinterBed::Submit(UMockdevIoctlClient* client) {
    UMockdevIoctlData* data = Resolve(client, sizeof(usbdevfs_urb));
    if (!data) return EFAULT;
    auto* request = static_cast<usbdevfs_urb*>(Bytes(data));
    Urb urb;
    urb.Client = client;
    urb.Address = data->client_addr;
    urb.Type = request->type;
    urb.Endpoint = request->endpoint;
    urb.Length = static_cast<size_t>(request->buffer_length);
    urb.Buffer = urb.Length ? ResolveIn(data, offsetof(usbdevfs_urb, buffer), urb.Length) : nullptr;
    // This reference is dropped at reap, when the client closes the node, in the destructor, or
    // below when the URB is refused.
    urb.Data = static_cast<UMockdevIoctlData*>(g_object_ref(data));
    const auto* bytes = urb.Buffer ? static_cast<const uint8_t*>(Bytes(urb.Buffer)) : nullptr;

    if (urb.Type == USBDEVFS_URB_TYPE_CONTROL) {
        // Setup packet: bmRequestType, bRequest, wValue, wIndex, wLength, then data.
        if (urb.Length < 8) {
            urb.Status = -EINVAL;
        } else {
            // wLength is little-endian: bytes 0x00 and 0x04 at positions 6 and 7 give 1024.
            const size_t length = bytes[6] | bytes[7] << 8;
            constexpr uint8_t kGetDeviceIdType = 0xA1;
            // 0xA1 is a class request to an interface with data toward the host. With bRequest 0
            // it is the printer class's GET_DEVICE_ID.
            if (bytes[0] == kGetDeviceIdType && bytes[1] == 0) {
                // The printer class's GET_DEVICE_ID: the length (two bytes, big-endian, counting
                // themselves), then the ID, cut to what the request has room for.
                deviceIdRequests_.emplace_back(bytes, bytes + 8);
                // For example, a 30-byte ID gives a total of 32, so the reply starts 0x00 0x20.
                // With wLength 10 the client gets those two bytes and the first 8 bytes of the ID.
                const size_t total = options_.DeviceId.size() + 2;
                urb.In = {static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total & 0xff)};
                urb.In.insert(urb.In.end(), options_.DeviceId.begin(), options_.DeviceId.end());
                urb.In.resize(std::min(urb.In.size(), length));
            } else {
                // Any other control request is recorded with its setup and as much data as wLength
                // and the buffer allow. It stalls with EPIPE when asked, or else returns wLength
                // zero bytes.
                vendorRequests_.emplace_back(bytes, bytes + std::min(urb.Length, 8 + length));
                urb.Status = options_.StallVendorRequest ? -EPIPE : 0;
                urb.In.resize(options_.StallVendorRequest ? 0 : length);
            }
        }
        // Control URBs finish at once. A setup shorter than 8 bytes still submits and fails with
        // EINVAL only at reap.
        Done(urb);
        return 0;
    }
    const unsigned number = urb.Endpoint & 0x7f;
    // Numbers 1+2i and 2+2i are the OUT and IN pair that Descriptors gives interface i, so only
    // the printer interface's bulk pair passes.
    if (urb.Type != USBDEVFS_URB_TYPE_BULK || (number != 1 + 2 * PrinterInterface() && number != 2 + 2 * PrinterInterface())) {
        g_object_unref(urb.Data);
        return EINVAL;
    }
    if (claims_.count(PrinterInterface()) == 0 || claims_[PrinterInterface()] != client) {
        g_object_unref(urb.Data);
        return EINVAL;  // usbfs refuses transfers on an interface the file has not claimed
    }
    // IN URBs may be filled at once from packets already queued. OUT URBs wait for the pump to
    // hand their bytes to the simulator.
    if (urb.Endpoint & 0x80) {
        pendingIn_.push_back(urb);
        FillInUrbs();
    } else {
        urb.In.assign(bytes, bytes + urb.Length);  // kept until the printer takes them
        pendingOut_.push_back(urb);
        wake_.notify_all();
    }
    return 0;
}

// Draining the FIFO lets poll on the node report POLLOUT, which tells the client a URB can be
// reaped.
void UsbPrinterBed::Done(Urb urb) {
    done_.push_back(std::move(urb));
    SignalReady(true);
}

// Hands the client its oldest finished URB and never one of another client. With none left it
// fails with EAGAIN, or with ENODEV once the device is unplugged.
void UsbPrinterBed::Reap(UMockdevIoctlClient* client) {
    auto it = std::find_if(done_.begin(), done_.end(), [client](const Urb& u) { return u.Client == client; });
    if (it == done_.end()) {
        Complete(client, -1, unplugged_ ? ENODEV : EAGAIN);
        return;
    }
    Urb urb = *it;
    done_.erase(it);
    // The FIFO is refilled only when no client has a finished URB left, so poll stops reporting
    // ready.
    if (done_.empty()) SignalReady(false);
    auto* out = static_cast<usbdevfs_urb*>(Bytes(urb.Data));
    out->status = urb.Status;
    const bool bulkIn = urb.Type == USBDEVFS_URB_TYPE_BULK && (urb.Endpoint & 0x80);
    if (bulkIn && !urb.In.empty()) std::memcpy(Bytes(urb.Buffer), urb.In.data(), urb.In.size());
    // A control transfer's data stage follows its 8-byte setup packet in the buffer.
    const bool controlIn = urb.Type == USBDEVFS_URB_TYPE_CONTROL && urb.Buffer && (static_cast<uint8_t*>(Bytes(urb.Buffer))[0] & 0x80);
    if (controlIn && !urb.In.empty()) std::memcpy(static_cast<uint8_t*>(Bytes(urb.Buffer)) + 8, urb.In.data(), urb.In.size());
    // Bulk IN: the bytes that came; control: the data stage; bulk OUT: all or nothing.
    size_t actual = urb.In.size();
    // For example, a 4096-byte OUT URB the simulator took reports 4096, while a discarded one
    // reports 0.
    if (urb.Type == USBDEVFS_URB_TYPE_BULK && !bulkIn) actual = urb.Status == 0 ? urb.Length : 0;
    out->actual_length = static_cast<int>(actual);
    // REAPURBNDELAY's argument is where the URB's address goes. It is pointed at the URB's own
    // data, so the client gets back the URB it submitted.
    UMockdevIoctlData* slot = Resolve(client, sizeof(void*));
    umockdev_ioctl_data_set_ptr(slot, 0, urb.Data);
    Complete(client, 0, 0);
    // The reply is written, so the reference Submit took can go.
    g_object_unref(urb.Data);
}

// Cancels a pending URB by the address the client submitted it with. It finishes with ENOENT, and
// an OUT URB's data is dropped so it reports nothing sent. A URB that has already finished, or is
// unknown, gives EINVAL.
int UsbPrinterBed::Discard(UMockdevIoctlClient* client) {
    const unsigned long address = PlainArg(client);
    for (auto* queue : {&pendingIn_, &pendingOut_}) {
        auto it = std::find_if(queue->begin(), queue->end(), [&](const Urb& u) { return u.Address == address; });
        if (it == queue->end()) continue;
        Urb urb = *it;
        queue->erase(it);
        urb.Status = -ENOENT;
        if (!(urb.Endpoint & 0x80)) urb.In.clear();
        Done(urb);
        return 0;
    }
    return EINVAL;
}

// When a client closes the node, its claims go and the driver link follows. Its URBs leave every
// queue without being reaped.
void UsbPrinterBed::OnClosed(UMockdevIoctlClient* client) {
    std::lock_guard lock(mutex_);
    // Closing the file releases its interfaces and kills its URBs.
    for (auto it = claims_.begin(); it != claims_.end();) {
        it = it->second == client ? claims_.erase(it) : std::next(it);
    }
    ShowDriver();
    for (auto* queue : {&pendingIn_, &pendingOut_, &done_}) {
        for (auto it = queue->begin(); it != queue->end();) {
            if (it->Client != client) {
                ++it;
                continue;
            }
            g_object_unref(it->Data);
            it = queue->erase(it);
        }
    }
    if (done_.empty()) SignalReady(false);
}

// Runs until stop_ is set. Every kPumpStep, or when woken, it hands queued OUT URBs to the
// simulator whole and in order, then ticks it. It then cuts the output into packets and fills IN
// URBs. Nothing moves after Unplug.
void UsbPrinterBed::Pump() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, kPumpStep);
        if (stop_ || unplugged_) continue;
        const auto now = std::chrono::steady_clock::now();
        // The pause is armed on the first pass that finds received_ at the threshold. Clearing
        // takeNothingMs_ keeps it from being armed again.
        if (takeNothingMs_ && received_.size() >= takeNothingAfter_) {
            takeNothingUntil_ = now + std::chrono::milliseconds(takeNothingMs_);
            takeNothingMs_ = 0;
        }
        while (now >= takeNothingUntil_ && !pendingOut_.empty()) {
            // A URB that carries received_ past the threshold ends the pass, so the next pass arms
            // the pause before more is taken. For example, with 4096-byte URBs and a threshold of
            // 8000, two URBs (8192 bytes) go through and then the pause starts.
            if (takeNothingMs_ && received_.size() >= takeNothingAfter_) break;
            Urb urb = pendingOut_.front();
            pendingOut_.pop_front();
            printer_.Feed(urb.In.data(), urb.In.size());
            received_.insert(received_.end(), urb.In.begin(), urb.In.end());
            urb.In.clear();
            Done(urb);
        }
        printer_.Tick();
        ShapeOutput();
        FillInUrbs();
    }
}

// Turns simulator output into bulk IN transfers, one record at a time. A record's first two bytes
// give, big-endian, the payload length after its 4-byte header. WholeRecord sends header and
// payload together; the other shapes send the header alone, then the payload whole or in
// SmallWriteSize pieces. A 200-byte payload gives 204 bytes, or 4 then 200, or 4, 100 and 100.
void UsbPrinterBed::ShapeOutput() {
    uint8_t chunk[4096];
    size_t got;
    while ((got = printer_.TakeOutput(chunk, sizeof chunk)) > 0) output_.insert(output_.end(), chunk, chunk + got);
    // Records are cut at their boundaries; within a record as the shape says.
    while (!output_.empty()) {
        if (!inPayload_) {
            // A header is read only once all four bytes are there; the rest waits for a later
            // pass.
            if (output_.size() < 4) return;
            recordLeft_ = static_cast<size_t>(output_[0]) << 8 | output_[1];
            inPayload_ = true;
            // In every shape, an empty record is sent as its header alone.
            if (options_.Shape != Transfers::WholeRecord || recordLeft_ == 0) {
                AddTransfer({output_.begin(), output_.begin() + 4});
                output_.erase(output_.begin(), output_.begin() + 4);
                inPayload_ = recordLeft_ > 0;
                continue;
            }
            recordLeft_ += 4;  // the header travels with the payload
        }
        // Payload the simulator has not produced yet stays owed in recordLeft_, so even
        // WholeRecord splits a record at what has come so far.
        size_t take = std::min(recordLeft_, output_.size());
        if (options_.Shape == Transfers::SmallWrites) take = std::min(take, options_.SmallWriteSize);
        AddTransfer({output_.begin(), output_.begin() + static_cast<long>(take)});
        output_.erase(output_.begin(), output_.begin() + static_cast<long>(take));
        recordLeft_ -= take;
        inPayload_ = recordLeft_ > 0;
    }
}

// Splits a transfer into PacketSize packets, the last one short. With ZeroLengthPackets, a
// transfer of whole packets is followed by an empty packet. At 64, 100 bytes give 64 and 36, while
// 128 bytes give 64, 64 and an empty packet.
void UsbPrinterBed::AddTransfer(const std::vector<uint8_t>& bytes) {
    const size_t packet = options_.PacketSize;
    for (size_t at = 0; at < bytes.size(); at += packet) {
        packets_.emplace_back(bytes.begin() + static_cast<long>(at),
                              bytes.begin() + static_cast<long>(std::min(bytes.size(), at + packet)));
    }
    if (options_.ZeroLengthPackets && bytes.size() % packet == 0) packets_.emplace_back();
}

// Packs queued packets into the oldest IN URB. A short or empty packet ends the transfer, and so
// does a full buffer. A packet larger than the space left stays queued and fails the URB with
// EOVERFLOW. A 512-byte URB at 64-byte packets completes full after eight packets, or early on a
// 36-byte one.
void UsbPrinterBed::FillInUrbs() {
    while (!pendingIn_.empty() && !packets_.empty()) {
        Urb& urb = pendingIn_.front();
        const std::vector<uint8_t> packet = packets_.front();
        if (urb.In.size() + packet.size() > urb.Length) {
            urb.Status = -EOVERFLOW;  // babble: the packet does not fit what is left of the buffer
        } else {
            packets_.pop_front();
            urb.In.insert(urb.In.end(), packet.begin(), packet.end());
        }
        const bool complete = urb.Status != 0 || packet.size() < options_.PacketSize || urb.In.size() == urb.Length;
        if (!complete) continue;
        Urb finished = urb;
        pendingIn_.pop_front();
        Done(finished);
    }
}

}  // namespace halvoran::kernel
