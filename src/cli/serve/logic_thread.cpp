/*
 * Runs posted tasks one at a time on a single worker thread, in posting order. Run wraps a task
 * with a promise so its caller can block until the task finishes. Stop empties the queue, and each
 * dropped task's destructor breaks its promise, so a blocked caller gets false instead of waiting
 * for good.
 */
#include "cli/serve/logic_thread.h"

#include <future>
#include <memory>

namespace halvoran::serve {

LogicThread::LogicThread() : thread_([this] { Loop(); }) {}

void LogicThread::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

bool LogicThread::Run(std::function<void()> task) {
    // On the logic thread itself, queuing and then waiting would deadlock, so the task runs
    // inline.
    if (IsCurrent()) {
        task();
        return true;
    }
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> done = ran->get_future();
    Post([task = std::move(task), ran] {
        task();
        ran->set_value();
    });
    try {
        done.get();
        return true;
    } catch (const std::future_error&) {
        return false;  // dropped unrun: the promise was broken
    }
}

void LogicThread::Stop() {
    // The dropped tasks are destroyed when this returns, after the lock is released, so breaking
    // their promises runs unlocked.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(tasks_);
    }
    wake_.notify_all();
    if (!IsCurrent() && thread_.joinable()) thread_.join();
}

void LogicThread::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
    }
}

}  // namespace halvoran::serve
