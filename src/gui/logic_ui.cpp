#include "gui/logic_ui.h"

#include "gui/main_window.h"
#include "gui/operation_runner.h"

namespace halvoran {

void LogicUi::ClearList(Control list) {
    runner_.OnQtThread([&] { window_.ClearList(list); });
}

void LogicUi::InsertRow(Control list, int row, const std::string& text) {
    runner_.OnQtThread([&] { window_.InsertRow(list, row, text); });
}

void LogicUi::SelectRow(Control list, int row) {
    runner_.OnQtThread([&] { window_.SelectRow(list, row); });
}

int LogicUi::SelectedRow(Control list) {
    return runner_.OnQtThread([&] { return window_.SelectedRow(list); });
}

void LogicUi::SetRowHint(Control list, int row, const std::string& hint, bool attached) {
    runner_.OnQtThread([&] { window_.SetRowHint(list, row, hint, attached); });
}

void LogicUi::SetControlText(Control control, const std::string& text) {
    runner_.OnQtThread([&] { window_.SetControlText(control, text); });
}

void LogicUi::EnableControl(Control control, bool enabled) {
    runner_.OnQtThread([&] { window_.EnableControl(control, enabled); });
}

void LogicUi::MoveControl(Control control, const Rect& rect) {
    runner_.OnQtThread([&] { window_.MoveControl(control, rect); });
}

Size LogicUi::ControlSize(Control control) {
    return runner_.OnQtThread([&] { return window_.ControlSize(control); });
}

void LogicUi::SetControlFont(Control control, int pixelHeight) {
    runner_.OnQtThread([&] { window_.SetControlFont(control, pixelHeight); });
}

void LogicUi::SetCaption(const std::string& caption) {
    runner_.OnQtThread([&] { window_.SetCaption(caption); });
}

bool LogicUi::AddAboutMenuItem(const std::string& text) {
    return runner_.OnQtThread([&] { return window_.AddAboutMenuItem(text); });
}

void LogicUi::ShowAboutBox() {
    runner_.OnQtThread([&] { window_.ShowAboutBox(); });
}

Size LogicUi::PrimaryScreenSize() {
    return runner_.OnQtThread([&] { return window_.PrimaryScreenSize(); });
}

int LogicUi::LogicalPixelsPerInchY() {
    return runner_.OnQtThread([&] { return window_.LogicalPixelsPerInchY(); });
}

void LogicUi::PlaceWindow(const Rect& rect) {
    runner_.OnQtThread([&] { window_.PlaceWindow(rect); });
}

void LogicUi::Invalidate(const Rect& rect) {
    runner_.OnQtThread([&] { window_.Invalidate(rect); });
}

void LogicUi::InvalidateAll() {
    runner_.OnQtThread([&] { window_.InvalidateAll(); });
}

void LogicUi::EndDialog() {
    runner_.OnQtThread([&] { window_.EndDialog(); });
}

void LogicUi::CreateStatusBar(const CColorStatusBar& bar) {
    runner_.OnQtThread([&] { window_.CreateStatusBar(bar); });
}

void LogicUi::RepaintStatusBar(const CColorStatusBar& bar) {
    runner_.OnQtThread([&] { window_.RepaintStatusBar(bar); });
}

bool LogicUi::AskOkCancel(const std::string& text, bool warningIcon) {
    return runner_.OnQtThread([&] { return window_.AskOkCancel(text, warningIcon); });
}

std::optional<std::string> LogicUi::AskSavePath(const SaveFilter& filter) {
    return runner_.OnQtThread([&] { return window_.AskSavePath(filter); });
}

BrowserView& LogicUi::Browser() { return window_.Browser(); }

BrowserArea LogicUi::BrowserAreaSize() {
    return runner_.OnQtThread([&] { return window_.BrowserAreaSize(); });
}

void LogicUi::PostToWindowThread(std::function<void()> task) { runner_.Post(std::move(task)); }

bool LogicUi::IsWindowThread() { return runner_.IsLogicThread(); }

}  // namespace halvoran
