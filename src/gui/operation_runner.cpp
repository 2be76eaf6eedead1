#include "gui/operation_runner.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace halvoran {

OperationRunner::OperationRunner(QWidget* window, QWidget* browser)
    : guard_(window, browser), qtThread_(std::this_thread::get_id()) {
    logicThread_ = std::thread([this] { LogicThreadLoop(); });
    logicThreadId_ = logicThread_.get_id();
}

OperationRunner::~OperationRunner() {
    Drop();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    logicThread_.join();
}

uint64_t OperationRunner::Enqueue(std::function<void()>& task) {
    std::lock_guard lock(mutex_);
    if (!accepting_) return 0;
    queue_.push_back({++queuedCount_, std::move(task)});
    return queuedCount_;
}

void OperationRunner::PostRunNext() {
    QMetaObject::invokeMethod(&context_, [this] { if (!busy_) RunNext(); }, Qt::QueuedConnection);
}

void OperationRunner::Post(std::function<void()> task) {
    // A refused task is destroyed here, outside the lock.
    if (Enqueue(task) != 0) PostRunNext();
}

void OperationRunner::Run(std::function<void()> task) {
    const uint64_t number = Enqueue(task);
    if (number == 0 || busy_) return;
    while (lastRun_ < number && RunNext()) {
    }
}

void OperationRunner::Drop() {
    std::deque<Queued> dropped;
    {
        std::lock_guard lock(mutex_);
        accepting_ = false;
        dropped.swap(queue_);
    }
    // Destroyed unrun outside the lock: a worker waiting on one is released
    // and may post again.
}

bool OperationRunner::IsLogicThread() const {
    const std::thread::id self = std::this_thread::get_id();
    return self == qtThread_ || self == logicThreadId_;
}

bool OperationRunner::RunNext() {
    Queued next;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return false;
        next = std::move(queue_.front());
        queue_.pop_front();
    }
    lastRun_ = next.Number;
    RunOperation(std::move(next.Task));
    // The rest runs on later turns of the event loop.
    bool more;
    {
        std::lock_guard lock(mutex_);
        more = !queue_.empty();
    }
    if (more) PostRunNext();
    return true;
}

void OperationRunner::RunOperation(std::function<void()> task) {
    busy_ = true;
    guard_.Engage();
    QEventLoop loop;
    loop_ = &loop;
    {
        std::lock_guard lock(mutex_);
        job_ = std::move(task);
    }
    wake_.notify_all();
    // The end of the operation is a posted call, so it cannot come before exec.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    loop_ = nullptr;
    // Input that the window system held back meanwhile reaches the guard
    // now and is dropped: a click during the wait is not acted on later.
    QCoreApplication::processEvents();
    guard_.Release();
    busy_ = false;
}

void OperationRunner::OperationEnded() {
    if (loop_ != nullptr) loop_->quit();
}

void OperationRunner::RunOnQtThreadAndWait(const std::function<void()>& call) {
    QMetaObject::invokeMethod(&context_, [&call] { call(); }, Qt::BlockingQueuedConnection);
}

void OperationRunner::LogicThreadLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || job_; });
        if (!job_) return;
        std::function<void()> job = std::move(job_);
        job_ = nullptr;
        lock.unlock();
        job();
        job = nullptr;
        QMetaObject::invokeMethod(&context_, [this] { OperationEnded(); }, Qt::QueuedConnection);
        lock.lock();
    }
}

}  // namespace halvoran
