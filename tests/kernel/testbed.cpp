#include "testbed.h"

#include <sys/stat.h>
#include <umockdev.h>

#include <cstdlib>
#include <cstring>

namespace halvoran::kernel {

Testbed::Testbed() : bed_(umockdev_testbed_new()) {}

Testbed::~Testbed() { g_object_unref(bed_); }

std::string Testbed::Root() const {
    gchar* root = umockdev_testbed_get_root_dir(bed_);
    std::string text = root;
    g_free(root);
    return text;
}

void Testbed::OpenToEveryone() { ::chmod(Root().c_str(), 01777); }

bool Testbed::Preloaded() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "libumockdev-preload") != nullptr;
}

}  // namespace halvoran::kernel
