/*
 * Stands in for the main window on a terminal: lists are kept in memory, status texts go through
 * the StatusPrinter, and boxes get their answers from OkAnswer and SavePath. Other threads queue
 * tasks with PostToWindowThread, and the main thread runs them in PumpPending or PumpUntil until
 * StopTasks closes the queue.
 */
#include "cli/terminal_ui.h"

#include <algorithm>
#include <chrono>

#include "app/status_bar.h"

namespace halvoran {

TerminalUi::TerminalUi(StatusPrinter& printer) : printer_(printer) {}

void TerminalUi::ClearList(Control list) { lists_[list] = {}; }

void TerminalUi::InsertRow(Control list, int row, const std::string& text) {
    auto& rows = lists_[list].Rows;
    // A row out of range is appended at the end: row -1 or 5 in a three-row list goes in at index
    // 3.
    if (row < 0 || static_cast<size_t>(row) > rows.size()) row = static_cast<int>(rows.size());
    rows.insert(rows.begin() + row, text);
}

void TerminalUi::SelectRow(Control list, int row) {
    List& l = lists_[list];
    // A row out of range clears the selection to -1.
    l.Selected = row >= 0 && static_cast<size_t>(row) < l.Rows.size() ? row : -1;
}

// operator[] makes an empty list for a control never filled, so the answer is -1.
int TerminalUi::SelectedRow(Control list) { return lists_[list].Selected; }

void TerminalUi::RepaintStatusBar(const CColorStatusBar& bar) {
    std::string text = bar.MessageText();
    printer_.Show(text);
    // The cause of a failure follows the system's text on a line of its own.
    if (const std::string cause = bar.CauseText(); !cause.empty()) printer_.Show(cause);
    // Only the message is recorded, never the cause, and a repeat of the last text is skipped, so
    // HasShown matches texts in order without duplicates.
    if (shown_.empty() || shown_.back() != text) shown_.push_back(std::move(text));
}

bool TerminalUi::HasShown(const std::string& text) const {
    return std::find(shown_.begin(), shown_.end(), text) != shown_.end();
}

// The icon flag is ignored, and the answer is whatever OkAnswer holds at the time.
bool TerminalUi::AskOkCancel(const std::string& text, bool) {
    printer_.Show(text);
    return OkAnswer;
}

std::optional<std::string> TerminalUi::AskSavePath(const SaveFilter&) { return SavePath; }

void TerminalUi::PostToWindowThread(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;  // task is destroyed unrun
        tasks_.push_back(std::move(task));
    }
    posted_.notify_one();
}

void TerminalUi::PumpUntil(const std::function<bool()>& done, unsigned stepMs) {
    for (;;) {
        PumpPending();
        if (done()) return;
        std::unique_lock lock(mutex_);
        // Returns at the step's end even with no tasks queued, so done() is checked again at least
        // every stepMs.
        posted_.wait_for(lock, std::chrono::milliseconds(stepMs), [this] { return !tasks_.empty(); });
    }
}

void TerminalUi::PumpPending() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs outside the lock, so a task may post further tasks, and this loop runs them too.
        task();
    }
}

void TerminalUi::StopTasks() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        // The dropped tasks are destroyed when this function returns, after the lock is released,
        // so their destructors may post without deadlocking.
        dropped.swap(tasks_);
    }
}

}  // namespace halvoran
