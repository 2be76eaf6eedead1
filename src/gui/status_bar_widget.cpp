#include "gui/status_bar_widget.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>
#include <QStyleOption>

namespace halvoran {

namespace {

constexpr int kFrame = 2;       // border of each part
constexpr int kTextIndent = 2;  // the text starts this far right of a part's left edge

QColor ToQColor(Rgb rgb) { return QColor(rgb.Red, rgb.Green, rgb.Blue); }

}  // namespace

StatusBarWidget::StatusBarWidget(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    resize(width(), PreferredHeight());
}

int StatusBarWidget::PreferredHeight() const { return fontMetrics().height() + 2 * kFrame + 2; }

void StatusBarWidget::changeEvent(QEvent* event) {
    // A status bar control sizes itself to its font.
    if (event->type() == QEvent::FontChange) resize(width(), PreferredHeight());
    QWidget::changeEvent(event);
}

void StatusBarWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    int labelEnd = std::min(CColorStatusBar::kLabelPartEnd, width());
    DrawPart(painter, 0, QRect(0, 0, labelEnd, height()));
    DrawPart(painter, 1, QRect(labelEnd, 0, width() - labelEnd, height()));
}

void StatusBarWidget::Show(const StatusBarContent& content) {
    content_ = content;
    shown_ = true;
    // A long cause may not fit the bar: hovering shows it whole.
    setToolTip(QString::fromStdString(content_.Cause));
    update();
    emit MessageShown(QString::fromStdString(content_.Message));
}

QString StatusBarWidget::ShownText(int part) const {
    if (!shown_ || part < 0 || part > 1) return {};
    QString text = QString::fromStdString(part == 0 ? content_.Label : content_.Message);
    // A cause follows the message, which is drawn as given.
    if (part == 1 && !content_.Cause.empty())
        text += QStringLiteral("  (") + QString::fromStdString(content_.Cause) + QStringLiteral(")");
    return text;
}

void StatusBarWidget::DrawPart(QPainter& painter, int part, const QRect& rect) const {
    // A sunken panel per part, like the platform's status bar.
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect.adjusted(1, 1, -1, -1);
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
    if (!shown_) return;

    // One line from the part's top left, neither wrapped nor shortened.
    QRect inner = rect.adjusted(kFrame, kFrame, 0, 0);
    painter.save();
    painter.setClipRect(rect.adjusted(kFrame, kFrame, -kFrame, -kFrame));
    const bool red = part == 1 && content_.IsError;
    painter.setPen(ToQColor(red ? CColorStatusBar::ErrorColor : CColorStatusBar::NormalColor));
    painter.setFont(font());
    painter.drawText(QPoint(inner.left() + kTextIndent, inner.top() + fontMetrics().ascent()), ShownText(part));
    painter.restore();
}

}  // namespace halvoran
