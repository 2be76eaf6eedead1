#include "platform/interrupt_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace halvoran {

namespace {

volatile std::sig_atomic_t gSignal = 0;
int gWake[2] = {-1, -1};

void OnSignal(int signal) {
    const int savedErrno = errno;
    if (gSignal == 0) gSignal = signal;
    // One byte is enough: nobody reads it, so the descriptor stays readable.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(gWake[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

void ArmInterruptSignals() {
    if (gWake[0] >= 0 || pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Other calls go on; the waits on the link end through the wake descriptor.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int InterruptSignal() { return gSignal; }

int InterruptWakeFd() { return gWake[0]; }

}  // namespace halvoran
