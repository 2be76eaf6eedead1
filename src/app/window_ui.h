// WindowUi: what a window must do for the window's logic (CvkDlg): show the
// lists, texts, enabled states and layout it is told, the status bar and the
// browser, and ask the two questions. The Qt window and the browser page of
// `serve` implement it; the tests fake it.
//
// Every call is made on the logic thread. A call without a result may be
// carried out later, in the order the calls were made; a call with a result
// (a size, an answer) returns once the window has it. The window reports its
// own events (a click, a chosen row, a resize, a close request) to CvkDlg as
// requests posted to the logic thread.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/session.h"

namespace halvoran {

class CColorStatusBar;

// The screen the window is placed on.
struct ScreenMetrics {
    Size PrimaryScreen;        // pixels
    int PixelsPerInchY = 96;   // logical pixels per inch, vertically
};

class WindowUi : public SessionQuestions {
public:
    // Texts: the window's caption; the text of a button, label or group frame.
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetControlText(Control control, const std::string& text) = 0;

    // Drop-down lists: these rows, with row selected (-1: no selection).
    virtual void ShowList(Control list, const std::vector<std::string>& rows, int selected) = 0;
    // Selects a row the list shows; -1 clears the selection.
    virtual void SelectRow(Control list, int row) = 0;
    virtual void EnableControl(Control control, bool enabled) = 0;

    // Layout.
    virtual ScreenMetrics Screen() = 0;
    // Moves and sizes the window in screen pixels; the size event this causes,
    // none when the client size stayed as it was.
    virtual std::optional<SizeEvent> PlaceWindow(const Rect& rect) = 0;
    // Sets a font of this cell height in pixels, without redrawing.
    virtual void SetControlFont(Control control, int pixelHeight) = 0;
    virtual Size ControlSize(Control control) = 0;
    // Moves the controls (the browser also takes the new size), then repaints
    // the area with background erase, or the whole client area when repaintAll.
    virtual void MoveControls(const std::vector<ControlMove>& moves, const Rect& repaint, bool repaintAll) = 0;

    // The status bar: shown from the model after each change (the first call
    // creates it, with the label of part 0).
    virtual void ShowStatusBar(const CColorStatusBar& bar) = 0;

    // The embedded browser: Navigate may be called from any thread.
    virtual BrowserView& Browser() = 0;
    virtual BrowserArea BrowserAreaSize() = 0;

    // The About item (in the system menu where there is one) and its box.
    virtual void ShowAboutItem(const std::string& text) = 0;
    virtual void ShowAboutBox() = 0;
    // Ends the window: the program ends with it.
    virtual void EndDialog() = 0;
};

}  // namespace halvoran
