// The window as the logic sees it. The logic may run on the thread of an
// operation (OperationRunner); every call that reaches a widget is carried
// over to the Qt thread and waited for, so the window's controls are only
// ever touched there.
#pragma once
#include "app/window_ui.h"

namespace halvoran {

class MainWindow;
class OperationRunner;

class LogicUi final : public WindowUi {
public:
    LogicUi(MainWindow& window, OperationRunner& runner) : window_(window), runner_(runner) {}

    void ClearList(Control list) override;
    void InsertRow(Control list, int row, const std::string& text) override;
    void SelectRow(Control list, int row) override;
    int SelectedRow(Control list) override;
    void SetRowHint(Control list, int row, const std::string& hint, bool attached) override;
    void SetControlText(Control control, const std::string& text) override;
    void EnableControl(Control control, bool enabled) override;
    void MoveControl(Control control, const Rect& rect) override;
    Size ControlSize(Control control) override;
    void SetControlFont(Control control, int pixelHeight) override;
    void SetCaption(const std::string& caption) override;
    bool AddAboutMenuItem(const std::string& text) override;
    void ShowAboutBox() override;
    Size PrimaryScreenSize() override;
    int LogicalPixelsPerInchY() override;
    void PlaceWindow(const Rect& rect) override;
    void Invalidate(const Rect& rect) override;
    void InvalidateAll() override;
    void EndDialog() override;
    void CreateStatusBar(const CColorStatusBar& bar) override;
    void RepaintStatusBar(const CColorStatusBar& bar) override;
    bool AskOkCancel(const std::string& text, bool warningIcon) override;
    std::optional<std::string> AskSavePath(const SaveFilter& filter) override;
    // The browser host: callable from any thread.
    BrowserView& Browser() override;
    BrowserArea BrowserAreaSize() override;
    void PostToWindowThread(std::function<void()> task) override;
    bool IsWindowThread() override;

private:
    MainWindow& window_;
    OperationRunner& runner_;
};

}  // namespace halvoran
