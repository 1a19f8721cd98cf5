// The defect figures: a million point defects (and ten million) at 1920 x 1080, the layer
// build, a zoom step with every layer, SetDefects with its index, hit-tests and memory per
// defect, each beside its floor: reading the defect array once, and writing one pixel per
// defect into a client-sized buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench_util.h"
#include "scene.h"

namespace gdm_bench {

// The defect records as the floors read them: the public record's 24 bytes, laid out alike,
// so that the floors build without the control.
struct DefectRecord {
    int32_t id;
    uint32_t cls;
    float x, y, w, h;
};

constexpr ClientSize kDefectClient{1920, 1080};
constexpr int kDefectsMillion = 1000000;
constexpr int kDefectsTenMillion = 10000000;
constexpr int kDefectsFiftyMillion = 50000000;

// The plates of the defect figures: point defects spread uniformly (DefectRecords), or
// glassmap's generated plate (apps/glassmap/random_plate.cpp: clusters, scratches, a
// sprinkle and 0.5 % sized stains in seven classes and five shapes).
// StylesMany: the generated plate's defects in 320 classes of distinct shapes and sizes.
enum class Plate { Uniform, Generated, StylesMany };
constexpr int kStylesMany = 320;
constexpr int kStylesDefects = 200000;

// The client sizes and the processor counts of the plate figures.
inline std::vector<ClientSize> PlateClientSizes() {
    return {{1920, 1080}, {3840, 2160}};
}
inline std::vector<int> PlateCoreCounts() {
    return {1, 4};
}
// "map/plate_layer/1920x1080/defects:1000000/plate:generated/cores:4" (floors: cores:1).
std::string PlateFigureName(const char* who, const char* figure, Plate plate,
                            const ClientSize& size, int n, int cores);

// Copying the records into fresh memory, what SetDefects must do at the least: one copy
// timed an iteration, the memory handed back after each.
template <class Record>
void TimeRecordCopies(benchmark::State& state, const std::vector<Record>& records) {
    std::vector<Record> copy;
    for (auto _ : state) {
        Stopwatch clock;
        clock.Start();
        copy.assign(records.begin(), records.end());
        benchmark::DoNotOptimize(copy.data());
        state.SetIterationTime(clock.Seconds());
        std::vector<Record>().swap(copy);
    }
}

// n point defects spread uniformly over the default 1500 x 1300 plate, in eight classes;
// the same records for the same n.
const std::vector<DefectRecord>& DefectRecords(int n);
void DropDefectRecords();

// The floors (always built) and the control's figures (empty without the control).
void RegisterDefectFloors(bool quick);
void RegisterDefectMap(bool quick);
// The headline figures on both plates at every PlateClientSizes size, 1M and 10M defects
// (1M at 1920 x 1080 alone when `quick`): the layer build, zoom, pan and hover steps, and
// hit-test medians and 99th percentiles over points that miss and points that hit, each
// on every PlateCoreCounts count; with their floors. Unless `quick`, SetDefects of the
// generated plate of 10M and 50M on four processors beside copying its records.
void RegisterPlateFigures(bool quick);
void DropDefectMapScene();
// Bytes the control holds per defect for a million defects (records, index and class
// counts), from the process's resident memory before and after SetDefects; -1 unmeasured.
double DefectBytesPerDefect();
// The control's memory with 1M of the generated plate at a plate size, in bytes: its heap in
// use with every layer built and a pan painted, and the peaks of its creation to the first
// paint and of a pan step; -1 unmeasured.
struct LayerMemory {
    long nHeld = -1;
    long nBuildPeak = -1;
    long nPanPeak = -1;
};
LayerMemory DefectLayerMemory(const ClientSize& size);

// The defect table under the main one, and the plate figures' tables.
std::string BuildDefectReport(const Results& results);
std::string BuildPlateReport(const Results& results);

} // namespace gdm_bench
