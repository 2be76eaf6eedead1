// The Qt window as the logic sees it: WindowUi on the logic thread. What the
// logic shows is queued for the Qt thread and the call returns at once; what
// it asks (a size, the screen, an answer) is carried over and waited for.
// The widgets are touched on the Qt thread only.
#pragma once
#include "app/window_ui.h"

namespace halvoran {

class MainWindow;
class QtThreadCalls;

class LogicUi final : public WindowUi {
public:
    LogicUi(MainWindow& window, QtThreadCalls& calls, BrowserView& browser)
        : window_(window), calls_(calls), browser_(browser) {}

    void SetCaption(const std::string& caption) override;
    void SetControlText(Control control, const std::string& text) override;
    void ShowList(Control list, const std::vector<std::string>& rows, int selected) override;
    void SelectRow(Control list, int row) override;
    void EnableControl(Control control, bool enabled) override;
    ScreenMetrics Screen() override;
    std::optional<SizeEvent> PlaceWindow(const Rect& rect) override;
    void SetControlFont(Control control, int pixelHeight) override;
    Size ControlSize(Control control) override;
    void MoveControls(const std::vector<ControlMove>& moves, const Rect& repaint, bool repaintAll) override;
    void ShowStatusBar(const CColorStatusBar& bar) override;
    // The browser host: callable from any thread.
    BrowserView& Browser() override { return browser_; }
    BrowserArea BrowserAreaSize() override;
    void ShowAboutItem(const std::string& text) override;
    void ShowAboutBox() override;
    void EndDialog() override;
    bool AskOkCancel(const std::string& text, bool warningIcon) override;
    std::optional<std::string> AskSavePath(const SaveFilter& filter) override;

private:
    MainWindow& window_;
    QtThreadCalls& calls_;
    BrowserView& browser_;
};

}  // namespace halvoran
