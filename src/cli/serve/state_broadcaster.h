// Holds the window's state with a revision number and hands every change to
// any number of subscribers as server-sent events. A subscriber's first event
// is the whole current state, so a tab opened late shows what the others
// show; later events carry the whole state again (it is small), so a slow
// tab that misses a revision still ends up where the others are.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "cli/serve/window_state.h"

namespace halvoran::serve {

class StateBroadcaster {
public:
    // Applies change under the lock; the revision moves on only when the
    // state really changed. Returns the revision after the change.
    uint64_t Update(const std::function<void(WindowState&)>& change);
    WindowState Snapshot() const;
    uint64_t Revision() const;

    // Waits up to wait for a revision beyond seen. Gives the event text for
    // the current state and moves seen on; an empty text when nothing
    // changed in time; nullopt once closed.
    std::optional<std::string> NextEvent(uint64_t& seen, std::chrono::milliseconds wait);
    // Ends every subscriber's wait for good (the program ends).
    void Close();

    // "id: REV", "event: state" and the state's JSON as one event.
    static std::string EventText(const WindowState& state, uint64_t revision);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    WindowState state_;
    uint64_t revision_ = 1;
    bool closed_ = false;
};

// One subscriber's stream: the first call gives the whole state at once,
// later calls wait (up to wait each) for the next change.
class StateStream {
public:
    explicit StateStream(StateBroadcaster& broadcaster, std::chrono::milliseconds wait = std::chrono::seconds(1))
        : broadcaster_(broadcaster), wait_(wait) {}
    // False once the broadcaster is closed; chunk empty when nothing changed.
    bool Next(std::string& chunk);

private:
    StateBroadcaster& broadcaster_;
    std::chrono::milliseconds wait_;
    uint64_t seen_ = 0;
    int quietCalls_ = 0;
};

}  // namespace halvoran::serve
