// The two fix-ups WritePageFile makes to a page: the stylesheet link and the
// link targets of the action page. The written file has the payload's length.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge/page_cache.h"
#include "bridge/panel_bridge.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace halvoran;
    static PanelBridge bridge;
    static const std::string folder = [] {
        char pattern[] = "/tmp/halvoran-fuzz-XXXXXX";
        return std::string(::mkdtemp(pattern) ? pattern : "/tmp");
    }();
    if (size == 0) return 0;
    const bool action = data[0] & 1;
    const size_t length = std::min(size - 1, sizeof bridge.PageBuffer);
    std::memcpy(bridge.PageBuffer, data + 1, length);
    bridge.PageLength = static_cast<uint32_t>(length);
    const std::string file = folder + "/page.htm";
    if (!WritePageFile(file, bridge, action ? "/action.htm" : "/status.htm")) return 0;
    const auto written = ReadWholeFile(file, sizeof bridge.PageBuffer);
    if (!written || written->size() != length) std::abort();
    return 0;
}
