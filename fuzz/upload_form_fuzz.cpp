// The post data an upload form's body is rebuilt into, driven part by part
// as the parser reports it: the text stays bounded and only the store's own
// file is ever named as the upload file.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/host_form.h"
#include "bridge/host_upload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace halvoran;
    static UploadStore store;
    static const bool opened = store.Open();
    if (!opened) return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Content type first, then records: an opcode byte and a length byte.
    const size_t typeEnd = std::min(input.find('\n'), input.size());
    MultipartPostData form(MultipartBoundary(input.substr(0, typeEnd)), &store);
    input.remove_prefix(std::min(typeEnd + 1, input.size()));
    auto take = [&input](size_t n) {
        const std::string_view part = input.substr(0, std::min(n, input.size()));
        input.remove_prefix(part.size());
        return part;
    };
    while (input.size() >= 2) {
        const uint8_t op = static_cast<uint8_t>(input[0]) % 3;
        const size_t length = static_cast<uint8_t>(input[1]);
        input.remove_prefix(2);
        if (op == 0) {
            const std::string_view name = take(length / 4), file = take(length / 4), type = take(length / 4);
            form.BeginPart(name, file, type);
        } else if (op == 1) {
            const std::string_view content = take(length * 16);
            form.AddContent(content.data(), content.size());
        } else {
            form.Finish();
        }
    }
    if (form.Text().size() > kMaxPostData) std::abort();
    const std::string& upload = form.UploadPath();
    if (!upload.empty() && !upload.starts_with(store.Folder() + "/")) std::abort();
    return 0;  // form removes its upload file
}
