/*
 * Hands calls to the Qt thread through a TaskQueue, drained by a call queued on this object.
 */
#include "gui/qt_thread_calls.h"

#include <utility>

namespace halvoran {

void QtThreadCalls::Show(std::function<void()> call) {
    // A drain is posted only when Post accepts the call.
    if (calls_.Post(std::move(call)))
        QMetaObject::invokeMethod(this, [this] { calls_.RunPending(); }, Qt::QueuedConnection);
}

void QtThreadCalls::Stop() {
    Q_ASSERT(QThread::currentThread() == thread());
    calls_.Stop();
}

}  // namespace halvoran
