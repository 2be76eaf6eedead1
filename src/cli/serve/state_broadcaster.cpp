/*
 * Keeps one window state with a revision counter. Update applies a change to a copy and bumps the
 * revision only when the result differs, then wakes the waiters. NextEvent blocks until the
 * revision passes the caller's seen value, the wait runs out or Close is called. StateStream turns
 * the empty results into occasional keep-alive comments.
 */
#include "cli/serve/state_broadcaster.h"

namespace halvoran::serve {

namespace {

// A comment line every this many quiet waits keeps proxies and tunnels from
// closing an idle stream, and lets the host notice a tab that went away.
constexpr int kQuietCallsPerKeepAlive = 15;

}  // namespace

uint64_t StateBroadcaster::Update(const std::function<void(WindowState&)>& change) {
    {
        std::lock_guard lock(mutex_);
        WindowState next = state_;
        change(next);
        // An unchanged state keeps its revision, so streams send nothing for an update that
        // changed nothing.
        if (next == state_) return revision_;
        state_ = std::move(next);
        ++revision_;
    }
    changed_.notify_all();
    return Revision();
}

WindowState StateBroadcaster::Snapshot() const {
    std::lock_guard lock(mutex_);
    return state_;
}

uint64_t StateBroadcaster::Revision() const {
    std::lock_guard lock(mutex_);
    return revision_;
}

std::optional<std::string> StateBroadcaster::NextEvent(uint64_t& seen, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [&] { return closed_ || revision_ > seen; });
    if (closed_) return std::nullopt;
    // An empty string means the wait ran out with no change; nullopt means the broadcaster is
    // closed.
    if (revision_ <= seen) return std::string();
    seen = revision_;
    return EventText(state_, revision_);
}

void StateBroadcaster::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

std::string StateBroadcaster::EventText(const WindowState& state, uint64_t revision) {
    return "id: " + std::to_string(revision) + "\nevent: state\ndata: " + ToJson(state, revision) + "\n\n";
}

bool StateStream::Next(std::string& chunk) {
    std::optional<std::string> event = broadcaster_.NextEvent(seen_, wait_);
    if (!event) return false;
    chunk = std::move(*event);
    if (!chunk.empty()) {
        quietCalls_ = 0;
    } else if (++quietCalls_ >= kQuietCallsPerKeepAlive) {
        quietCalls_ = 0;
        chunk = ": keep-alive\n\n";
    }
    return true;
}

}  // namespace halvoran::serve
