// Questions a host asks about the defects: which one is under the mouse, which lie in a
// rectangle, where a client pixel lies on the glass and back, and how many fall in each
// density cell. The index answers the first two; brute force over the list checks it.
#include "support/map.h"
#include "support/probes.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <random>

namespace gdm_test {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A 600 x 400 control showing a 600 x 400 plate at zoom 1: one glass unit per pixel, so
// that glass x lands on client x (origin 0) or 600 - x (mirrored).
class DefectQueryTest : public HostedMapTest {
protected:
    void SetUp() override {
        HostedMapTest::SetUp();
        SetPlate(600, 400, 0);
        m_map->SetMapZoomLevel(1.0f);
    }
    // Replaces the whole glass description. The mirrored-view test changes the origin through this
    // alone and counts on the zoom from SetUp staying in force.
    void SetPlate(float w, float h, int origin) {
        CDrawData_Glass glass;
        glass.m_fGlassWidth = w;
        glass.m_fGlassHeight = h;
        glass.m_nOriginCorner = origin;
        m_map->SetDrawData_Glass(glass);
    }
    // The mark size is in client pixels and does not grow with the zoom, unlike a defect's own
    // size, which is in glass units. Shapes 0 to 4 are square, circle, cross, diamond and
    // triangle.
    void SetStyle(UINT nClass, int shape, float size, BOOL visible = TRUE) {
        CDrawData_DefectClass style;
        style.m_nShape = shape;
        style.m_fMarkSize = size;
        style.m_bVisible = visible;
        m_map->SetDefectClass(nClass, style);
    }
};

// Takes each pixel to the glass and back under views that mirror neither axis, x (1), y (2) or
// both (3). The point (-40, 1000) lies outside the client, so the conversions must not clip.
TEST_F(DefectQueryTest, ConversionsRoundTripThroughEveryViewAndFollowTheNextPaint) {
    static const struct {
        int origin;
        float zoom;
    } views[] = {{0, 0.9f}, {1, 0.9f}, {2, 2.5f}, {3, 0.3f}, {0, 7.0f}, {3, 1.0f}};
    static const CPoint points[] = {CPoint(0, 0), CPoint(599, 399), CPoint(92, 20),
                                    CPoint(300, 200), CPoint(-40, 1000)};
    for (const auto& v : views) {
        SCOPED_TRACE(::testing::Message() << "origin " << v.origin << ", zoom " << v.zoom);
        SetPlate(1500, 1300, v.origin);
        m_map->SetMapZoomLevel(v.zoom);
        // Not painted: the conversions use the view the next paint will draw.
        const View view = FitView(600, 400, 1500, 1300, v.zoom, v.origin);
        for (const CPoint& p : points) {
            SCOPED_TRACE(::testing::Message() << "client (" << p.x << ", " << p.y << ")");
            D2D1_POINT_2F glass, back;
            ASSERT_TRUE(m_map->ClientToGlass(p, glass));
            // A client pixel stands for its centre, hence the 0.5: at scale 1 with no offset,
            // pixel 92 is glass 92.5.
            EXPECT_NEAR((p.x + 0.5f - view.tx) / view.sx, glass.x, 1e-3);
            EXPECT_NEAR((p.y + 0.5f - view.ty) / view.sy, glass.y, 1e-3);
            ASSERT_TRUE(m_map->GlassToClient(glass, back));
            EXPECT_NEAR(p.x + 0.5, back.x, 1e-3);
            EXPECT_NEAR(p.y + 0.5, back.y, 1e-3);
            // Coming back at the centre leaves half a pixel of slack on each side, so small
            // rounding errors cannot move floor to a neighbouring pixel.
            EXPECT_EQ(p.x, static_cast<int>(std::floor(back.x)));
            EXPECT_EQ(p.y, static_cast<int>(std::floor(back.y)));
        }
        Paint(*m_map);
        D2D1_POINT_2F c;
        // Glass (0, 0) cancels the scale terms and leaves the translation, which must equal the
        // one the paint has just used.
        ASSERT_TRUE(m_map->GlassToClient(D2D1::Point2F(0, 0), c));
        EXPECT_FLOAT_EQ(m_map->m_matTransform._31, c.x);
        EXPECT_FLOAT_EQ(m_map->m_matTransform._32, c.y);
    }
}

// With a scale that is zero or not finite, no glass point belongs to a pixel. Both conversions
// must return FALSE, and a hit test must find nothing.
TEST_F(DefectQueryTest, ConversionsRefuseAViewThatCannotBeInverted) {
    static const struct {
        const char* name;
        float zoom, plateW;
    } cases[] = {{"zoom 0", 0.0f, 600},
                 {"NaN zoom", kNaN, 600},
                 {"infinite zoom", kInf, 600},
                 {"a plate of no size", 1.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The height follows the width, so the last case has a plate of 0 x 0.
        SetPlate(c.plateW, c.plateW * 0.75f, 0);
        m_map->SetMapZoomLevel(c.zoom);
        D2D1_POINT_2F out = D2D1::Point2F(-7, -7);
        EXPECT_FALSE(m_map->ClientToGlass(CPoint(10, 10), out));
        EXPECT_FALSE(m_map->GlassToClient(D2D1::Point2F(10, 10), out));
        EXPECT_EQ(-7.0f, out.x) << "the output is left alone";
        // A defect is present, so the -1 comes from the unusable view and not from an empty list.
        const CDrawData_Defect d = MakeDefect(1, 0, 10, 10);
        m_map->SetDefects(&d, 1);
        EXPECT_EQ(-1, m_map->HitTestDefect(CPoint(10, 10)));
    }
    // Back to a usable view: here the point itself is not finite, and either bad coordinate is
    // enough to refuse it.
    SetPlate(600, 400, 0);
    m_map->SetMapZoomLevel(1.0f);
    D2D1_POINT_2F out;
    EXPECT_FALSE(m_map->GlassToClient(D2D1::Point2F(kNaN, 0), out));
    EXPECT_FALSE(m_map->GlassToClient(D2D1::Point2F(0, kInf), out));
}

// At one glass unit per pixel, the pixel at offset dx has its centre exactly dx from the mark's
// centre. A square of 5 reaches 2.5, so offset 2 is inside and 3 is half a pixel out. With
// tolerance 3, offset 5 is 2.5 away and hits, 6 is 3.5 away and misses, and the corner (5, 5)
// misses because hypot(2.5, 2.5) is about 3.54.
TEST_F(DefectQueryTest, HitTestsMeasureTheDrawnMarkGrownByTheTolerance) {
    // Marks centred on the centre of pixel (100, 100). A pixel is hit when its centre lies
    // within the tolerance of the mark.
    static const struct {
        const char* name;
        int shape;
        float size;
        int dx, dy, tolerance;
        // For size 8 the circle's radius is 4, and (3, 3) is about 4.24 away. The diamond holds
        // points where |dx| + |dy| is at most 4, so (0, 4) hits and (2, 3), at 5, misses. Client y
        // grows downwards, which puts the triangle's apex at dy = -4 and its base at dy = 4.
        bool hit;
    } cases[] = {
        {"square, inside its edge", 0, 5, 2, 0, 0, true},
        {"square, just beyond its edge", 0, 5, 3, 0, 0, false},
        {"square, beyond by half a pixel, tolerance 1", 0, 5, 3, 0, 1, true},
        {"square, corner pixel", 0, 5, 2, 2, 0, true},
        {"square, default tolerance reach", 0, 5, 5, 0, 3, true},
        {"square, beyond the default tolerance", 0, 5, 6, 0, 3, false},
        {"square, the tolerance grows the corner round", 0, 5, 5, 5, 3, false},
        {"circle, on its edge", 1, 8, 4, 0, 0, true},
        {"circle, the square's corner is outside", 1, 8, 3, 3, 0, false},
        {"cross, on a bar", 2, 9, 4, 0, 0, true},
        {"cross, between the bars", 2, 9, 3, 3, 0, false},
        {"diamond, a tip", 3, 8, 0, 4, 0, true},
        {"diamond, off the tip", 3, 8, 2, 3, 0, false},
        {"triangle, the apex", 4, 8, 0, -4, 0, true},
        {"triangle, beside the apex", 4, 8, -3, -3, 0, false},
        {"triangle, a base corner", 4, 8, -4, 4, 0, true},
        {"negative tolerance counts as none", 0, 5, 3, 0, -5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetStyle(2, c.shape, c.size);
        const CDrawData_Defect d = MakeDefect(0, 2, 100.5f, 100.5f);
        m_map->SetDefects(&d, 1);
        EXPECT_EQ(c.hit ? 0 : -1,
                  m_map->HitTestDefect(CPoint(100 + c.dx, 100 + c.dy), c.tolerance));
    }
}

// Mirroring turns x = 100.5 into 600 - 100.5 = 499.5, in pixel 499, and y = 50.5 into 349.5, in
// pixel 349.
TEST_F(DefectQueryTest, HitTestsFollowMirroredViews) {
    SetStyle(0, 0, 5);
    const CDrawData_Defect d = MakeDefect(0, 0, 100.5f, 50.5f);
    m_map->SetDefects(&d, 1);
    static const struct {
        int origin;
        CPoint at;
    } cases[] = {
        {0, CPoint(100, 50)}, {1, CPoint(499, 50)}, {2, CPoint(100, 349)}, {3, CPoint(499, 349)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "origin " << c.origin);
        SetPlate(600, 400, c.origin);
        EXPECT_EQ(0, m_map->HitTestDefect(c.at, 0));
        EXPECT_EQ(0, m_map->HitTestDefect(CPoint(c.at.x + 2, c.at.y - 2), 0));
        EXPECT_EQ(-1, m_map->HitTestDefect(CPoint(c.at.x + 3, c.at.y), 0));
        // Once mirrored, the mark must be gone from its unmirrored place; a hit here would mean
        // that the query still used the old view.
        if (c.origin != 0) {
            EXPECT_EQ(-1, m_map->HitTestDefect(CPoint(100, 50), 0));
        }
    }
}

// Hit tests return a position in the list, not the defect's id: the ids are 10 to 12, the answers
// 0 and 1. With a reach of 4.5, the first mark covers x from 96 to 105 and the second from 99 to
// 108. The hidden third covers pixel 102 too and, being last, would win there if visibility were
// ignored.
TEST_F(DefectQueryTest, TheTopmostVisibleDefectWins) {
    SetStyle(1, 0, 9);
    SetStyle(2, 0, 9);
    SetStyle(3, 0, 9, FALSE);
    const CDrawData_Defect defects[] = {MakeDefect(10, 1, 100.5f, 100.5f),
                                        MakeDefect(11, 2, 103.5f, 100.5f),
                                        MakeDefect(12, 3, 101.5f, 100.5f)};
    m_map->SetDefects(defects, 3);
    EXPECT_EQ(1, m_map->HitTestDefect(CPoint(102, 100), 0)) << "both cover it; the later wins";
    EXPECT_EQ(0, m_map->HitTestDefect(CPoint(97, 100), 0)) << "only the first reaches";
    EXPECT_EQ(1, m_map->HitTestDefect(CPoint(107, 100), 0));
    EXPECT_EQ(-1, m_map->HitTestDefect(CPoint(108, 100), 0));
    // The list is not set again, so the change of style alone must alter what the stored defects
    // answer.
    SetStyle(2, 0, 9, FALSE);
    EXPECT_EQ(0, m_map->HitTestDefect(CPoint(102, 100), 0)) << "an invisible class is not hit";
}

// A defect with a size is hit over its rectangle, not over its class's mark. The tolerance is
// added outside that: pixel 222's centre is 2.5 beyond the right edge and hits with 3, while pixel
// 208's is 3.5 below the bottom edge and misses with 2.
TEST_F(DefectQueryTest, SizedDefectsAreHitOverTheirExtent) {
    const CDrawData_Defect defects[] = {MakeDefect(0, 0, 200, 200, 40, 10),
                                        MakeDefect(1, 0, 300.5f, 300.5f, 0.01f, 0.01f)};
    m_map->SetDefects(defects, 2);
    // [180, 220] x [195, 205]: pixel 219's centre is inside, 220's half a pixel out.
    EXPECT_EQ(0, m_map->HitTestDefect(CPoint(219, 200), 0));
    EXPECT_EQ(-1, m_map->HitTestDefect(CPoint(220, 200), 0));
    EXPECT_EQ(0, m_map->HitTestDefect(CPoint(222, 200), 3));
    EXPECT_EQ(-1, m_map->HitTestDefect(CPoint(200, 208), 2));
    // A defect smaller than a pixel is drawn, and hit, as one pixel.
    EXPECT_EQ(1, m_map->HitTestDefect(CPoint(300, 300), 0));
    EXPECT_EQ(-1, m_map->HitTestDefect(CPoint(301, 300), 0));
}

// Rectangles are in glass units and their edges count as inside. Defect 1 covers 40 to 60 on both
// axes and is found although its class is hidden, so this query, unlike a hit test, ignores
// visibility. Defect 3 has a NaN position and is not found even by the infinite rectangle.
TEST_F(DefectQueryTest, RectangleQueriesMeetExtentsInAnyCornerOrder) {
    const CDrawData_Defect defects[] = {MakeDefect(0, 0, 10, 10), MakeDefect(1, 5, 50, 50, 20, 20),
                                        MakeDefect(2, 0, 100, 100), MakeDefect(3, 0, kNaN, 30),
                                        MakeDefect(4, 0, 30, 30)};
    SetStyle(5, 0, 5, FALSE);
    m_map->SetDefects(defects, 5);
    static const struct {
        const char* name;
        D2D1_RECT_F rc;
        std::vector<size_t> found;
    } cases[] = {
        {"around the first two", D2D1::RectF(0, 0, 45, 45), {0, 1, 4}},
        {"corners swapped", D2D1::RectF(45, 45, 0, 0), {0, 1, 4}},
        {"one corner pair swapped", D2D1::RectF(45, 0, 0, 45), {0, 1, 4}},
        {"touching a point's edge", D2D1::RectF(10, 10, 10, 10), {0}},
        {"meeting only the sized extent", D2D1::RectF(59, 59, 70, 70), {1}},
        {"beside everything", D2D1::RectF(200, 200, 300, 300), {}},
        {"everything", D2D1::RectF(-kInf, -kInf, kInf, kInf), {0, 1, 2, 4}},
        {"a NaN corner", D2D1::RectF(kNaN, 0, 100, 100), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a stale entry, which the query must drop even when it finds nothing.
        std::vector<size_t> found(1, 99);
        EXPECT_EQ(c.found.size(), m_map->GetDefectsInRect(c.rc, found));
        EXPECT_EQ(c.found, found);
    }
}

// A plate with a dense cluster and a sprinkle, sized defects among the points (a few wider
// than the index's cells), and classes of several styles, one hidden: the index must
// answer as brute force over the whole list does.
TEST_F(DefectQueryTest, TheIndexAnswersAsBruteForceDoes) {
    SetPlate(1500, 1300, 3);
    m_map->SetMapZoomLevel(2.5f);
    SetStyle(0, 1, 7);
    SetStyle(1, 0, 12);
    SetStyle(2, 0, 3, FALSE);
    // The fixed seed repeats the same data on each run with a given standard library, so a failing
    // query can be reproduced.
    std::mt19937 random(12345);
    // Positions reach 100 units past the plate on every side, so some defects lie off the glass.
    std::uniform_real_distribution<float> x(-100, 1600), y(-100, 1400), unit(0, 1);
    std::normal_distribution<float> spread(0, 8);
    std::vector<CDrawData_Defect> defects;
    for (int i = 0; i < 60000; ++i) {
        CDrawData_Defect d = MakeDefect(i, static_cast<UINT>(i % 5), x(random), y(random));
        // A third of the list, 20,000 defects, gathers around (700, 650), with most of them within
        // 16 units of it on each axis.
        if (i % 3 == 0) {
            d.m_ptPos.x = 700 + spread(random);
            d.m_ptPos.y = 650 + spread(random);
        }
        if (i % 11 == 0)
            d.m_szSize = D2D1::SizeF(unit(random) * 30, unit(random) * 4);
        // Overrides the small size where both conditions hold, as at i = 0.
        if (i % 997 == 0)
            d.m_szSize = D2D1::SizeF(900, 2);
        // Centres far beyond the plate (indexed apart from the others), and a stain larger
        // than the plate (in the nested index of large defects), the answer wherever
        // nothing later is.
        if (i == 1 || i == 59998)
            d.m_ptPos = D2D1::Point2F(i == 1 ? 1e30f : -1e30f, i == 1 ? -1e30f : 1e30f);
        if (i == 4)
            d.m_szSize = D2D1::SizeF(4000, 3500);
        defects.push_back(d);
    }
    m_map->SetDefects(defects.data(), defects.size());
    // Nothing has been painted since the plate and zoom changed, so the matrix that brute force
    // reads is computed here.
    m_map->CalTransformMatrix();
    const D2D1_MATRIX_3X2_F m = m_map->m_matTransform;

    // Brute force, last first, with the geometry of the documented shapes.
    const auto bruteForce = [&](const CPoint& pt, int nTolerance) {
        int nExpected = -1;
        // Walking from the end and stopping at the first hit yields the topmost defect. The index
        // is compared before it is decremented, so the unsigned loop ends after element 0.
        for (size_t i = defects.size(); i-- > 0 && nExpected < 0;) {
            const CDrawData_Defect& d = defects[i];
            const UINT c = d.m_nClass;
            // Class 2 is the hidden one, which a hit test passes over.
            if (c == 2)
                continue;
            const float px = pt.x + 0.5f, py = pt.y + 0.5f;
            // The view scales, mirrors and shifts without rotating, so the diagonal and
            // translation terms are enough. Origin 3 makes both scales negative, which is why the
            // sizes below go through fabs.
            const float cx = d.m_ptPos.x * m._11 + m._31, cy = d.m_ptPos.y * m._22 + m._32;
            bool bHit;
            if (d.m_szSize.width == 0 && d.m_szSize.height == 0) {
                // Classes 3 and 4 were given no style, so they are measured as the default mark, a
                // square of 5 pixels.
                const float size = c == 0 ? 7.0f : c == 1 ? 12.0f : 5.0f;
                const float dx = px - cx, dy = py - cy, h = size / 2, t = nTolerance;
                if (c == 0) {
                    bHit = std::hypot(dx, dy) <= h + t;
                } else {
                    // Distance to a box: the overshoot on each axis, zero inside, joined by hypot.
                    // With h = 6, dx = 8 and dy = 1 the overshoots are 2 and 0, a hit from
                    // tolerance 2 on.
                    const float ex = std::max(0.0f, std::fabs(dx) - h),
                                ey = std::max(0.0f, std::fabs(dy) - h);
                    bHit = std::hypot(ex, ey) <= t;
                }
            } else {
                // The extent is scaled to pixels and kept at least one pixel wide and high, so a
                // thin defect can still be hit.
                const float hw = std::max(0.5f, std::fabs(d.m_szSize.width * m._11) / 2),
                            hh = std::max(0.5f, std::fabs(d.m_szSize.height * m._22) / 2);
                const float ex = std::max(0.0f, std::fabs(px - cx) - hw),
                            ey = std::max(0.0f, std::fabs(py - cy) - hh);
                bHit = std::hypot(ex, ey) <= nTolerance;
            }
            if (bHit)
                nExpected = static_cast<int>(i);
        }
        return nExpected;
    };
    for (int q = 0; q < 200; ++q) {
        const CPoint pt(static_cast<int>(unit(random) * 600), static_cast<int>(unit(random) * 400));
        // Cycles through 0 to 3, so exact hits are compared as well as grown ones.
        const int nTolerance = q % 4;
        EXPECT_EQ(bruteForce(pt, nTolerance), m_map->HitTestDefect(pt, nTolerance))
            << "at (" << pt.x << ", " << pt.y << ") tolerance " << nTolerance;
    }
    // Tolerances that reach over hundreds of grid cells.
    for (int q = 0; q < 30; ++q) {
        const CPoint pt(static_cast<int>(unit(random) * 600), static_cast<int>(unit(random) * 400));
        const int nTolerance = q % 3 == 0 ? 12 : q % 3 == 1 ? 40 : 90;
        EXPECT_EQ(bruteForce(pt, nTolerance), m_map->HitTestDefect(pt, nTolerance))
            << "at (" << pt.x << ", " << pt.y << ") tolerance " << nTolerance;
    }

    for (int q = 0; q < 100; ++q) {
        const float x0 = x(random), y0 = y(random);
        // Every tenth rectangle is as wide as the plate; the others are under 60 units.
        const float w = q % 10 == 0 ? 1500.0f : unit(random) * 60;
        // The x corners are swapped on purpose: left holds the larger x, so the comparisons below
        // take left as the upper bound and right as the lower.
        const D2D1_RECT_F rc = D2D1::RectF(x0 + w, y0, x0, y0 + w * 0.7f);
        std::vector<size_t> expected, found;
        // No class is skipped, since hidden defects belong in the answer. The expected list is in
        // ascending order, so the query must return its matches in list order too.
        for (size_t i = 0; i < defects.size(); ++i) {
            const CDrawData_Defect& d = defects[i];
            const float hw = std::fabs(d.m_szSize.width) / 2, hh = std::fabs(d.m_szSize.height) / 2;
            if (d.m_ptPos.x - hw <= rc.left && d.m_ptPos.x + hw >= rc.right &&
                d.m_ptPos.y - hh <= rc.bottom && d.m_ptPos.y + hh >= rc.top)
                expected.push_back(i);
        }
        m_map->GetDefectsInRect(rc, found);
        EXPECT_EQ(expected, found) << "query " << q;
    }
}

// Cells are 4 x 4 pixels, so a 600 x 400 client has 150 columns and 100 rows. Of the eight
// defects, one is hidden and two have centres outside the client, at x = 600 and x = -0.5, which
// leaves five. The client's right edge is exclusive, and -0.5 must not be rounded into column 0.
TEST_F(DefectQueryTest, DensityCountsEveryVisibleDefectInTheClientOnce) {
    SetStyle(9, 0, 5, FALSE);
    const CDrawData_Defect defects[] = {
        MakeDefect(0, 0, 1.5f, 1.5f), MakeDefect(1, 0, 3.9f, 3.9f),
        MakeDefect(2, 0, 4.0f, 1.0f), MakeDefect(3, 1, 599.5f, 399.5f),
        MakeDefect(4, 9, 10, 10),     MakeDefect(5, 0, 600.0f, 10),
        MakeDefect(6, 0, -0.5f, 10),  MakeDefect(7, 0, 10, 10, 50, 50)};
    m_map->SetDefects(defects, 8);
    std::vector<UINT> counts;
    UINT nColumns = 0, nRows = 0;
    EXPECT_EQ(5u, m_map->GetDefectDensity(counts, nColumns, nRows));
    ASSERT_EQ(150u, nColumns);
    ASSERT_EQ(100u, nRows);
    ASSERT_EQ(15000u, counts.size());
    EXPECT_EQ(2u, counts[0]) << "two defects in the first 4 x 4 cell";
    // x = 4.0 is the first position of the second column: a cell holds its left edge but not its
    // right one.
    EXPECT_EQ(1u, counts[1]);
    // The counts run row by row, so a cell is at row * nColumns + column. The centre (10, 10)
    // falls in row 2, column 2, and the 50 x 50 extent adds nothing to the neighbours.
    EXPECT_EQ(1u, counts[2 * nColumns + 2]) << "a sized defect counts at its centre";
    EXPECT_EQ(1u, counts[99 * nColumns + 149]);
    size_t nSum = 0;
    for (UINT n : counts)
        nSum += n;
    // The cells must add up to the returned total, so no defect is counted twice or lost.
    EXPECT_EQ(5u, nSum);

    // The counts follow the view: mirrored, the first three land in the last cell (x = 4
    // becomes 596, the last cell's first column).
    SetPlate(600, 400, 3);
    // On the y axis 1.5, 3.9 and 1.0 become 398.5, 396.1 and 399, all in row 99.
    m_map->GetDefectDensity(counts, nColumns, nRows);
    EXPECT_EQ(3u, counts[99 * nColumns + 149]);
}

} // namespace
} // namespace gdm_test
