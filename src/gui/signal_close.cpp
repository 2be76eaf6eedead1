#include "gui/signal_close.h"

#include <QApplication>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

#include "gui/main_window.h"

namespace halvoran {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
int gWriteFd = -1;
struct sigaction gPrevious[3];

void OnSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    if (gWriteFd >= 0) {
        const ssize_t written = ::write(gWriteFd, &byte, 1);  // a full pipe already holds a close request
        static_cast<void>(written);
    }
    errno = saved;
}

}  // namespace

SignalClose::SignalClose() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) return;
    gWriteFd = fds_[0];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Arrived(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &gPrevious[i]);
}

SignalClose::~SignalClose() {
    if (fds_[0] < 0) return;
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    gWriteFd = -1;
    notifier_.reset();
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void SignalClose::Arrived() {
    char bytes[16];
    while (::read(fds_[1], bytes, sizeof bytes) > 0) {
    }
    // The main window's own close runs the Disconnect command, which ends
    // it (also while its start-up still runs and it is not shown yet);
    // without one (a start-up message) every window simply closes.
    bool closing = false;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget); window && !window->Ended()) {
            window->RequestClose();
            closing = true;
        }
    }
    if (!closing) QApplication::closeAllWindows();
}

}  // namespace halvoran
