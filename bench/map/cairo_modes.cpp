// The floors of the peak-memory figures: one scene drawn by a child process in each floor's
// design, first paint and one zoom step, as the control's child does.
#include <cstdio>
#include <fstream>
#include <string>

#include "benches.h"
#include "cairo_scene.h"

namespace gdm_bench {

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = field;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return -1;
}

long PeakResidentKb() {
    return StatusKb("VmHWM:");
}

int RunFloorMemoryScene(const ClientSize& size, int cells, bool picture) {
    CairoText text;
    if (picture) {
        Picture1x scene(size, cells);
        for (float zoom : {kZoomA, kZoomB})
            scene.Step(zoom, text);
    } else {
        Fair4x scene(size, cells);
        for (float zoom : {kZoomA, kZoomB})
            scene.Step(zoom, text);
    }
    std::printf("peak_kb=%ld\n", PeakResidentKb());
    return 0;
}

} // namespace gdm_bench
