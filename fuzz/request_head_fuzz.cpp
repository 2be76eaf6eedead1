// The browser host's first judgement of a request: its head.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/host_head.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace halvoran;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RequestHead head;
    if (ParseRequestHead(text, head) != 0) return 0;
    const int admitted = AdmitRequestHead(head, 8080, "0123456789abcdef0123456789abcdef");
    // Only a request naming the secret (or from a page carrying it) gets past.
    if (admitted == 0 && text.find("0123456789abcdef0123456789abcdef") == std::string_view::npos) std::abort();
    return 0;
}
