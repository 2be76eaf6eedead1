// Where the running program lives, and the per-user folders an installed
// copy keeps its state in.
#pragma once
#include <string>

namespace halvoran {

// Full path of the running executable (from /proc/self/exe); empty when it
// cannot be read.
std::string ProgramFilePath();

// The user's base folders for settings and caches: $XDG_CONFIG_HOME and
// $XDG_CACHE_HOME when they hold absolute paths, else ~/.config and ~/.cache
// of $HOME (or of the password database's home when $HOME is unset). Empty
// when the user has no home folder.
struct UserFolders {
    std::string Config;
    std::string Cache;
};
UserFolders CurrentUserFolders();

// Creates path and any missing parents with mode 0700 (an existing folder
// keeps its mode); true when path is a folder afterwards.
bool MakeFolders(const std::string& path);

// True when path is a folder owned by this user that nobody else may write to.
bool IsPrivateFolder(const std::string& path);

}  // namespace halvoran
