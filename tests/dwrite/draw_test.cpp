// Drawing a layout onto a cairo surface, the way Direct2D's DrawTextLayout does: where the
// ink lands in the layout box, its colour, and how it follows the transform (scaled and
// mirrored, never hinted back to the pixel grid).
#include "dwrite_test_support.h"

#include "dwrite/dwrite_draw.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace dwrite_test;

namespace {

constexpr float kBaselineEm = 0.9522f;
constexpr float kLineEm = 1.2207f;

// The ink of digits starts a little inside their advance (side bearings of about 0.09 em
// on the left of "1" and 0.03 em on the right of "0" at 25 DIPs) and its box is found in
// whole pixels: its centre may sit one and a half pixels off the centre of the advance.
constexpr double kInkCentreTolerance = 1.5;
// Digits sit on the baseline; the bottom row of ink is the pixel row holding it, give or
// take the antialiased edge.
constexpr double kBaselineTolerance = 1.0;
// Alpha above which a pixel counts as ink: an antialiased fringe lighter than this is not
// part of the box.
constexpr int kInkAlpha = 32;

// One ARGB32 surface the size of a test frame, cleared to transparent.
class Canvas {
public:
    Canvas(int width, int height)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
          m_cr(cairo_create(m_surface)) {
        cairo_set_source_rgba(m_cr, 0, 0, 0, 1);
    }
    ~Canvas() {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return m_cr; }
    int width() const { return cairo_image_surface_get_width(m_surface); }
    int height() const { return cairo_image_surface_get_height(m_surface); }

    uint32_t Pixel(int x, int y) const {
        cairo_surface_flush(m_surface);
        const unsigned char* row =
            cairo_image_surface_get_data(m_surface) +
            static_cast<size_t>(y) * cairo_image_surface_get_stride(m_surface);
        return reinterpret_cast<const uint32_t*>(row)[x];
    }
    int Alpha(int x, int y) const { return static_cast<int>(Pixel(x, y) >> 24); }

    struct Box {
        int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
        bool empty = true;
        double centreX() const { return (left + right) / 2.0; }
        double centreY() const { return (top + bottom) / 2.0; }
        int width() const { return right - left; }
        int height() const { return bottom - top; }
    };
    Box Ink() const {
        Box box;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                if (Alpha(x, y) > kInkAlpha) {
                    if (box.empty) {
                        box = Box{x, y, x + 1, y + 1, false};
                    } else {
                        box.left = std::min(box.left, x);
                        box.top = std::min(box.top, y);
                        box.right = std::max(box.right, x + 1);
                        box.bottom = std::max(box.bottom, y + 1);
                    }
                }
        return box;
    }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

} // namespace

class DrawLayoutTest : public DWriteTest {};

TEST_F(DrawLayoutTest, CentredLabelInkLiesCentredInItsBoxFromTheTopDown) {
    // The X ruler's label "1500" at view scale 0.5: a 56 x 10 box whose top-left is drawn
    // at (20, 20). The text is taller than the box and is not clipped to it.
    Ref<IDWriteTextLayout> layout(MakeLayout(u"1500", 56.0f, 10.0f));
    layout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    Canvas canvas(100, 60);
    ASSERT_TRUE(platform::dwrite::DrawLayout(layout.get(), canvas.cr(), 20.0, 20.0));
    Canvas::Box ink = canvas.Ink();
    ASSERT_FALSE(ink.empty);
    EXPECT_NEAR(20.0 + 28.0, ink.centreX(), kInkCentreTolerance);
    EXPECT_NEAR(20.0 + kBaselineEm * 25.0, ink.bottom, kBaselineTolerance);
    EXPECT_GT(ink.bottom, 30) << "ink below the 10-DIP box: nothing is clipped";
    EXPECT_GT(ink.top, 20) << "the digits start below the top of the line";
    EXPECT_GT(ink.width(), 40);
}

TEST_F(DrawLayoutTest, FillsWithTheCurrentSourceAntialiasedWhateverTheCallerSet) {
    Ref<IDWriteTextLayout> layout(MakeLayout(u"1500", 56.0f, 10.0f));
    Canvas canvas(80, 40);
    cairo_set_source_rgba(canvas.cr(), 1, 0, 0, 1);
    // Direct2D's aliased primitives and alternate fills must not reach the glyphs.
    cairo_set_antialias(canvas.cr(), CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(canvas.cr(), CAIRO_FILL_RULE_EVEN_ODD);
    ASSERT_TRUE(platform::dwrite::DrawLayout(layout.get(), canvas.cr(), 5.0, 5.0));
    EXPECT_EQ(CAIRO_ANTIALIAS_NONE, cairo_get_antialias(canvas.cr()))
        << "the caller's state is restored";
    EXPECT_EQ(CAIRO_FILL_RULE_EVEN_ODD, cairo_get_fill_rule(canvas.cr()));

    int solid = 0, partial = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const uint32_t p = canvas.Pixel(x, y);
            const int a = static_cast<int>(p >> 24);
            if (a == 0)
                continue;
            EXPECT_EQ(0u, p & 0xFFFF) << "only red at (" << x << ", " << y << ")";
            EXPECT_EQ(a, static_cast<int>((p >> 16) & 0xFF)) << "premultiplied full red";
            (a == 255 ? solid : partial)++;
        }
    EXPECT_GT(solid, 50);
    EXPECT_GT(partial, 20) << "glyph edges are antialiased";

    // The counters of "0" stay open: even-odd would not change that, but a winding error
    // or a filled bounding box would close them. Probe the middle of the last digit.
    Canvas::Box ink = canvas.Ink();
    const double lastDigitCentre = 5.0 + 3.5 * (ink.right - 5.0) / 4.0;
    EXPECT_LT(canvas.Alpha(static_cast<int>(lastDigitCentre), static_cast<int>(ink.centreY())),
              kInkAlpha);
}

TEST_F(DrawLayoutTest, TextScalesWithTheTransform) {
    Ref<IDWriteTextLayout> layout(MakeLayout(u"1500", 56.0f, 10.0f));
    Canvas one(80, 50), two(160, 100);
    ASSERT_TRUE(platform::dwrite::DrawLayout(layout.get(), one.cr(), 4.0, 4.0));
    cairo_scale(two.cr(), 2.0, 2.0);
    ASSERT_TRUE(platform::dwrite::DrawLayout(layout.get(), two.cr(), 4.0, 4.0));
    Canvas::Box a = one.Ink(), b = two.Ink();
    // Whole-pixel boxes: each edge of the small one is within a pixel, doubled.
    EXPECT_NEAR(2.0 * a.width(), b.width(), 3.0);
    EXPECT_NEAR(2.0 * a.height(), b.height(), 3.0);
    EXPECT_NEAR(2.0 * a.left, b.left, 2.0);
    EXPECT_NEAR(2.0 * a.bottom, b.bottom, 2.0);
}

TEST_F(DrawLayoutTest, InkFollowsSubPixelOriginsAndRepeatsExactly) {
    // Labels are drawn from cached glyph masks: a cache that kept glyphs to whole pixels
    // would move the ink in steps of a pixel, one that mixed up sizes or transforms would
    // draw a label other than its own. The ink's alpha-weighted centre must move with the
    // origin within a sixth of a pixel (masks are kept to a quarter pixel: an eighth, plus
    // the rasteriser's share), and the same label drawn again must give the same pixels.
    constexpr double kCentreShiftTolerance = 1.0 / 6;
    struct Centre {
        double x = 0, y = 0;
    };
    auto centreOf = [](const Canvas& canvas) {
        double sum = 0, sx = 0, sy = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const int a = canvas.Alpha(x, y);
                sum += a;
                sx += a * (x + 0.5);
                sy += a * (y + 0.5);
            }
        return sum > 0 ? Centre{sx / sum, sy / sum} : Centre{};
    };
    Ref<IDWriteTextLayout> layout(MakeLayout(u"1500", 56.0f, 10.0f));
    Canvas base(160, 100);
    ASSERT_TRUE(platform::dwrite::DrawLayout(layout.get(), base.cr(), 10.0, 8.0));
    const Centre origin = centreOf(base);
    static const struct {
        double dx, dy, scale;
    } cases[] = {{0.25, 0, 1},      {0.5, 0, 1},    {0.7, 0.3, 1},   {0, 0.5, 1},
                 {0.125, 0.875, 1}, {3.5, 2.25, 1}, {0.5, 0.5, 0.5}, {0, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "shift " << c.dx << ", " << c.dy << " at scale " << c.scale);
        Canvas other(160, 100);
        cairo_scale(other.cr(), c.scale, c.scale);
        ASSERT_TRUE(platform::dwrite::DrawLayout(layout.get(), other.cr(), (10.0 + c.dx) / c.scale,
                                                 (8.0 + c.dy) / c.scale));
        const Centre moved = centreOf(other);
        if (c.scale == 1) {
            EXPECT_NEAR(origin.x + c.dx, moved.x, kCentreShiftTolerance);
            EXPECT_NEAR(origin.y + c.dy, moved.y, kCentreShiftTolerance);
        } else {
            // Another size: the masks of the first size must not be reused for it. Whole-pixel
            // ink boxes: each edge within a pixel, scaled.
            EXPECT_NEAR(c.scale * base.Ink().width(), other.Ink().width(), 3.0);
            EXPECT_NEAR(c.scale * base.Ink().height(), other.Ink().height(), 3.0);
        }
    }
    Canvas again(160, 100);
    ASSERT_TRUE(platform::dwrite::DrawLayout(layout.get(), again.cr(), 10.0, 8.0));
    int differing = 0;
    for (int y = 0; y < base.height(); ++y)
        for (int x = 0; x < base.width(); ++x)
            differing += again.Pixel(x, y) != base.Pixel(x, y);
    EXPECT_EQ(0, differing) << "the same label drawn again differs";
}

TEST_F(DrawLayoutTest, LabelsDrawTheSameAfterTheGlyphCacheEmptiedItself) {
    // Large glyphs at many sizes and sub-pixel origins fill the glyph cache past its bound
    // of a few tens of megabytes, so that it empties itself at least once; labels drawn
    // across that, and the first label drawn again afterwards, are exactly as before.
    Ref<IDWriteTextLayout> layout(MakeLayout(u"1500", 56.0f, 10.0f));
    Canvas before(80, 50);
    ASSERT_TRUE(platform::dwrite::DrawLayout(layout.get(), before.cr(), 10.0, 8.0));
    Canvas large(600, 330);
    for (double scale = 7.0; scale < 10.0; scale += 0.05)
        for (int phase = 0; phase < 16; ++phase) {
            cairo_identity_matrix(large.cr());
            cairo_scale(large.cr(), scale, scale);
            ASSERT_TRUE(platform::dwrite::DrawLayout(
                layout.get(), large.cr(), (phase % 4) * 0.25 / scale, (phase / 4) * 0.25 / scale));
        }
    EXPECT_FALSE(large.Ink().empty);
    Canvas after(80, 50);
    ASSERT_TRUE(platform::dwrite::DrawLayout(layout.get(), after.cr(), 10.0, 8.0));
    int differing = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            differing += after.Pixel(x, y) != before.Pixel(x, y);
    EXPECT_EQ(0, differing);
}

TEST_F(DrawLayoutTest, MirroringTransformsMirrorTheGlyphs) {
    // An exact mirror about the middle of the frame maps pixel edges onto pixel edges, so
    // unhinted glyphs rasterize to the mirror image of the upright ones. A level or two of
    // difference comes from the rasterizer's sample positions, which are not symmetric.
    constexpr int kMirrorTolerance = 6;
    Ref<IDWriteTextLayout> layout(MakeLayout(u"1500", 56.0f, 10.0f));
    layout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    static const struct {
        const char* what;
        double xx, yy;
    } cases[] = {{"left to right", -1, 1}, {"top to bottom", 1, -1}, {"half turn", -1, -1}};
    const int w = 96, h = 48;
    Canvas upright(w, h);
    ASSERT_TRUE(platform::dwrite::DrawLayout(layout.get(), upright.cr(), 20.0, 6.0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas mirrored(w, h);
        cairo_matrix_t m;
        cairo_matrix_init(&m, c.xx, 0, 0, c.yy, c.xx < 0 ? w : 0, c.yy < 0 ? h : 0);
        cairo_set_matrix(mirrored.cr(), &m);
        ASSERT_TRUE(platform::dwrite::DrawLayout(layout.get(), mirrored.cr(), 20.0, 6.0));
        int worst = 0, ink = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = c.xx < 0 ? w - 1 - x : x;
                const int sy = c.yy < 0 ? h - 1 - y : y;
                worst = std::max(worst, std::abs(mirrored.Alpha(x, y) - upright.Alpha(sx, sy)));
                ink += mirrored.Alpha(x, y) > kInkAlpha;
            }
        EXPECT_LE(worst, kMirrorTolerance);
        EXPECT_GT(ink, 100);
    }
}

TEST_F(DrawLayoutTest, WrappedLinesStackByTheLineHeight) {
    // "1500" in the 28-DIP box of scale 1, broken inside the word by the emergency break,
    // is "15" over "00"; the second line's baseline is one line height below the first.
    Ref<IDWriteTextLayout> layout(MakeLayout(u"1500", 28.0f, 5.0f));
    layout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    ASSERT_EQ(S_OK, layout->SetWordWrapping(DWRITE_WORD_WRAPPING_EMERGENCY_BREAK));
    Canvas canvas(60, 90);
    ASSERT_TRUE(platform::dwrite::DrawLayout(layout.get(), canvas.cr(), 10.0, 10.0));
    Canvas::Box ink = canvas.Ink();
    EXPECT_NEAR(10.0 + (kLineEm + kBaselineEm) * 25.0, ink.bottom, kBaselineTolerance);
    EXPECT_NEAR(10.0 + 14.0, ink.centreX(), kInkCentreTolerance);
    EXPECT_LT(ink.width(), 28);
}

TEST_F(DrawLayoutTest, ParagraphAlignmentMovesTheInk) {
    Ref<IDWriteTextLayout> layout(MakeLayout(u"1500", 56.0f, 80.0f));
    layout->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_FAR);
    Canvas canvas(70, 100);
    ASSERT_TRUE(platform::dwrite::DrawLayout(layout.get(), canvas.cr(), 0.0, 10.0));
    EXPECT_NEAR(10.0 + 80.0 - kLineEm * 25.0 + kBaselineEm * 25.0, canvas.Ink().bottom,
                kBaselineTolerance);
}

TEST_F(DrawLayoutTest, RefusesWhatThisLayerDidNotMake) {
    Canvas canvas(10, 10);
    EXPECT_FALSE(platform::dwrite::DrawLayout(nullptr, canvas.cr(), 0, 0));
    EXPECT_TRUE(canvas.Ink().empty);
    Ref<IDWriteTextLayout> layout(MakeLayout(u"1", 10.0f, 10.0f));
    EXPECT_FALSE(platform::dwrite::DrawLayout(layout.get(), nullptr, 0, 0));
}

TEST_F(DrawLayoutTest, ExtremeSizesAndTransformsLeaveTextDrawable) {
    // FreeType cannot scale a face to hundreds of thousands of pixels, and a face that
    // failed once would stay broken: every later label of that font would vanish.
    static const struct {
        const char* what;
        float fontSize;
        double scale;
    } cases[] = {
        {"huge font size", 1e30f, 1.0},
        {"huge zoom", 25.0f, 5000.0},
        {"tiny zoom", 25.0f, 1e-6},
        {"tiny font size", 1e-6f, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<IDWriteTextFormat> format(MakeFormat(u"Calibri", c.fontSize));
        Ref<IDWriteTextLayout> extreme(MakeLayout(u"1500", 56.0f, 10.0f, format.get()));
        Canvas big(40, 40);
        cairo_scale(big.cr(), c.scale, c.scale);
        ASSERT_TRUE(platform::dwrite::DrawLayout(extreme.get(), big.cr(), 0.0, 0.0));
        EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_status(big.cr()));

        Ref<IDWriteTextLayout> normal(MakeLayout(u"1500", 56.0f, 10.0f));
        Canvas canvas(70, 40);
        ASSERT_TRUE(platform::dwrite::DrawLayout(normal.get(), canvas.cr(), 2.0, 2.0));
        EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_status(canvas.cr()));
        EXPECT_GT(canvas.Ink().width(), 40) << "a normal label still draws afterwards";
    }
}
