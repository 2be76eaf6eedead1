/*
 * Copies the cached configuration file or report from p1 to a path the user picks. SaveCachedFile
 * asks for the path, and SaveCachedFileTo adds the extension, asks before overwriting and copies.
 */
#include "bridge/save_file.h"

#include "texts/texts.h"
#include "bridge/page_path.h"
#include "bridge/panel_bridge.h"
#include "platform/files.h"

namespace halvoran {

namespace {

struct SaveRow {
    std::string_view CachedPage;
    std::string_view FilterText;
    std::string_view FilterPattern;
    std::string_view Extension;
};

constexpr SaveRow kConfigRow{"/conf.cfg", "CFG(*.cfg)", "*.cfg", ".cfg"};
constexpr SaveRow kReportRow{"/report.txt", "txt(*.txt)", "*.txt", ".txt"};

// Fails if the cached file cannot be read within kMaxCacheFileSize bytes or the destination cannot
// be written.
bool CopyReplacing(const std::string& source, const std::string& destination) {
    const auto content = ReadWholeFile(source, kMaxCacheFileSize);
    return content && WriteWholeFile(destination, content->data(), content->size());
}

}  // namespace

// A backslash wins over '/'; "C:\out\conf.cfg" gives "conf.cfg", and a path with no separator is
// returned whole.
std::string FileNamePart(std::string_view path) {
    size_t at = path.rfind('\\');
    if (at == std::string_view::npos) at = path.rfind('/');
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

// The extension is appended when there is no dot, when the dot is last, or when a separator
// follows the dot. "dir.v1/report" becomes "dir.v1/report.txt", while "a.bak" stays as it is.
std::string WithSaveExtension(std::string path, std::string_view extension) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot + 1 == path.size() ||
        path.find_first_of("\\/", dot) != std::string::npos)
        path.append(extension);
    return path;
}

SaveOutcome SaveCachedFileTo(uint8_t kind, PanelBridge& bridge, const std::string& chosen, std::string* destination) {
    if ((kind != kSaveConfigFile && kind != kSaveReport) || !bridge.Dialog) return SaveOutcome::Failed;
    const SaveRow& row = kind == kSaveConfigFile ? kConfigRow : kReportRow;
    const std::string target = WithSaveExtension(chosen, row.Extension);
    // The caller gets the target even when the save then fails or is cancelled.
    if (destination) *destination = target;
    // A path that does not fit the 260-character name buffer is refused.
    if (chosen.empty() || chosen.size() >= kPathCapacity) return SaveOutcome::Failed;
    // Declining the overwrite question gives Cancelled, not Failed.
    if (FileExists(target) && !bridge.Dialog->AskOkCancel(FileNamePart(target) + Tr(text::AlreadyExists), true))
        return SaveOutcome::Cancelled;
    return CopyReplacing(LocalPagePath(bridge.ProgramFolder, row.CachedPage), target) ? SaveOutcome::Saved
                                                                                       : SaveOutcome::Failed;
}

void SaveCachedFile(uint8_t kind, PanelBridge& bridge) {
    if ((kind != kSaveConfigFile && kind != kSaveReport) || !bridge.Dialog) return;
    const SaveRow& row = kind == kSaveConfigFile ? kConfigRow : kReportRow;
    const auto chosen = bridge.Dialog->AskSavePath({std::string(row.FilterText), std::string(row.FilterPattern)});
    // No chosen path saves nothing, and the outcome is not passed on.
    if (chosen) SaveCachedFileTo(kind, bridge, *chosen);
}

}  // namespace halvoran
