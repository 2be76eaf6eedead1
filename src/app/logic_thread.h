// Where the window's logic runs: one thread that runs requests in the order
// they were posted. Front ends post window events (a click, a resize, a close
// request, a navigation) and workers post what they must run on the window
// (the Disconnect command); nothing else touches the logic's state.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace halvoran {

// The thread the logic runs on, as the logic sees it.
class LogicQueue {
public:
    virtual ~LogicQueue() = default;
    // Any thread: queues task and returns at once. Tasks run in the order
    // they were posted; once the queue has stopped, task is destroyed unrun
    // (which releases anyone waiting on it).
    virtual void Post(std::function<void()> task) = 0;
    // True on the thread that runs the tasks.
    virtual bool IsCurrent() const = 0;
};

// The tasks themselves, run by whichever thread pumps them.
class TaskQueue {
public:
    TaskQueue() = default;
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // Any thread; false, destroying task unrun, once stopped.
    bool Post(std::function<void()> task);
    // Runs the tasks queued so far, in order, until the queue is empty or stopped.
    void RunPending();
    // Waits up to wait for a task unless one is queued or the queue stopped,
    // then runs what is queued; false once stopped.
    bool RunFor(std::chrono::milliseconds wait);
    // Drops the queued tasks and every later one and wakes a waiting pump. A
    // task running meanwhile runs to its end.
    void Stop();
    bool Stopped() const;

private:
    // The next task, or none when empty or stopped.
    std::function<void()> Take();

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
    bool stopped_ = false;
};

// A std::thread that runs a TaskQueue until it is stopped.
class LogicThread final : public LogicQueue {
public:
    LogicThread();
    // Stops and joins.
    ~LogicThread() override;
    LogicThread(const LogicThread&) = delete;
    LogicThread& operator=(const LogicThread&) = delete;

    void Post(std::function<void()> task) override;
    bool IsCurrent() const override { return std::this_thread::get_id() == id_; }
    // Drops the queued tasks and every later one; a running task runs on.
    // Lets a front end release what the running task waits for before Stop.
    void DropQueued() { queue_.Stop(); }
    // DropQueued, then waits for the running task to end and joins the
    // thread. Not from the logic thread itself.
    void Stop();

private:
    TaskQueue queue_;
    std::thread thread_;
    std::thread::id id_;
};

}  // namespace halvoran
