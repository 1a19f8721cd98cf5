// Built instead of map_bench.cpp while the tree has no control: the floors still run.
#include <cstdio>

#include "benches.h"
#include "defects_bench.h"

namespace gdm_bench {

// With false, main registers no figure of the control, starts no "map" child, and ends --huge with
// status 1.
bool HaveControl() {
    return false;
}

void RegisterMap(const ClientSize&, Measure, int) {}

// Does nothing, but has to exist: DropAllScenes calls it whether there is a control or not.
void DropMapScene() {}

void CompareWithFloor() {}

void RegisterDefectMap(bool) {}

void RegisterPlateFigures(bool) {}

void DropDefectMapScene() {}

double DefectBytesPerDefect() {
    return -1;
}

LayerMemory DefectLayerMemory(const ClientSize&) {
    return LayerMemory();
}

// Fails with status 1, which a parent reads as a run without figures.
int RunMapMemoryScene(const ClientSize&, int) {
    std::fprintf(stderr, "gdm_bench: built without the control\n");
    return 1;
}

// Borrows the message and the status; the size passed is ignored.
int RunHugeSceneChild(int, int, const std::vector<std::string>&) {
    return RunMapMemoryScene(ClientSize{0, 0}, 0);
}

int RunLiveResizeChild(int, int, const std::vector<std::string>&) {
    return RunMapMemoryScene(ClientSize{0, 0}, 0);
}

int RunFreshFrameChild(int, int, int) {
    return RunMapMemoryScene(ClientSize{0, 0}, 0);
}

int RunHugeReport(int, int, int, const std::string&) {
    return RunMapMemoryScene(ClientSize{0, 0}, 0);
}

} // namespace gdm_bench
