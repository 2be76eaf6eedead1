// The serial settings' group frame, drawn as the platform's group box: an
// etched frame across the control's whole width whose top line lies half a
// text line below the control's top edge (where a caption would sit), so the
// frame never runs through the row of buttons above it.
#pragma once
#include <QString>
#include <QWidget>

namespace halvoran {

class GroupFrame final : public QWidget {
    Q_OBJECT
public:
    explicit GroupFrame(QWidget* parent);
    void SetTitle(const QString& title);
    const QString& Title() const { return title_; }
    // The frame's rectangle in the control's own coordinates.
    QRect FrameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
};

}  // namespace halvoran
