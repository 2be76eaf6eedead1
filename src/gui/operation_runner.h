// Runs the window's logic without freezing the window. Each operation (a
// command, a navigation event, a task a worker handed over) runs on a logic
// thread of its own while the Qt thread waits in a local event loop that
// keeps painting, laying out and firing timers but holds user input back
// (InputGuard). What the operation asks of the window is carried over to
// the Qt thread and waited for (OnQtThread), so the logic sees one window
// thread and decides in the same order as if it ran there.
//
// Operations never overlap: a task posted or a command requested while one
// runs waits in the queue and runs afterwards, in the order it arrived.
// Queued tasks run one per turn of the Qt event loop, so the user's input
// is handled between them (a worker's stream of status texts does not lock
// the window).
#pragma once
#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "gui/input_guard.h"

class QEventLoop;

namespace halvoran {

class OperationRunner {
public:
    // Created on the Qt thread; window is guarded while an operation runs.
    OperationRunner(QWidget* window, QWidget* browser);
    ~OperationRunner();
    OperationRunner(const OperationRunner&) = delete;
    OperationRunner& operator=(const OperationRunner&) = delete;

    // Any thread: queues task and returns at once. Tasks run in the order
    // they were posted; a task posted after Drop is destroyed without running.
    void Post(std::function<void()> task);
    // The Qt thread: queues task and runs it now, after the tasks queued
    // before it, unless an operation is already under way (then it runs
    // after that one, from the event loop).
    void Run(std::function<void()> task);
    // Drops the queued tasks and every later one.
    void Drop();

    // True on the Qt thread and on the thread running an operation: the
    // threads on which the logic acts as the window's thread.
    bool IsLogicThread() const;

    // Runs call on the Qt thread and returns its result; from the Qt thread
    // itself it is a plain call.
    template <class Call>
    auto OnQtThread(Call&& call) -> std::invoke_result_t<Call&> {
        if (std::this_thread::get_id() == qtThread_) return call();
        using Result = std::invoke_result_t<Call&>;
        if constexpr (std::is_void_v<Result>) {
            RunOnQtThreadAndWait([&] { call(); });
        } else {
            Result result{};
            RunOnQtThreadAndWait([&] { result = call(); });
            return result;
        }
    }

private:
    struct Queued {
        uint64_t Number;
        std::function<void()> Task;
    };

    void RunOnQtThreadAndWait(const std::function<void()>& call);
    // The task's number in the queue; 0 when refused.
    uint64_t Enqueue(std::function<void()>& task);
    void PostRunNext();
    // Runs the first queued task; false when there is none.
    bool RunNext();
    void RunOperation(std::function<void()> task);
    void OperationEnded();
    void LogicThreadLoop();

    QObject context_;  // posted calls to the Qt thread go through it
    InputGuard guard_;
    const std::thread::id qtThread_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Queued> queue_;
    uint64_t queuedCount_ = 0;
    bool accepting_ = true;
    std::function<void()> job_;  // the operation handed to the logic thread
    bool stopping_ = false;

    // Qt thread only.
    bool busy_ = false;
    uint64_t lastRun_ = 0;
    QEventLoop* loop_ = nullptr;

    // Declared last: started once everything above exists.
    std::thread logicThread_;
    std::thread::id logicThreadId_;
};

}  // namespace halvoran
