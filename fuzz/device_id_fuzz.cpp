// A printer's GET_DEVICE_ID answer: whatever its length field says, the
// text stays within the answer and is printable.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ieee1284_id.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace halvoran;
    const DeviceIdAnswer answer = ParseDeviceIdAnswer(data, size);
    if (size < 2 ? !answer.Id.empty() : answer.Id.size() > size - 2) std::abort();
    for (const char c : answer.Id)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    if (PrintableText(answer.Id) != answer.Id) std::abort();
    return 0;
}
