/*
 * Installs Qt's Chinese catalogues once, keeping each installed translator alive in installed_.
 */
#include "gui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace halvoran {

bool QtTranslations::Load(uint8_t languageIndex) {
    if (languageIndex != 1) return false;
    // Once any catalogue was installed, a later call returns true without loading again.
    if (!installed_.empty()) return true;
    bool base = false;
    for (const char* catalogue : {"qtbase_zh_CN", "qtwebengine_zh_CN"}) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(QLatin1String(catalogue), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) continue;
        if (!QCoreApplication::installTranslator(translator.get())) continue;
        // Only qtbase's catalogue decides the result; a missing webengine one is skipped.
        base = base || QLatin1String(catalogue) == QLatin1String("qtbase_zh_CN");
        installed_.push_back(std::move(translator));
    }
    return base;
}

}  // namespace halvoran
