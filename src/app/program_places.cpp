#include "app/program_places.h"

#include "app/sysinfo.h"
#include "app/vk_app.h"
#include "bridge/page_path.h"
#include "platform/files.h"

namespace halvoran {

namespace {

// The shipped files as last copied into the page cache, kept beside p1 so
// that neither the browser nor the page cache reset sees them.
constexpr const char* kSeededFolder = "/shipped";

// Brings each shipped file into the page cache when the cache lacks it or
// still holds what an earlier package shipped (a cache seeded before records
// were kept counts as such). A cache file changed since it was seeded is
// kept; a cache file equal to the shipped one is not rewritten; other files
// of the cache are never looked at.
std::string SeedPageCache(const std::string& shipped, const std::string& cacheRoot) {
    const std::string cache = cacheRoot + "/p1";
    const std::string seeded = cacheRoot + kSeededFolder;
    MakeFolders(seeded);
    for (const char* name : kShippedPageFiles) {
        const std::string source = shipped + "/" + name;
        const auto bytes = ReadWholeFile(source, kMaxCacheFileSize);
        if (!bytes) return "A shipped page cache file cannot be read: " + source;
        const std::string target = cache + "/" + name;
        const auto current = ReadWholeFile(target, kMaxCacheFileSize);
        const auto record = ReadWholeFile(seeded + "/" + name, kMaxCacheFileSize);
        if (current != bytes) {
            if (current && record && current != record) continue;
            if (!WriteWholeFile(target, bytes->data(), bytes->size())) {
                DeleteFile(target);
                return "The page cache file cannot be written: " + target;
            }
        }
        // Recorded as seeded, for the next package to compare with.
        if (record != bytes) WriteWholeFile(seeded + "/" + name, bytes->data(), bytes->size());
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
        if (std::string problem = SeedPageCache(places.ShippedFolder, places.ProgramFolder); !problem.empty())
            return problem;
    }
    return ProgramFolderProblem(places.ProgramFolder);
}

}  // namespace halvoran
