// Shared pieces of the benchmark programs: names, the repetition plan of each scene, a
// clock for manual timing, and the registry of what every benchmark measured.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scene.h"

namespace gdm_bench {

// Wall-clock seconds, for benchmarks that time only part of an iteration (UseManualTime).
class Stopwatch {
public:
    void Start() { m_start = std::chrono::steady_clock::now(); }
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

// How hard a measurement is: a paint or a copy of a frame is cheap; a layer build costs a
// full pass over 16 times the client's pixels; a dense cell list adds a pass per record.
enum class Weight { Frame, Build, DenseBuild };

struct Plan {
    int iterations;
    int repetitions;
};
// Iterations per repetition and repetitions, chosen so that a figure is a median of at
// least three repetitions while the largest scenes keep the whole run within minutes.
Plan PlanFor(const ClientSize& size, Weight weight);
// Multiplies every plan's iterations (gdm_bench --iterations-scale N), for profiling runs.
void SetIterationScale(int scale);

// Registers one benchmark with manual timing, milliseconds and the plan of its weight.
// `name` is "<who>/<figure>/<size>[/cells:N]", with <who> one of map, cairo and bound.
void Register(const std::string& name, const ClientSize& size, Weight weight,
              std::function<void(benchmark::State&)> body);

std::string Name(const char* who, const char* figure, const ClientSize& size, int cells = -1);

// The repetitions each benchmark reported, in milliseconds per iteration.
struct Figure {
    std::vector<double> values;
    double median = 0.0;
    double min = 0.0;
    double max = 0.0;
    bool ok = false;
    std::string error;
};
using Results = std::map<std::string, Figure>;

// A console reporter that keeps every repetition and prints only the aggregates.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    explicit CollectingReporter(Results& results) : m_results(results) {}
    void ReportRuns(const std::vector<Run>& runs) override;

private:
    Results& m_results;
};

// Facts a benchmark observed that belong under the table (the layers' pixel sizes, say).
std::map<std::string, std::string>& Notes();

// The median, smallest and largest of a list of samples.
void Summarise(Figure& figure);

} // namespace gdm_bench
