#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvoran {

namespace {

// Closes a descriptor when it leaves scope.
struct FdGuard {
    int fd;
    ~FdGuard() {
        if (fd >= 0) ::close(fd);
    }
    // Closes now; false when the close reported a failed write.
    bool Close() {
        const int closing = fd;
        fd = -1;
        return ::close(closing) == 0;
    }
};

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

// Opens without blocking on a FIFO or device, then insists on a regular file.
int OpenRegular(const std::string& path, int flags, mode_t mode = 0) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    if (fd < 0) return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::string temporary = path + ".XXXXXX";
    FdGuard file{::mkostemp(temporary.data(), O_CLOEXEC)};  // O_EXCL, mode 0600
    if (file.fd < 0) return false;
    mode_t mode = 0644;
    struct stat old;
    if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
    const bool written = ::fchmod(file.fd, mode) == 0 && WriteAll(file.fd, data, size) && file.Close() &&
                         ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) ::unlink(temporary.c_str());
    return written;
}

bool WriteFileStart(const std::string& path, const uint8_t* data, size_t size) {
    FdGuard file{OpenRegular(path, O_WRONLY | O_CREAT, 0644)};
    if (file.fd < 0) return false;
    return WriteAll(file.fd, data, size) && file.Close();
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t maxSize) {
    FdGuard file{OpenRegular(path, O_RDONLY)};
    if (file.fd < 0) return std::nullopt;
    struct stat info;
    if (::fstat(file.fd, &info) != 0 || info.st_size < 0 || static_cast<uint64_t>(info.st_size) > maxSize)
        return std::nullopt;
    // One byte more than the size, so that a file that grew past the limit
    // while being read is noticed.
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size) + 1);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::read(file.fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;  // the file shrank while being read
        done += static_cast<size_t>(got);
    }
    if (done > static_cast<size_t>(info.st_size)) return std::nullopt;  // it grew meanwhile
    bytes.resize(done);
    return bytes;
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace halvoran
