// COM apartments per thread: first initialisation S_OK, repeats S_FALSE, a different
// kind RPC_E_CHANGED_MODE, each counted call balanced by CoUninitialize.
#include <objbase.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <thread>

namespace pt = platform::testing;

namespace {

// Init and InitSta ask for the same apartment kind through different functions, so the table can
// mix them and expect S_FALSE.
enum Call { Init, InitSta, InitMta, Uninit };

// The rows form one running history: each expected result depends on the count and apartment kind
// left by the rows before it, so inserting or reordering a row changes what later rows must
// expect.
TEST(ApartmentTest, SequenceOfCallsOnOneThread) {
    static const struct {
        Call call;
        HRESULT expected;
        int countAfter;
    } steps[] = {
        {Uninit, 0, 0},                   // nothing to leave
        {Init, S_OK, 1},                  // CoInitialize enters a single-threaded apartment
        {InitSta, S_FALSE, 2},            // the same kind again: counted
        {InitMta, RPC_E_CHANGED_MODE, 2}, // another kind: refused, not counted
        {Init, S_FALSE, 3},
        {Uninit, 0, 2},
        {Uninit, 0, 1},
        {Uninit, 0, 0},     // the apartment is left here
        {InitMta, S_OK, 1}, // so another kind may now be entered
        {Init, RPC_E_CHANGED_MODE, 1},
        {Uninit, 0, 0},
        {Uninit, 0, 0},
    };
    // The counts in the table are absolute, so the thread must start outside any apartment.
    ASSERT_EQ(pt::ComInitCount(), 0);
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        SCOPED_TRACE(::testing::Message() << "step " << i);
        // CoUninitialize returns nothing, so Uninit rows compare this fresh 0 with the 0 in the
        // table, not the previous step's result.
        HRESULT hr = 0;
        switch (steps[i].call) {
        case Init:
            hr = CoInitialize(nullptr);
            break;
        case InitSta:
            hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            break;
        case InitMta:
            hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            break;
        case Uninit:
            CoUninitialize();
            break;
        }
        EXPECT_EQ(hr, steps[i].expected);
        EXPECT_EQ(pt::ComInitCount(), steps[i].countAfter);
    }
}

TEST(ApartmentTest, EachThreadHasItsOwnApartment) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // Neither starting value can satisfy the checks below, so they pass only if the thread really
    // ran its calls.
    HRESULT other = E_FAIL;
    int otherCount = -1;
    std::thread t([&] {
        // On the outer thread this would give RPC_E_CHANGED_MODE, because that thread is already
        // single-threaded. S_OK here shows the kind is kept per thread.
        other = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        otherCount = pt::ComInitCount();
        CoUninitialize();
    });
    // The lambda writes to this function's locals, so they are read only after the join.
    t.join();
    EXPECT_EQ(other, S_OK);
    EXPECT_EQ(otherCount, 1);
    EXPECT_EQ(pt::ComInitCount(), 1);
    CoUninitialize();
    EXPECT_EQ(pt::ComInitCount(), 0);
}

TEST(ApartmentTest, ReservedArgumentMustBeNull) {
    int reserved = 0;
    // The refused call is not counted, so no CoUninitialize follows it.
    EXPECT_EQ(CoInitialize(&reserved), E_INVALIDARG);
    EXPECT_EQ(pt::ComInitCount(), 0);
}

TEST(ApartmentTest, JournalAndFaults) {
    pt::StartJournal();
    // The fault hits the first call made after this line and is then used up, so the second
    // CoInitialize succeeds.
    pt::FailCall("CoInitialize", 1, E_OUTOFMEMORY);
    EXPECT_EQ(CoInitialize(nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(pt::ComInitCount(), 0) << "a failed call enters no apartment";
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // With no return value to inspect, the failure shows only in the unchanged count, and a second
    // call is needed to leave.
    pt::FailCall("CoUninitialize", 1, E_FAIL);
    CoUninitialize();
    EXPECT_EQ(pt::ComInitCount(), 1) << "a failed CoUninitialize leaves the apartment as it was";
    CoUninitialize();
    pt::StopJournal();
    pt::ClearFaults();
    std::vector<pt::Call> calls = pt::Journal();
    // Failed calls are journalled too: two initialisations and two uninitialisations. The
    // assertion guards the indexing below.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].op, "CoInitialize");
    EXPECT_EQ(calls[0].result, E_OUTOFMEMORY);
    EXPECT_EQ(calls[0].text, "reserved=null");
    EXPECT_EQ(calls[1].result, S_OK);
    EXPECT_EQ(calls[2].op, "CoUninitialize");
    // The text holds the count after the call: still 1 when the fault stopped it, 0 once the
    // apartment was left.
    EXPECT_EQ(calls[2].text, "count=1");
    EXPECT_EQ(calls[3].text, "count=0");
}

} // namespace
