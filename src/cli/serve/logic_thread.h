// The logic thread of `serve`: the window's logic, the navigation events and
// the page's commands run here one after another, in the order posted.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace halvoran::serve {

class LogicThread {
public:
    LogicThread();
    ~LogicThread() { Stop(); }
    LogicThread(const LogicThread&) = delete;
    LogicThread& operator=(const LogicThread&) = delete;

    // Queues task and returns at once. After Stop the task is destroyed unrun,
    // which releases anyone waiting on it.
    void Post(std::function<void()> task);
    // Runs task here and waits for it; false when it was dropped unrun.
    bool Run(std::function<void()> task);
    bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
    // Drops queued tasks and ends the thread after the task it is running;
    // waits for that end unless called on the thread itself.
    void Stop();

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace halvoran::serve
