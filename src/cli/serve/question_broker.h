// The window's OK/Cancel questions, asked in the page. The logic thread asks
// and waits; whichever tab answers first decides for all of them. With no
// answer within the time-out (no tab open, a tab closed, a user gone) the
// question counts as Cancel, so the logic never waits for good.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "cli/serve/state_broadcaster.h"

namespace halvoran::serve {

inline constexpr std::chrono::milliseconds kQuestionTimeout{60000};

class QuestionBroker {
public:
    explicit QuestionBroker(StateBroadcaster& state, std::chrono::milliseconds timeout = kQuestionTimeout)
        : state_(state), timeout_(timeout) {}

    // Shows the question in every tab and waits for the answer; true only for OK.
    bool Ask(const std::string& text, bool warning);
    // A tab's answer to question id; false when that question is no longer open.
    bool Answer(uint64_t id, bool ok);
    // From now on every question, the open one included, gets this answer at
    // once: the program is ending (a signal answers as the CLI does).
    void AnswerAllWith(bool ok);

private:
    StateBroadcaster& state_;
    const std::chrono::milliseconds timeout_;
    std::mutex mutex_;
    std::condition_variable answered_;
    uint64_t lastId_ = 0;
    uint64_t openId_ = 0;
    std::optional<bool> answer_;
    std::optional<bool> fixedAnswer_;
};

}  // namespace halvoran::serve
