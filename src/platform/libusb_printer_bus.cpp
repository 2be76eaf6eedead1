/*
 * Reaches USB printers through libusb. ForEachPrinterInterface walks the device list and picks one
 * interface setting per printer interface. Each public method matches a location inside its visit
 * callback and acts while the descriptors are still alive. Open claims the interface and stores
 * the handle, endpoints and location. Read then goes through the in_ stream, whose reader does
 * bulk IN transfers, and WriteWithin loops bulk OUT transfers. detachedFrom_ outlives Close and is
 * cleared only by GiveBackDriver, which acts only while the bus is closed.
 */
#include "platform/libusb_printer_bus.h"

#include <cstdio>
#include <functional>
#include <libusb.h>

namespace halvoran {

namespace {

constexpr uint8_t kPrinterClass = LIBUSB_CLASS_PRINTER;
constexpr uint8_t kIppOverUsb = 4;  // held by ipp-usb; it does not speak this link
// Each bulk transfer attempt gets this whole limit, so the limit measures time without progress,
// not the length of the whole write.
constexpr uint32_t kPlainWriteLimitMs = 10000;
constexpr unsigned kControlTimeoutMs = 5000;
// A listing asks every free printer; one that does not answer holds it up this long.
constexpr unsigned kDeviceIdTimeoutMs = 1000;
// libusb_get_port_numbers returns an error when the array is too short for the path. A negative
// depth leaves PortPath empty.
constexpr int kMaxPortDepth = 7;

// A field left at 0 means no endpoint was found, because bulk endpoints never have address 0.
struct Endpoints {
    uint8_t In = 0;
    uint8_t Out = 0;
    uint16_t InPacket = 0;
};

// Keeps the first bulk IN and the first bulk OUT endpoint. Only the IN endpoint's packet size is
// kept, for the in_ stream.
Endpoints BulkEndpoints(const libusb_interface_descriptor& alt) {
    Endpoints found;
    for (int e = 0; e < alt.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ep = alt.endpoint[e];
        if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
        if ((ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) {
            if (!found.In) {
                found.In = ep.bEndpointAddress;
                found.InPacket = ep.wMaxPacketSize;
            }
        } else if (!found.Out) {
            found.Out = ep.bEndpointAddress;
        }
    }
    return found;
}

using Visit = std::function<bool(libusb_device*, const UsbPrinterInterface&, const libusb_interface_descriptor&)>;

// Calls visit for each printer-class interface (its first alternate setting
// with both bulk endpoints, else its first; an interface whose settings are
// all IPP over USB with its first, marked IppOnly) until visit returns true.
void ForEachPrinterInterface(libusb_context* context, const Visit& visit) {
    // Without a context, nothing is visited.
    if (!context) return;
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(context, &list);
    if (count < 0) return;
    bool done = false;
    for (ssize_t d = 0; d < count && !done; ++d) {
        libusb_device* device = list[d];
        libusb_device_descriptor desc{};
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_device_descriptor(device, &desc) != 0) continue;
        // An unconfigured device has no active configuration, so its first configuration is read
        // instead.
        if (libusb_get_active_config_descriptor(device, &config) != 0 &&
            libusb_get_config_descriptor(device, 0, &config) != 0) {
            continue;
        }
        UsbPrinterInterface printer;
        printer.Bus = libusb_get_bus_number(device);
        uint8_t ports[kMaxPortDepth];
        int depth = libusb_get_port_numbers(device, ports, kMaxPortDepth);
        if (depth > 0) printer.PortPath.assign(ports, ports + depth);
        printer.VendorId = desc.idVendor;
        printer.ProductId = desc.idProduct;
        for (int i = 0; i < config->bNumInterfaces && !done; ++i) {
            const libusb_interface& iface = config->interface[i];
            const libusb_interface_descriptor* chosen = nullptr;
            const libusb_interface_descriptor* ipp = nullptr;
            bool chosenBidi = false;
            // The loop stops at the first setting with both endpoints. For example, if alt 0 has
            // only OUT and alt 1 has IN and OUT, alt 0 is chosen first, then alt 1 replaces it and
            // the loop ends.
            for (int a = 0; a < iface.num_altsetting && !chosenBidi; ++a) {
                const libusb_interface_descriptor& alt = iface.altsetting[a];
                if (alt.bInterfaceClass != kPrinterClass) continue;
                if (alt.bInterfaceProtocol == kIppOverUsb) {
                    if (!ipp) ipp = &alt;
                    continue;
                }
                Endpoints ep = BulkEndpoints(alt);
                chosenBidi = ep.In && ep.Out;
                if (!chosen || chosenBidi) chosen = &alt;
            }
            printer.IppOnly = !chosen;
            if (!chosen) chosen = ipp;
            if (!chosen) continue;
            printer.Interface = chosen->bInterfaceNumber;
            printer.AltSetting = chosen->bAlternateSetting;
            done = visit(device, printer, *chosen);
        }
        // This frees the descriptor that chosen points into, so visit must not keep that reference
        // once it returns.
        libusb_free_config_descriptor(config);
    }
    // The argument 1 also drops the list's references to the devices.
    libusb_free_device_list(list, 1);
}

// The usbfs node of a device, for the user: "/dev/bus/usb/001/002".
std::string NodeOf(libusb_device* device) {
    // The longest node is 13 characters of prefix plus 3, a slash and 3, so it fits in 32 bytes.
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(device),
                  libusb_get_device_address(device));
    return node;
}

// Codes not listed here keep the default Reason, but Code and Text still record them.
Failure LibusbFailure(FailureStep step, const char* call, int code, std::string device) {
    Failure failure;
    failure.Step = step;
    failure.Call = call;
    failure.Code = code;
    failure.Text = libusb_strerror(static_cast<libusb_error>(code));
    failure.Device = std::move(device);
    switch (code) {
        case LIBUSB_ERROR_ACCESS: failure.Reason = FailureReason::PermissionDenied; break;
        case LIBUSB_ERROR_BUSY: failure.Reason = FailureReason::Busy; break;
        case LIBUSB_ERROR_NO_DEVICE:
        case LIBUSB_ERROR_NOT_FOUND: failure.Reason = FailureReason::NoDevice; break;
        default: break;
    }
    return failure;
}

// Calls f with the device at location opened, if it is there.
template <typename F>
void WithDeviceAt(libusb_context* context, const std::string& location, F&& f) {
    ForEachPrinterInterface(context, [&](libusb_device* device, const UsbPrinterInterface& printer,
                                         const libusb_interface_descriptor&) {
        // A match ends the walk even when the device cannot be opened, and f is then never called.
        if (UsbLocation(printer) != location) return false;
        libusb_device_handle* handle = nullptr;
        if (libusb_open(device, &handle) == 0) {
            f(handle);
            libusb_close(handle);
        }
        return true;
    });
}

}  // namespace

LibusbPrinterBus::LibusbPrinterBus()
    : in_([this](uint8_t* buffer, size_t n, uint32_t timeoutMs) -> long {
              // A time-out can return 0 bytes. An error that comes after some bytes returns those
              // bytes and reports nothing until a later call fails with none, so -1 only ever
              // means that no data arrived.
              int moved = 0;
              int rc = libusb_bulk_transfer(handle_, inEndpoint_, buffer, static_cast<int>(n), &moved, timeoutMs);
              if (rc == 0 || rc == LIBUSB_ERROR_TIMEOUT) return moved;
              if (moved > 0) return moved;
              SetFailure(LibusbFailure(FailureStep::Read, "libusb_bulk_transfer", rc, location_));
              return -1;
          },
          64) {
    // A null context makes Open fail and makes listing and ReadDeviceId find nothing.
    if (libusb_init(&context_) != 0) context_ = nullptr;
}

LibusbPrinterBus::~LibusbPrinterBus() {
    // Close must come first, because GiveBackDriver does nothing while a handle is open.
    Close();
    GiveBackDriver();
    if (context_) libusb_exit(context_);
}

std::vector<UsbPrinterInterface> LibusbPrinterBus::ListPrinterInterfaces() {
    std::vector<UsbPrinterInterface> found;
    ForEachPrinterInterface(context_, [&](libusb_device*, const UsbPrinterInterface& printer,
                                          const libusb_interface_descriptor&) {
        found.push_back(printer);
        // Returning false keeps the walk going, so every interface is collected.
        return false;
    });
    return found;
}

bool LibusbPrinterBus::Open(const std::string& location) {
    // A second Open on an open bus fails and leaves the stored failure as it was.
    if (handle_) return false;
    ClearFailure();
    if (!context_) {
        SetFailure(LibusbFailure(FailureStep::Open, "libusb_init", LIBUSB_ERROR_OTHER, location));
        return false;
    }
    bool found = false;
    ForEachPrinterInterface(context_, [&](libusb_device* device, const UsbPrinterInterface& printer,
                                          const libusb_interface_descriptor& alt) {
        // An interface that is only IPP over USB never counts as found, so it is reported as a
        // missing device.
        if (UsbLocation(printer) != location || printer.IppOnly) return false;
        found = true;
        const std::string node = NodeOf(device);
        const uint8_t number = alt.bInterfaceNumber;
        Endpoints ep = BulkEndpoints(alt);
        if (!ep.In || !ep.Out) {
            SetFailure(LibusbFailure(FailureStep::Open, "bulk endpoints", LIBUSB_ERROR_NOT_FOUND, node));
            return true;
        }
        libusb_device_handle* handle = nullptr;
        if (int rc = libusb_open(device, &handle); rc != 0) {
            SetFailure(LibusbFailure(FailureStep::Open, "libusb_open", rc, node));
            return true;
        }
        // usblp is taken off once and stays off across this bus's own closes.
        if (libusb_kernel_driver_active(handle, number) == 1) {
            // The return value NOT_FOUND means no driver was bound by then, which is accepted.
            if (int rc = libusb_detach_kernel_driver(handle, number); rc != 0 && rc != LIBUSB_ERROR_NOT_FOUND) {
                SetFailure(LibusbFailure(FailureStep::Claim, "libusb_detach_kernel_driver", rc, node));
                libusb_close(handle);
                return true;
            }
            // This is recorded even if the claim below fails, so the driver can still be given
            // back later.
            detachedFrom_ = location;
            detachedInterface_ = number;
        }
        int rc = libusb_claim_interface(handle, number);
        const char* call = "libusb_claim_interface";
        // Setting 0 is left as the claim found it. Any other setting is selected afterwards, and
        // the claim is undone if that fails.
        if (rc == 0 && alt.bAlternateSetting != 0) {
            rc = libusb_set_interface_alt_setting(handle, number, alt.bAlternateSetting);
            call = "libusb_set_interface_alt_setting";
            if (rc != 0) libusb_release_interface(handle, number);
        }
        if (rc != 0) {
            SetFailure(LibusbFailure(FailureStep::Claim, call, rc, node));
            libusb_close(handle);
            return true;
        }
        handle_ = handle;
        interface_ = number;
        inEndpoint_ = ep.In;
        outEndpoint_ = ep.Out;
        // The stream takes the real packet size here, instead of the 64 it was given when it was
        // built.
        in_.Reset(ep.InPacket);
        location_ = location;
        trace::Line("open and claim " + location + " (" + node + ", interface " + std::to_string(number) + ")");
        return true;
    });
    if (!found) SetFailure(LibusbFailure(FailureStep::Open, "libusb_get_device_list", LIBUSB_ERROR_NO_DEVICE, location));
    return handle_ != nullptr;
}

void LibusbPrinterBus::Close() {
    if (!handle_) return;
    // Release comes before close, while the handle is still valid.
    libusb_release_interface(handle_, interface_);
    libusb_close(handle_);
    handle_ = nullptr;
    trace::Line("release and close " + location_);
}

void LibusbPrinterBus::GiveBackDriver() {
    // The record is cleared even when the device has gone or the attach fails, so each detach is
    // given back at most once.
    if (detachedFrom_.empty() || handle_) return;
    // A printer that has gone (a restart re-enumerates it) got its driver from the kernel.
    WithDeviceAt(context_, detachedFrom_,
                 [this](libusb_device_handle* handle) { libusb_attach_kernel_driver(handle, detachedInterface_); });
    detachedFrom_.clear();
}

long LibusbPrinterBus::Read(uint8_t* buffer, size_t n, uint32_t timeoutMs) {
    if (!handle_) return -1;
    // A zero-byte request returns at once, without a transfer.
    if (n == 0) return 0;
    const long got = in_.Read(buffer, n, timeoutMs);
    if (got > 0) trace::Bytes("read", location_, buffer, static_cast<size_t>(got));
    return got;
}

// For example, with 10000 bytes, a transfer that moves 4096 and times out leaves 5904 bytes. Those
// go in a new transfer with a fresh time-out, and the write fails only when one whole transfer
// moves nothing.
bool LibusbPrinterBus::WriteWithin(const uint8_t* data, size_t n, uint32_t timeoutMs) {
    if (!handle_) return false;
    size_t done = 0;
    while (done < n) {
        int moved = 0;
        int rc = libusb_bulk_transfer(handle_, outEndpoint_, const_cast<uint8_t*>(data + done),
                                      static_cast<int>(n - done), &moved, timeoutMs);
        if (moved <= 0) {
            // The limit is shown in whole seconds, so 10000 ms reads as "10 s".
            SetFailure(rc == LIBUSB_ERROR_TIMEOUT
                           ? PlainFailure(FailureStep::Write, FailureReason::NoAnswer, "libusb_bulk_transfer",
                                          "the printer took nothing for " + std::to_string(timeoutMs / 1000) + " s",
                                          location_)
                           : LibusbFailure(FailureStep::Write, "libusb_bulk_transfer", rc, location_));
            return false;
        }
        done += static_cast<size_t>(moved);
        // A slow printer that keeps taking bytes is never cut off.
        if (rc != 0 && rc != LIBUSB_ERROR_TIMEOUT) {
            SetFailure(LibusbFailure(FailureStep::Write, "libusb_bulk_transfer", rc, location_));
            return false;
        }
    }
    trace::Bytes("write", location_, data, n);
    return true;
}

bool LibusbPrinterBus::Write(const uint8_t* data, size_t n) { return WriteWithin(data, n, kPlainWriteLimitMs); }

std::optional<std::vector<uint8_t>> LibusbPrinterBus::ReadDeviceId(const std::string& location, Failure& failure) {
    std::optional<std::vector<uint8_t>> answer;
    // Set first, so a location that matches no interface reports a missing device.
    failure = LibusbFailure(FailureStep::Open, "libusb_get_device_list", LIBUSB_ERROR_NO_DEVICE, location);
    ForEachPrinterInterface(context_, [&](libusb_device* device, const UsbPrinterInterface& printer,
                                          const libusb_interface_descriptor&) {
        if (UsbLocation(printer) != location) return false;
        const std::string node = NodeOf(device);
        // wValue is the index of the active configuration among the device's.
        libusb_config_descriptor* active = nullptr;
        // Index 0 is used when the active configuration cannot be read or is not in the list.
        uint16_t configIndex = 0;
        if (libusb_get_active_config_descriptor(device, &active) == 0) {
            libusb_device_descriptor desc{};
            libusb_get_device_descriptor(device, &desc);
            for (uint8_t i = 0; i < desc.bNumConfigurations; ++i) {
                libusb_config_descriptor* config = nullptr;
                if (libusb_get_config_descriptor(device, i, &config) != 0) continue;
                const bool same = config->bConfigurationValue == active->bConfigurationValue;
                libusb_free_config_descriptor(config);
                if (same) {
                    configIndex = i;
                    break;
                }
            }
            libusb_free_config_descriptor(active);
        }
        libusb_device_handle* handle = nullptr;
        if (int rc = libusb_open(device, &handle); rc != 0) {
            failure = LibusbFailure(FailureStep::Open, "libusb_open", rc, node);
            return true;
        }
        // Class request to the interface, device to host: the kernel lets it
        // through without a claim, so a driver bound to the interface stays.
        constexpr uint8_t kGetDeviceIdType = 0xA1;
        constexpr uint8_t kGetDeviceId = 0;
        std::vector<uint8_t> buffer(kMaxDeviceIdBytes);
        // The interface goes in the high byte and the setting in the low byte; for example,
        // interface 1 with setting 0 gives 0x0100.
        const uint16_t index = static_cast<uint16_t>(printer.Interface << 8 | printer.AltSetting);
        const int rc = libusb_control_transfer(handle, kGetDeviceIdType, kGetDeviceId, configIndex, index,
                                               buffer.data(), static_cast<uint16_t>(buffer.size()), kDeviceIdTimeoutMs);
        libusb_close(handle);
        if (rc < 0) {
            failure = LibusbFailure(FailureStep::Read, "GET_DEVICE_ID", rc, node);
            return true;
        }
        // rc is the number of bytes received, so the buffer is cut to the answer.
        // ParseDeviceIdAnswer then checks that answer's own length field.
        buffer.resize(static_cast<size_t>(rc));
        failure = {};
        answer = std::move(buffer);
        return true;
    });
    return answer;
}

bool LibusbPrinterBus::SendVendorRequest(const UsbVendorRequest& request) {
    if (!handle_) return false;
    const uint8_t type = static_cast<uint8_t>(LIBUSB_ENDPOINT_OUT) | static_cast<uint8_t>(LIBUSB_REQUEST_TYPE_VENDOR) |
                         static_cast<uint8_t>(LIBUSB_RECIPIENT_INTERFACE);
    // A copy, because libusb_control_transfer takes a non-const pointer.
    std::vector<uint8_t> data = request.Data;
    // The request is sent to the claimed interface, whose number goes in wIndex.
    int rc = libusb_control_transfer(handle_, type, request.Request, request.Value, interface_, data.data(),
                                     static_cast<uint16_t>(data.size()), kControlTimeoutMs);
    if (rc < 0) {
        SetFailure(LibusbFailure(FailureStep::Write, "vendor request", rc, location_));
        return false;
    }
    trace::Line("vendor request " + location_ + ": request " + std::to_string(request.Request) + ", value " +
                std::to_string(request.Value) + ", " + std::to_string(data.size()) + " data bytes");
    return true;
}

}  // namespace halvoran
