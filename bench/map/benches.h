// The benchmark groups of gdm_bench and the single-scene modes its child processes run.
#pragma once

#include <string>
#include <vector>

#include "scene.h"

namespace gdm_bench {

// Each group keeps at most one scene alive between repetitions, since the largest scenes
// hold more than a gigabyte. A benchmark that needs its own memory drops everybody else's.
enum class CacheOwner { None, Bound, Cairo, Map };
void DropCachedScenes(CacheOwner keep);
void DropCairoScene();
void DropCopyBuffers();
void DropMapScene();

void RegisterFloorBenchmarks(const std::vector<ClientSize>& sizes);
// False when this program was built without the control.
bool HaveControl();
void RegisterMapBenchmarks(const std::vector<ClientSize>& sizes);
// Paints the default scene with the control and with cairo and notes how far apart the two
// frames are, so that the report shows the floor draws the same scene.
void CompareWithFloor();

// Child-process modes. Each draws one scene once (first paint, then a zoom step and its
// paint) and prints "peak_kb=N" with the peak resident set size of its own address space.
int RunMapMemoryScene(const ClientSize& size, int cells);
int RunCairoMemoryScene(const ClientSize& size, int cells);
// The host application's default run done directly with cairo: the default scene at
// 600 x 400, composed and written as glassmap.png into the current folder.
int RunCairoHostRun();

// The peak resident set of the calling process's current address space, in kilobytes.
long PeakResidentKb();

} // namespace gdm_bench
