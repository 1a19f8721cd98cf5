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
#include "map_test_support.h"

#include <memory>

#include <cstdio>
#include <cstdlib>

namespace gdm_test {
namespace {

// A probe well inside a uniformly coloured area: only the rounding of the 4 x 4 averaging
// of the supersampled layers and of the premultiplied compositing stands between the
// expected and the actual value.
const int kFlatTolerance = 3;
// A probe on a one-pixel line that covers part of the pixel: the expected value is the
// coverage-weighted mix, but antialiasing at four times the density and the averaging down
// to the client's pixels place the mix to within about a sixteenth of the range.
const int kEdgeTolerance = 16;

struct Rgb {
    int r, g, b;
};

const Rgb kWhite = {255, 255, 255};
const Rgb kSilver = {192, 192, 192};  // plate fill 0xC0C0C0
const Rgb kCellFill = {210, 210, 55}; // default cell fill 0xD2D237
const Rgb kMarkRed = {192, 0, 0};     // corner mark 0xC00000

Rgb Mix(Rgb a, Rgb b, double fa) {
    return {static_cast<int>(a.r * fa + b.r * (1 - fa) + 0.5),
            static_cast<int>(a.g * fa + b.g * (1 - fa) + 0.5),
            static_cast<int>(a.b * fa + b.b * (1 - fa) + 0.5)};
}

Rgb PixelAt(const pt::Image& image, int x, int y) {
    uint32_t p = image.at(x, y);
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
            static_cast<int>(p & 0xFF)};
}

struct Probe {
    int x, y;
    Rgb expected;
    int tolerance;
    const char* what;
};

void ExpectProbes(const pt::Image& image, const std::vector<Probe>& probes) {
    for (const Probe& p : probes) {
        Rgb actual = PixelAt(image, p.x, p.y);
        EXPECT_TRUE(std::abs(actual.r - p.expected.r) <= p.tolerance &&
                    std::abs(actual.g - p.expected.g) <= p.tolerance &&
                    std::abs(actual.b - p.expected.b) <= p.tolerance)
            << p.what << " at (" << p.x << ", " << p.y << "): expected (" << p.expected.r << ", "
            << p.expected.g << ", " << p.expected.b << ") +-" << p.tolerance << ", got ("
            << actual.r << ", " << actual.g << ", " << actual.b << ")";
    }
}

// How many pixels of a client rectangle are dark (text or black lines).
int DarkPixels(const pt::Image& image, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = std::max(0, top); y < std::min(bottom, image.height); ++y)
        for (int x = std::max(0, left); x < std::min(right, image.width); ++x)
            if (PixelAt(image, x, y).g < 128)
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
    const Rgb grey = {150, 150, 150}; // outline and grid colour 0x969696
    const Rgb frameGrey = {60, 60, 60};
    ExpectProbes(
        image,
        {
            {30, 390, kWhite, kFlatTolerance, "background below left"},
            {560, 200, kWhite, kFlatTolerance, "background right of the plate"},
            {300, 300, kSilver, kFlatTolerance, "plate fill"},
            {480, 60, kSilver, kFlatTolerance, "plate fill top right"},
            {160, 90, kCellFill, kFlatTolerance, "cell fill"},
            {140, 120, kCellFill, kFlatTolerance, "cell fill near its corner"},
            {505, 377, kMarkRed, kFlatTolerance, "corner mark near its right angle"},
            {499, 371, kSilver, kEdgeTolerance, "plate beyond the mark's hypotenuse"},
            // Lines of one pixel centred on a pixel boundary cover half of each neighbour.
            {300, 379, Mix(grey, kSilver, 0.5), kEdgeTolerance, "plate outline, inner half"},
            {300, 380, Mix(grey, kWhite, 0.5), kEdgeTolerance, "plate outline, outer half"},
            {0, 200, Mix(frameGrey, kWhite, 0.5), kEdgeTolerance, "frame, left"},
            {599, 200, Mix(frameGrey, kWhite, 0.5), kEdgeTolerance, "frame, right"},
            {300, 0, Mix(frameGrey, kWhite, 0.5), kEdgeTolerance, "frame, top"},
            {300, 399, Mix(frameGrey, kWhite, 0.5), kEdgeTolerance, "frame, bottom"},
            // The cell's left outline at client x 120.0 covers half of pixels 119 and 120.
            {119, 90, Mix(grey, kSilver, 0.5), kEdgeTolerance, "cell outline over the plate"},
            {120, 90, Mix(grey, kCellFill, 0.5), kEdgeTolerance, "cell outline over the cell"},
            // The grid line at glass x 300 (client 175.38) covers 0.88 of pixel 175.
            {175, 300, Mix(grey, kSilver, 0.88), kEdgeTolerance, "grid line across the plate"},
            {175, 17, Mix({0, 0, 0}, kWhite, 0.88), kEdgeTolerance, "X tick above the plate"},
            {175, 12, kWhite, kFlatTolerance, "beyond the X tick's end"},
            {89, 103, Mix({0, 0, 0}, kWhite, 0.58), kEdgeTolerance, "Y tick left of the plate"},
            {85, 103, kWhite, kFlatTolerance, "beyond the Y tick's end"},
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
        auto expectTick = [&](int x, int y, bool dark, double coverage, const char* what) {
            ExpectProbes(image, {{x, y, dark ? Mix({0, 0, 0}, kWhite, coverage) : kWhite,
                                  dark ? kEdgeTolerance : kFlatTolerance, what}});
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
        ExpectProbes(image, {{505, 377, kMarkRed, kFlatTolerance, "corner mark"},
                             {95, 23, kSilver, kEdgeTolerance, "no mark top left"}});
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
            ExpectProbes(image, {{c.x, c.y, kMarkRed, kFlatTolerance, "mark"}});
        }
    }
    pt::Image image = Render(0, 4);
    ExpectProbes(image, {{505, 377, kSilver, kEdgeTolerance, "no mark"},
                         {94, 22, kSilver, kEdgeTolerance, "no mark"}});
}

TEST_F(FrameTest, MarkKeepsItsSizeOnScreenAtEveryZoom) {
    // At zoom 1.8 the plate spans client (-115.38, -160) to (715.38, 560); its
    // bottom-right corner is outside, so the mark is checked at zoom 0.45 instead, where
    // the plate spans (196.15, 110) to (403.85, 290).
    pt::Image image = Render(0, 3, 0.45f);
    ExpectProbes(image, {{401, 287, kMarkRed, kFlatTolerance, "inside the 10-pixel legs"},
                         {392, 287, kSilver, kEdgeTolerance, "beyond the horizontal leg"},
                         {401, 278, kSilver, kEdgeTolerance, "beyond the vertical leg"}});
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
    ExpectProbes(image, {{300, 200, kWhite, kFlatTolerance, "client centre"},
                         {100, 100, kWhite, kFlatTolerance, "where the plate was"},
                         {0, 200, Mix({60, 60, 60}, kWhite, 0.5), kEdgeTolerance, "frame"}});
    EXPECT_EQ(0, DarkPixels(image, 1, 1, 599, 399));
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

std::string OutputPath(const std::string& name, const char* kind) {
    return std::string(GDM_TEST_OUTPUT_DIR) + "/" + name + "." + kind + ".png";
}

void ExpectMatchesReference(const pt::Image& actual, const std::string& name) {
    const std::string reference = ReferencePath(name);
    const char* update = std::getenv("GDM_UPDATE_REFERENCES");
    if (update != nullptr && std::string(update) == "1") {
        ASSERT_TRUE(pt::WritePng(actual, reference.c_str())) << reference;
        return;
    }
    pt::Image expected;
    ASSERT_TRUE(pt::ReadPng(reference.c_str(), expected))
        << "missing reference " << reference << " (run with GDM_UPDATE_REFERENCES=1)";
    ASSERT_EQ(expected.width, actual.width);
    ASSERT_EQ(expected.height, actual.height);

    pt::Image diff = actual;
    int differing = 0, maxDifference = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            uint32_t a = actual.at(x, y), e = expected.at(x, y);
            int d = 0;
            for (int shift = 0; shift < 32; shift += 8)
                d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                         static_cast<int>((e >> shift) & 0xFF)));
            maxDifference = std::max(maxDifference, d);
            bool differs = d > kReferenceChannelTolerance;
            if (differs && firstX < 0) {
                firstX = x;
                firstY = y;
            }
            differing += differs ? 1 : 0;
            diff.pixels[static_cast<size_t>(y) * actual.width + x] =
                differs ? 0xFFFF0000u
                        : (0xFF000000u | (static_cast<uint32_t>(d * 8 > 255 ? 255 : d * 8) << 8));
        }
    }
    if (differing > kReferenceMaxDifferingPixels) {
        pt::WritePng(actual, OutputPath(name, "actual").c_str());
        pt::WritePng(diff, OutputPath(name, "diff").c_str());
        ADD_FAILURE() << name << ": " << differing << " pixels differ by more than "
                      << kReferenceChannelTolerance << " (allowed " << kReferenceMaxDifferingPixels
                      << "), largest difference " << maxDifference << ", first at (" << firstX
                      << ", " << firstY << "); wrote " << OutputPath(name, "actual") << " and "
                      << OutputPath(name, "diff");
    }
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
