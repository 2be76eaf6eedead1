// Qt's own Chinese texts for the standard buttons and dialogs (OK, Cancel,
// the file dialogs) and the browser engine's menu items, from Debian's
// qt6-translations-l10n, so that Chinese mode is Chinese throughout.
#pragma once
#include <cstdint>

namespace halvoran {

// Installs Qt's Chinese translations when languageIndex is 1 (Chinese); does
// nothing for English. True when qtbase's translation was found and installed.
bool LoadQtTranslations(uint8_t languageIndex);

}  // namespace halvoran
