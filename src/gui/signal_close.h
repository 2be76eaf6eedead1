// SIGINT, SIGTERM and SIGHUP as a close request of the window: the handler
// only writes to a socket pair, and the window's thread turns that into the
// ordinary close, so everything the close path gives back (the printer's
// mode, the spooler's ports, the upload files) is given back.
#pragma once
#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace halvoran {

class SignalClose final : public QObject {
public:
    // Installs the handlers; they stay until the object is destroyed.
    SignalClose();
    ~SignalClose() override;
    SignalClose(const SignalClose&) = delete;
    SignalClose& operator=(const SignalClose&) = delete;

private:
    void Arrived();

    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace halvoran
