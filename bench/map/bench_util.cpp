/*
 * Decides how long each benchmark runs, registers it with manual timing, and gathers what the
 * repetitions measured. A plan comes from the client's pixel count and the weight, and is fixed
 * when Register is called. As results arrive, CollectingReporter files each repetition under its
 * benchmark's name, refreshes that figure's summary and passes only medians and errors on to the
 * console.
 */
#include "bench_util.h"

#include <algorithm>

namespace gdm_bench {

static Plan BasePlan(const ClientSize& size, Weight weight);

namespace {
int g_iterationScale = 1;
}

// Takes effect only for plans made afterwards, so call it before Register. Zero or a negative
// scale counts as 1.
void SetIterationScale(int scale) {
    g_iterationScale = scale > 0 ? scale : 1;
}

Plan PlanFor(const ClientSize& size, Weight weight) {
    Plan plan = BasePlan(size, weight);
    plan.iterations *= g_iterationScale;
    return plan;
}

static Plan BasePlan(const ClientSize& size, Weight weight) {
    const long pixels = static_cast<long>(size.width) * size.height;
    // Both limits belong to the lower class: 600 x 400 is still small, and 1920 x 1080 is medium,
    // not large.
    const bool small = pixels <= 600L * 400L;
    const bool large = pixels > 1920L * 1080L;
    switch (weight) {
    case Weight::Frame:
        return small ? Plan{200, 7} : (large ? Plan{10, 5} : Plan{50, 7});
    case Weight::Build:
        return small ? Plan{10, 7} : (large ? Plan{1, 3} : Plan{2, 5});
    case Weight::DenseBuild:
        return small ? Plan{1, 5} : (large ? Plan{1, 3} : Plan{1, 3});
    }
    return {1, 3};
}

void Register(const std::string& name, const ClientSize& size, Weight weight,
              std::function<void(benchmark::State&)> body) {
    const Plan plan = PlanFor(size, weight);
    benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& state) { body(state); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(plan.iterations)
        ->Repetitions(plan.repetitions);
}

std::string Name(const char* who, const char* figure, const ClientSize& size, int cells) {
    std::string name = std::string(who) + "/" + figure + "/" + SizeName(size);
    if (cells >= 0)
        name += "/cells:" + std::to_string(cells);
    return name;
}

std::map<std::string, std::string>& Notes() {
    static std::map<std::string, std::string> notes;
    return notes;
}

void Summarise(Figure& figure) {
    if (figure.values.empty())
        return;
    // Sorts a copy, so `values` keeps the order of the repetitions. An even count averages the
    // middle two: 4, 1, 3, 2 gives 2.5.
    std::vector<double> v = figure.values;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    figure.median = (n % 2) ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    figure.min = v.front();
    figure.max = v.back();
    figure.ok = true;
}

void CollectingReporter::ReportRuns(const std::vector<Run>& runs) {
    std::vector<Run> aggregates;
    for (const Run& run : runs) {
        // The bare function name leaves out the suffixes the library adds for iterations,
        // repetitions and manual time, so it equals the name given to Register.
        const std::string name = run.run_name.function_name;
        Figure& figure = m_results[name];
        if (run.error_occurred) {
            figure.error = run.error_message;
            aggregates.push_back(run);
            continue;
        }
        if (run.run_type == Run::RT_Iteration) {
            figure.values.push_back(run.GetAdjustedRealTime());
            Summarise(figure);
        } else if (run.aggregate_name == "median") {
            aggregates.push_back(run);
        }
    }
    if (!aggregates.empty())
        ConsoleReporter::ReportRuns(aggregates);
}

} // namespace gdm_bench
