/*
 * Runs questions through shared state. Ask publishes a question under a fresh id, then waits on
 * answered_ for Answer, AnswerAllWith or the time-out. Afterwards it clears the question from the
 * window state only if that state still shows the same id.
 */
#include "cli/serve/question_broker.h"

namespace halvoran::serve {

bool QuestionBroker::Ask(const std::string& text, bool warning) {
    uint64_t id;
    {
        std::lock_guard lock(mutex_);
        if (fixedAnswer_) return *fixedAnswer_;
        // Answer checks openId_, so an answer to an older id is refused.
        id = openId_ = ++lastId_;
        answer_.reset();
    }
    state_.Update([&](WindowState& s) { s.Question = QuestionState{id, text, warning}; });

    bool ok = false;
    {
        std::unique_lock lock(mutex_);
        answered_.wait_for(lock, timeout_, [&] { return answer_.has_value() || fixedAnswer_.has_value(); });
        // When neither value is set the wait timed out, and ok stays false.
        if (answer_) ok = *answer_;
        else if (fixedAnswer_) ok = *fixedAnswer_;
        openId_ = 0;
    }
    state_.Update([&](WindowState& s) {
        if (s.Question && s.Question->Id == id) s.Question.reset();
    });
    return ok;
}

bool QuestionBroker::Answer(uint64_t id, bool ok) {
    {
        std::lock_guard lock(mutex_);
        if (id == 0 || id != openId_ || answer_) return false;
        answer_ = ok;
    }
    answered_.notify_all();
    return true;
}

void QuestionBroker::AnswerAllWith(bool ok) {
    {
        std::lock_guard lock(mutex_);
        fixedAnswer_ = ok;
    }
    answered_.notify_all();
}

}  // namespace halvoran::serve
