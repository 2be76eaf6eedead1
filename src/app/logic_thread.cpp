/*
 * Runs posted tasks in order on one dedicated thread. TaskQueue holds the tasks under a mutex, and
 * one pump drains them with RunFor. LogicThread owns a TaskQueue and a thread that pumps it until
 * Stop. Tasks that are dropped or refused are destroyed outside the lock, so whatever their
 * destruction releases may post again without deadlocking.
 */
#include "app/logic_thread.h"

#include <cassert>
#include <utility>

namespace halvoran {

bool TaskQueue::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            tasks_.push_back(std::move(task));
            posted_.notify_one();
            return true;
        }
    }
    // Destroyed here, outside the lock: what it releases may post again.
    return false;
}

std::function<void()> TaskQueue::Take() {
    std::lock_guard lock(mutex_);
    // Returning none once stopped makes RunPending quit between tasks as soon as Stop runs, even
    // with tasks left.
    if (stopped_ || tasks_.empty()) return {};
    std::function<void()> next = std::move(tasks_.front());
    tasks_.pop_front();
    return next;
}

void TaskQueue::RunPending() {
    while (std::function<void()> task = Take()) task();
}

bool TaskQueue::RunFor(std::chrono::milliseconds wait) {
    {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups and a task posted before the wait began.
        posted_.wait_for(lock, wait, [this] { return stopped_ || !tasks_.empty(); });
    }
    RunPending();
    return !Stopped();
}

void TaskQueue::Stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        dropped.swap(tasks_);
        posted_.notify_all();
    }
    // dropped is destroyed outside the lock.
}

bool TaskQueue::Stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

LogicThread::LogicThread() {
    thread_ = std::thread([this] {
        // The hour is only a timeout. The loop ends only when RunFor reports the queue stopped.
        while (queue_.RunFor(std::chrono::hours(1))) {
        }
    });
    id_ = thread_.get_id();
}

LogicThread::~LogicThread() { Stop(); }

void LogicThread::Post(std::function<void()> task) { queue_.Post(std::move(task)); }

void LogicThread::Stop() {
    // A thread cannot join itself, so Stop from a task would fail.
    assert(!IsCurrent());
    queue_.Stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace halvoran
