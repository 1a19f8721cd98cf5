// libFuzzer entry of the map fuzzer: each input is a sequence of host actions (see
// map_driver.h). A crash, a sanitizer report, a hang or a platform object left alive after
// the teardown is a finding.
#include "map_driver.h"

#include <sanitizer/lsan_interface.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// The time an input may spend painting (beyond its free paints), in milliseconds:
// GDM_FUZZ_PAINT_MS, 0 for no bound; a paint under way when it runs out draws no more. A
// few inputs that paint crowded views again and again would otherwise take nearly all of
// the fuzzer's time.
double PaintMilliseconds() {
    static const double ms = [] {
        const char* text = std::getenv("GDM_FUZZ_PAINT_MS");
        return text ? std::atof(text) : 5.0;
    }();
    return ms;
}

// The share of the run's time that may go past the inputs' time for painting (see
// FreePaintRation): GDM_FUZZ_FREE_SHARE, 0.1 by default; 1 or more gives every input its
// free paints. The credit covers the crowded seed's free paints at the start of a run
// (about 1.5 seconds here under the sanitizers) twice over.
constexpr double kFreePaintCreditMilliseconds = 3000;

gdm_fuzz::FreePaintRation& Ration() {
    static gdm_fuzz::FreePaintRation ration(
        [] {
            const char* text = std::getenv("GDM_FUZZ_FREE_SHARE");
            return text ? std::atof(text) : 0.1;
        }(),
        kFreePaintCreditMilliseconds);
    return ration;
}

// Leaks are looked for every so many inputs, not after each: libFuzzer's own check plays
// again every input whose allocations do not balance (fuzz/run turns it off), and the
// platform's live-object count below already catches a leak of any platform object at
// the input that makes it.
constexpr long kInputsBetweenLeakChecks = 2048;

void CheckLeaksNowAndThen() {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    static long inputs = 0;
    if (++inputs % kInputsBetweenLeakChecks == 0 && __lsan_do_recoverable_leak_check() != 0)
        std::abort();
#endif
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gdm_fuzz::Budget budget;
    budget.paintMilliseconds = PaintMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    gdm_fuzz::RunResult result = gdm_fuzz::RunInput(data, size, nullptr, Ration().Next(budget));
    Ration().Count(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
        result);
    if (!result.Clean()) {
        std::fprintf(stderr, "after %d actions: live objects %ld -> %ld, COM apartment %d -> %d\n",
                     result.actions, result.liveBefore, result.liveAfter, result.comBefore,
                     result.comAfter);
        std::abort();
    }
    CheckLeaksNowAndThen();
    return 0;
}
