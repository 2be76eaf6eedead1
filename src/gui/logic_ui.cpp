/*
 * Carries each WindowUi call from the logic thread to MainWindow on the Qt thread through
 * QtThreadCalls. A call that only shows something goes through Show with its arguments captured by
 * value, so the logic goes on at once. A call that needs an answer goes through Ask and waits for
 * the window's result. AskOkCancel and AskSavePath capture text and filter by reference, which
 * relies on Ask waiting until the window has answered.
 */
#include "gui/logic_ui.h"

#include "gui/main_window.h"
#include "gui/qt_thread_calls.h"

namespace halvoran {

void LogicUi::SetCaption(const std::string& caption) {
    calls_.Show([this, caption] { window_.SetCaption(caption); });
}

void LogicUi::SetControlText(Control control, const std::string& text) {
    calls_.Show([this, control, text] { window_.SetControlText(control, text); });
}

// rows is copied into the lambda, because the Qt thread may run it after the caller's vector is
// gone.
void LogicUi::ShowList(Control list, const std::vector<std::string>& rows, int selected) {
    calls_.Show([this, list, rows, selected] { window_.ShowList(list, rows, selected); });
}

void LogicUi::SelectRow(Control list, int row) {
    calls_.Show([this, list, row] { window_.SelectRow(list, row); });
}

void LogicUi::EnableControl(Control control, bool enabled) {
    calls_.Show([this, control, enabled] { window_.EnableControl(control, enabled); });
}

ScreenMetrics LogicUi::Screen() {
    return calls_.Ask([this] { return window_.Screen(); });
}

// Gives nullopt when the window's size and maximised state are unchanged (MainWindow::NoteSize),
// so the logic gets no repeated size event.
std::optional<SizeEvent> LogicUi::PlaceWindow(const Rect& rect) {
    return calls_.Ask([this, rect] { return window_.PlaceWindow(rect); });
}

void LogicUi::SetControlFont(Control control, int pixelHeight) {
    calls_.Show([this, control, pixelHeight] { window_.SetControlFont(control, pixelHeight); });
}

Size LogicUi::ControlSize(Control control) {
    return calls_.Ask([this, control] { return window_.ControlSize(control); });
}

void LogicUi::MoveControls(const std::vector<ControlMove>& moves, const Rect& repaint, bool repaintAll) {
    calls_.Show([this, moves, repaint, repaintAll] { window_.MoveControls(moves, repaint, repaintAll); });
}

void LogicUi::ShowStatusBar(const CColorStatusBar& bar) {
    // Taken now: the logic may change the model before the window draws it.
    calls_.Show([this, content = bar.Content()] { window_.ShowStatusBar(content); });
}

BrowserArea LogicUi::BrowserAreaSize() {
    return calls_.Ask([this] { return window_.BrowserAreaSize(); });
}

void LogicUi::ShowAboutItem(const std::string& text) {
    calls_.Show([this, text] { window_.ShowAboutItem(text); });
}

// Asked although it returns nothing: the logic thread waits until the modal About box is closed.
void LogicUi::ShowAboutBox() {
    calls_.Ask([this] { window_.ShowAboutBox(); });
}

void LogicUi::EndDialog() {
    calls_.Show([this] { window_.EndDialog(); });
}

bool LogicUi::AskOkCancel(const std::string& text, bool warningIcon) {
    return calls_.Ask([this, &text, warningIcon] { return window_.AskOkCancel(text, warningIcon); });
}

std::optional<std::string> LogicUi::AskSavePath(const SaveFilter& filter) {
    return calls_.Ask([this, &filter] { return window_.AskSavePath(filter); });
}

}  // namespace halvoran
