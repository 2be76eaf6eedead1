// The logic thread of the desktop program: a QObject moved to a QThread of
// its own that runs posted requests in order (a TaskQueue, as LogicThread
// does without Qt). The window's events, the browser host's navigations and
// the workers' hand-overs are its requests; the Qt thread never waits for it.
#pragma once
#include <QObject>
#include <QThread>

#include "app/logic_thread.h"

namespace halvoran {

class LogicWorker final : public QObject, public LogicQueue {
    Q_OBJECT
public:
    // Starts the thread.
    LogicWorker();
    // Stops and joins.
    ~LogicWorker() override;
    LogicWorker(const LogicWorker&) = delete;
    LogicWorker& operator=(const LogicWorker&) = delete;

    // LogicQueue: any thread.
    void Post(std::function<void()> task) override;
    bool IsCurrent() const override { return QThread::currentThread() == &thread_; }

    // Drops the queued requests and every later one; a running one runs on.
    void DropQueued() { queue_.Stop(); }
    // DropQueued, then waits for the running request to end and joins the
    // thread. Not from the logic thread; whatever the running request waits
    // for on the Qt thread must have been released first (QtThreadCalls::Stop).
    void Stop();

private:
    TaskQueue queue_;
    QThread thread_;
};

}  // namespace halvoran
