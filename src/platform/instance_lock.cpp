#include "platform/instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/program_path.h"

namespace halvoran {

LockResult InstanceLock::Acquire(const std::string& folder, const std::string& name) {
    Release();
    error_ = ENOENT;
    if (folder.empty()) return LockResult::Failed;
    std::string path = folder + "/" + name;
    // O_NOFOLLOW: the name must not lead elsewhere.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = errno;
        return LockResult::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        bool held = errno == EWOULDBLOCK;
        error_ = errno;
        ::close(fd);
        return held ? LockResult::HeldElsewhere : LockResult::Failed;
    }
    fd_ = fd;
    error_ = 0;
    return LockResult::Acquired;
}

void InstanceLock::Release() {
    if (fd_ < 0) return;
    ::close(fd_);  // closing the only descriptor drops the lock
    fd_ = -1;
}

std::string RuntimeFolder() {
    // The session's runtime folder, when it is this user's: su and sudo may
    // leave another user's XDG_RUNTIME_DIR behind.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string uid = std::to_string(::getuid());
    for (const std::string& folder : {std::string(runtime != nullptr ? runtime : ""), "/run/user/" + uid}) {
        if (IsPrivateFolder(folder)) return folder;
    }
    // No runtime folder (su, sudo, cron, some ssh sessions): a private folder
    // of this user's, so another user's copy never shares the lock's name.
    const std::string cache = CurrentUserFolders().Cache;
    for (const std::string& folder : {cache.empty() ? std::string() : cache + "/halvoran", "/tmp/halvoran-" + uid}) {
        if (MakeFolders(folder) && IsPrivateFolder(folder)) return folder;
    }
    return {};
}

}  // namespace halvoran
