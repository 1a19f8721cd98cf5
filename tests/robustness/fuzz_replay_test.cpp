// The map fuzzer's inputs, replayed through its driver without libFuzzer: every seed of the
// committed corpus, and every input that once made the fuzzer report a fault (kept in
// fuzz/regressions, one file per finding, named after it). Under the sanitizer build this
// is where a fixed finding stays fixed.
#include "map_driver.h"

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> InputsIn(const char* folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.' &&
            entry.path().extension() != ".md")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>());
}

// Plays an input under a time for painting spent by any paint, with the free paints the
// ration gives it, and counts it in the ration.
gdm_fuzz::RunResult PlayRationed(gdm_fuzz::FreePaintRation& ration,
                                 const std::vector<uint8_t>& bytes) {
    using Clock = std::chrono::steady_clock;
    gdm_fuzz::Budget budget;
    budget.paintMilliseconds = 1e-9;
    const Clock::time_point start = Clock::now();
    const gdm_fuzz::RunResult result =
        gdm_fuzz::RunInput(bytes.data(), bytes.size(), nullptr, ration.Next(budget));
    ration.Count(std::chrono::duration<double, std::milli>(Clock::now() - start).count(), result);
    return result;
}

void ReplayAll(const char* folder) {
    std::vector<fs::path> files = InputsIn(folder);
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        std::vector<uint8_t> bytes = ReadAll(path);
        std::string trace;
        gdm_fuzz::RunResult result = gdm_fuzz::RunInput(bytes.data(), bytes.size(), &trace);
        // GDM_FUZZ_TRACE=1 shows what each input does, to check a new seed or finding.
        if (std::getenv("GDM_FUZZ_TRACE"))
            std::printf("%s:\n%s\n", path.filename().string().c_str(), trace.c_str());
        EXPECT_TRUE(result.Clean())
            << "live objects " << result.liveBefore << " -> " << result.liveAfter
            << ", COM apartment " << result.comBefore << " -> " << result.comAfter << "\nactions:\n"
            << trace;
    }
    platform::testing::ClearFaults();
}

TEST(FuzzReplay, SeedCorpusRunsClean) {
    ASSERT_FALSE(InputsIn(GDM_FUZZ_CORPUS_DIR).empty()) << "no seeds in " << GDM_FUZZ_CORPUS_DIR;
    ReplayAll(GDM_FUZZ_CORPUS_DIR);
}

TEST(FuzzReplay, FormerFindingsRunClean) {
    ReplayAll(GDM_FUZZ_REGRESSION_DIR);
}

// The fuzzer's time budget for painting leaves out the paints of an input once its time is
// spent, but not the first, nor the first after a new glass record (twice an input): the
// seed that reaches the crowded views (every ruler position a view can show) still draws
// them. With a budget spent at once, the seed (which hands over two crowded records) makes
// those three paints and leaves the others out; without one it makes them all. The drawing calls are counted (the budget of calls rests on them).
TEST(FuzzReplay, ThePaintBudgetKeepsTheFirstPaintOfACrowdedView) {
    const fs::path seed = fs::path(GDM_FUZZ_CORPUS_DIR) / "crowded_rulers";
    std::vector<uint8_t> bytes = ReadAll(seed);
    ASSERT_FALSE(bytes.empty());
    namespace pt = platform::testing;

    long before = pt::DrawingCallCount();
    const gdm_fuzz::RunResult unbounded = gdm_fuzz::RunInput(bytes.data(), bytes.size());
    const long unboundedCalls = pt::DrawingCallCount() - before;
    EXPECT_TRUE(unbounded.Clean());
    EXPECT_GT(unbounded.paints, 1);
    EXPECT_EQ(unbounded.paintsLeftOut, 0);

    gdm_fuzz::Budget spent;
    spent.paintMilliseconds = 1e-9; // spent by any paint
    before = pt::DrawingCallCount();
    const gdm_fuzz::RunResult bounded =
        gdm_fuzz::RunInput(bytes.data(), bytes.size(), nullptr, spent);
    const long boundedCalls = pt::DrawingCallCount() - before;
    EXPECT_TRUE(bounded.Clean());
    EXPECT_EQ(bounded.paints, 3);
    EXPECT_GT(bounded.paintsLeftOut, 0);
    // The paints after the records are the crowded ones: thousands of ruler lines
    // and labels.
    EXPECT_GT(boundedCalls, 5000);
    EXPECT_LT(boundedCalls, unboundedCalls);
}

// A paint made within the input's time stops drawing where that time runs out, so that one
// paint of every ruler position cannot take it many times over; a free paint draws in
// full. The input hands over a crowded record before its first paint, which makes the
// control go through thousands of positions: free, the platform draws them; not free,
// under a time spent at once, the control makes its calls all the same and the platform
// passes over its lines and labels.
TEST(FuzzReplay, APaintPastItsTimeStopsDrawingUnlessItIsFree) {
    namespace pt = platform::testing;
    // SetDrawData_Glass with pitch x and then pitch y 0.001 (float 30), the window at
    // 120 x 80 (size 10), then UpdateWindow.
    const uint8_t input[] = {6, 15, 30, 6, 16, 30, 0, 10, 0, 1, 0};
    struct Case {
        const char* name;
        double paintMilliseconds;
        bool freePaints;
        bool stopped;
    };
    static const Case cases[] = {
        {"no bound", 0, false, false},
        {"time spent at once, free paints", 1e-9, true, false},
        {"time spent at once, no free paints", 1e-9, false, true},
        {"time left, no free paints", 1e6, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gdm_fuzz::Budget budget;
        budget.paintMilliseconds = c.paintMilliseconds;
        budget.freePaints = c.freePaints;
        const long before = pt::DrawingCallCount();
        const gdm_fuzz::RunResult result =
            gdm_fuzz::RunInput(input, sizeof(input), nullptr, budget);
        EXPECT_TRUE(result.Clean());
        EXPECT_EQ(result.paints, 1);
        EXPECT_GT(pt::DrawingCallCount() - before, 5000);
        if (c.stopped)
            EXPECT_GT(result.callsStopped, 5000);
        else
            EXPECT_EQ(result.callsStopped, 0);
    }
}

// The run's free paints take their share of its time and no more: the crowded seed played
// again and again gets them at its first play and then, with a share of a tenth and no
// credit, not until the run's time has grown to ten times what they took, far beyond these
// plays. With a share of one, every play gets them.
TEST(FuzzReplay, FreePaintsTakeTheirShareOfTheRun) {
    const std::vector<uint8_t> crowded = ReadAll(fs::path(GDM_FUZZ_CORPUS_DIR) / "crowded_rulers");
    ASSERT_FALSE(crowded.empty());
    for (double share : {0.1, 1.0}) {
        SCOPED_TRACE("share " + std::to_string(share));
        gdm_fuzz::FreePaintRation ration(share, 0);
        for (int play = 0; play < 6; ++play) {
            SCOPED_TRACE("play " + std::to_string(play));
            const gdm_fuzz::RunResult result = PlayRationed(ration, crowded);
            EXPECT_TRUE(result.Clean());
            // The first paint and the two after the crowded records, or the first alone.
            EXPECT_EQ(result.paints, play == 0 || share >= 1.0 ? 3 : 1);
        }
    }
}

// The credit of a run's start keeps the crowded seed's free paints when other seeds played
// before it went past their time, as every seed that paints does under a time spent at
// once; without it they would take the share before the crowded seed comes.
TEST(FuzzReplay, TheCreditOfARunsStartKeepsTheCrowdedSeedsFreePaints) {
    const std::vector<uint8_t> crowded = ReadAll(fs::path(GDM_FUZZ_CORPUS_DIR) / "crowded_rulers");
    const std::vector<uint8_t> before = ReadAll(fs::path(GDM_FUZZ_CORPUS_DIR) / "bad_zoom");
    ASSERT_FALSE(crowded.empty());
    ASSERT_FALSE(before.empty());
    for (double credit : {0.0, 3000.0}) {
        SCOPED_TRACE("credit " + std::to_string(credit));
        gdm_fuzz::FreePaintRation ration(0.1, credit);
        EXPECT_GT(PlayRationed(ration, before).overtimeMilliseconds, 0);
        EXPECT_EQ(PlayRationed(ration, crowded).paints, credit > 0 ? 3 : 1);
    }
}

// Inputs cut short anywhere must play too: every read past the end gives zero.
TEST(FuzzReplay, TruncatedSeedsRunClean) {
    for (const fs::path& path : InputsIn(GDM_FUZZ_CORPUS_DIR)) {
        std::vector<uint8_t> bytes = ReadAll(path);
        for (size_t length : {size_t(1), bytes.size() / 3, bytes.size() / 2}) {
            SCOPED_TRACE(path.filename().string() + " cut to " + std::to_string(length));
            gdm_fuzz::RunResult result =
                gdm_fuzz::RunInput(bytes.data(), std::min(length, bytes.size()));
            EXPECT_TRUE(result.Clean());
        }
    }
}

} // namespace

namespace {

// GDM_FUZZ_INPUT=<file> replays one input (a fresh finding, say) with its trace printed,
// in whatever build this suite was built in.
TEST(FuzzReplay, InputNamedInTheEnvironment) {
    const char* file = std::getenv("GDM_FUZZ_INPUT");
    if (!file)
        GTEST_SKIP() << "GDM_FUZZ_INPUT not set";
    std::vector<uint8_t> bytes = ReadAll(file);
    std::string trace;
    gdm_fuzz::RunResult result = gdm_fuzz::RunInput(bytes.data(), bytes.size(), &trace);
    std::printf("%s", trace.c_str());
    EXPECT_TRUE(result.Clean()) << "live objects " << result.liveBefore << " -> "
                                << result.liveAfter << ", COM apartment " << result.comBefore
                                << " -> " << result.comAfter;
}

} // namespace
