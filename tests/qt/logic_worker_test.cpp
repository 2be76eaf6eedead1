// The desktop program's logic thread (LogicWorker) and the calls it makes
// back to the Qt thread (QtThreadCalls): requests run in order on the logic
// thread, the Qt thread keeps running while one is busy, shutdown releases a
// request waiting for the Qt thread and drops the rest, and calls made after
// the window closed neither run nor hold the logic thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gui/logic_worker.h"
#include "gui/qt_thread_calls.h"

namespace halvoran {
namespace {

// Runs the Qt thread's events until done() or timeoutMs.
bool RunQtUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Records that it was destroyed, and whether it ran first.
struct Probe {
    std::shared_ptr<std::atomic<int>> Ran = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> Destroyed = std::make_shared<std::atomic<int>>(0);
    std::function<void()> Task() {
        std::shared_ptr<void> marker(nullptr, [destroyed = Destroyed](void*) { ++*destroyed; });
        return [ran = Ran, marker] { ++*ran; };
    }
};

TEST(LogicWorker, RunsRequestsInOrderOnItsOwnThread) {
    LogicWorker worker;
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> offThread{true};
    const QThread* qtThread = QThread::currentThread();
    // From the Qt thread and from another thread at once: each poster's
    // requests keep their order.
    std::thread other([&] {
        for (int i = 1000; i < 1100; ++i) worker.Post([&, i] { std::lock_guard lock(mutex); order.push_back(i); });
    });
    for (int i = 0; i < 100; ++i) {
        worker.Post([&, i] {
            if (!worker.IsCurrent() || QThread::currentThread() == qtThread) offThread = false;
            std::lock_guard lock(mutex);
            order.push_back(i);
        });
    }
    other.join();
    EXPECT_FALSE(worker.IsCurrent());
    ASSERT_TRUE(RunQtUntil([&] {
        std::lock_guard lock(mutex);
        return order.size() == 200;
    }));
    EXPECT_TRUE(offThread);
    std::vector<int> mine, theirs;
    for (int n : order) (n < 1000 ? mine : theirs).push_back(n);
    EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
    EXPECT_TRUE(std::is_sorted(theirs.begin(), theirs.end()));
}

TEST(LogicWorker, ARequestWhileBusyWaitsAndTheQtThreadKeepsRunning) {
    LogicWorker worker;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> firstRunning{false}, secondRan{false};
    worker.Post([&] {
        firstRunning = true;
        released.wait();
    });
    ASSERT_TRUE(RunQtUntil([&] { return firstRunning.load(); }));
    worker.Post([&] { secondRan = true; });

    // The Qt thread posts without waiting and its timers keep firing.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    RunQtUntil([] { return false; }, 200);
    EXPECT_GT(ticks, 10);
    EXPECT_FALSE(secondRan) << "ran beside the busy request";

    release.set_value();
    EXPECT_TRUE(RunQtUntil([&] { return secondRan.load(); }));
}

TEST(LogicWorker, ShutdownReleasesARequestWaitingForTheQtThreadAndDropsTheRest) {
    auto calls = std::make_unique<QtThreadCalls>();
    LogicWorker worker;
    std::atomic<bool> asking{false};
    std::atomic<int> answer{-1};
    // The running request asks the Qt thread for a size, which the Qt
    // thread never gets round to answering: it is shutting down.
    worker.Post([&] {
        asking = true;
        answer = calls->Ask([] { return 42; });
    });
    Probe queued;
    worker.Post(queued.Task());
    while (!asking) std::this_thread::yield();

    // As the window's end does it: nothing more for the logic, nothing more
    // for the window, then the join, which returns as the Ask is released.
    worker.DropQueued();
    calls->Stop();
    worker.Stop();
    EXPECT_EQ(answer, 0) << "a dropped question answers with the default";
    EXPECT_EQ(*queued.Ran, 0);
    EXPECT_EQ(*queued.Destroyed, 1);

    Probe late;
    worker.Post(late.Task());
    EXPECT_EQ(*late.Ran, 0);
    EXPECT_EQ(*late.Destroyed, 1) << "a request after shutdown is destroyed at once";
}

TEST(QtThreadCalls, RunOnTheQtThreadInOrderAndNotAfterTheWindowClosed) {
    QtThreadCalls calls;
    LogicWorker worker;
    std::vector<int> shown;
    std::atomic<int> asked{0};
    const QThread* qtThread = QThread::currentThread();
    worker.Post([&] {
        calls.Show([&] { shown.push_back(1); });
        calls.Show([&] { shown.push_back(2); });
        // Waits for the two shows before it, on the Qt thread.
        asked = calls.Ask([&] { return QThread::currentThread() == qtThread ? static_cast<int>(shown.size()) : -1; });
    });
    ASSERT_TRUE(RunQtUntil([&] { return asked != 0; }));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(shown, (std::vector<int>{1, 2}));

    // The window closes; a worker's status and question come afterwards.
    calls.Stop();
    std::atomic<bool> done{false};
    std::atomic<bool> answer{true};
    worker.Post([&] {
        calls.Show([&] { shown.push_back(3); });
        answer = calls.Ask([] { return true; });
        done = true;
    });
    ASSERT_TRUE(RunQtUntil([&] { return done.load(); })) << "the logic thread waited for a closed window";
    EXPECT_FALSE(answer) << "no answer counts as Cancel";
    RunQtUntil([] { return false; }, 50);
    EXPECT_EQ(shown, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace halvoran
