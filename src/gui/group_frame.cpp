#include "gui/group_frame.h"

#include <QPainter>

namespace halvoran {

GroupFrame::GroupFrame(QWidget* parent) : QWidget(parent) {}

void GroupFrame::SetTitle(const QString& title) {
    title_ = title;
    update();
}

QRect GroupFrame::FrameRect() const {
    const int top = fontMetrics().height() / 2;
    return QRect(0, top, width(), height() - top);
}

void GroupFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Etched: a dark line with a light one just inside and below it.
    const QRect frame = FrameRect();
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame.adjusted(0, 0, -2, -2));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
    if (title_.isEmpty()) return;
    // A caption interrupts the top line near the left edge.
    const int indent = fontMetrics().averageCharWidth();
    QRect caption = fontMetrics().boundingRect(title_).adjusted(-2, 0, 2, 0);
    caption.moveTopLeft(QPoint(indent, 0));
    painter.fillRect(caption, palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter, title_);
}

}  // namespace halvoran
