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

    // Draws the model's texts and colours as they are now.
    void Show(const CColorStatusBar& model);
    bool Shown() const { return shown_; }
    // The message part's text without the cause.
    const std::string& Message() const { return parts_[1].Text; }
    bool IsError() const { return parts_[1].Color == CColorStatusBar::ErrorColor; }
    // Height that holds one line of the current font.
    int PreferredHeight() const;
    // The text drawn in a part: the model's, and in the message part the
    // cause after it when there is one.
    QString ShownText(int part) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void DrawPart(class QPainter& painter, int part, const QRect& rect) const;

    struct Part {
        std::string Text;
        Rgb Color = CColorStatusBar::NormalColor;
    };
    bool shown_ = false;
    Part parts_[2];
    std::string cause_;
};

}  // namespace halvoran
