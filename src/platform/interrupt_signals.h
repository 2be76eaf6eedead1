// The signals that end a command-line run early: SIGINT, SIGTERM and SIGHUP.
// Once armed, the first such signal is recorded and makes the wake descriptor
// readable for good, so that device waits which also poll it end at once
// instead of running to their time-out. The run then ends in order: the link
// is closed and every held print queue is given back.
#pragma once

namespace halvoran {

// Installs the handlers; call once, before any thread starts.
void ArmInterruptSignals();

// The number of the first signal that arrived; 0 while none has.
int InterruptSignal();

// Readable once a signal has arrived; -1 while the handlers are not armed.
int InterruptWakeFd();

}  // namespace halvoran
