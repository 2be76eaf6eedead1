// The main window on screen: the controls of the window template, placed
// where CvkDlg's layout rule puts them, with Qt widgets. Everything here runs
// on the Qt thread (asserted in debug builds). The logic shows what it
// decides through LogicUi, which queues these calls; the window's own events
// (a click, a chosen row, a resize, a close request) go to the logic as
// requests posted to the logic thread, and the window never waits for them.
// While a request runs, the controls that could start another are disabled
// and the application's override cursor shows that the window is busy.
#pragma once
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "app/window_ui.h"
#include "gui/qt_thread_calls.h"

class QAction;
class QComboBox;

namespace halvoran {

class CvkDlg;
class StatusBarWidget;
class WebView;

class MainWindow final : public QWidget {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // The logic that handles this window's events and the thread it runs
    // on; both outlive the window's use of them.
    void Attach(CvkDlg* dialog, LogicQueue* logic);
    // The first size event, which the window receives while it is being created.
    void ReportCreated();
    bool Ended() const { return ended_; }
    // Queues request for the logic thread as an operation: the window is
    // busy until it has run. Any thread.
    void Request(std::function<void(CvkDlg&)> request);
    // Calls from the logic thread to this window.
    QtThreadCalls& Calls() { return calls_; }
    // The window stops taking calls from the logic: queued ones are dropped.
    void StopCalls() { calls_.Stop(); }
    // A close request, as the close box gives it.
    void RequestClose();

    WebView* View() const { return view_; }
    StatusBarWidget* StatusBarControl() const { return statusBar_; }
    QWidget* Widget(Control control) const { return controls_[static_cast<int>(control)]; }
    QAction* AboutAction() const { return aboutAction_; }
    // Operations requested and not yet ended.
    int Busy() const { return busy_; }

    // What the logic shows and asks (through LogicUi).
    void SetCaption(const std::string& caption);
    void SetControlText(Control control, const std::string& text);
    void ShowList(Control list, const std::vector<std::string>& rows, int selected);
    void SelectRow(Control list, int row);
    void EnableControl(Control control, bool enabled);
    ScreenMetrics Screen() const;
    std::optional<SizeEvent> PlaceWindow(const Rect& rect);
    void SetControlFont(Control control, int pixelHeight);
    Size ControlSize(Control control) const;
    void MoveControls(const std::vector<ControlMove>& moves, const Rect& repaint, bool repaintAll);
    void ShowStatusBar(const StatusBarContent& content);
    BrowserArea BrowserAreaSize() const;
    void ShowAboutItem(const std::string& text);
    void ShowAboutBox();
    void EndDialog();
    bool AskOkCancel(const std::string& text, bool warningIcon);
    std::optional<std::string> AskSavePath(const SaveFilter& filter);

signals:
    // The logic ended the window: the program ends with it.
    void DialogEnded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    QComboBox* List(Control list) const;
    void AssertQtThread() const;
    // Hands a size event to the logic once per distinct size; true when it was new.
    bool NoteSize(int type, int cx, int cy);
    void ReportSize(int type, int cx, int cy);
    void MoveControl(const ControlMove& move);
    void DockStatusBar();
    void BeginBusy();
    void EndBusy();
    // Enabled as the logic says, and not while an operation runs for the
    // controls that could start another.
    void ApplyEnabled(Control control);

    CvkDlg* dialog_ = nullptr;
    LogicQueue* logic_ = nullptr;
    std::array<QWidget*, kControlCount> controls_{};
    std::array<bool, kControlCount> enabled_{};
    WebView* view_ = nullptr;
    StatusBarWidget* statusBar_ = nullptr;
    QAction* aboutAction_ = nullptr;
    bool ended_ = false;
    int busy_ = 0;
    std::optional<QSize> lastSize_;
    int lastType_ = -1;
    QtThreadCalls calls_;
};

}  // namespace halvoran
