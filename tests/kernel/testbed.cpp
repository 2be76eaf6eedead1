/*
 * Owns one umockdev test bed for its lifetime, reports the folder that stands in for the root, and
 * opens that folder for unprivileged test runs.
 */
#include "testbed.h"

#include <sys/stat.h>
#include <umockdev.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace halvoran::kernel {

Testbed::Testbed() : bed_(umockdev_testbed_new()) {}

Testbed::~Testbed() { g_object_unref(bed_); }

std::string Testbed::Root() const {
    gchar* root = umockdev_testbed_get_root_dir(bed_);
    // Copies the returned text, which the caller owns, before freeing it.
    std::string text = root;
    g_free(root);
    return text;
}

void Testbed::OpenToEveryone() {
    const std::string root = Root();
    ::chmod(root.c_str(), 01777);
    // The ioctl sockets: umockdev connects to them even for an open that failed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/ioctl")) {
        if (entry.is_directory()) std::filesystem::permissions(entry.path(), std::filesystem::perms::all);
        if (entry.is_socket()) ::chmod(entry.path().c_str(), 0666);
    }
}

bool Testbed::Preloaded() {
    const char* preload = std::getenv("LD_PRELOAD");
    // A substring check, so any path or list that contains the preload library counts.
    return preload && std::strstr(preload, "libumockdev-preload") != nullptr;
}

}  // namespace halvoran::kernel
