#include "gui/logic_worker.h"

#include <utility>

namespace halvoran {

LogicWorker::LogicWorker() {
    thread_.setObjectName(QStringLiteral("logic"));
    moveToThread(&thread_);
    thread_.start();
}

LogicWorker::~LogicWorker() { Stop(); }

void LogicWorker::Post(std::function<void()> task) {
    // One queued call per request; each runs what is queued by then, so
    // the requests keep their order whichever call runs them.
    if (queue_.Post(std::move(task)))
        QMetaObject::invokeMethod(this, [this] { queue_.RunPending(); }, Qt::QueuedConnection);
}

void LogicWorker::Stop() {
    Q_ASSERT(!IsCurrent());
    queue_.Stop();
    thread_.quit();
    thread_.wait();
}

}  // namespace halvoran
