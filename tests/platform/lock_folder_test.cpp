// The folders of the user's state and of the single-instance lock, chosen
// from the environment: the lock's folder is always one only this user can
// write, so another user is never locked out and never shares the lock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/instance_lock.h"
#include "platform/program_path.h"
#include "support/temp_folder.h"

namespace halvoran {
namespace {

using test::TempFolder;

// Sets or unsets an environment variable for one test.
class EnvVar {
public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        Set(value);
    }
    ~EnvVar() { Set(old_); }

private:
    void Set(const std::optional<std::string>& value) {
        if (value) ::setenv(name_, value->c_str(), 1);
        else ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserFolders, XdgVariablesWhenAbsoluteElseHome) {
    struct Case {
        std::optional<std::string> Config, Cache, Home;
        std::string WantConfig, WantCache;
    } cases[] = {
        {"/c", "/k", "/h", "/c", "/k"},
        {std::nullopt, std::nullopt, "/h", "/h/.config", "/h/.cache"},
        {"relative", "", "/h", "/h/.config", "/h/.cache"},
        {"/c", std::nullopt, "/h", "/c", "/h/.cache"},
    };
    for (const Case& c : cases) {
        EnvVar config("XDG_CONFIG_HOME", c.Config), cache("XDG_CACHE_HOME", c.Cache), home("HOME", c.Home);
        UserFolders folders = CurrentUserFolders();
        EXPECT_EQ(folders.Config, c.WantConfig);
        EXPECT_EQ(folders.Cache, c.WantCache);
    }
}

TEST(LockFolder, RuntimeFolderOnlyWhenItIsPrivate) {
    TempFolder runtime, cache;
    ::chmod(runtime.Path().c_str(), 0700);
    EnvVar cacheHome("XDG_CACHE_HOME", cache.Path());
    {
        EnvVar variable("XDG_RUNTIME_DIR", runtime.Path());
        EXPECT_EQ(RuntimeFolder(), runtime.Path());
    }
    if (IsPrivateFolder("/run/user/" + std::to_string(::getuid()))) GTEST_SKIP() << "this session has /run/user";
    // A folder others may write to (or none at all) is passed over for the
    // user's own cache folder, created private.
    ::chmod(runtime.Path().c_str(), 0777);
    for (std::optional<std::string> value : {std::optional<std::string>(runtime.Path()), std::optional<std::string>()}) {
        EnvVar variable("XDG_RUNTIME_DIR", value);
        EXPECT_EQ(RuntimeFolder(), cache.Path() + "/halvoran");
    }
    struct stat info;
    ASSERT_EQ(::stat((cache.Path() + "/halvoran").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A second user started with the first one's XDG_RUNTIME_DIR still set (as
// su leaves it) takes a lock of their own while the first holds theirs.
TEST(LockFolder, SecondUserIsNotLockedOut) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run a second user";
    TempFolder first, second;
    ::chmod(first.Path().c_str(), 0700);
    ::chmod(second.Path().c_str(), 0755);
    const uid_t other = 65534;
    ASSERT_EQ(::chown(second.Path().c_str(), other, other), 0);
    EnvVar runtime("XDG_RUNTIME_DIR", first.Path());
    InstanceLock mine;
    ASSERT_EQ(mine.Acquire(RuntimeFolder(), "veskor_webpanel"), LockResult::Acquired);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(other) != 0 || ::setuid(other) != 0) ::_exit(10);
        ::setenv("HOME", second.Path().c_str(), 1);
        ::unsetenv("XDG_CACHE_HOME");
        const std::string folder = RuntimeFolder();
        if (folder != second.Path() + "/.cache/halvoran") ::_exit(11);
        InstanceLock theirs;
        ::_exit(theirs.Acquire(folder, "veskor_webpanel") == LockResult::Acquired ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no second user, 11: wrong folder, 12: locked out";
}

TEST(LockFolder, EmptyFolderFailsWithACause) {
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire("", "veskor_webpanel"), LockResult::Failed);
    EXPECT_NE(lock.Error(), 0);
}

}  // namespace
}  // namespace halvoran
