// Finding and loading glassmap-view.so for --view.
#include "view_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#ifndef GLASSMAP_VIEW_MODULE_DIR
#define GLASSMAP_VIEW_MODULE_DIR "../lib/glassmap"
#endif

namespace glassmap {
namespace {

// The folder of the running program, with a trailing slash; empty when it cannot be read.
std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    const std::string program(path, static_cast<size_t>(n));
    return program.substr(0, program.rfind('/') + 1);
}

} // namespace

int RunLiveWindowFromModule(const Options& options, const MapData& data) {
    // Next to the program in the build tree; in the installed tree, the folder the install
    // puts it in, relative to the program's own.
    const std::string folder = ProgramFolder();
    const std::vector<std::string> candidates = {
        folder + kViewModule, folder + GLASSMAP_VIEW_MODULE_DIR + "/" + kViewModule};
    std::string reasons;
    for (const std::string& path : candidates) {
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = dlerror();
            reasons += std::string(reasons.empty() ? "" : "; ") + (why ? why : path);
            continue;
        }
        auto entry = reinterpret_cast<ViewEntry>(dlsym(module, kViewEntry));
        if (!entry) {
            const char* why = dlerror();
            reasons += std::string(reasons.empty() ? "" : "; ") + (why ? why : kViewEntry);
            dlclose(module);
            continue;
        }
        // The module stays loaded until the process ends: SDL keeps threads and handlers
        // of its own that must not outlive its code.
        return entry(&options, &data);
    }
    std::fprintf(stderr, "glassmap: --view: the live window could not be opened: %s\n",
                 reasons.c_str());
    return kExitNoLiveWindow;
}

} // namespace glassmap
