// A umockdev test bed: an emulated /sys and /dev that the real platform code
// (libusb, ppdev) sees when the process runs with libumockdev-preload.so
// (umockdev-wrapper). Devices are added by the USB and parallel port beds.
#pragma once
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace halvoran::kernel {

class Testbed {
public:
    Testbed();
    ~Testbed();
    Testbed(const Testbed&) = delete;
    Testbed& operator=(const Testbed&) = delete;

    UMockdevTestbed* Get() { return bed_; }
    // The folder that stands in for / ($UMOCKDEV_DIR).
    std::string Root() const;
    // The emulated node's file inside the test bed ("/dev/parport0" -> Root() + that).
    std::string NodeFile(const std::string& devNode) const { return Root() + devNode; }
    // Lets an unprivileged user reach the bed (reading /sys, binding the
    // uevent socket, the ioctl sockets); device nodes keep their modes.
    void OpenToEveryone();

    // Whether this process runs under libumockdev-preload.
    static bool Preloaded();

private:
    UMockdevTestbed* bed_;
};

}  // namespace halvoran::kernel
