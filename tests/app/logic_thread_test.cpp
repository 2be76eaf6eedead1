// The Qt-free logic thread: requests run in order on its own thread, one at a
// time; Stop waits for the running one, drops the queued ones and every later
// one, destroying them unrun so that whoever waits on them is released.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "app/logic_thread.h"

namespace halvoran {
namespace {

TEST(LogicThread, RunsRequestsInOrderOneAtATime) {
    LogicThread logic;
    std::vector<int> order;
    std::atomic<int> running{0}, overlapped{0};
    std::promise<void> done;
    for (int i = 0; i < 200; ++i) {
        logic.Post([&, i] {
            if (++running > 1) ++overlapped;
            if (!logic.IsCurrent()) order.push_back(-1);
            order.push_back(i);
            --running;
            if (i == 199) done.set_value();
        });
    }
    EXPECT_FALSE(logic.IsCurrent());
    done.get_future().wait();
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(overlapped, 0);
}

TEST(LogicThread, StopWaitsForTheRunningRequestAndDropsTheRest) {
    LogicThread logic;
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> firstEnded{false};
    logic.Post([&] {
        started.set_value();
        released.wait();
        firstEnded = true;
    });
    // A request waiting in the queue, and someone waiting for its result.
    auto result = std::make_shared<std::promise<int>>();
    std::future<int> waiting = result->get_future();
    logic.Post([result] { result->set_value(1); });
    result.reset();
    started.get_future().wait();

    std::thread stopper([&] { logic.Stop(); });
    // The queued request is dropped at once, which releases its waiter.
    EXPECT_THROW(waiting.get(), std::future_error);
    EXPECT_FALSE(firstEnded);
    release.set_value();
    stopper.join();
    EXPECT_TRUE(firstEnded) << "Stop returned before the running request ended";

    std::atomic<bool> late{false};
    logic.Post([&] { late = true; });
    EXPECT_FALSE(late);
}

}  // namespace
}  // namespace halvoran
