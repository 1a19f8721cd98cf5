// The journal and fault injection themselves: which call fails, for how long, and what
// the journal keeps.
#include <windows.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

namespace pt = platform::testing;

namespace {

// Faults, call counts and the journal outlive a single test, so each test here relies on either
// its own reset or this fixture's cleanup.
class SeamsTest : public ::testing::Test {
protected:
    void TearDown() override {
        pt::ClearFaults();
        pt::StopJournal();
    }
    // Results of `count` successive PtInRect calls on a point that is inside.
    static std::vector<BOOL> Calls(int count) {
        // The point (1, 1) lies well inside, so a FALSE in the results can come from an injected
        // fault and not from the geometry.
        RECT r{0, 0, 10, 10};
        std::vector<BOOL> results;
        for (int i = 0; i < count; ++i)
            results.push_back(PtInRect(&r, POINT{1, 1}));
        return results;
    }
};

TEST_F(SeamsTest, NthCallFailsOnceAndZeroFailsEveryCall) {
    // Counting starts at one when the fault is armed: with nth 3 the results are TRUE, TRUE,
    // FALSE, TRUE, so the fault is spent after it fires. Zero is no position and keeps failing
    // until cleared.
    static const struct {
        int nth;
        std::vector<BOOL> expected;
    } cases[] = {
        {1, {FALSE, TRUE, TRUE, TRUE}},
        {3, {TRUE, TRUE, FALSE, TRUE}},
        {0, {FALSE, FALSE, FALSE, FALSE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nth);
        pt::FailCall("PtInRect", c.nth, E_FAIL);
        EXPECT_EQ(Calls(4), c.expected);
        // The nth 0 fault is still armed here; the single call that follows shows that clearing
        // really disarms it.
        pt::ClearFaults();
        EXPECT_EQ(Calls(1), std::vector<BOOL>{TRUE});
    }
}

TEST_F(SeamsTest, FaultsOfOtherOperationsDoNotInterfere) {
    // This stays armed at the end of the test, and TearDown removes it.
    pt::FailCall("InvalidateRect", 0, E_FAIL);
    EXPECT_EQ(Calls(2), (std::vector<BOOL>{TRUE, TRUE}));
}

TEST_F(SeamsTest, CallCountsCountWithoutTheJournal) {
    // Earlier tests have already called PtInRect, so the count has to start from zero here.
    pt::ResetCallCounts();
    Calls(3);
    EXPECT_EQ(pt::CallCount("PtInRect"), 3);
    EXPECT_EQ(pt::CallCount("GetClientRect"), 0);
    pt::ResetCallCounts();
    EXPECT_EQ(pt::CallCount("PtInRect"), 0);
    Calls(1);
    EXPECT_EQ(pt::CallCount("PtInRect"), 1);
}

TEST_F(SeamsTest, JournalRecordsOnlyWhileStartedAndStartClearsIt) {
    Calls(1);
    EXPECT_TRUE(pt::Journal().empty());
    pt::StartJournal();
    Calls(2);
    pt::StopJournal();
    // Made after the stop, this call must not add a third entry, while the two already recorded
    // stay readable.
    Calls(1);
    EXPECT_EQ(pt::JournalOps(), (std::vector<std::string>{"PtInRect", "PtInRect"}));
    pt::StartJournal();
    EXPECT_TRUE(pt::Journal().empty());
    pt::StopJournal();
    pt::StartJournal();
    Calls(1);
    // Clears while recording is still on, unlike the case above, where starting does the clearing.
    pt::ClearJournal();
    EXPECT_TRUE(pt::Journal().empty());
}

} // namespace
