// The coloured status bar on screen: draws the two parts of a CColorStatusBar
// as it was shown last, the label part 100 pixels wide and the message part up
// to the right edge, in black or red.
#pragma once
#include <QWidget>

#include <string>

#include "app/status_bar.h"

namespace halvoran {

class StatusBarWidget final : public QWidget {
    Q_OBJECT
public:
    explicit StatusBarWidget(QWidget* parent);

    // Draws these texts from now on.
    void Show(const StatusBarContent& content);
    // The message part's text without the cause.
    const std::string& Message() const { return content_.Message; }
    bool IsError() const { return content_.IsError; }
    // Height that holds one line of the current font.
    int PreferredHeight() const;
    // The text drawn in a part: the model's, and in the message part the
    // cause after it when there is one.
    QString ShownText(int part) const;

signals:
    // The message part shows this text now.
    void MessageShown(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void DrawPart(class QPainter& painter, int part, const QRect& rect) const;

    bool shown_ = false;
    StatusBarContent content_;
};

}  // namespace halvoran
