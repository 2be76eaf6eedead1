#include "gui/input_guard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace halvoran {

namespace {

// A short operation (a status text, a cancelled navigation) shows no busy cursor.
constexpr int kBusyCursorDelayMs = 100;

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

// The widget an object belongs to: itself, or its nearest widget parent (an
// action belongs to the widget it was made for).
QWidget* OwningWidget(QObject* object) {
    for (; object != nullptr; object = object->parent()) {
        if (object->isWidgetType()) return static_cast<QWidget*>(object);
    }
    return nullptr;
}

}  // namespace

InputGuard::InputGuard(QWidget* window, QWidget* browser) : window_(window), browser_(browser) {
    cursorDelay_.setSingleShot(true);
    cursorDelay_.setInterval(kBusyCursorDelayMs);
    connect(&cursorDelay_, &QTimer::timeout, this, &InputGuard::ShowBusyCursor);
}

void InputGuard::Engage() {
    if (engaged_) return;
    engaged_ = true;
    QCoreApplication::instance()->installEventFilter(this);
    cursorDelay_.start();
}

void InputGuard::Release() {
    if (!engaged_) return;
    engaged_ = false;
    cursorDelay_.stop();
    QCoreApplication::instance()->removeEventFilter(this);
    if (!cursorShown_) return;
    cursorShown_ = false;
    window_->unsetCursor();
    browser_->unsetCursor();
    if (surface_) surface_->setCursor(surfaceCursor_);
    surface_ = nullptr;
}

void InputGuard::ShowBusyCursor() {
    cursorShown_ = true;
    window_->setCursor(Qt::WaitCursor);
    browser_->setCursor(Qt::WaitCursor);
    // The engine sets the cursor of its own surface; it gets it back afterwards.
    surface_ = browser_->focusProxy();
    if (surface_) {
        surfaceCursor_ = surface_->cursor();
        surface_->setCursor(Qt::WaitCursor);
    }
}

bool InputGuard::eventFilter(QObject* target, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && !IsUserInput(type)) return false;
    QWidget* widget = OwningWidget(target);
    if (widget == nullptr || widget->window() != window_) return false;
    // An accepted override keeps the key from triggering a shortcut; the key
    // itself is then swallowed as well.
    if (type == QEvent::ShortcutOverride) event->accept();
    return true;
}

}  // namespace halvoran
