// A WindowUi double that records every call: list rows and selections,
// control texts and states, moves, fonts, boxes and posted tasks.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/layout.h"
#include "app/logic_thread.h"
#include "app/status_bar.h"
#include "app/window_ui.h"
#include "support/recording_window.h"

namespace halvoran::test {

struct FakeList {
    std::vector<std::string> Rows;
    int Selected = -1;
};

// Also the logic thread: tasks posted to it wait until the test runs them
// on its own thread, which is the logic thread.
class FakeUi : public WindowUi, public LogicQueue {
public:
    void ShowList(Control list, const std::vector<std::string>& rows, int selected) override {
        Lists[list] = {rows, selected};
    }
    void SelectRow(Control list, int row) override { Lists[list].Selected = row; }

    void SetControlText(Control control, const std::string& text) override { Texts[control] = text; }
    void EnableControl(Control control, bool enabled) override { Disabled[control] = !enabled; }
    bool Enabled(Control control) { return !Disabled[control]; }
    void MoveControls(const std::vector<ControlMove>& moves, const Rect& repaint, bool repaintAll) override {
        Moves.insert(Moves.end(), moves.begin(), moves.end());
        Invalidated.push_back(repaint);
        if (repaintAll) ++WholeInvalidations;
    }
    Size ControlSize(Control control) override { return Sizes[control]; }
    void SetControlFont(Control control, int pixelHeight) override { Fonts[control] = pixelHeight; }

    void SetCaption(const std::string& caption) override { Caption = caption; }
    void ShowAboutItem(const std::string& text) override { AboutItem = text; }
    void ShowAboutBox() override { ++AboutBoxes; }
    ScreenMetrics Screen() override { return {ScreenSize, Dpi}; }
    // The client area takes the placement's size.
    std::optional<SizeEvent> PlaceWindow(const Rect& rect) override {
        Placements.push_back(rect);
        return SizeEvent{0, rect.Width, rect.Height};
    }
    void EndDialog() override { ++Ended; }

    void ShowStatusBar(const CColorStatusBar& bar) override {
        if (StatusLabel.empty()) {
            StatusLabel = bar.PartText(0);
            return;
        }
        Shown.push_back({bar.PartText(1), bar.PartColor(1) == CColorStatusBar::ErrorColor});
    }

    bool AskOkCancel(const std::string& text, bool) override {
        Questions.push_back(text);
        if (WhileAsking) WhileAsking();
        return AnswerOk;
    }
    std::optional<std::string> AskSavePath(const SaveFilter&) override { return std::nullopt; }

    BrowserView& Browser() override { return View; }
    BrowserArea BrowserAreaSize() override { return {1200, 700}; }

    void Post(std::function<void()> task) override {
        {
            std::lock_guard lock(mutex_);
            posted_.push_back(std::move(task));
        }
        postedSignal_.notify_all();
    }
    bool IsCurrent() const override { return std::this_thread::get_id() == windowThread_; }

    // Blocks until a task has been posted.
    void WaitForPosted() {
        std::unique_lock lock(mutex_);
        postedSignal_.wait(lock, [this] { return !posted_.empty(); });
    }
    // Runs the posted tasks here, on the window's thread; returns how many ran.
    int RunPosted() {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(posted_);
        }
        for (auto& task : tasks) task();
        return static_cast<int>(tasks.size());
    }
    // Destroys the posted tasks unrun, as a window that has ended does.
    void DropPosted() {
        std::lock_guard lock(mutex_);
        posted_.clear();
    }

    std::map<Control, FakeList> Lists;
    std::map<Control, std::string> Texts;
    std::map<Control, bool> Disabled;
    std::map<Control, Size> Sizes;
    std::map<Control, int> Fonts;
    std::vector<ControlMove> Moves;
    std::vector<Rect> Placements;
    std::vector<Rect> Invalidated;
    int WholeInvalidations = 0;
    std::string Caption;
    std::string AboutItem;
    int AboutBoxes = 0;
    int Ended = 0;
    std::string StatusLabel;
    std::vector<StatusLine> Shown;  // status messages as painted: text, red
    std::vector<std::string> Questions;
    bool AnswerOk = true;
    std::function<void()> WhileAsking;
    RecordingBrowser View;
    Size ScreenSize{1920, 1080};
    int Dpi = 96;

private:
    std::thread::id windowThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable postedSignal_;
    std::deque<std::function<void()>> posted_;
};

}  // namespace halvoran::test
