// The settings file's text: every value read stays within 0 to 199.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/sysinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    halvoran::CSysInfo settings;
    settings.ParseSettings(std::string_view(reinterpret_cast<const char*>(data), size));
    // Each of the seven settings read is a uint8_t, so only the upper bound needs checking, and it
    // must hold for any input, empty or malformed text included.
    for (uint8_t value : {settings.LangSetting, settings.PortSetting, settings.LptSetting, settings.UartSetting,
                          settings.UartBaudSetting, settings.UartFormatSetting, settings.UsbSetting}) {
        if (value > 199) std::abort();
    }
    return 0;
}
