/*
 * Hands saved files to the served page. PathFor gives a path in a private temporary folder to save
 * into. Offer reads the saved file back, deletes it, stores its bytes under a new id and publishes
 * the id and name in the window state; Find and Claim then look the bytes up by id. A mutex guards
 * the entries and the id counter.
 */
#include "cli/serve/download_shelf.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>

#include "bridge/page_path.h"
#include "platform/files.h"

namespace halvoran::serve {

namespace {

// Downloads kept for a tab that asks late.
constexpr size_t kKeptDownloads = 4;

std::string MakePrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used only when it is absolute, else /tmp; mkdtemp replaces the six X's and creates
    // the folder with mode 0700.
    std::string pattern = (tmp && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp")) + "/halvoran-save-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

}  // namespace

DownloadShelf::DownloadShelf(StateBroadcaster& state) : state_(state), folder_(MakePrivateFolder()) {}

DownloadShelf::~DownloadShelf() {
    if (folder_.empty()) return;
    for (const char* name : {"conf.cfg", "report.txt"}) DeleteFile(folder_ + "/" + name);
    ::rmdir(folder_.c_str());
}

std::optional<std::string> DownloadShelf::PathFor(const std::string& name) {
    // An empty name, or one containing '/', is refused, as is every call when the folder could not
    // be made.
    if (folder_.empty() || name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    const std::string path = folder_ + "/" + name;
    // Any old file of that name is removed first, so the save does not find one already there.
    DeleteFile(path);
    return path;
}

bool DownloadShelf::Offer(const std::string& path) {
    if (folder_.empty() || !path.starts_with(folder_ + "/")) return false;
    std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(path, kMaxCacheFileSize);
    DeleteFile(path);
    if (!bytes) return false;
    DownloadState offered;
    {
        std::lock_guard lock(mutex_);
        // Ids start at 1; the name is the path after the folder and its slash.
        offered = {++lastId_, path.substr(folder_.size() + 1)};
        entries_.push_back({offered.Id, {offered.Name, std::move(*bytes)}});
        // Beyond kKeptDownloads, the oldest entry is dropped.
        if (entries_.size() > kKeptDownloads) entries_.pop_front();
    }
    // The window state is updated after the lock is released.
    state_.Update([&](WindowState& s) { s.Download = offered; });
    return true;
}

std::optional<DownloadShelf::File> DownloadShelf::Find(uint64_t id) const {
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
        if (entry.Id == id) return entry.Content;
    }
    return std::nullopt;
}

bool DownloadShelf::Claim(uint64_t id) {
    std::lock_guard lock(mutex_);
    for (Entry& entry : entries_) {
        // Claim succeeds once per kept id; later calls, and calls for dropped ids, return false.
        if (entry.Id == id && !entry.Claimed) return entry.Claimed = true;
    }
    return false;
}

}  // namespace halvoran::serve
