// Where the program keeps its state: portable beside the program, installed
// in the user's folders with the page cache seeded from the shipped files.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/program_places.h"
#include "app/sysinfo.h"
#include "support/temp_folder.h"

namespace halvoran {
namespace {

using test::TempFolder;
namespace fs = std::filesystem;

// An installed copy: prefix/bin/halvoran-config with prefix/share/halvoran/p1,
// and a user whose folders are home/config and home/cache.
struct Installed {
    Installed() {
        fs::remove_all(root.PageCache());
        fs::create_directories(root.Path() + "/prefix/bin");
        fs::create_directories(root.Path() + "/prefix/share/halvoran/p1");
        for (const char* name : kShippedPageFiles) root.Write(std::string("prefix/share/halvoran/p1/") + name, std::string("shipped ") + name);
    }
    ProgramPlaces Places() const { return ChoosePlaces(Program(), User()); }
    std::string Program() const { return root.Path() + "/prefix/bin/halvoran-config"; }
    UserFolders User() const { return {root.Path() + "/home/config", root.Path() + "/home/cache"}; }
    TempFolder root;
};

TEST(ProgramPlaces, PageCacheBesideTheProgramKeepsEverythingThere) {
    TempFolder folder;
    const ProgramPlaces places = ChoosePlaces(folder.Path() + "/halvoran-config", {"/nowhere/config", "/nowhere/cache"});
    EXPECT_EQ(places.ProgramFolder, folder.Path());
    EXPECT_EQ(places.SettingsPath, folder.Path() + "/sysinfo.inf");
    EXPECT_TRUE(places.ShippedFolder.empty());
    EXPECT_EQ(PreparePlaces(places), "");
    EXPECT_FALSE(fs::exists("/nowhere"));
    // The settings file is created beside the program, as always.
    CSysInfo settings;
    settings.LoadSettings(places);
    EXPECT_EQ(folder.Read("sysinfo.inf").size(), kSettingsFileSize);
}

TEST(ProgramPlaces, InstalledCopyUsesTheUserFoldersAndSeedsThePageCache) {
    Installed installed;
    const ProgramPlaces places = installed.Places();
    const std::string cache = installed.root.Path() + "/home/cache/halvoran";
    EXPECT_EQ(places.ProgramFolder, cache);
    EXPECT_EQ(places.SettingsPath, installed.root.Path() + "/home/config/halvoran/sysinfo.inf");

    ASSERT_EQ(PreparePlaces(places), "");
    EXPECT_EQ(installed.root.Read("home/cache/halvoran/p1/css.css"), "shipped css.css");
    EXPECT_EQ(installed.root.Read("home/cache/halvoran/p1/homepage.html"), "shipped homepage.html");
    EXPECT_EQ(installed.root.Read("home/cache/halvoran/p1/printer.gif"), "shipped printer.gif");
    EXPECT_EQ(fs::status(installed.root.Path() + "/home/config/halvoran").permissions(), fs::perms::owner_all);

    CSysInfo settings;
    settings.LoadSettings(places);
    EXPECT_EQ(installed.root.Read("home/config/halvoran/sysinfo.inf").size(), kSettingsFileSize);
    EXPECT_FALSE(fs::exists(installed.root.Path() + "/prefix/bin/sysinfo.inf"));
}

// Started once with an older package, then with a newer one that ships a
// different css.css and printer.gif.
TEST(ProgramPlaces, NewerShippedFilesReplaceOnlyWhatAnOlderPackageSeeded) {
    using namespace std::chrono_literals;
    Installed installed;
    const ProgramPlaces places = installed.Places();
    ASSERT_EQ(PreparePlaces(places), "");
    const std::string p1 = "home/cache/halvoran/p1/";
    installed.root.Write(p1 + "status.htm", "fetched from the printer");
    installed.root.Write(p1 + "welcome_local.htm", "written by the tool");
    installed.root.Write(p1 + "printer.gif", "changed after it was seeded");
    const fs::path homepage = installed.root.Path() + "/" + p1 + "homepage.html";
    const auto seededAt = fs::file_time_type::clock::now() - 24h;
    fs::last_write_time(homepage, seededAt);
    installed.root.Write("prefix/share/halvoran/p1/css.css", "newer css.css");
    installed.root.Write("prefix/share/halvoran/p1/printer.gif", "newer printer.gif");

    ASSERT_EQ(PreparePlaces(places), "");
    EXPECT_EQ(installed.root.Read(p1 + "css.css"), "newer css.css");
    EXPECT_EQ(installed.root.Read(p1 + "printer.gif"), "changed after it was seeded");
    EXPECT_EQ(installed.root.Read(p1 + "homepage.html"), "shipped homepage.html");
    EXPECT_EQ(fs::last_write_time(homepage), seededAt);  // equal to the shipped one: not rewritten
    EXPECT_EQ(installed.root.Read(p1 + "status.htm"), "fetched from the printer");
    EXPECT_EQ(installed.root.Read(p1 + "welcome_local.htm"), "written by the tool");

    // A cache seeded by a package that kept no record of what it shipped.
    fs::remove_all(installed.root.Path() + "/home/cache/halvoran/shipped");
    installed.root.Write(p1 + "title1.gif", "from an older package");
    ASSERT_EQ(PreparePlaces(places), "");
    EXPECT_EQ(installed.root.Read(p1 + "title1.gif"), "shipped title1.gif");
    EXPECT_EQ(installed.root.Read(p1 + "status.htm"), "fetched from the printer");
}

TEST(ProgramPlaces, WhatCannotBePreparedIsNamed) {
    Installed installed;
    fs::remove(installed.root.Path() + "/prefix/share/halvoran/p1/title1.gif");
    std::string problem = PreparePlaces(installed.Places());
    EXPECT_NE(problem.find("/prefix/share/halvoran/p1/title1.gif"), std::string::npos) << problem;

    // A user without a home folder.
    problem = PreparePlaces(ChoosePlaces(installed.Program(), {}));
    EXPECT_NE(problem.find("home folder"), std::string::npos) << problem;

    // A cache folder that is a file.
    Installed blocked;
    blocked.root.Write("home", "not a folder");
    problem = PreparePlaces(blocked.Places());
    EXPECT_NE(problem.find("home/cache/halvoran/p1"), std::string::npos) << problem;
}

}  // namespace
}  // namespace halvoran
