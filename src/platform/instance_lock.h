// The single-instance guard: an advisory lock (flock) on a file in the user's
// runtime folder. The kernel drops the lock when the holder ends, however it
// ends, so a crashed copy never blocks the next one.
#pragma once
#include <string>

namespace halvoran {

enum class LockResult { Acquired, HeldElsewhere, Failed };

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Creates or opens folder/name and takes the lock without waiting; an
    // empty folder fails.
    LockResult Acquire(const std::string& folder, const std::string& name);
    void Release();
    bool Held() const { return fd_ >= 0; }
    // The system's error number of the last failed Acquire.
    int Error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

// The folder of this user's lock, one that no other user can write to:
// $XDG_RUNTIME_DIR or /run/user/<uid> when it is this user's, else
// halvoran in the user's cache folder, else /tmp/halvoran-<uid> (created
// when missing). Empty when none of them can be had.
std::string RuntimeFolder();

}  // namespace halvoran
