// A navigation's URL to its page path and cache file, and the browser host's
// request path and local path checks: nothing may name a file outside p1.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bridge/host_request.h"
#include "bridge/navigation_dispatcher.h"
#include "bridge/page_path.h"
#include "bridge/panel_bridge.h"

namespace {

const std::string kFolder = "/opt/tool";

void RequireInsideCache(const std::string& file) {
    if (file.empty()) return;
    const std::string cache = halvoran::PageCacheFolder(kFolder) + "/";
    if (!file.starts_with(cache) || file.find('/', cache.size()) != std::string::npos ||
        file.find("..", cache.size()) == cache.size())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace halvoran;
    const std::string text(reinterpret_cast<const char*>(data), size);

    static PanelBridge bridge;
    bridge.ProgramFolder = kFolder;
    if (PagePathFromUrl(bridge, text, std::nullopt)) {
        if (!IsSafePagePath(bridge.CurrentPage)) std::abort();
        RequireInsideCache(bridge.CurrentFile);
    }
    RequireInsideCache(LocalPagePath(kFolder, text));

    std::string name;
    if (CheckRequestPath(text, "0123456789abcdef0123456789abcdef", name) == PathCheck::Page)
        RequireInsideCache(LocalPagePath(kFolder, "/" + name));
    if (auto local = CacheNameOfLocalPath(kFolder, text)) RequireInsideCache(LocalPagePath(kFolder, "/" + *local));
    return 0;
}
