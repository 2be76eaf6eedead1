/*
 * Finds an embedded file by exact name and returns a view of its bytes with a content type chosen
 * from the name's ending, or nullopt when no entry matches.
 */
#include "cli/serve/assets.h"

namespace halvoran::serve {

std::optional<Asset> FindAsset(std::string_view name) {
    for (size_t i = 0; i < kEmbeddedFileCount; ++i) {
        if (name != kEmbeddedFiles[i].Name) continue;
        std::string_view content(reinterpret_cast<const char*>(kEmbeddedFiles[i].Data), kEmbeddedFiles[i].Size);
        std::string type = "application/octet-stream";
        if (name.ends_with(".html")) type = "text/html; charset=utf-8";
        else if (name.ends_with(".css")) type = "text/css; charset=utf-8";
        else if (name.ends_with(".js")) type = "text/javascript; charset=utf-8";
        return Asset{content, type};
    }
    return std::nullopt;
}

}  // namespace halvoran::serve
