// The table bench/run prints and docs/performance.md holds: every figure with its spread,
// its floors and the ratios, and the targets they are held to.
#pragma once

#include <string>
#include <vector>

#include "bench_util.h"
#include "scene.h"

namespace gdm_bench {

// Peak resident sets of one scene, in kilobytes (-1 where a run failed or was not made).
struct MemoryScene {
    ClientSize size;
    int cells;
    long mapKb = -1;
    long mapBaselineKb = -1;
    long pictureKb = -1; // the 1x picture's child
    long fairKb = -1;    // the fair 4x design's child
};

// The host application's default run and its floors as whole processes.
struct HostRuns {
    std::string program;
    std::string error;
    Figure ours, floor, empty;  // milliseconds of wall time; floor: the C program at 1x
    Figure matplotlib;          // the same picture drawn and saved by matplotlib
    std::string matplotlibNote; // why matplotlib was not measured
    long oursPeakKb = -1;
    long floorPeakKb = -1;
};

struct ReportInput {
    std::vector<ClientSize> sizes;
    Results results;
    std::vector<MemoryScene> memory;
    std::vector<MemoryScene> wide; // WideSizes, the default scene (mapKb and its baseline)
    HostRuns host;
    bool haveControl = false;
    std::string date;
    std::string machine;
    std::string commit;
};

// The whole report as Markdown: a short preamble, the table and the notes under it.
std::string BuildReport(const ReportInput& input);
// The wide clients' table: zoom step and peak memory per pixel against 4096 x 2304's.
std::string BuildWideReport(const ReportInput& input);

} // namespace gdm_bench
