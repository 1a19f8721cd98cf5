// The benchmark groups of gdm_bench and the single-scene modes its child processes run.
#pragma once

#include <string>
#include <vector>

#include "scene.h"

namespace gdm_bench {

// Each group keeps at most one scene alive between repetitions, and only while the
// benchmarks stay at one client size: the largest scenes hold more than a gigabyte. Every
// benchmark calls EnterSize first, which drops every cached scene of another size.
void EnterSize(const ClientSize& size);
void DropAllScenes();
void DropCairoScene();
void DropCopyBuffers();
void DropMapScene();

// What is measured, one registration per figure, so that the control's benchmark of a
// figure runs right after its cairo floor and both see the same state of the machine.
// The navigation steps (PanStep, ZoomAtStep, ResizeStep) are measured at 1920 x 1080.
enum class Measure {
    CachedPaint,
    ZoomStep,
    GlassLayer,
    CellLayer,
    Rulers,
    PanStep,
    ZoomAtStep,
    ResizeStep
};
void RegisterBounds(const ClientSize& size);
void RegisterFloor(const ClientSize& size, Measure measure, int cells);
// The floors of the wide clients' zoom step: a frame's memcpy and the 1x picture's step.
void RegisterWideFloors(const ClientSize& size);
// False when this program was built without the control.
bool HaveControl();
void RegisterMap(const ClientSize& size, Measure measure, int cells);
// Paints the default scene with the control and with cairo and notes how far apart the two
// frames are, so that the report shows the floor draws the same scene.
void CompareWithFloor();

// Child-process modes. Each draws one scene once (first paint, then a zoom step and its
// paint) and prints "peak_kb=N" with the peak resident set size of its own address space.
int RunMapMemoryScene(const ClientSize& size, int cells);
// The same in a floor's design: the 1x picture (`picture`) or the fair 4x layers.
int RunFloorMemoryScene(const ClientSize& size, int cells, bool picture);

// The largest client's first paint (huge_client.cpp): a scene of glassmap's painted once in
// this process (its options after the size), the floor of its records and one fresh frame written once, and
// the report that runs both in child processes, alternated.
int RunHugeSceneChild(int width, int height, const std::vector<std::string>& options);
int RunFreshFrameChild(int width, int height, int defects);
// The live window of glassmap made that large from 600 x 400 and its first frame, then a
// wheel step (its options after the size).
int RunLiveResizeChild(int width, int height, const std::vector<std::string>& options);
int RunHugeReport(int width, int height, int runs, const std::string& glassmap);

// The peak resident set of the calling process's current address space, in kilobytes.
long PeakResidentKb();
// A size field of /proc/self/status ("VmRSS:", "VmHWM:" ...) in kB; -1 without it.
long StatusKb(const char* field);

} // namespace gdm_bench
