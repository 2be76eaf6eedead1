// CSysInfo: the settings file sysinfo.inf and the program's folder (see
// program_places.h for where they lie). Every failure here is silent: the program runs on with
// the values in memory.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "app/program_places.h"

namespace halvoran {

class CSysInfo {
public:
    virtual ~CSysInfo() = default;

    // Takes the program folder and the settings file's path, then reads the
    // settings file when it exists and creates it with the current values
    // when it does not.
    void LoadSettings(const ProgramPlaces& places);
    // Reads the file and parses it without its last byte; true when the file
    // could be read, whatever the parse found.
    bool ReadSettings();
    // Fills the members key by key in their fixed order and stops at the first
    // missing or invalid key; true only when all seven were read.
    bool ParseSettings(std::string_view text);
    // Writes the seven lines (80 bytes) from the start of the file without
    // shortening it; true when the file could be opened.
    bool WriteSettings();

    // The folder that holds the page cache p1, without a trailing separator.
    std::string ProgramFolder;
    std::string SettingsPath;
    uint8_t LangSetting = 0;
    uint8_t LptSetting = 1;
    uint8_t UartSetting = 1;
    uint8_t PortSetting = 0;
    uint8_t UartBaudSetting = 1;
    uint8_t UartFormatSetting = 0;
    uint8_t UsbSetting = 1;
};

inline constexpr size_t kSettingsFileSize = 80;
// A settings file larger than this is taken as corrupt and not read.
inline constexpr size_t kMaxSettingsFileSize = 64 * 1024;

// The folder of a file path, without a trailing separator.
std::string FolderOf(const std::string& path);

// Three characters "000" to "199" to their value; out is untouched when invalid.
bool ParseThreeDigits(std::string_view chars, uint8_t& out);

}  // namespace halvoran
