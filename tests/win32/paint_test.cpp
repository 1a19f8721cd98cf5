// The paint cycle: update regions, BeginPaint's validation and erase, invalidation of
// every window and of children, UpdateWindow, and the journal and faults of the paint and
// client-rectangle calls.
#include "win32_test_util.h"

#include <platform/testing.h>

using namespace win32test;
namespace pt = platform::testing;

namespace {

class PaintTest : public LoggingWindowTest {
protected:
    // Faults go first, so that none is still armed while the base class cleans up.
    void TearDown() override {
        pt::ClearFaults();
        pt::StopJournal();
        LoggingWindowTest::TearDown();
    }
    // With a null rectangle GetUpdateRect only tells whether something is invalid, and the FALSE
    // keeps the question from triggering an erase.
    static bool Invalid(HWND h) { return GetUpdateRect(h, nullptr, FALSE) != FALSE; }
};

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(PaintTest, BeginPaintReportsTheUpdateRectangleAndValidates) {
    HWND hwnd = Make(WS_OVERLAPPED, 0, 0, 100, 80);
    // Drops any update region left from creation, so that what is measured below comes from the
    // two InvalidateRect calls alone.
    ValidateRect(hwnd, nullptr);
    EXPECT_FALSE(Invalid(hwnd));
    // The second rectangle reaches down to 200 in a client area 80 high. The box around both is
    // {10, 10, 60, 200}, and clipping brings its bottom to 80.
    RECT a{10, 10, 20, 20}, b{50, 30, 60, 200};
    InvalidateRect(hwnd, &a, FALSE);
    InvalidateRect(hwnd, &b, FALSE);
    RECT u;
    ASSERT_TRUE(GetUpdateRect(hwnd, &u, FALSE));
    EXPECT_TRUE(Same(u, RECT{10, 10, 60, 80})) << "bounding box, clipped to the client area";
    PAINTSTRUCT ps;
    ASSERT_NE(BeginPaint(hwnd, &ps), nullptr);
    EXPECT_TRUE(Same(ps.rcPaint, RECT{10, 10, 60, 80}));
    EXPECT_FALSE(ps.fErase);
    // Checked before EndPaint on purpose: it is BeginPaint that validates.
    EXPECT_FALSE(Invalid(hwnd));
    EXPECT_TRUE(EndPaint(hwnd, &ps));
    // Nothing invalid: BeginPaint still gives a DC and an empty rectangle.
    ASSERT_NE(BeginPaint(hwnd, &ps), nullptr);
    EXPECT_TRUE(IsRectEmpty(&ps.rcPaint));
    EndPaint(hwnd, &ps);
}

TEST_F(PaintTest, EraseRequestSendsEraseBackgroundFromBeginPaint) {
    HWND hwnd = Make(WS_OVERLAPPED, 0, 0, 10, 10);
    ValidateRect(hwnd, nullptr);
    // Empties the log of messages from creating the window, so the comparison below sees just
    // those of the paint cycle.
    MessageLog::Instance().Clear();
    PAINTSTRUCT ps;
    InvalidateRect(hwnd, nullptr, TRUE);
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    // The class has no background brush, so the default handling erases nothing and the
    // window is told to erase it itself.
    EXPECT_TRUE(ps.fErase);
    EXPECT_EQ(Log(), (std::vector<std::string>{"WM_ERASEBKGND"}));

    // A nonzero result says that the window erased its background itself, so BeginPaint then
    // leaves fErase FALSE.
    MessageLog::Instance().OnMessage(WM_ERASEBKGND, [](HWND, UINT, WPARAM, LPARAM, LRESULT& r) {
        r = 1;
        return true;
    });
    InvalidateRect(hwnd, nullptr, TRUE);
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    EXPECT_FALSE(ps.fErase);
    MessageLog::Instance().Clear();
    // Without an erase request BeginPaint has no reason to send WM_ERASEBKGND, so the log stays
    // empty.
    InvalidateRect(hwnd, nullptr, FALSE);
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    EXPECT_TRUE(Log().empty());
}

TEST_F(PaintTest, NullWindowInvalidatesEveryWindow) {
    HWND a = Make(WS_OVERLAPPED, 0, 0, 10, 10);
    // WS_CLIPCHILDREN keeps invalidation of this window from spreading to its child, so the child
    // can be found invalid only if the null window call reaches it directly.
    HWND b = Make(WS_OVERLAPPED | WS_CLIPCHILDREN, 0, 0, 10, 10);
    HWND c = Make(WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, b);
    for (HWND h : {a, b, c})
        ValidateRect(h, nullptr);
    EXPECT_TRUE(InvalidateRect(nullptr, nullptr, FALSE));
    for (HWND h : {a, b, c})
        EXPECT_TRUE(Invalid(h));
    // ValidateRect with no window does the same, as documented for Win32.
    for (HWND h : {a, b, c})
        ValidateRect(h, nullptr);
    EXPECT_TRUE(ValidateRect(nullptr, nullptr));
    for (HWND h : {a, b, c})
        EXPECT_TRUE(Invalid(h));
}

// A parent without WS_CLIPCHILDREN paints over its children, so invalidating it
// invalidates the children it covers; with WS_CLIPCHILDREN it does not.
TEST_F(PaintTest, InvalidatingAParentReachesChildrenUnlessItClipsThem) {
    // The child covers 40 to 60 on both axes of the parent, so the first area contains it and the
    // second, ending at 10, does not touch it.
    static const struct {
        DWORD parentStyle;
        RECT area;
        bool childInvalid;
    } cases[] = {
        {WS_OVERLAPPED, {0, 0, 100, 100}, true},
        {WS_OVERLAPPED, {0, 0, 10, 10}, false}, // the area misses the child
        {WS_OVERLAPPED | WS_CLIPCHILDREN, {0, 0, 100, 100}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parentStyle);
        HWND parent = Make(c.parentStyle, 0, 0, 100, 100);
        HWND child = Make(WS_CHILD | WS_VISIBLE, 40, 40, 20, 20, parent);
        // Both start valid, so the child's state afterwards is the effect of invalidating the
        // parent.
        ValidateRect(parent, nullptr);
        ValidateRect(child, nullptr);
        InvalidateRect(parent, &c.area, FALSE);
        EXPECT_EQ(Invalid(child), c.childInvalid);
        RECT u;
        // The update rectangle is in the child's own coordinates: the parent's {0, 0, 100, 100}
        // moves by -40 to {-40, -40, 60, 60} and is clipped to the child's 20 by 20.
        if (GetUpdateRect(child, &u, FALSE)) {
            EXPECT_TRUE(Same(u, RECT{0, 0, 20, 20}));
        }
    }
}

TEST_F(PaintTest, UpdateWindowPaintsNowParentFirst) {
    HWND parent = Make(WS_OVERLAPPED, 0, 0, 100, 100);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent);
    ValidateRect(parent, nullptr);
    ValidateRect(child, nullptr);
    MessageLog::Instance().Clear();
    // UpdateWindow sends WM_PAINT straight to the window procedure, which is why this test needs
    // no message loop.
    EXPECT_TRUE(UpdateWindow(parent));
    EXPECT_TRUE(Log().empty()) << "nothing invalid, nothing painted";
    // The parent lacks WS_CLIPCHILDREN, so this invalidates the child as well. The parent has to
    // paint first, or it would paint over what the child had drawn.
    InvalidateRect(parent, nullptr, FALSE);
    EXPECT_TRUE(UpdateWindow(parent));
    EXPECT_EQ(Log({{parent, "parent"}, {child, "child"}}),
              (std::vector<std::string>{"WM_PAINT@parent", "WM_PAINT@child"}));
    EXPECT_FALSE(Invalid(parent)); // the default WM_PAINT handling validated both
    EXPECT_FALSE(Invalid(child));
}

TEST_F(PaintTest, ShowingAWindowInvalidatesIt) {
    HWND hwnd = Make(WS_OVERLAPPED, 0, 0, 10, 10);
    // Makes the window valid first, so that only ShowWindow can account for the update region
    // found afterwards.
    ValidateRect(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    EXPECT_TRUE(Invalid(hwnd));
}

TEST_F(PaintTest, ValidateRectShrinksTheUpdateRectangle) {
    HWND hwnd = Make(WS_OVERLAPPED, 0, 0, 100, 100);
    ValidateRect(hwnd, nullptr);
    RECT all{0, 0, 100, 100}, top{0, 0, 100, 30}, middle{20, 40, 30, 50};
    InvalidateRect(hwnd, &all, FALSE);
    // Removing rows 0 to 30 leaves a plain rectangle, so the bounding box shrinks to {0, 30, 100,
    // 100}.
    ValidateRect(hwnd, &top);
    RECT u;
    ASSERT_TRUE(GetUpdateRect(hwnd, &u, FALSE));
    EXPECT_TRUE(Same(u, RECT{0, 30, 100, 100}));
    ValidateRect(hwnd, &middle); // a hole: the bounding rectangle stays
    ASSERT_TRUE(GetUpdateRect(hwnd, &u, FALSE));
    EXPECT_TRUE(Same(u, RECT{0, 30, 100, 100}));
}

// The calls the control makes are journaled with their arguments; faults make them fail
// without effect.
TEST_F(PaintTest, JournalAndFaultsOfTheControlsCalls) {
    HWND hwnd = Make(WS_OVERLAPPED, 0, 0, 300, 200);
    ValidateRect(hwnd, nullptr);
    pt::StartJournal();
    RECT rc{};
    GetClientRect(hwnd, &rc);
    // A null rectangle has no edges to record: the journal then holds just the erase flag, with
    // "rect=null" as text. The call with a rectangle below records four edges and then the flag.
    InvalidateRect(hwnd, nullptr, FALSE);
    RECT part{1, 2, 3, 4};
    InvalidateRect(hwnd, &part, TRUE);
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    pt::StopJournal();
    std::vector<pt::Call> calls = pt::Journal();
    // This has to stop the test on a mismatch, because the loop below uses the same index for the
    // calls and the expected rows.
    ASSERT_EQ(calls.size(), 5u);
    // BeginPaint reports the whole 300 by 200 because the null invalidation already covers the
    // small part added after it. Its result is journaled as 1, not as the DC handle.
    static const struct {
        const char* op;
        long result;
        std::vector<double> values;
        const char* text;
    } expected[] = {
        {"GetClientRect", TRUE, {0, 0, 300, 200}, ""}, {"InvalidateRect", TRUE, {0}, "rect=null"},
        {"InvalidateRect", TRUE, {1, 2, 3, 4, 1}, ""}, {"BeginPaint", 1, {0, 0, 300, 200, 1}, ""},
        {"EndPaint", TRUE, {0, 0, 300, 200}, ""},
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(expected[i].op);
        EXPECT_EQ(calls[i].op, expected[i].op);
        EXPECT_EQ(calls[i].object, hwnd);
        EXPECT_EQ(calls[i].result, expected[i].result);
        EXPECT_EQ(calls[i].values, expected[i].values);
        EXPECT_EQ(calls[i].text, expected[i].text);
    }

    // A client rectangle starts at 0, 0, so these negative values would show any write by a
    // failing call. Zero makes the fault last, hence the two failing calls.
    RECT untouched{-1, -2, -3, -4};
    pt::FailCall("GetClientRect", 0, E_FAIL);
    EXPECT_FALSE(GetClientRect(hwnd, &untouched));
    EXPECT_FALSE(GetClientRect(hwnd, &untouched));
    EXPECT_TRUE(Same(untouched, RECT{-1, -2, -3, -4}));
    pt::ClearFaults();
    EXPECT_TRUE(GetClientRect(hwnd, &untouched));

    // The window was validated by the journaled BeginPaint above, so finding it still valid proves
    // that the failed call marked nothing.
    pt::FailCall("InvalidateRect", 1, E_FAIL);
    EXPECT_FALSE(InvalidateRect(hwnd, nullptr, FALSE));
    EXPECT_FALSE(Invalid(hwnd));
    // The BeginPaint made earlier does not count towards the 1, as counting starts here. The
    // InvalidateRect fault was used up by its one failure, so the next line really invalidates the
    // window.
    pt::FailCall("BeginPaint", 1, E_FAIL);
    InvalidateRect(hwnd, nullptr, FALSE);
    EXPECT_EQ(BeginPaint(hwnd, &ps), nullptr);
    EXPECT_TRUE(Invalid(hwnd)) << "a failed BeginPaint validates nothing";
}

} // namespace
