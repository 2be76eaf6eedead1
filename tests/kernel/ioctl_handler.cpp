/*
 * Connects a umockdev ioctl base's signals to the virtual functions of an IoctlHandler, and wraps
 * the umockdev data calls that derived handlers use. The constructor creates the base and connects
 * four signals, each carrying this as user data. Free functions cast that pointer back and call
 * through HandlerAccess, the friend allowed to reach the protected virtuals. Attach then routes a
 * bed node to the base. The destructor disconnects every handler carrying this before dropping the
 * base.
 */
#include "ioctl_handler.h"

#include <umockdev.h>

#include <cstdio>

#include "testbed.h"

namespace halvoran::kernel {

// The signals reach the handler's virtual functions through this.
struct HandlerAccess {
    // The request code is fetched from the client here, so OnIoctl gets it as a plain argument.
    static gboolean Ioctl(IoctlHandler* h, UMockdevIoctlClient* c) {
        return h->OnIoctl(c, umockdev_ioctl_client_get_request(c));
    }
    static gboolean Read(IoctlHandler* h, UMockdevIoctlClient* c) { return h->OnRead(c); }
    static gboolean Write(IoctlHandler* h, UMockdevIoctlClient* c) { return h->OnWrite(c); }
    static void Closed(IoctlHandler* h, UMockdevIoctlClient* c) { h->OnClosed(c); }
};

namespace {

gboolean OnIoctlSignal(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    return HandlerAccess::Ioctl(static_cast<IoctlHandler*>(self), client);
}
gboolean OnReadSignal(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    return HandlerAccess::Read(static_cast<IoctlHandler*>(self), client);
}
gboolean OnWriteSignal(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    return HandlerAccess::Write(static_cast<IoctlHandler*>(self), client);
}
// notify::connected fires on every change of the property; OnClosed runs only on the change to
// disconnected.
void OnConnectedChanged(GObject* client, GParamSpec*, gpointer self) {
    auto* c = reinterpret_cast<UMockdevIoctlClient*>(client);
    if (!umockdev_ioctl_client_get_connected(c)) HandlerAccess::Closed(static_cast<IoctlHandler*>(self), c);
}
// The close watch is connected separately on each client as it connects, with the same handler as
// user data.
void OnClientConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    g_signal_connect(client, "notify::connected", G_CALLBACK(OnConnectedChanged), self);
}

}  // namespace

IoctlHandler::IoctlHandler() : base_(umockdev_ioctl_base_new()) {
    g_signal_connect(base_, "handle-ioctl", G_CALLBACK(OnIoctlSignal), this);
    g_signal_connect(base_, "handle-read", G_CALLBACK(OnReadSignal), this);
    g_signal_connect(base_, "handle-write", G_CALLBACK(OnWriteSignal), this);
    g_signal_connect(base_, "client-connected", G_CALLBACK(OnClientConnected), this);
}

// Disconnecting first means no signal can reach a half-destroyed handler while the base is
// released.
IoctlHandler::~IoctlHandler() {
    g_signal_handlers_disconnect_by_data(base_, this);
    g_object_unref(base_);
}

void IoctlHandler::Attach(Testbed& bed, const std::string& devNode) {
    GError* error = nullptr;
    // A failed attach is only logged, and the error is freed. The node then gets no emulation from
    // this handler.
    if (!umockdev_testbed_attach_ioctl(bed.Get(), devNode.c_str(), base_, &error)) {
        std::fprintf(stderr, "kernel bed: cannot attach to %s: %s\n", devNode.c_str(), error ? error->message : "?");
        g_clear_error(&error);
    }
}

UMockdevIoctlData* IoctlHandler::Resolve(UMockdevIoctlClient* client, size_t n) {
    return ResolveIn(umockdev_ioctl_client_get_arg(client), 0, n);
}

UMockdevIoctlData* IoctlHandler::ResolveIn(UMockdevIoctlData* data, size_t offset, size_t n) {
    GError* error = nullptr;
    // The error detail is dropped; callers see failure only as a null result.
    UMockdevIoctlData* child = umockdev_ioctl_data_resolve(data, offset, n, &error);
    g_clear_error(&error);
    // The parent keeps its own reference for as long as the call runs.
    if (child) g_object_unref(child);
    return child;
}

void* IoctlHandler::Bytes(UMockdevIoctlData* data) { return data->data; }

size_t IoctlHandler::Size(UMockdevIoctlData* data) { return static_cast<size_t>(data->data_len); }

unsigned long IoctlHandler::PlainArg(UMockdevIoctlClient* client) {
    // Reads the argument's own bytes instead of resolving them as an address in the client's
    // memory.
    return *reinterpret_cast<unsigned long*>(umockdev_ioctl_client_get_arg(client)->data);
}

// Derived handlers report failure as result -1 with an errno value, and success as error 0.
void IoctlHandler::Complete(UMockdevIoctlClient* client, long result, int error) {
    umockdev_ioctl_client_complete(client, result, error);
}

}  // namespace halvoran::kernel
