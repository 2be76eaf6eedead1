#include "app/program_places.h"

#include "app/sysinfo.h"
#include "app/vk_app.h"
#include "bridge/page_path.h"
#include "platform/files.h"

namespace halvoran {

namespace {

// Copies each shipped file that the page cache lacks; files already there,
// edited or not, are kept.
std::string SeedPageCache(const std::string& shipped, const std::string& cache) {
    for (const char* name : kShippedPageFiles) {
        const std::string target = cache + "/" + name;
        if (FileExists(target)) continue;
        const std::string source = shipped + "/" + name;
        auto bytes = ReadWholeFile(source, kMaxCacheFileSize);
        if (!bytes) return "A shipped page cache file cannot be read: " + source;
        if (!WriteWholeFile(target, bytes->data(), bytes->size())) {
            DeleteFile(target);
            return "The page cache file cannot be written: " + target;
        }
    }
    return {};
}

}  // namespace

ProgramPlaces PortablePlaces(const std::string& programFile) {
    const std::string folder = FolderOf(programFile);
    return {folder, folder + "/sysinfo.inf", {}};
}

ProgramPlaces ChoosePlaces(const std::string& programFile, const UserFolders& user) {
    const std::string folder = FolderOf(programFile);
    if (IsDirectory(folder + "/p1")) return PortablePlaces(programFile);
    if (user.Config.empty() || user.Cache.empty()) return {};
    return {user.Cache + "/halvoran", user.Config + "/halvoran/sysinfo.inf", FolderOf(folder) + kShippedFromPrefix};
}

std::string PreparePlaces(const ProgramPlaces& places) {
    if (places.ProgramFolder.empty()) return "No home folder for the settings and the page cache";
    if (!places.ShippedFolder.empty()) {
        const std::string cache = places.ProgramFolder + "/p1";
        if (!MakeFolders(cache)) return "The page cache folder cannot be created: " + cache;
        // The settings folder; a failure here is silent like every settings failure.
        MakeFolders(FolderOf(places.SettingsPath));
        if (std::string problem = SeedPageCache(places.ShippedFolder, cache); !problem.empty()) return problem;
    }
    return ProgramFolderProblem(places.ProgramFolder);
}

}  // namespace halvoran
