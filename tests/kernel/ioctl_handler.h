// The C++ side of a umockdev ioctl handler: the emulated device's ioctls,
// reads and writes arrive here on umockdev's worker thread, one client (an
// open file descriptor of the program under test) at a time. Helpers reach
// the client's memory through UMockdevIoctlData.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace halvoran::kernel {

class Testbed;
struct HandlerAccess;

class IoctlHandler {
public:
    IoctlHandler();
    virtual ~IoctlHandler();
    IoctlHandler(const IoctlHandler&) = delete;
    IoctlHandler& operator=(const IoctlHandler&) = delete;

    // Routes the node's ioctls (and reads and writes) to this handler.
    void Attach(Testbed& bed, const std::string& devNode);

protected:
    // Each returns true when it completed (or will complete) the call.
    virtual bool OnIoctl(UMockdevIoctlClient* client, unsigned long request) = 0;
    virtual bool OnRead(UMockdevIoctlClient*) { return false; }
    virtual bool OnWrite(UMockdevIoctlClient*) { return false; }
    // The client closed its descriptor (or went away).
    virtual void OnClosed(UMockdevIoctlClient*) {}

    // The ioctl's argument as a pointer to n bytes of the client's memory,
    // copied here; changes go back when the call completes. Null on failure.
    // Valid while the call runs; take a reference to keep it longer.
    static UMockdevIoctlData* Resolve(UMockdevIoctlClient* client, size_t n);
    static UMockdevIoctlData* ResolveIn(UMockdevIoctlData* data, size_t offset, size_t n);
    static void* Bytes(UMockdevIoctlData* data);
    static size_t Size(UMockdevIoctlData* data);
    // The ioctl's argument as the plain value the client passed.
    static unsigned long PlainArg(UMockdevIoctlClient* client);
    static void Complete(UMockdevIoctlClient* client, long result, int error);

private:
    friend struct HandlerAccess;
    UMockdevIoctlBase* base_;
};

}  // namespace halvoran::kernel
