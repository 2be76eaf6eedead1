// Calls from the logic thread to the Qt thread. Show calls are queued and
// return at once; Ask waits for a result (a size, an answer to a question).
// Both run on the Qt thread in the order they were made. Once stopped (the
// window has closed), queued calls are dropped, later ones are not made and
// Ask returns a default value at once, so the logic thread never waits for a
// window that is gone and the Qt thread never waits for the logic thread.
#pragma once
#include <QObject>
#include <QThread>

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "app/logic_thread.h"

namespace halvoran {

class QtThreadCalls final : public QObject {
    Q_OBJECT
public:
    // Created on the Qt thread.
    QtThreadCalls() = default;

    // Any thread: queues call for the Qt thread and returns at once.
    void Show(std::function<void()> call);

    // Not the Qt thread: runs call there and returns its result; a default
    // result when stopped before it ran.
    template <class Call>
    auto Ask(Call call) -> std::invoke_result_t<Call&> {
        Q_ASSERT(QThread::currentThread() != thread());
        using Result = std::invoke_result_t<Call&>;
        auto answer = std::make_shared<std::promise<Result>>();
        std::future<Result> future = answer->get_future();
        Show([&call, answer = std::move(answer)] {
            if constexpr (std::is_void_v<Result>) {
                call();
                answer->set_value();
            } else {
                answer->set_value(call());
            }
        });
        try {
            return future.get();
        } catch (const std::future_error&) {
            // Dropped unrun: the window has gone.
            if constexpr (!std::is_void_v<Result>) return Result{};
        }
    }

    // The Qt thread: drops the queued calls and every later one.
    void Stop();

private:
    TaskQueue calls_;
};

}  // namespace halvoran
