// Built instead of map_bench.cpp while the tree has no control: the floors still run.
#include <cstdio>

#include "benches.h"
#include "defects_bench.h"

namespace gdm_bench {

bool HaveControl() {
    return false;
}

void RegisterMap(const ClientSize&, Measure, int) {}

void DropMapScene() {}

void CompareWithFloor() {}

void RegisterDefectMap(bool) {}

void RegisterPlateFigures(bool) {}

void DropDefectMapScene() {}

double DefectBytesPerDefect() {
    return -1;
}

int RunMapMemoryScene(const ClientSize&, int) {
    std::fprintf(stderr, "gdm_bench: built without the control\n");
    return 1;
}

} // namespace gdm_bench
