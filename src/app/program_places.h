// Where the program keeps its state. A copy with the page cache folder p1
// beside it (the build folder, an unpacked copy) is portable: the settings
// file and the page cache live in its own folder. Any other copy is
// installed: its settings live in $XDG_CONFIG_HOME/halvoran/sysinfo.inf, its
// page cache in $XDG_CACHE_HOME/halvoran/p1, seeded with the files shipped in
// <prefix>/share/halvoran/p1 and refreshed when a newer package ships others.
#pragma once
#include <array>
#include <string>

#include "platform/program_path.h"

namespace halvoran {

struct ProgramPlaces {
    // The folder whose p1 is the page cache, without a trailing separator.
    std::string ProgramFolder;
    std::string SettingsPath;
    // The shipped page cache files of an installed copy; empty when portable.
    std::string ShippedFolder;
};

// The files the page cache must hold before the first page is shown.
inline constexpr std::array<const char*, 4> kShippedPageFiles = {"homepage.html", "css.css", "title1.gif",
                                                                 "printer.gif"};
// The shipped files, relative to the installation prefix: the folder above
// the program's own (/usr for /usr/bin/halvoran-config).
inline constexpr const char* kShippedFromPrefix = "/share/halvoran/p1";

// Both in the folder of programFile.
ProgramPlaces PortablePlaces(const std::string& programFile);
// Portable when p1 lies beside programFile, else installed in the user's folders.
ProgramPlaces ChoosePlaces(const std::string& programFile, const UserFolders& user);
// An installed copy's folders are created (0700) and the shipped files are
// copied into its page cache where it lacks them or holds those of an
// earlier package; other files of the cache are left alone. Returns why the program cannot
// run from these places, empty when it can.
std::string PreparePlaces(const ProgramPlaces& places);

}  // namespace halvoran
