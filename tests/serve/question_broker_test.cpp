// Questions asked in the page: the first answer of any tab decides, a stale
// or repeated answer changes nothing, no answer within the time-out counts as
// Cancel, and a fixed answer (the program ends) releases the open question.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "cli/serve/question_broker.h"

namespace halvoran::serve {
namespace {

using namespace std::chrono_literals;

// Waits until the state shows a question and returns its id.
uint64_t AskedId(StateBroadcaster& state) {
    for (int i = 0; i < 2000; ++i) {
        if (auto q = state.Snapshot().Question) return q->Id;
        std::this_thread::sleep_for(1ms);
    }
    return 0;
}

TEST(QuestionBrokerTest, TheFirstAnswerDecidesAndTheQuestionLeavesTheState) {
    for (bool ok : {true, false}) {
        StateBroadcaster state;
        QuestionBroker broker(state, 10s);
        auto asked = std::async(std::launch::async, [&] {
            return broker.Ask("Download in process , do you sure stop the app? ", false);
        });
        const uint64_t id = AskedId(state);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(state.Snapshot().Question->Text, "Download in process , do you sure stop the app? ");
        EXPECT_FALSE(broker.Answer(id + 1, true));  // not the open question
        EXPECT_TRUE(broker.Answer(id, ok));
        EXPECT_FALSE(broker.Answer(id, !ok));  // a second tab is too late
        EXPECT_EQ(asked.get(), ok);
        EXPECT_FALSE(state.Snapshot().Question);
        EXPECT_FALSE(broker.Answer(id, ok));
    }
}

TEST(QuestionBrokerTest, NoAnswerInTimeCountsAsCancel) {
    StateBroadcaster state;
    QuestionBroker broker(state, 30ms);
    EXPECT_FALSE(broker.Ask("The printer is rebooting. Are you sure to stop the Configuration Tool anyway!", false));
    EXPECT_FALSE(state.Snapshot().Question);
}

TEST(QuestionBrokerTest, AFixedAnswerReleasesTheOpenQuestionAndAnswersLaterOnes) {
    StateBroadcaster state;
    QuestionBroker broker(state, 10s);
    auto asked = std::async(std::launch::async, [&] { return broker.Ask("conf.cfg already exists, overwrite it?", true); });
    ASSERT_NE(AskedId(state), 0u);
    broker.AnswerAllWith(true);
    EXPECT_TRUE(asked.get());
    EXPECT_TRUE(broker.Ask("again", false));
}

}  // namespace
}  // namespace halvoran::serve
