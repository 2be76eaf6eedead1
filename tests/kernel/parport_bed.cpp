/*
 * Emulates ppdev on /dev/parport0 in front of a simulated printer. The constructor registers
 * parport0 in /sys. Unless ppdev is off, it also adds the ppdev device, creates an empty node
 * file, attaches this handler and starts the pump thread. Every handler and public query runs
 * under mutex_. A PPCLAIM is completed at once when the port is free; otherwise the client is
 * queued in waiting_ with a reference, and the pump later hands the port to the oldest waiter.
 * Reads and writes go to printer_ and switch mode_ between compatibility and a reverse mode.
 */
#include "parport_bed.h"

#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/clock.h"
#include "testbed.h"

namespace halvoran::kernel {

namespace {

// The pump also wakes on this interval, because the end of an outside hold raises no notification.
constexpr auto kPumpStep = std::chrono::milliseconds(5);

}  // namespace

ParportBed::ParportBed(Testbed& bed, ParportOptions options)
    : bed_(bed), options_(std::move(options)), printer_(SystemClock(), options_.Printer) {
    // Empty, null-terminated lists of attributes and properties.
    const gchar* none[] = {nullptr};
    gchar* port = umockdev_testbed_add_devicev(bed_.Get(), "parport", "parport0", nullptr, const_cast<gchar**>(none),
                                               const_cast<gchar**>(none));
    g_free(port);
    // Without ppdev there is no node file and no handler, so opening the node fails. The pump is
    // never started, which the destructor's joinable check allows for.
    if (!options_.PpdevLoaded) return;
    const gchar* properties[] = {"DEVNAME", "/dev/parport0", nullptr};
    gchar* ppdev = umockdev_testbed_add_devicev(bed_.Get(), "ppdev", "parport0-ppdev", nullptr,
                                                const_cast<gchar**>(none), const_cast<gchar**>(properties));
    g_free(ppdev);
    const std::string node = bed_.NodeFile(DevNode());
    // Creates the bed's /dev folder if needed, then the empty file that open finds before Attach
    // routes it to the handler.
    g_mkdir_with_parents(node.substr(0, node.rfind('/')).c_str(), 0755);
    std::ofstream(node).flush();
    Attach(bed_, DevNode());
    pump_ = std::thread([this] { Pump(); });
}

// stop_ is set under the lock before notifying, so the pump cannot miss it. Claims still queued
// after the join never completed, so only their references are dropped.
ParportBed::~ParportBed() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (pump_.joinable()) pump_.join();
    for (UMockdevIoctlClient* client : waiting_) g_object_unref(client);
}

void ParportBed::ClaimElsewhere(uint32_t ms) {
    std::lock_guard lock(mutex_);
    // UINT32_MAX maps to the largest time point, so now < until stays true for good. Otherwise
    // 3000 gives now plus 3 s. The default, the clock's epoch, means the port is not held.
    heldElsewhereUntil_ = ms == UINT32_MAX ? std::chrono::steady_clock::time_point::max()
                                           : std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

void ParportBed::Unplug() {
    std::lock_guard lock(mutex_);
    unplugged_ = true;
    // Every queued claim fails with ENODEV and loses its reference. unplugged_ makes each later
    // call fail the same way.
    for (UMockdevIoctlClient* client : waiting_) {
        Complete(client, -1, ENODEV);
        g_object_unref(client);
    }
    waiting_.clear();
}

std::string ParportBed::LastReverseMode() {
    std::lock_guard lock(mutex_);
    return lastReverse_;
}

int ParportBed::Claims() {
    std::lock_guard lock(mutex_);
    return claims_;
}

bool ParportBed::OnIoctl(UMockdevIoctlClient* client, unsigned long request) {
    std::lock_guard lock(mutex_);
    if (unplugged_) {
        Complete(client, -1, ENODEV);
        return true;
    }
    const bool claimed = owner_ == client;
    switch (request) {
        case PPCLAIM:
            if (claimed) {
                Complete(client, -1, EINVAL);  // ppdev: "you've already got it"
            } else if (owner_ || std::chrono::steady_clock::now() < heldElsewhereUntil_) {
                // Completes once the port is free; the reference keeps the client until then.
                waiting_.push_back(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
                // Notifying lets the pump check the queue at once instead of at its next interval.
                wake_.notify_all();
            } else {
                owner_ = client;
                ++claims_;
                // Every new claim starts in compatibility mode, so the first read negotiates a
                // reverse mode.
                mode_ = IEEE1284_MODE_COMPAT;
                Complete(client, 0, 0);
            }
            return true;
        case PPRELEASE:
            // A release by a client that does not own the port fails with EINVAL and leaves the
            // owner unchanged. The notify lets a waiter take a freed port.
            if (claimed) owner_ = nullptr;
            Complete(client, claimed ? 0 : -1, claimed ? 0 : EINVAL);
            wake_.notify_all();
            return true;
        case PPNEGOT: {
            UMockdevIoctlData* data = Resolve(client, sizeof(int));
            const int mode = *static_cast<int*>(Bytes(data));
            int error = 0;
            // Checks in order: not claimed gives EINVAL; compatibility mode is always accepted;
            // without IEEE 1284, EIO. Nibble mode is accepted, and byte mode only with ByteMode;
            // any other mode is ENXIO. For example, byte mode on a port without ByteMode fails
            // with ENXIO.
            if (!claimed) error = EINVAL;
            else if (mode == IEEE1284_MODE_COMPAT) mode_ = mode;
            else if (!options_.Ieee1284) error = EIO;  // no IEEE 1284 peripheral answered
            else if (mode != IEEE1284_MODE_NIBBLE && !(mode == IEEE1284_MODE_BYTE && options_.ByteMode)) error = ENXIO;
            else {
                mode_ = mode;
                // Tells the simulator the negotiation succeeded, unless the options turn
                // acknowledgement off.
                if (options_.Acknowledges) printer_.AcknowledgeNegotiation();
            }
            Complete(client, error ? -1 : 0, error);
            return true;
        }
        case PPSETMODE:
        case PPGETMODE:
        case PPGETMODES: {
            UMockdevIoctlData* data = Resolve(client, sizeof(int));
            int* value = static_cast<int*>(Bytes(data));
            // PPSETMODE stores the mode without checking the claim. PPGETMODES reports PCSPP, plus
            // TRISTATE when ByteMode is set.
            if (request == PPSETMODE) mode_ = *value;
            else if (request == PPGETMODE) *value = mode_;
            else *value = PARPORT_MODE_PCSPP | (options_.ByteMode ? PARPORT_MODE_TRISTATE : 0);
            Complete(client, 0, 0);
            return true;
        }
        case PPEXCL:
        case PPYIELD:
        case PPSETTIME:
        case PPGETTIME:
        case PPSETFLAGS:
        case PPGETFLAGS:
            // These are accepted and have no effect on the emulation.
            Complete(client, 0, 0);
            return true;
        default:
            std::fprintf(stderr, "parport bed: ioctl %#lx not emulated\n", request);
            // Unknown requests are logged, which shows which ioctl a test still needs, and fail
            // with ENOTTY.
            Complete(client, -1, ENOTTY);
            return true;
    }
}

bool ParportBed::OnRead(UMockdevIoctlClient* client) {
    std::lock_guard lock(mutex_);
    UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
    if (unplugged_) {
        Complete(client, -1, ENODEV);
        return true;
    }
    if (owner_ != client) {
        Complete(client, -1, EINVAL);  // ppdev: claim the port first
        return true;
    }
    // In compatibility mode each read negotiates the reverse mode first.
    if (mode_ == IEEE1284_MODE_COMPAT) {
        if (!options_.Ieee1284) {
            Complete(client, -1, EIO);
            return true;
        }
        // The chosen reverse mode stays in mode_, so later reads skip negotiation until a write or
        // a new claim resets the mode.
        mode_ = options_.ByteMode ? IEEE1284_MODE_BYTE : IEEE1284_MODE_NIBBLE;
    }
    lastReverse_ = mode_ == IEEE1284_MODE_BYTE ? "byte" : "nibble";
    // Tick advances the simulator before its pending output is taken.
    printer_.Tick();
    const size_t got = printer_.TakeOutput(static_cast<uint8_t*>(Bytes(buffer)), Size(buffer));
    // With nothing ready, the read fails with EAGAIN, the result for a non-blocking descriptor.
    Complete(client, got > 0 ? static_cast<long>(got) : -1, got > 0 ? 0 : EAGAIN);
    return true;
}

bool ParportBed::OnWrite(UMockdevIoctlClient* client) {
    std::lock_guard lock(mutex_);
    UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
    if (unplugged_ || owner_ != client) {
        Complete(client, -1, unplugged_ ? ENODEV : EINVAL);
        return true;
    }
    // A write resets the mode, so the next read negotiates the reverse mode again.
    mode_ = IEEE1284_MODE_COMPAT;  // forward transfers go in compatibility mode
    printer_.Feed(static_cast<const uint8_t*>(Bytes(buffer)), Size(buffer));
    // The whole buffer is always accepted.
    Complete(client, static_cast<long>(Size(buffer)), 0);
    return true;
}

void ParportBed::OnClosed(UMockdevIoctlClient* client) {
    std::lock_guard lock(mutex_);
    // Closing the descriptor releases the port (and drops a waiting claim).
    if (owner_ == client) owner_ = nullptr;
    auto gone = std::remove(waiting_.begin(), waiting_.end(), client);
    for (auto it = gone; it != waiting_.end(); ++it) g_object_unref(*it);
    waiting_.erase(gone, waiting_.end());
    // A release by closing may free the port for a waiter, so the pump is woken.
    wake_.notify_all();
}

void ParportBed::Pump() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, kPumpStep);
        // Hands over the port only when no descriptor owns it, a claim is waiting and the outside
        // hold has ended.
        if (owner_ || waiting_.empty() || std::chrono::steady_clock::now() < heldElsewhereUntil_) continue;
        // Waiting claims are served first in, first out.
        owner_ = waiting_.front();
        waiting_.erase(waiting_.begin());
        ++claims_;
        mode_ = IEEE1284_MODE_COMPAT;
        Complete(owner_, 0, 0);
        // The reference taken when the claim was queued is dropped once the claim completes.
        g_object_unref(owner_);
    }
}

}  // namespace halvoran::kernel
