// The defect records the benchmarks share, and the floors of the defect figures: the least
// work any layer build or SetDefects must do with the same records.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>

#include "benches.h"
#include "defects_bench.h"

namespace gdm_bench {
namespace {

std::map<int, std::unique_ptr<std::vector<DefectRecord>>>& RecordStore() {
    static std::map<int, std::unique_ptr<std::vector<DefectRecord>>> store;
    return store;
}

std::string DefectName(const char* who, const char* figure, int n) {
    return Name(who, figure, kDefectClient) + "/defects:" + std::to_string(n);
}

// The default view of a 1500 x 1300 plate in a 1920 x 1080 client at zoom 0.9: what the
// pixel floor places each defect by.
struct FloorView {
    float s, tx, ty;
};
FloorView DefaultView() {
    const float w = static_cast<float>(kDefectClient.width);
    const float h = static_cast<float>(kDefectClient.height);
    const float fit = std::min(w / 1500.0f, h / 1300.0f);
    const float s = kZoomA * fit;
    return {s, (w - s * 1500.0f) * 0.5f, (h - s * 1300.0f) * 0.5f};
}

// Reading the records once: every field that the layer or the index looks at.
void ReadFloor(benchmark::State& state, int n) {
    EnterSize(kDefectClient);
    const std::vector<DefectRecord>& records = DefectRecords(n);
    for (auto _ : state) {
        Stopwatch clock;
        clock.Start();
        float sum = 0;
        uint32_t classes = 0;
        for (const DefectRecord& r : records) {
            sum += r.x + r.y + r.w + r.h;
            classes ^= r.cls;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(classes);
        state.SetIterationTime(clock.Seconds());
    }
}

// Copying the records, what SetDefects must do at the least.
void CopyFloor(benchmark::State& state, int n) {
    EnterSize(kDefectClient);
    TimeRecordCopies(state, DefectRecords(n));
}

// A client-sized buffer cleared, then one pixel written where each defect lies: what any
// layer build must do at the least.
void PixelFloor(benchmark::State& state, int n) {
    EnterSize(kDefectClient);
    const std::vector<DefectRecord>& records = DefectRecords(n);
    const FloorView v = DefaultView();
    const size_t nPixels = static_cast<size_t>(kDefectClient.width) * kDefectClient.height;
    for (auto _ : state) {
        Stopwatch clock;
        clock.Start();
        std::vector<uint32_t> pixels(nPixels, 0u);
        for (const DefectRecord& r : records) {
            const int x = static_cast<int>(r.x * v.s + v.tx);
            const int y = static_cast<int>(r.y * v.s + v.ty);
            if (x >= 0 && y >= 0 && x < kDefectClient.width && y < kDefectClient.height)
                pixels[static_cast<size_t>(y) * kDefectClient.width + x] = 0xFF2050D0u;
        }
        benchmark::DoNotOptimize(pixels.data());
        state.SetIterationTime(clock.Seconds());
    }
}

} // namespace

const std::vector<DefectRecord>& DefectRecords(int n) {
    std::unique_ptr<std::vector<DefectRecord>>& records = RecordStore()[n];
    if (!records) {
        records = std::make_unique<std::vector<DefectRecord>>(static_cast<size_t>(n));
        std::mt19937 random(20240611u + static_cast<unsigned>(n));
        std::uniform_real_distribution<float> x(0.0f, 1500.0f), y(0.0f, 1300.0f);
        for (int i = 0; i < n; ++i)
            (*records)[static_cast<size_t>(i)] = {
                i, static_cast<uint32_t>(i % 8), x(random), y(random), 0.0f, 0.0f};
    }
    return *records;
}

void DropDefectRecords() {
    RecordStore().clear();
}

void RegisterDefectFloors(bool quick) {
    std::vector<int> counts = {kDefectsMillion};
    if (!quick)
        counts.push_back(kDefectsTenMillion);
    for (int n : counts) {
        const Weight weight = n > kDefectsMillion ? Weight::DenseBuild : Weight::Build;
        Register(DefectName("floor", "defect_read", n), kDefectClient, weight,
                 [n](benchmark::State& s) { ReadFloor(s, n); });
        Register(DefectName("floor", "defect_pixel", n), kDefectClient, weight,
                 [n](benchmark::State& s) { PixelFloor(s, n); });
    }
    Register(DefectName("floor", "defect_copy", kDefectsMillion), kDefectClient, Weight::Build,
             [](benchmark::State& s) { CopyFloor(s, kDefectsMillion); });
}

} // namespace gdm_bench
