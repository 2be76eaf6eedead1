// Qt's own Chinese texts for the standard buttons and dialogs (OK, Cancel,
// the file dialogs) and the browser engine's menu items, from Debian's
// qt6-translations-l10n, so that Chinese mode is Chinese throughout.
#pragma once
#include <QTranslator>
#include <cstdint>
#include <memory>
#include <vector>

namespace halvoran {

class QtTranslations {
public:
    // Installs Qt's Chinese catalogues when languageIndex is 1 (Chinese);
    // nothing for English. True when qtbase's catalogue was installed.
    bool Load(uint8_t languageIndex);

private:
    // A translator leaves the application when it is destroyed.
    std::vector<std::unique_ptr<QTranslator>> installed_;
};

}  // namespace halvoran
