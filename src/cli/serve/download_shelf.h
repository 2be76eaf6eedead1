// Saving a file in the page: the window's Save As dialog becomes a path in a
// private folder (mode 0700) named as the window would suggest (conf.cfg,
// report.txt). Once the logic has written the file there it is taken into
// memory, removed from the disk and offered to the page as a download.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/serve/state_broadcaster.h"

namespace halvoran::serve {

class DownloadShelf {
public:
    // Creates the private folder under $TMPDIR (or /tmp); Ready() says whether it worked.
    explicit DownloadShelf(StateBroadcaster& state);
    ~DownloadShelf();
    DownloadShelf(const DownloadShelf&) = delete;
    DownloadShelf& operator=(const DownloadShelf&) = delete;

    bool Ready() const { return !folder_.empty(); }
    // The path the logic saves to for a file of this name; nullopt when the
    // folder could not be made. Any earlier file of that name is removed
    // first, so the logic never finds it there.
    std::optional<std::string> PathFor(const std::string& name);
    // Takes the file the logic saved at path and offers it as a download;
    // false when nothing was saved there (the save failed).
    bool Offer(const std::string& path);

    struct File {
        std::string Name;
        std::vector<uint8_t> Bytes;
    };
    // The file of download id, while it is one of the latest few.
    std::optional<File> Find(uint64_t id) const;
    // The first tab that claims download id gets it; false for the rest.
    bool Claim(uint64_t id);

private:
    struct Entry {
        uint64_t Id;
        File Content;
        bool Claimed = false;
    };

    StateBroadcaster& state_;
    std::string folder_;
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    uint64_t lastId_ = 0;
};

}  // namespace halvoran::serve
