/*
 * Builds the modal About dialog: a group box that shows the program's English window title and its
 * version side by side, with an OK button below. The OK button is the default and accepts the
 * dialog, and the dialog gets a fixed size of at least 330 by 170 pixels.
 */
#include "gui/about_box.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "texts/texts.h"

namespace halvoran {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    // Its texts are not bilingual: the English title and the version, always.
    setWindowTitle(QStringLiteral("About Config Tool"));
    setObjectName(QStringLiteral("AboutBox"));

    auto* group = new QGroupBox(this);
    auto* name = new QLabel(QString::fromUtf8(text::WindowTitle.English), group);
    auto* version = new QLabel(QString::fromUtf8(text::Version), group);
    auto* row = new QHBoxLayout(group);
    row->addWidget(name);
    row->addWidget(version);
    row->addStretch();

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* column = new QVBoxLayout(this);
    column->addWidget(group);
    column->addStretch();
    column->addWidget(ok, 0, Qt::AlignHCenter);
    // The size hint is only ever grown, never shrunk, and then fixed, so the user cannot resize
    // the box; e.g. a hint of 300 by 200 gives 330 by 200.
    setFixedSize(sizeHint().expandedTo(QSize(330, 170)));
}

}  // namespace halvoran
