#include "gui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace halvoran {

namespace {

// Loads one catalogue and hands it to the application object, which keeps it for the whole run.
bool Install(const QString& catalogue) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(catalogue, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
    translator->setParent(QCoreApplication::instance());
    return QCoreApplication::installTranslator(translator.release());
}

}  // namespace

bool LoadQtTranslations(uint8_t languageIndex) {
    if (languageIndex != 1) return false;
    // Once per run, however many windows the process opens.
    static const bool base = [] {
        Install(QStringLiteral("qtwebengine_zh_CN"));
        return Install(QStringLiteral("qtbase_zh_CN"));
    }();
    return base;
}

}  // namespace halvoran
