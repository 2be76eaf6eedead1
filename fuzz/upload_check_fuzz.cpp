// The firmware and configuration envelope checks on any file content.
#include <cstdint>
#include <cstring>
#include <memory>

#include "download/download_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    halvoran::DownloadImage image;
    image.Data = std::make_unique_for_overwrite<uint8_t[]>(size);
    if (size) std::memcpy(image.Data.get(), data, size);
    image.Size = static_cast<uint32_t>(size);
    halvoran::CheckFirmwareFile(image);
    halvoran::CheckConfigFile(image);
    return 0;
}
