// The window for the browser page: what the window's logic shows goes into
// the state model, which every tab draws; questions go to the question
// broker, Save As to the download shelf. Placement, fonts and repainting are
// the page's own business (it lays the band out by the window's rule).
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/window_ui.h"
#include "cli/serve/download_shelf.h"
#include "cli/serve/logic_thread.h"
#include "cli/serve/question_broker.h"
#include "cli/serve/state_broadcaster.h"

namespace halvoran::serve {

// The control's name in the page ("ConnectButton").
const char* ControlName(Control control);

class ServeUi final : public WindowUi {
public:
    ServeUi(StateBroadcaster& state, QuestionBroker& questions, DownloadShelf& downloads, LogicThread& logic,
            BrowserView& browser);

    // Waits until the window's logic has ended the window, or the time runs out.
    bool WaitForEnd(std::chrono::milliseconds limit);
    bool Ended() const { return ended_; }

    void ClearList(Control list) override;
    void InsertRow(Control list, int row, const std::string& text) override;
    void SelectRow(Control list, int row) override;
    int SelectedRow(Control list) override;
    void SetControlText(Control control, const std::string& text) override;
    void EnableControl(Control control, bool enabled) override;
    void MoveControl(Control, const Rect&) override {}
    Size ControlSize(Control) override { return {}; }
    void SetControlFont(Control, int) override {}
    void SetCaption(const std::string& caption) override;
    bool AddAboutMenuItem(const std::string& text) override;
    void ShowAboutBox() override {}
    Size PrimaryScreenSize() override { return {}; }
    int LogicalPixelsPerInchY() override { return 96; }
    void PlaceWindow(const Rect&) override {}
    void Invalidate(const Rect&) override {}
    void InvalidateAll() override {}
    void EndDialog() override;
    void CreateStatusBar(const CColorStatusBar& bar) override { RepaintStatusBar(bar); }
    void RepaintStatusBar(const CColorStatusBar& bar) override;
    bool AskOkCancel(const std::string& text, bool warningIcon) override;
    std::optional<std::string> AskSavePath(const SaveFilter& filter) override;
    BrowserView& Browser() override { return browser_; }
    BrowserArea BrowserAreaSize() override { return {}; }
    void PostToWindowThread(std::function<void()> task) override { logic_.Post(std::move(task)); }
    bool IsWindowThread() override { return logic_.IsCurrent(); }

private:
    StateBroadcaster& state_;
    QuestionBroker& questions_;
    DownloadShelf& downloads_;
    LogicThread& logic_;
    BrowserView& browser_;
    std::mutex endMutex_;
    std::condition_variable endChanged_;
    std::atomic<bool> ended_{false};
};

// The About box's title and text (not bilingual).
inline constexpr const char* kAboutTitle = "About Config Tool";

}  // namespace halvoran::serve
