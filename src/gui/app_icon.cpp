#include "gui/app_icon.h"

// The icons are compiled into the GUI library; a static library's resources
// are kept only when something refers to them, which Q_INIT_RESOURCE does.
// It must be called outside any namespace.
static void InitIconResource() { Q_INIT_RESOURCE(icons); }

namespace halvoran {

QIcon AppIcon() {
    static const bool initialised = (InitIconResource(), true);
    (void)initialised;
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) icon.addFile(QStringLiteral(":/icons/halvoran-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace halvoran
