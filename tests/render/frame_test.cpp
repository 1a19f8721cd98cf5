// What the control paints, on real frames: probes at known client positions of a
// 600 x 400 control at zoom 0.9, and whole-frame reference images.
//
// At zoom 0.9 the view scale is 0.2769231 on both axes and the plate spans client
// (92.31, 20.0) to (507.69, 380.0). Glass position p lies at client x = 92.31 + p * 0.27692
// (origin corner 0), so the ruler positions 0, 300, ... 1500 land on x = 92.31, 175.38,
// 258.46, 341.54, 424.62, 507.69 and y = 20.0, 103.08, 186.15, 269.23, 352.31.
//
// Reference images live in tests/render/reference/. To regenerate them after an intended
// change of the drawing, run the suite with GDM_UPDATE_REFERENCES=1 and review the new
// images before committing them.
#include "support/map.h"
#include "support/probes.h"

#include <memory>

#include <cstdio>
#include <cstdlib>

namespace gdm_test {
namespace {

// A probe on a one-pixel line that covers part of the pixel: the expected value is the
// coverage-weighted mix, but antialiasing at four times the density and the averaging down
// to the client's pixels place the mix to within about a sixteenth of the range. (Flat
// areas use the support's kFlatTolerance.)
const int kLayerEdgeTolerance = 16;

// How many pixels of a client rectangle are dark (text or black lines).
int DarkPixels(const pt::Image& image, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = std::max(0, top); y < std::min(bottom, image.height); ++y)
        for (int x = std::max(0, left); x < std::min(right, image.width); ++x)
            if (((image.at(x, y) >> 8) & 0xFF) < 128)
                ++count;
    return count;
}

class FrameTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        m_host.reset(new CHostWindow());
        m_map.reset(new CTestMap());
    }
    void TearDown() override {
        // The control and its host go first, so that the leak check sees them gone.
        m_map.reset();
        m_host.reset();
        MapTest::TearDown();
    }

    pt::Image Render(int originCorner = 0, int markCorner = 3, float zoom = 0.9f) {
        CDrawData_Glass glass;
        glass.m_nOriginCorner = originCorner;
        glass.m_nMarkCorner = markCorner;
        m_map->SetDrawData_Glass(glass);
        if (m_map->GetSafeHwnd() == NULL) {
            EXPECT_TRUE(CreateControl(*m_map, *m_host, 600, 400));
        }
        m_map->SetMapZoomLevel(zoom);
        m_map->ReleaseAllLayers();
        Paint(*m_map);
        pt::Image image = pt::CaptureWindow(m_map->GetSafeHwnd());
        EXPECT_EQ(600, image.width);
        EXPECT_EQ(400, image.height);
        return image;
    }

    std::unique_ptr<CHostWindow> m_host;
    std::unique_ptr<CTestMap> m_map;
};

TEST_F(FrameTest, DefaultViewGeometry) {
    pt::Image image = Render();
    ASSERT_EQ(600, image.width);
    ExpectProbes(
        image,
        {
            {"background below left", 30, 390, kWhite, kFlatTolerance},
            {"background right of the plate", 560, 200, kWhite, kFlatTolerance},
            {"plate fill", 300, 300, kPlate, kFlatTolerance},
            {"plate fill top right", 480, 60, kPlate, kFlatTolerance},
            {"cell fill", 160, 90, kCellFill, kFlatTolerance},
            {"cell fill near its corner", 140, 120, kCellFill, kFlatTolerance},
            {"corner mark near its right angle", 505, 377, kMark, kFlatTolerance},
            {"plate beyond the mark's hypotenuse", 499, 371, kPlate, kLayerEdgeTolerance},
            // Lines of one pixel centred on a pixel boundary cover half of each neighbour.
            {"plate outline, inner half", 300, 379, Mix(kOutline, kPlate, 0.5),
             kLayerEdgeTolerance},
            {"plate outline, outer half", 300, 380, Mix(kOutline, kWhite, 0.5),
             kLayerEdgeTolerance},
            {"frame, left", 0, 200, Mix(kFrame, kWhite, 0.5), kLayerEdgeTolerance},
            {"frame, right", 599, 200, Mix(kFrame, kWhite, 0.5), kLayerEdgeTolerance},
            {"frame, top", 300, 0, Mix(kFrame, kWhite, 0.5), kLayerEdgeTolerance},
            {"frame, bottom", 300, 399, Mix(kFrame, kWhite, 0.5), kLayerEdgeTolerance},
            // The cell's left outline at client x 120.0 covers half of pixels 119 and 120.
            {"cell outline over the plate", 119, 90, Mix(kOutline, kPlate, 0.5),
             kLayerEdgeTolerance},
            {"cell outline over the cell", 120, 90, Mix(kOutline, kCellFill, 0.5),
             kLayerEdgeTolerance},
            // The grid line at glass x 300 (client 175.38) covers 0.88 of pixel 175.
            {"grid line across the plate", 175, 300, Mix(kOutline, kPlate, 0.88),
             kLayerEdgeTolerance},
            {"X tick above the plate", 175, 17, Mix(kBlack, kWhite, 0.88), kLayerEdgeTolerance},
            {"beyond the X tick's end", 175, 12, kWhite, kFlatTolerance},
            {"Y tick left of the plate", 89, 103, Mix(kBlack, kWhite, 0.58), kLayerEdgeTolerance},
            {"beyond the Y tick's end", 85, 103, kWhite, kFlatTolerance},
        });
}

// Labels: each Y label lies in its box, 28 pixels wide ending at the tick's outer end and
// 7.5 to 2.5 pixels above the tick, with its glyphs running a little below the box. The X
// labels start 25 pixels above the plate edge, mostly above the client area: the control
// keeps nothing inside it.
TEST_F(FrameTest, LabelsLieInTheirBoxes) {
    pt::Image image = Render();
    ASSERT_EQ(600, image.width);
    static const int yTicks[] = {20, 103, 186, 269, 352};
    for (int tick : yTicks) {
        SCOPED_TRACE(::testing::Message() << "Y label at tick " << tick);
        EXPECT_GT(DarkPixels(image, 59, tick - 8, 88, tick), 4);
        EXPECT_EQ(0, DarkPixels(image, 20, tick - 8, 56, tick));
    }
    EXPECT_EQ(0, DarkPixels(image, 100, 5, 170, 14));
}

// The rulers follow the glass axes: they lie along the two plate edges that meet at the
// origin, and the Y positions run downward or upward with it.
TEST_F(FrameTest, RulersMoveWithTheOriginCorner) {
    static const struct {
        int origin;
        bool xAbove, xBelow, yLeftDown, yLeftUp, yRightDown, yRightUp;
    } cases[] = {
        {0, true, false, true, false, false, false},
        {1, true, false, false, false, true, false},
        {2, false, true, false, true, false, false},
        {3, false, true, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "origin corner " << c.origin);
        pt::Image image = Render(c.origin);
        auto expectTick = [&](int x, int y, bool dark, float coverage, const char* what) {
            ExpectProbes(image, {{what, x, y, dark ? Mix(kBlack, kWhite, coverage) : kWhite,
                                  dark ? kLayerEdgeTolerance : kFlatTolerance}});
        };
        expectTick(175, 17, c.xAbove, 0.88, "X tick above the top edge");
        expectTick(175, 382, c.xBelow, 0.88, "X tick below the bottom edge");
        // Y position 300 lies at client y 103.08 counted from the top, or 296.92 from the
        // bottom; the tick's line covers 0.58 of the pixel probed.
        expectTick(89, 103, c.yLeftDown, 0.58, "Y tick left, counted down");
        expectTick(89, 296, c.yLeftUp, 0.58, "Y tick left, counted up");
        expectTick(510, 103, c.yRightDown, 0.58, "Y tick right, counted down");
        expectTick(510, 296, c.yRightUp, 0.58, "Y tick right, counted up");
        // The corner mark stays in the bottom-right corner of the plate as shown.
        ExpectProbes(image, {{"corner mark", 505, 377, kMark, kFlatTolerance},
                             {"no mark top left", 95, 23, kPlate, kLayerEdgeTolerance}});
    }
}

TEST_F(FrameTest, MarkCornersAsShown) {
    static const struct {
        int mark;
        int x, y; // a pixel inside the triangle, two pixels from its right angle
    } cases[] = {{0, 94, 22}, {1, 505, 22}, {2, 94, 377}, {3, 505, 377}};
    for (const auto& c : cases) {
        for (int origin = 0; origin < 4; ++origin) {
            SCOPED_TRACE(::testing::Message() << "mark " << c.mark << " origin " << origin);
            pt::Image image = Render(origin, c.mark);
            ExpectProbes(image, {{"mark", c.x, c.y, kMark, kFlatTolerance}});
        }
    }
    pt::Image image = Render(0, 4);
    ExpectProbes(image, {{"no mark", 505, 377, kPlate, kLayerEdgeTolerance},
                         {"no mark", 94, 22, kPlate, kLayerEdgeTolerance}});
}

TEST_F(FrameTest, MarkKeepsItsSizeOnScreenAtEveryZoom) {
    // At zoom 1.8 the plate spans client (-115.38, -160) to (715.38, 560); its
    // bottom-right corner is outside, so the mark is checked at zoom 0.45 instead, where
    // the plate spans (196.15, 110) to (403.85, 290).
    pt::Image image = Render(0, 3, 0.45f);
    ExpectProbes(image, {{"inside the 10-pixel legs", 401, 287, kMark, kFlatTolerance},
                         {"beyond the horizontal leg", 392, 287, kPlate, kLayerEdgeTolerance},
                         {"beyond the vertical leg", 401, 278, kPlate, kLayerEdgeTolerance}});
}

TEST_F(FrameTest, NewCentrePointRebuildsIdenticalLayers) {
    pt::Image before = Render();
    m_map->SetMapCenterPoint(CPoint(40, 50));
    EXPECT_EQ(nullptr, m_map->m_pGlassLayer);
    Paint(*m_map);
    EXPECT_NE(nullptr, m_map->m_pGlassLayer);
    pt::Image after = pt::CaptureWindow(m_map->GetSafeHwnd());
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    EXPECT_TRUE(before.pixels == after.pixels);
}

TEST_F(FrameTest, UnusableZoomPaintsBackgroundAndFrameOnly) {
    pt::Image image = Render(0, 3, 0.0f);
    ExpectProbes(image, {{"client centre", 300, 200, kWhite, kFlatTolerance},
                         {"where the plate was", 100, 100, kWhite, kFlatTolerance},
                         {"frame", 0, 200, Mix(kFrame, kWhite, 0.5), kLayerEdgeTolerance}});
    EXPECT_EQ(0, DarkPixels(image, 1, 1, 599, 399));
}

// Bits 24 to 31 of the background colour are stored as given and play no part: the frame
// is cleared to the colour of the low 24 bits, and the layers are not rebuilt for it.
TEST_F(FrameTest, BackgroundWithHighBitsPaintsItsLow24Bits) {
    Render();
    ID2D1Bitmap* pGlass = m_map->m_pGlassLayer;
    m_map->SetMapBackColor(0xFF102030u);
    EXPECT_EQ(0xFF102030u, m_map->m_nMapBackColor);
    Paint(*m_map);
    EXPECT_EQ(pGlass, m_map->m_pGlassLayer);
    pt::Image image = pt::CaptureWindow(m_map->GetSafeHwnd());
    ExpectProbes(image, {{"background below left", 30, 390, 0x102030, kFlatTolerance},
                         {"background right of the plate", 560, 200, 0x102030, kFlatTolerance},
                         {"plate fill", 300, 300, kPlate, kFlatTolerance}});
}

// Cells are drawn in list order, each over the ones before, and a fill opacity below 1
// lets what lies beneath show through: over an earlier cell within the cell layer, over the
// plate where the layers are composed.
TEST_F(FrameTest, LaterCellsCoverEarlierOnesWithTheirOpacity) {
    const uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
    CDrawData first;
    first.m_nLineColor = kRed;
    first.m_nFillColor = kRed;
    first.m_rcDraw = D2D1::RectF(200, 200, 800, 800);
    CDrawData second = first;
    second.m_nLineColor = kBlue;
    second.m_nFillColor = kBlue;
    second.m_fFillOpacity = 0.5f;
    second.m_rcDraw = D2D1::RectF(500, 500, 1100, 1100);
    m_map->m_vecCell.assign({first, second});
    pt::Image image = Render();

    // Probes 50 glass units (14 pixels) inside the cells' edges, between grid lines.
    const View v = FitView(600, 400, 1500, 1300, 0.9f, 0);
    auto at = [&](float glass) { return static_cast<int>(v.X(glass)); };
    auto atY = [&](float glass) { return static_cast<int>(v.Y(glass)); };
    ExpectProbes(
        image,
        {{"first cell alone", at(350), atY(350), kRed, kFlatTolerance},
         {"second over the first", at(650), atY(650), Mix(kBlue, kRed, 0.5f), kFlatTolerance},
         {"second over the plate", at(1000), atY(1000), Mix(kBlue, kPlate, 0.5f), kFlatTolerance}});
}

// ----- whole frames against reference images

// A pixel differs when one of its channels is off by more than this: it absorbs the
// rounding of antialiasing and averaging. Glyph rasterisation may drift with the font
// library, so a few hundred differing pixels (a fraction of the labels' area) are allowed;
// a geometry change of one pixel alters thousands.
const int kReferenceChannelTolerance = 16;
const int kReferenceMaxDifferingPixels = 400;

std::string ReferencePath(const std::string& name) {
    return std::string(GDM_TEST_DATA_DIR) + "/reference/" + name + ".png";
}

void ExpectMatchesReference(const pt::Image& actual, const std::string& name) {
    EXPECT_TRUE(MatchesReference(actual, ReferencePath(name), kReferenceChannelTolerance,
                                 kReferenceMaxDifferingPixels, name));
}

TEST_F(FrameTest, WholeFramesMatchTheirReferences) {
    static const struct {
        const char* name;
        int origin;
        float zoom;
    } scenes[] = {
        {"default", 0, 0.9f}, {"origin1", 1, 0.9f}, {"origin2", 2, 0.9f},
        {"origin3", 3, 0.9f}, {"zoom1_5", 0, 1.5f},
    };
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene.name);
        ExpectMatchesReference(Render(scene.origin, 3, scene.zoom), scene.name);
    }
}

} // namespace
} // namespace gdm_test
