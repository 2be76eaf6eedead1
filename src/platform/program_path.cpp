/*
 * Finds the running executable through /proc/self/exe and the user's config and cache folders,
 * from the XDG variables or else from the home folder. MakeFolders creates a folder chain, and
 * IsPrivateFolder checks who owns a folder and who may write to it.
 */
#include "platform/program_path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace halvoran {

namespace {

// An unset or relative value counts as unset and gives an empty string.
std::string AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string HomeFolder() {
    std::string home = AbsoluteVariable("HOME");
    if (!home.empty()) return home;
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // An error or a missing entry gives an empty home; the 16384-byte buffer holds the entry's
    // strings.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
    return found->pw_dir != nullptr && found->pw_dir[0] == '/' ? std::string(found->pw_dir) : std::string();
}

}  // namespace

std::string ProgramFilePath() {
    char buffer[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminating null, and a length equal to the buffer size may be cut short,
    // so that result is rejected.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<size_t>(length));
}

UserFolders CurrentUserFolders() {
    UserFolders folders{AbsoluteVariable("XDG_CONFIG_HOME"), AbsoluteVariable("XDG_CACHE_HOME")};
    // Each folder falls back on its own: with only XDG_CONFIG_HOME set, Cache still becomes
    // $HOME/.cache.
    if (folders.Config.empty() || folders.Cache.empty()) {
        const std::string home = HomeFolder();
        if (!home.empty()) {
            if (folders.Config.empty()) folders.Config = home + "/.config";
            if (folders.Cache.empty()) folders.Cache = home + "/.cache";
        }
    }
    return folders;
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    // Starting at index 1 skips the leading '/'. For "/a/b", "/a" is made first, then "/a/b" when
    // find returns npos and substr takes the whole path.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info;
    // EEXIST is also returned for an existing file, so the final stat confirms a folder.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsPrivateFolder(const std::string& path) {
    struct stat info;
    // lstat does not follow links, so a symlink to a folder gives false.
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace halvoran
