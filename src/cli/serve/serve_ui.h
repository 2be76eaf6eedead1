// The window for the browser page: what the window's logic shows goes into
// the state model, which every tab draws; questions go to the question
// broker, Save As to the download shelf. Placement, fonts and sizes are the
// page's own business: it lays the band out by the window's rule for each
// tab's size.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/logic_thread.h"
#include "app/window_ui.h"
#include "cli/serve/download_shelf.h"
#include "cli/serve/question_broker.h"
#include "cli/serve/state_broadcaster.h"
#include "texts/texts.h"

namespace halvoran::serve {

// The control's name in the page ("ConnectButton").
const char* ControlName(Control control);

// The About box's title (not bilingual).
inline constexpr const char* kAboutTitle = "About Config Tool";
// The standard buttons' texts, as Qt's Chinese catalogue has them.
inline constexpr TextPair kOkButton{"OK", "确定"};
inline constexpr TextPair kCancelButton{"Cancel", "取消"};

class ServeUi final : public WindowUi {
public:
    ServeUi(StateBroadcaster& state, QuestionBroker& questions, DownloadShelf& downloads, LogicQueue& logic,
            BrowserView& browser);

    // The standard buttons in the language the settings file chose (once it is read).
    void ShowStandardButtons();
    // Waits until the window's logic has ended the window, or the time runs out.
    bool WaitForEnd(std::chrono::milliseconds limit);
    bool Ended() const { return ended_; }

    void SetCaption(const std::string& caption) override;
    void SetControlText(Control control, const std::string& text) override;
    void ShowList(Control list, const std::vector<std::string>& rows, int selected) override;
    void SelectRow(Control list, int row) override;
    void SetRowHint(Control list, int row, const std::string& hint, bool attached) override;
    void EnableControl(Control control, bool enabled) override;
    ScreenMetrics Screen() override { return {}; }
    std::optional<SizeEvent> PlaceWindow(const Rect&) override { return std::nullopt; }
    void SetControlFont(Control, int) override {}
    Size ControlSize(Control) override { return {}; }
    void MoveControls(const std::vector<ControlMove>&, const Rect&, bool) override {}
    void ShowStatusBar(const CColorStatusBar& bar) override;
    BrowserView& Browser() override { return browser_; }
    BrowserArea BrowserAreaSize() override { return {}; }
    void ShowAboutItem(const std::string& text) override;
    void ShowAboutBox() override {}
    void EndDialog() override;
    bool AskOkCancel(const std::string& text, bool warningIcon) override;
    std::optional<std::string> AskSavePath(const SaveFilter& filter) override;

private:
    StateBroadcaster& state_;
    QuestionBroker& questions_;
    DownloadShelf& downloads_;
    LogicQueue& logic_;
    BrowserView& browser_;
    std::mutex endMutex_;
    std::condition_variable endChanged_;
    std::atomic<bool> ended_{false};
};

}  // namespace halvoran::serve
