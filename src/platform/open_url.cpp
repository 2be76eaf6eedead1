#include "platform/open_url.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <vector>

extern char** environ;

namespace halvoran {

bool OpenInBrowser(const std::string& url) {
    // xdg-open hands the address over and ends at once; it runs in a process
    // group of its own, so a Ctrl-C meant for this program does not reach
    // the browser it starts. Its exit status is not waited for: the one
    // finished child is reaped when this program ends.
    std::string program = "xdg-open";
    std::string argument = url;
    std::vector<char*> argv{program.data(), argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

}  // namespace halvoran
