// Rectangles: the half-open edges of PtInRect, and the helpers around it.
#include <windows.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <array>

namespace pt = platform::testing;

namespace {

// A point counts as inside when left <= x < right and top <= y < bottom. For {10, 20, 30, 40}, x =
// 29 is in and x = 30 is out.
TEST(RectTest, PtInRectIncludesLeftTopAndExcludesRightBottom) {
    static const struct {
        RECT rect;
        POINT point;
        BOOL inside;
    } cases[] = {
        {{10, 20, 30, 40}, {10, 20}, TRUE},  // top-left corner
        {{10, 20, 30, 40}, {29, 39}, TRUE},  // last pixel inside
        {{10, 20, 30, 40}, {30, 20}, FALSE}, // right edge
        {{10, 20, 30, 40}, {10, 40}, FALSE}, // bottom edge
        {{10, 20, 30, 40}, {9, 25}, FALSE},  // left of it
        {{10, 20, 30, 40}, {15, 19}, FALSE}, // above it
        {{10, 20, 30, 40}, {30, 40}, FALSE}, // bottom-right corner
        {{-5, -5, 0, 0}, {-5, -1}, TRUE},    // negative coordinates
        {{0, 0, 0, 0}, {0, 0}, FALSE},       // empty rectangle
        {{30, 40, 10, 20}, {20, 30}, FALSE}, // inverted rectangle contains nothing
        {{0, 0, 1, 1}, {0, 0}, TRUE},        // one pixel
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto& c = cases[i];
        // The rows share one check, so the trace tells which row and point failed.
        SCOPED_TRACE(::testing::Message()
                     << "case " << i << ": (" << c.point.x << ", " << c.point.y << ")");
        EXPECT_EQ(PtInRect(&c.rect, c.point), c.inside);
    }
    // A null rectangle gives FALSE instead of a read through the pointer.
    EXPECT_FALSE(PtInRect(nullptr, POINT{0, 0}));
}

TEST(RectTest, PtInRectIsJournaledAndCanFail) {
    RECT r{0, 0, 10, 10};
    pt::StartJournal();
    EXPECT_TRUE(PtInRect(&r, POINT{3, 4}));
    // The fault is set between two identical calls, so the same point gives TRUE before it and
    // FALSE after it.
    pt::FailCall("PtInRect", 1, E_FAIL);
    EXPECT_FALSE(PtInRect(&r, POINT{3, 4}));
    pt::StopJournal();
    pt::ClearFaults();
    std::vector<pt::Call> calls = pt::Journal();
    // This must be an ASSERT because the lines below index both entries.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, "PtInRect");
    EXPECT_EQ(calls[0].object, nullptr);
    // The rectangle's four fields come first, then the point's x and y.
    EXPECT_EQ(calls[0].values, (std::vector<double>{0, 0, 10, 10, 3, 4}));
    EXPECT_EQ(calls[0].result, TRUE);
    EXPECT_EQ(calls[1].result, FALSE);
}

TEST(RectTest, Helpers) {
    RECT r;
    ASSERT_TRUE(SetRect(&r, 1, 2, 3, 5));
    EXPECT_FALSE(IsRectEmpty(&r));
    // The offset turns {1, 2, 3, 5} into {11, 0, 13, 3}: 10 is added to left and right, and 2 is
    // taken from top and bottom.
    ASSERT_TRUE(OffsetRect(&r, 10, -2));
    EXPECT_TRUE(EqualRect(&r, std::array<RECT, 1>{RECT{11, 0, 13, 3}}.data()));
    ASSERT_TRUE(InflateRect(&r, 1, 1));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 4);
    // These have no width, no height, and a right edge left of the left edge; the last is empty
    // despite its height of 4.
    static const RECT empties[] = {{0, 0, 0, 5}, {0, 0, 5, 0}, {5, 5, 1, 9}};
    for (const RECT& e : empties)
        EXPECT_TRUE(IsRectEmpty(&e));
    EXPECT_TRUE(IsRectEmpty(nullptr));

    RECT a{0, 0, 10, 10}, b{5, 5, 20, 20}, c{30, 30, 40, 40}, out;
    ASSERT_TRUE(IntersectRect(&out, &a, &b));
    EXPECT_TRUE(EqualRect(&out, std::array<RECT, 1>{RECT{5, 5, 10, 10}}.data()));
    // With no overlap the call returns FALSE and also overwrites the earlier result in `out` with
    // an empty rectangle.
    EXPECT_FALSE(IntersectRect(&out, &a, &c));
    EXPECT_TRUE(IsRectEmpty(&out));
    // The union is the bounding box, so it includes the gap between the two rectangles.
    ASSERT_TRUE(UnionRect(&out, &a, &c));
    EXPECT_TRUE(EqualRect(&out, std::array<RECT, 1>{RECT{0, 0, 40, 40}}.data()));
}

} // namespace
