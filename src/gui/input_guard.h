// Holds user input back from one window while its logic is busy: mouse,
// keyboard, wheel, touch, drag and drop and shortcuts addressed to the window
// or its controls (the browser included) are swallowed, not queued. Dialogs
// opened meanwhile are windows of their own and keep their input. After a
// short delay the window and its browser show the busy cursor.
#pragma once
#include <QCursor>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace halvoran {

class InputGuard final : public QObject {
public:
    // browser is the window's web view, whose engine keeps a cursor of its own.
    InputGuard(QWidget* window, QWidget* browser);

    void Engage();
    void Release();

protected:
    bool eventFilter(QObject* target, QEvent* event) override;

private:
    void ShowBusyCursor();

    QWidget* window_;
    QWidget* browser_;
    QTimer cursorDelay_;
    bool engaged_ = false;
    bool cursorShown_ = false;
    // The engine's own surface under the browser and the cursor it had.
    QPointer<QWidget> surface_;
    QCursor surfaceCursor_;
};

}  // namespace halvoran
