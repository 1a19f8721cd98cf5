// Bitmap render targets keep their pixels in tiles that cost what they hold (empty, one
// colour, or pixels where drawing reached). What a target promises does not change with
// that: every way of drawing, across tile edges, over one-colour tiles, after clears and
// under clips, must leave exactly the pixels one surface holding the whole target would
// (the StoreTargetsFlat seam), read back whole, averaged down and drawn onto a window; and
// the tiles must hold no more than the drawing reached.
#include "d2d_test_support.h"

#include <dwrite.h>

#include <functional>
#include <sstream>

using namespace d2dtest;

namespace {

// The layer: 300 x 200 DIPs at four pixels each, 1200 x 800 pixels. 1200 is not a multiple
// of the tiles' 64 pixels, so the last column of tiles is narrower than the others.
constexpr float kDipW = 300.0f;
constexpr float kDipH = 200.0f;
constexpr UINT32 kDensity = 4;
// The tiles' side in pixels (an internal figure of the platform: the storage test below
// reasons about which tiles a line crosses).
constexpr int kTile = 64;

using Draw = std::function<void(ID2D1BitmapRenderTarget*, ID2D1Factory*, IDWriteTextFormat*)>;

class TilesTest : public D2DTest {
protected:
    void SetUp() override {
        D2DTest::SetUp();
        ASSERT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                      reinterpret_cast<IUnknown**>(&m_dwrite)),
                  S_OK);
        ASSERT_EQ(m_dwrite->CreateTextFormat(u"Calibri", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                             DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                             30.0f, u"en-us", &m_format),
                  S_OK);
        m_target = MakeTarget(int(kDipW), int(kDipH), &m_window);
    }
    void TearDown() override {
        pt::StoreTargetsFlat(false);
        SafeRelease(&m_format);
        SafeRelease(&m_dwrite);
        D2DTest::TearDown();
    }

    // The bitmap of a layer of `dips` that `draw` drew, in tiles or (`flat`) in one surface.
    ID2D1Bitmap* Build(const Draw& draw, bool flat, UINT32 density = kDensity,
                       D2D1_SIZE_F dips = {kDipW, kDipH}) {
        pt::StoreTargetsFlat(flat);
        ID2D1BitmapRenderTarget* layer = nullptr;
        EXPECT_EQ(m_target->CreateCompatibleRenderTarget(
                      dips,
                      D2D1::SizeU(UINT32(dips.width) * density, UINT32(dips.height) * density),
                      &layer),
                  S_OK);
        pt::StoreTargetsFlat(false);
        if (!layer)
            return nullptr;
        layer->BeginDraw();
        draw(layer, m_factory, m_format);
        EXPECT_EQ(layer->EndDraw(), S_OK);
        ID2D1Bitmap* bitmap = nullptr;
        EXPECT_EQ(layer->GetBitmap(&bitmap), S_OK);
        SafeRelease(&layer);
        return bitmap;
    }

    // The window's frame with `bitmap` drawn into `dest` over grey.
    pt::Image Show(ID2D1Bitmap* bitmap, const D2D1_RECT_F& dest) {
        m_target->BeginDraw();
        m_target->Clear(D2D1::ColorF(0.5f, 0.5f, 0.5f));
        m_target->DrawBitmap(bitmap, dest);
        EXPECT_EQ(m_target->EndDraw(), S_OK);
        return pt::CaptureWindow(m_window);
    }

    // Draws the case both ways and compares the pixels held, the averaged copy on the window,
    // and a part of the layer drawn one to one. `staysTiled`: the tiles draw the case
    // themselves (a bitmap drawn into a target makes it keep one surface instead).
    void ExpectSameAsOneSurface(const Draw& draw, bool staysTiled, UINT32 density = kDensity) {
        ID2D1Bitmap* tiled = Build(draw, false, density);
        ID2D1Bitmap* flat = Build(draw, true, density);
        ASSERT_NE(tiled, nullptr);
        ASSERT_NE(flat, nullptr);
        EXPECT_EQ(pt::DescribeBitmap(tiled).tiled, staysTiled);
        EXPECT_FALSE(pt::DescribeBitmap(flat).tiled);

        std::vector<uint32_t> a, b;
        int w = 0, h = 0, fw = 0, fh = 0;
        ASSERT_TRUE(pt::ReadBitmap(tiled, a, w, h));
        ASSERT_TRUE(pt::ReadBitmap(flat, b, fw, fh));
        EXPECT_EQ(w, fw);
        EXPECT_EQ(h, fh);
        EXPECT_EQ(FirstDifference(a, b, w), "") << "pixels held";

        // Averaged to the window's pixels (density by density): in place, moved by whole pixels
        // and partly off the window (composed tile by tile from the tiles' averaged copy),
        // and moved by half a pixel (no longer one to one: drawn by cairo). Then a quarter
        // of the layer at its own pixels (read whole). All over grey.
        const struct {
            const char* name;
            D2D1_RECT_F dest;
        } frames[] = {
            {"averaged", D2D1::RectF(0, 0, kDipW, kDipH)},
            {"averaged, moved by whole pixels", D2D1::RectF(-37, 23, kDipW - 37, kDipH + 23)},
            {"averaged, moved by half a pixel", D2D1::RectF(0.5f, 0, kDipW + 0.5f, kDipH)},
            {"whole", D2D1::RectF(0, 0, kDipW * density, kDipH * density)},
        };
        for (const auto& f : frames) {
            const pt::Image x = Show(tiled, f.dest);
            const pt::Image y = Show(flat, f.dest);
            EXPECT_EQ(FirstDifference(x.pixels, y.pixels, x.width), "")
                << "frame with the layer drawn " << f.name;
        }
        SafeRelease(&tiled);
        SafeRelease(&flat);
    }

    HWND m_window = nullptr;
    ID2D1HwndRenderTarget* m_target = nullptr;
    IDWriteFactory* m_dwrite = nullptr;
    IDWriteTextFormat* m_format = nullptr;
};

// Brushes of the cases, made on the layer being drawn and released with the call.
struct BrushOf {
    ID2D1SolidColorBrush* brush = nullptr;
    BrushOf(ID2D1RenderTarget* t, const D2D1_COLOR_F& c) {
        EXPECT_EQ(t->CreateSolidColorBrush(c, &brush), S_OK);
    }
    ~BrushOf() { SafeRelease(&brush); }
    operator ID2D1Brush*() const { return brush; }
};

const D2D1_COLOR_F kGrey = {0.75f, 0.75f, 0.75f, 1.0f};
const D2D1_COLOR_F kRed = {0.8f, 0.1f, 0.1f, 1.0f};
const D2D1_COLOR_F kHalfBlue = {0.1f, 0.2f, 0.9f, 0.5f};
const D2D1_COLOR_F kFaintGreen = {0.0f, 0.7f, 0.2f, 0.3f};

// The same pseudo-random numbers on every run.
struct XorShift {
    uint32_t state;
    uint32_t operator()() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

ID2D1PathGeometry* Star(ID2D1Factory* f, D2D1_FILL_MODE mode) {
    ID2D1PathGeometry* path = nullptr;
    ID2D1GeometrySink* sink = nullptr;
    EXPECT_EQ(f->CreatePathGeometry(&path), S_OK);
    EXPECT_EQ(path->Open(&sink), S_OK);
    sink->SetFillMode(mode);
    const D2D1_POINT_2F p[5] = {
        {150.3f, 12.1f}, {205.7f, 180.2f}, {62.9f, 75.4f}, {237.1f, 75.4f}, {94.3f, 180.2f}};
    sink->BeginFigure(p[0], D2D1_FIGURE_BEGIN_FILLED);
    sink->AddLines(p + 1, 4);
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    EXPECT_EQ(sink->Close(), S_OK);
    SafeRelease(&sink);
    return path;
}

TEST_F(TilesTest, EveryWayOfDrawingMatchesOneSurface) {
    const struct {
        const char* name;
        Draw draw;
        bool staysTiled = true;
    } cases[] = {
        {"opaque fill over many tiles, fractional edges",
         [](auto* l, auto*, auto*) {
             l->FillRectangle({10.3f, 7.7f, 290.1f, 190.6f}, BrushOf(l, kGrey));
         }},
        {"the whole layer filled, then partial draws over its one colour",
         [](auto* l, auto*, auto*) {
             l->FillRectangle({0, 0, kDipW, kDipH}, BrushOf(l, kGrey));
             l->DrawLine({40.4f, 0}, {40.4f, kDipH}, BrushOf(l, kRed), 0.25f);
             l->DrawLine({0, 100.1f}, {kDipW, 100.1f}, BrushOf(l, kRed), 0.25f);
             l->FillRectangle({120.2f, 30.6f, 180.9f, 90.3f}, BrushOf(l, kHalfBlue));
         }},
        {"translucent fills over empty, one-colour and drawn tiles",
         [](auto* l, auto*, auto*) {
             l->FillRectangle({20, 20, 150.5f, 150.5f}, BrushOf(l, kGrey));
             l->DrawEllipse(D2D1::Ellipse({100, 100}, 40, 30), BrushOf(l, kRed), 3.0f);
             l->FillRectangle({5.5f, 5.5f, 295.5f, 195.5f}, BrushOf(l, kHalfBlue));
             l->FillRectangle({0, 0, kDipW, kDipH}, BrushOf(l, kFaintGreen));
         }},
        {"outlines: thin, thick with miters, mirrored",
         [](auto* l, auto*, auto*) {
             l->DrawRectangle({15.3f, 15.3f, 280.8f, 180.2f}, BrushOf(l, kRed), 0.25f);
             l->DrawRectangle({60.5f, 40.5f, 200.5f, 120.5f}, BrushOf(l, kHalfBlue), 9.0f);
             l->SetTransform(D2D1::Matrix3x2F(-1, 0, 0, -1, kDipW, kDipH));
             l->DrawRectangle({30.1f, 30.1f, 130.9f, 70.9f}, BrushOf(l, kGrey), 2.0f);
         }},
        {"lines: horizontal, vertical, diagonal, under a rotation",
         [](auto* l, auto*, auto*) {
             BrushOf b(l, kRed);
             l->DrawLine({0.6f, 33.3f}, {299.4f, 33.3f}, b, 1.0f);
             l->DrawLine({77.7f, 0}, {77.7f, 200}, b, 0.5f);
             l->DrawLine({5, 195}, {295, 5}, b, 1.5f);
             l->SetTransform(D2D1::Matrix3x2F::Rotation(17, {150, 100}));
             l->DrawLine({20, 100}, {280, 100}, b, 4.0f);
         }},
        {"ellipses, rounded rectangles and geometries of both fill modes",
         [](auto* l, auto* f, auto*) {
             l->FillEllipse(D2D1::Ellipse({150, 100}, 120, 70), BrushOf(l, kGrey));
             l->DrawRoundedRectangle(D2D1::RoundedRect({40.2f, 30.7f, 260.6f, 170.1f}, 25, 15),
                                     BrushOf(l, kRed), 2.5f);
             l->FillRoundedRectangle(D2D1::RoundedRect({90, 60, 210, 140}, 10, 10),
                                     BrushOf(l, kHalfBlue));
             for (D2D1_FILL_MODE mode : {D2D1_FILL_MODE_ALTERNATE, D2D1_FILL_MODE_WINDING}) {
                 ID2D1PathGeometry* star = Star(f, mode);
                 l->FillGeometry(star, BrushOf(l, kFaintGreen));
                 l->DrawGeometry(star, BrushOf(l, kRed), 1.0f);
                 SafeRelease(&star);
                 l->SetTransform(D2D1::Matrix3x2F::Translation(3.3f, 4.4f));
             }
         }},
        {"text across tile edges, plain, mirrored and clipped to its box",
         [this](auto* l, auto*, IDWriteTextFormat* format) {
             IDWriteTextLayout* text = nullptr;
             ASSERT_EQ(m_dwrite->CreateTextLayout(u"1500 300", 8, format, 200, 60, &text), S_OK);
             BrushOf b(l, kRed);
             l->DrawTextLayout({14.7f, 3.2f}, text, b);
             l->DrawTextLayout({60.3f, 90.9f}, text, b, D2D1_DRAW_TEXT_OPTIONS_CLIP);
             l->SetTransform(D2D1::Matrix3x2F(1, 0, 0, -1, 0, kDipH));
             l->DrawTextLayout({100.5f, 20.5f}, text, b);
             SafeRelease(&text);
         }},
        // Composed straight into the tiles from the glyphs' masks, over one colour, drawn
        // pixels and empty tiles, and over itself.
        {"translucent text over a fill, an outline and nothing",
         [this](auto* l, auto*, IDWriteTextFormat* format) {
             IDWriteTextLayout* text = nullptr;
             ASSERT_EQ(m_dwrite->CreateTextLayout(u"1500 300", 8, format, 200, 60, &text), S_OK);
             l->FillRectangle({10.3f, 7.7f, 150.1f, 190.6f}, BrushOf(l, kGrey));
             l->DrawRectangle({30.2f, 20.1f, 120.4f, 60.3f}, BrushOf(l, kRed), 1.5f);
             BrushOf half(l, kHalfBlue);
             l->DrawTextLayout({14.7f, 3.2f}, text, half);
             l->DrawTextLayout({15.2f, 4.1f}, text, half);
             l->DrawTextLayout({130.6f, 120.3f}, text, half);
             SafeRelease(&text);
         }},
        {"text too large for glyph masks, filled as outlines across tiles",
         [this](auto* l, auto*, auto*) {
             // 120 DIPs at four pixels each: 480 pixels to the em, beyond the masks' reach.
             IDWriteTextFormat* large = nullptr;
             ASSERT_EQ(m_dwrite->CreateTextFormat(
                           u"Calibri", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                           DWRITE_FONT_STRETCH_NORMAL, 120.0f, u"en-us", &large),
                       S_OK);
             IDWriteTextLayout* text = nullptr;
             ASSERT_EQ(m_dwrite->CreateTextLayout(u"8g", 2, large, 300, 200, &text), S_OK);
             l->DrawTextLayout({10.3f, -20.6f}, text, BrushOf(l, kRed));
             SafeRelease(&text);
             SafeRelease(&large);
         }},
        {"bitmaps drawn enlarged, at half opacity and nearest neighbour",
         [](auto* l, auto*, auto*) {
             std::vector<uint32_t> pixels(16 * 16);
             for (size_t i = 0; i < pixels.size(); ++i)
                 pixels[i] = (i % 3) ? 0xFF204080u : 0x80400000u;
             ID2D1Bitmap* small = nullptr;
             ASSERT_EQ(
                 l->CreateBitmap(D2D1::SizeU(16, 16), pixels.data(), 64,
                                 D2D1::BitmapProperties(D2D1::PixelFormat(
                                     DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
                                 &small),
                 S_OK);
             // Tiles first, then the bitmaps under a clip pushed while they were tiles.
             l->FillRectangle({0, 0, kDipW, kDipH}, BrushOf(l, kGrey));
             l->DrawLine({0, 100}, {kDipW, 100}, BrushOf(l, kRed), 1.0f);
             l->PushAxisAlignedClip({10.5f, 5.5f, 290.5f, 195.5f},
                                    D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
             l->DrawBitmap(small, {20.5f, 10.5f, 170.5f, 110.5f});
             l->DrawBitmap(small, {100, 60, 280, 190}, 0.5f);
             l->DrawBitmap(small, {5, 120, 60, 195}, 1.0f,
                           D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
             SafeRelease(&small);
             // Drawing goes on into the one surface the bitmap left, under both clips.
             l->PushAxisAlignedClip({50, 50, 250, 150}, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
             l->FillEllipse(D2D1::Ellipse({150, 100}, 120, 70), BrushOf(l, kHalfBlue));
             l->PopAxisAlignedClip();
             l->FillRectangle({0, 0, kDipW, kDipH}, BrushOf(l, kFaintGreen));
             l->PopAxisAlignedClip();
         },
         false},
        {"clips: fills, lines and a clear inside them, nested",
         [](auto* l, auto*, auto*) {
             l->PushAxisAlignedClip({30.3f, 20.6f, 250.2f, 170.4f},
                                    D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
             l->FillRectangle({0, 0, kDipW, kDipH}, BrushOf(l, kGrey));
             l->PushAxisAlignedClip({100, 50, 200, 150}, D2D1_ANTIALIAS_MODE_ALIASED);
             l->Clear(kHalfBlue);
             l->DrawLine({0, 0}, {kDipW, kDipH}, BrushOf(l, kRed), 3.0f);
             l->PopAxisAlignedClip();
             l->DrawEllipse(D2D1::Ellipse({150, 100}, 110, 80), BrushOf(l, kRed), 2.0f);
             l->PopAxisAlignedClip();
             l->DrawLine({0, 190}, {kDipW, 190}, BrushOf(l, kRed), 2.0f);
         }},
        {"clears: opaque, translucent, transparent after partial content",
         [](auto* l, auto*, auto*) {
             l->DrawLine({0, 50}, {kDipW, 60}, BrushOf(l, kRed), 5.0f);
             l->Clear(kHalfBlue);
             l->DrawLine({0, 150}, {kDipW, 140}, BrushOf(l, kRed), 5.0f);
             l->Clear(nullptr);
             l->FillRectangle({50.5f, 50.5f, 250.5f, 150.5f}, BrushOf(l, kHalfBlue));
             l->Clear(kGrey);
             l->DrawRectangle({10, 10, 290, 190}, BrushOf(l, kRed), 1.0f);
         }},
        {"hundreds of small rectangles and lines with edges at and next to tile edges",
         [](auto* l, auto*, auto*) {
             // Tile edges fall every 16 DIPs; each coordinate is one of them, or a 256th, a
             // 64th or a third of a pixel away, so that cairo's rounding is tried on both
             // sides of every edge.
             static const float offsets[] = {0.0f,       1.0f / 1024, -1.0f / 1024,
                                             1.0f / 256, -1.0f / 256, 1.0f / 12,
                                             -1.0f / 12, 0.3f,        -0.45f};
             XorShift next{99};
             auto at = [&](int edges) {
                 return float(next() % edges) * 16.0f + offsets[next() % 9];
             };
             BrushOf fill(l, kHalfBlue), line(l, kRed), solid(l, kGrey);
             for (int i = 0; i < 300; ++i) {
                 const float x = at(19), y = at(13);
                 const D2D1_RECT_F r = {x, y, x + 0.2f + float(next() % 40) / 4,
                                        y + 0.2f + float(next() % 40) / 4};
                 l->FillRectangle(r, i % 3 ? fill : solid);
                 l->DrawRectangle(r, line, 0.1f + float(next() % 12) / 8);
                 l->DrawLine({x, y}, {x + float(next() % 30), y}, line, 0.25f);
                 l->DrawLine({x, y}, {x, y + float(next() % 30)}, line, 0.75f);
             }
         }},
        {"rows copied from memory into the target's bitmap, over a fill",
         [](auto* l, auto*, auto*) {
             l->FillRectangle({0, 0, kDipW, kDipH}, BrushOf(l, kGrey));
             // 100 x 30 pixels across tile edges: the first rows the fill's own colour (they
             // need no pixels), the rest a ramp.
             std::vector<uint32_t> rows(100 * 30, 0xFFBFBFBFu);
             for (size_t i = 100 * 10; i < rows.size(); ++i)
                 rows[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
             ID2D1Bitmap* own = nullptr;
             ASSERT_EQ(l->GetBitmap(&own), S_OK);
             const D2D1_RECT_U box = D2D1::RectU(50, 40, 150, 70);
             EXPECT_EQ(own->CopyFromMemory(&box, rows.data(), 400), S_OK);
             SafeRelease(&own);
             l->DrawLine({0, 60}, {kDipW, 60}, BrushOf(l, kRed), 0.5f);
         }},
        {"rectangles and a clip under a rotation",
         [](auto* l, auto*, auto*) {
             l->SetTransform(D2D1::Matrix3x2F::Rotation(-23, {150, 100}));
             l->FillRectangle({40.2f, 30.6f, 260.3f, 170.8f}, BrushOf(l, kGrey));
             l->DrawRectangle({40.2f, 30.6f, 260.3f, 170.8f}, BrushOf(l, kRed), 2.0f);
             l->PushAxisAlignedClip({60, 50, 240, 150}, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
             l->SetTransform(D2D1::Matrix3x2F::Identity());
             l->FillRectangle({0, 0, kDipW, kDipH}, BrushOf(l, kHalfBlue));
             l->DrawLine({0, 100}, {kDipW, 100}, BrushOf(l, kRed), 3.0f);
             l->Clear(kFaintGreen);
             l->PopAxisAlignedClip();
         }},
        {"aliased primitives",
         [](auto* l, auto*, auto*) {
             l->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
             l->FillRectangle({10.3f, 10.3f, 290.6f, 190.6f}, BrushOf(l, kGrey));
             l->DrawLine({0, 0}, {kDipW, kDipH}, BrushOf(l, kRed), 2.0f);
             l->FillEllipse(D2D1::Ellipse({150, 100}, 60, 40), BrushOf(l, kHalfBlue));
         }},
    };
    // Four pixels per DIP, and three (the layers of clients too wide for four, in tiles that
    // three divides).
    for (UINT32 density : {kDensity, 3u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << density << " pixels per DIP");
            ExpectSameAsOneSurface(c.draw, c.staysTiled, density);
        }
    }
}

// Rectangles and axis-aligned lines under a scale and a shift are drawn on tiles straight
// into the pixels, with the coverage and compositing cairo would give them; everything
// else of that kind (a clip, aliasing, pens too thin for cairo to keep) still goes to cairo.
// Either way the tiles must hold what one surface holds, pixel for pixel.
TEST_F(TilesTest, RectanglesAndLinesMatchOneSurfaceUnderEveryScale) {
    const D2D1_COLOR_F kNearlyOpaque = {0.3f, 0.6f, 0.9f, 0.998f}; // opaque to cairo's bytes
    const struct {
        const char* name;
        D2D1_MATRIX_3X2_F transform;
        bool clipped = false;
        bool aliased = false;
    } cases[] = {
        {"identity", D2D1::Matrix3x2F::Identity()},
        {"fractional scale and shift", D2D1::Matrix3x2F(1.37f, 0, 0, 0.83f, 3.3f, 7.45f)},
        {"mirrored across x", D2D1::Matrix3x2F(-1.1f, 0, 0, 1.1f, kDipW - 4.6f, 0.25f)},
        {"mirrored across y", D2D1::Matrix3x2F(0.9f, 0, 0, -0.9f, 10.1f, kDipH - 3.2f)},
        {"mirrored across both", D2D1::Matrix3x2F(-1, 0, 0, -1, kDipW, kDipH)},
        // In pixels (four a DIP) 0.5 by 2.002, a determinant within a 256th of one: cairo
        // takes the matrix for one that keeps lengths, and clips its pens to the extents
        // that gives.
        {"stretched, determinant near one", D2D1::Matrix3x2F(0.125f, 0, 0, 0.5005f, 1.7f, -20.3f)},
        // The clip's edges fall on whole pixels: cairo clips a fill that covers a whole tile
        // as a paint, which rounds a fractional clip edge differently than a fill inside a
        // larger surface does.
        {"under a clip", D2D1::Matrix3x2F(1.25f, 0, 0, 1.25f, -5.5f, -3.25f), true},
        {"aliased", D2D1::Matrix3x2F(1.2f, 0, 0, 1.2f, -5.5f, -3.3f), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameAsOneSurface(
            [&](ID2D1BitmapRenderTarget* l, ID2D1Factory*, IDWriteTextFormat*) {
                XorShift next{12345};
                // Coordinates on quarters of a DIP, on tile edges, or anywhere between.
                auto at = [&](float range) {
                    const float v = float(next() % 10000) / 10000.0f * range;
                    switch (next() % 3) {
                    case 0:
                        return std::round(v * 4) / 4;
                    case 1:
                        return std::round(v / 16) * 16;
                    default:
                        return v;
                    }
                };
                BrushOf opaque(l, kGrey), red(l, kRed), half(l, kHalfBlue), faint(l, kFaintGreen),
                    nearly(l, kNearlyOpaque);
                ID2D1Brush* brushes[] = {opaque, red, half, faint, nearly};
                l->SetTransform(c.transform);
                if (c.aliased)
                    l->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
                if (c.clipped)
                    l->PushAxisAlignedClip({20.2f, 15.4f, 230.8f, 150.6f},
                                           D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
                // A plate over many tiles, then records over it and beyond it.
                l->FillRectangle({8.3f, 6.1f, 281.7f, 187.4f}, opaque);
                l->DrawRectangle({8.3f, 6.1f, 281.7f, 187.4f}, red, 0.3f);
                for (int i = 0; i < 250; ++i) {
                    const float x = at(kDipW), y = at(kDipH);
                    const float w = 0.05f + at(24), h = 0.05f + at(18);
                    // Pens from thinner than cairo keeps to wider than the rectangle.
                    const float pen = (next() % 4 == 0) ? 0.01f : 0.1f + at(6) / 2;
                    ID2D1Brush* fill = brushes[next() % 5];
                    ID2D1Brush* line = brushes[next() % 5];
                    const D2D1_RECT_F r = (next() % 8) ? D2D1::RectF(x, y, x + w, y + h)
                                                       : D2D1::RectF(x + w, y + h, x, y);
                    l->FillRectangle(r, fill);
                    l->DrawRectangle(r, line, pen);
                    l->DrawLine({x, y}, {x + at(120) - 60, y}, line, pen);
                    l->DrawLine({x, y}, {x, y + at(80) - 40}, fill, pen * 2);
                }
                if (c.clipped)
                    l->PopAxisAlignedClip();
            },
            true);
    }
}

// Lines wide enough to cover tiles whole, up to pens far wider than the layer (whose edges
// lie beyond the range cairo's fixed point can hold): the tiles they cover take one colour
// and only those along their edges get pixels, yet every pixel is the one surface's, over
// one-colour tiles and over tiles with pixels of their own, opaque and not, horizontal and
// vertical, mirrored or not.
TEST_F(TilesTest, WideLinesMatchOneSurface) {
    const struct {
        const char* name;
        float pen; // DIPs
        D2D1_MATRIX_3X2_F transform;
    } cases[] = {
        {"17 DIPs, about a tile", 17.0f, D2D1::Matrix3x2F::Identity()},
        {"40.3 DIPs", 40.3f, D2D1::Matrix3x2F(1.37f, 0, 0, 0.83f, 3.3f, 7.45f)},
        {"150 DIPs, mirrored", 150.0f, D2D1::Matrix3x2F(-1.1f, 0, 0, -0.9f, kDipW - 4.6f, kDipH)},
        {"as wide as the layer", 2.0f * kDipW, D2D1::Matrix3x2F::Identity()},
        {"1e6 DIPs", 1e6f, D2D1::Matrix3x2F(1.25f, 0, 0, 1.25f, -5.5f, -3.25f)},
        {"1e30 DIPs", 1e30f, D2D1::Matrix3x2F::Identity()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameAsOneSurface(
            [&](ID2D1BitmapRenderTarget* l, ID2D1Factory*, IDWriteTextFormat*) {
                BrushOf opaque(l, kGrey), red(l, kRed), half(l, kHalfBlue);
                l->SetTransform(c.transform);
                l->FillRectangle({8.3f, 6.1f, 281.7f, 187.4f}, opaque);
                // Pixels of their own in the tiles the lines cross next.
                for (int i = 0; i < 12; ++i)
                    l->DrawRectangle({10.0f + 23 * i, 9.5f + 13 * i, 40.0f + 23 * i, 30.5f + 13 * i},
                                     red, 0.7f);
                l->DrawLine({-20, 77.3f}, {kDipW + 20, 77.3f}, red, c.pen);
                l->DrawLine({133.7f, -20}, {133.7f, kDipH + 20}, opaque, c.pen);
                l->DrawLine({61.1f, 10}, {61.1f, 150}, red, c.pen * 0.5f);
                l->DrawLine({20, 150.2f}, {250, 150.2f}, half, c.pen * 0.25f);
                l->DrawLine({5, 170.6f}, {290, 170.6f}, red, c.pen * 0.1f);
            },
            true);
    }
}

// Thousands of wide lines of one colour over each other (rulers of a tiny pitch and a wide
// pen), with short wide ticks of another colour ending on a tile's edge: drawn in tiles they
// give exactly the pixels of one surface, whether or not the colour composed over itself at
// a partial coverage gives itself back (150 does, 191 and 1 do not), opaque or not.
TEST_F(TilesTest, OverlappingWideLinesMatchOneSurface) {
    const D2D1_COLOR_F kGrid = {150 / 255.0f, 150 / 255.0f, 150 / 255.0f, 1};
    const D2D1_COLOR_F kLight = {191 / 255.0f, 191 / 255.0f, 191 / 255.0f, 1};
    const D2D1_COLOR_F kDark = {1 / 255.0f, 2 / 255.0f, 4 / 255.0f, 1};
    const struct {
        const char* name;
        D2D1_COLOR_F colour;
        float pen, start, pitch; // DIPs
        int count;
    } cases[] = {
        {"grey 150, pen 50, pitch 0.04", kGrid, 50, 3.3f, 0.04f, 400},
        {"grey 191, pen 50, pitch 0.04", kLight, 50, 3.3f, 0.04f, 400},
        {"1, 2, 4, pen 17.3, pitch 0.37", kDark, 17.3f, 3.3f, 0.37f, 400},
        {"grey 150 at half opacity, pen 40", {kGrid.r, kGrid.g, kGrid.b, 0.5f}, 40, 3.3f, 0.13f,
         400},
        {"grey 150, pen 1000, pitch 0.1", kGrid, 1000, 3.3f, 0.1f, 400},
        // Lines apart, each edge left as drawn over tiles that a line before left one colour.
        // The edges fall where the colour composed over itself is not itself: 191 at a
        // coverage of 2 and 253 (2/256 of a pixel from the edge), 1 at 127 and 128 (half).
        {"grey 150, pen 17.3, pitch 23.7", kGrid, 17.3f, 3.3f, 23.7f, 12},
        {"grey 191, pen 20, edges 2/256 into a pixel", kLight, 20, 35.248046875f, 25, 10},
        {"1, 2, 4, pen 20, edges half a pixel in", kDark, 20, 10.125f, 25, 10},
    };
    const D2D1_COLOR_F black = {0, 0, 0, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameAsOneSurface(
            [&](ID2D1BitmapRenderTarget* l, ID2D1Factory*, IDWriteTextFormat*) {
                BrushOf line(l, c.colour), tick(l, black);
                l->FillRectangle({0, 0, kDipW, kDipH}, line);
                // The ticks end on the first row of tiles' lower edge.
                const float edge = float(kTile) / kDensity;
                for (int i = 0; i < c.count; ++i) {
                    const float x = c.start + i * c.pitch;
                    l->DrawLine({x, edge}, {x, kDipH}, line, c.pen);
                    l->DrawLine({x, edge}, {x, 0}, tick, c.pen);
                    const float y = c.start + 1.8f + i * c.pitch;
                    l->DrawLine({0, y}, {kDipW, y}, line, c.pen);
                }
            },
            true);
    }
}

// A horizontal or vertical line whose pen reaches beyond the target on both sides covers
// every pixel across it, so on the target it is the rectangle between its caps: drawn on
// one surface and in tiles, at pens from a few times the target to far beyond what cairo's
// fixed point holds, it leaves exactly the pixels of that rectangle's fill.
TEST_F(TilesTest, ALineWiderThanTheTargetIsTheFillBetweenItsCaps) {
    static const struct {
        const char* name;
        float pen;
    } cases[] = {{"5000 DIPs", 5000.0f}, {"1e7 DIPs", 1e7f}, {"1e30 DIPs", 1e30f}};
    for (const auto& c : cases) {
        for (bool flat : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (flat ? ", one surface" : ", tiles"));
            auto lines = [&](ID2D1BitmapRenderTarget* l, ID2D1Factory*, IDWriteTextFormat*) {
                BrushOf red(l, kRed), grey(l, kGrey);
                l->SetTransform(D2D1::Matrix3x2F(1.37f, 0, 0, 0.83f, 3.3f, 7.45f));
                l->DrawLine({100.3f, 20.6f}, {100.3f, 150.35f}, red, c.pen);
                l->DrawLine({30.2f, 70.1f}, {190.7f, 70.1f}, grey, c.pen);
            };
            auto fills = [&](ID2D1BitmapRenderTarget* l, ID2D1Factory*, IDWriteTextFormat*) {
                BrushOf red(l, kRed), grey(l, kGrey);
                l->SetTransform(D2D1::Matrix3x2F(1.37f, 0, 0, 0.83f, 3.3f, 7.45f));
                l->FillRectangle({-1000.0f, 20.6f, 1000.0f, 150.35f}, red);
                l->FillRectangle({30.2f, -1000.0f, 190.7f, 1000.0f}, grey);
            };
            ID2D1Bitmap* a = Build(lines, flat);
            ID2D1Bitmap* b = Build(fills, flat);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            std::vector<uint32_t> pa, pb;
            int w = 0, h = 0;
            ASSERT_TRUE(pt::ReadBitmap(a, pa, w, h));
            ASSERT_TRUE(pt::ReadBitmap(b, pb, w, h));
            EXPECT_EQ(FirstDifference(pa, pb, w), "");
            SafeRelease(&a);
            SafeRelease(&b);
        }
    }
}

// A red label at `origin`.
void DrawLabel(ID2D1RenderTarget* l, IDWriteFactory* dwrite, IDWriteTextFormat* format,
               D2D1_POINT_2F origin) {
    IDWriteTextLayout* text = nullptr;
    ASSERT_EQ(dwrite->CreateTextLayout(u"1500 300", 8, format, 200, 60, &text), S_OK);
    l->DrawTextLayout(origin, text, BrushOf(l, kRed));
    SafeRelease(&text);
}

// Wide lines of one colour, a little apart, leave parts of their edge tiles known to be of
// that colour, over which the next such line writes nothing; any other drawing there (cairo's
// curves and glyphs, translucent colours, other opaque colours, a clipped clear, colours that
// composed over themselves at a partial coverage do not give themselves back) changes them,
// and the next line must draw over what that left. Each sequence gives exactly the pixels of
// one surface.
TEST_F(TilesTest, LinesOverPartsOfOneColourMatchOneSurface) {
    static const D2D1_COLOR_F kGrid = {150 / 255.0f, 150 / 255.0f, 150 / 255.0f, 1};
    static const D2D1_COLOR_F kLight = {191 / 255.0f, 191 / 255.0f, 191 / 255.0f, 1};
    static const D2D1_COLOR_F kBlack = {0, 0, 0, 1};
    // Lines 0.3 DIPs apart (1.2 pixels), 30 DIPs wide, before and after the drawing between;
    // the horizontal ones all end at x = 150.3 (a column of partly covered pixels that the
    // same blends reach again and again until they give it back).
    auto lines = [](ID2D1BitmapRenderTarget* l, const D2D1_COLOR_F& c, float from) {
        BrushOf b(l, c);
        for (int i = 0; i < 12; ++i) {
            const float x = from + 0.3f * i;
            l->DrawLine({x, 0}, {x, kDipH}, b, 30.0f);
            l->DrawLine({0, x - 20}, {150.3f, x - 20}, b, 30.0f);
        }
    };
    const struct {
        const char* name;
        D2D1_COLOR_F colour;
        std::function<void(ID2D1BitmapRenderTarget*, IDWriteFactory*, IDWriteTextFormat*)> between;
    } cases[] = {
        {"nothing between", kGrid, [](auto*, auto*, auto*) {}},
        {"an ellipse across the edges", kGrid,
         [](auto* l, auto*, auto*) {
             l->DrawEllipse(D2D1::Ellipse({64, 80}, 10, 60), BrushOf(l, kRed), 5.0f);
         }},
        {"text across the edges", kGrid,
         [](auto* l, IDWriteFactory* dwrite, IDWriteTextFormat* format) {
             DrawLabel(l, dwrite, format, {40.3f, 40.2f});
         }},
        {"a translucent line over the edges", kGrid,
         [](auto* l, auto*, auto*) {
             l->DrawLine({50.3f, 0}, {50.3f, kDipH}, BrushOf(l, kHalfBlue), 40.0f);
         }},
        {"a translucent fill over the edges", kGrid,
         [](auto* l, auto*, auto*) {
             l->FillRectangle({20.1f, 10.6f, 140.2f, 170.3f}, BrushOf(l, kHalfBlue));
         }},
        {"an opaque line of another colour", kGrid,
         [](auto* l, auto*, auto*) {
             l->DrawLine({60.1f, 0}, {60.1f, kDipH}, BrushOf(l, kBlack), 20.0f);
         }},
        {"a clipped clear", kGrid,
         [](auto* l, auto*, auto*) {
             l->PushAxisAlignedClip({45.2f, 20.3f, 90.7f, 150.1f}, D2D1_ANTIALIAS_MODE_ALIASED);
             l->Clear(D2D1_COLOR_F{0.1f, 0.9f, 0.2f, 1});
             l->PopAxisAlignedClip();
         }},
        {"text over the column where the lines end", kGrid,
         [](auto* l, IDWriteFactory* dwrite, IDWriteTextFormat* format) {
             DrawLabel(l, dwrite, format, {140.3f, 10.2f});
         }},
        {"a translucent fill over the column where the lines end", kGrid,
         [](auto* l, auto*, auto*) {
             l->FillRectangle({148.1f, 5.6f, 152.2f, 50.3f}, BrushOf(l, kHalfBlue));
         }},
        {"a small aliased outline across the edges (cairo in each tile)", kGrid,
         [](auto* l, auto*, auto*) {
             l->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
             l->DrawRectangle({50.3f, 30.2f, 60.1f, 60.7f}, BrushOf(l, kRed), 6.0f);
             l->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
         }},
        {"an outline across the edges", kGrid,
         [](auto* l, auto*, auto*) {
             l->DrawRectangle({47.6f, 12.2f, 95.3f, 130.8f}, BrushOf(l, kRed), 1.3f);
         }},
        {"grey 191 (not itself over itself), with a line of 150 between", kLight,
         [](auto* l, auto*, auto*) {
             l->DrawLine({50.3f, 0}, {50.3f, kDipH}, BrushOf(l, kGrid), 25.0f);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameAsOneSurface(
            [&](ID2D1BitmapRenderTarget* l, ID2D1Factory*, IDWriteTextFormat* format) {
                l->FillRectangle({0, 0, kDipW, kDipH}, BrushOf(l, kGrey));
                // The ends of black ticks share the tiles of the lines' first rows.
                BrushOf tick(l, kBlack);
                for (int i = 0; i < 6; ++i)
                    l->DrawLine({40.2f + 0.3f * i, 20}, {40.2f + 0.3f * i, 0}, tick, 30.0f);
                lines(l, c.colour, 40.2f);
                c.between(l, m_dwrite, format);
                lines(l, c.colour, 41.1f);
            },
            true);
    }
}

// Lines whose ends or pens reach millions of pixels beyond the target (the ticks and grid
// lines of a plate billions of units wide, drawn without a fitted view): the ends that lie
// far out move to a few pixels beyond the target, and the edges of a pen that reaches past
// it from far away are drawn straight into the tiles while cairo's fixed point still holds
// them. Each gives exactly the pixels of one surface, where cairo draws the same calls.
TEST_F(TilesTest, LinesReachingFarBeyondTheTargetMatchOneSurface) {
    const struct {
        const char* name;
        D2D1_POINT_2F p0, p1;
        float pen; // DIPs
        D2D1_MATRIX_3X2_F transform;
    } cases[] = {
        // The near edge 40.3 DIPs into the layer, the centre 2.8 million pixels out.
        {"a vertical line centred far to the right", {700000, 10.2f}, {700000, 190.6f},
         2 * (700000 - kDipW + 40.3f), D2D1::Matrix3x2F::Identity()},
        {"a horizontal line centred far above, mirrored", {15.1f, -500000}, {260.3f, -500000},
         2 * (500000 + 30.7f), D2D1::Matrix3x2F(-1.1f, 0, 0, 1.0f, kDipW - 4.6f, 0)},
        // Ends beyond the range of the fixed point, the line across the layer.
        {"a horizontal line from far to the left", {-3e7f, 77.3f}, {120.6f, 77.3f}, 13.3f,
         D2D1::Matrix3x2F::Identity()},
        {"a vertical line far along both ways, scaled", {133.7f, -4e9f}, {133.7f, 5e9f}, 0.7f,
         D2D1::Matrix3x2F(1.37f, 0, 0, 0.83f, 3.3f, 7.45f)},
        // Wholly beyond the layer along or across: nothing to draw.
        {"a tick above the layer with a pen wider than it", {100, 0}, {100, -2.7e7f}, 5.5e6f,
         D2D1::Matrix3x2F::Identity()},
        {"a line right of the layer with a pen reaching near it", {900000, 5}, {900000, 150},
         2 * (900000 - kDipW - 0.5f), D2D1::Matrix3x2F::Identity()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameAsOneSurface(
            [&](ID2D1BitmapRenderTarget* l, ID2D1Factory*, IDWriteTextFormat*) {
                BrushOf grey(l, kGrey), red(l, kRed), half(l, kHalfBlue);
                l->FillRectangle({8.3f, 6.1f, 281.7f, 187.4f}, grey);
                l->DrawRectangle({20.2f, 30.1f, 200.7f, 120.4f}, red, 0.7f);
                l->SetTransform(c.transform);
                l->DrawLine(c.p0, c.p1, red, c.pen);
                l->DrawLine(c.p1, c.p0, half, c.pen);
            },
            true);
    }
}

TEST_F(TilesTest, TilesHoldOnlyWhatDrawingReached) {
    const int columns = (int(kDipW) * int(kDensity) + kTile - 1) / kTile;
    const int rows = (int(kDipH) * int(kDensity) + kTile - 1) / kTile;
    const int tiles = columns * rows;
    const struct {
        const char* name;
        Draw draw;
        int maxPixelTiles;      // at most this many tiles have pixels of their own
        bool allUniform;        // every tile is one colour
        long maxPixelsHeld = 0; // and hold at most this many pixels
    } cases[] = {
        {"nothing drawn", [](auto*, auto*, auto*) {}, 0, false},
        {"an opaque clear", [](auto* l, auto*, auto*) { l->Clear(kGrey); }, 0, true},
        {"a translucent clear", [](auto* l, auto*, auto*) { l->Clear(kHalfBlue); }, 0, true},
        // Pens far wider than the layer: one colour everywhere, as a fill of it.
        {"a line far wider than the layer",
         [](auto* l, auto*, auto*) {
             l->DrawLine({-5, 100.3f}, {400, 100.3f}, BrushOf(l, kRed), 1e30f);
             l->DrawLine({150.1f, -5}, {150.1f, 300}, BrushOf(l, kGrey), 1e6f);
         },
         0, true},
        // A vertical line 50 DIPs (200 pixels) wide: the tiles it covers whole are one
        // colour, and only the two columns of tiles along its edges have pixels.
        {"a wide vertical line",
         [](auto* l, auto*, auto*) {
             l->DrawLine({100.3f, 0}, {100.3f, kDipH}, BrushOf(l, kRed), 50.0f);
         },
         2 * rows, false},
        {"an opaque fill of everything",
         [](auto* l, auto*, auto*) {
             l->FillRectangle({-5, -5, 400, 300}, BrushOf(l, kGrey));
         },
         0, true},
        // One pixel wide at four pixels a DIP: it crosses one column of tiles (or two, where
        // its edge falls on a tile's edge), and the tiles keep pixels for a narrow band of
        // columns around it (its antialiased edges and cairo's rounding, in steps of four):
        // at most 12 columns, not the tiles' 64.
        {"one vertical line over everything",
         [](auto* l, auto*, auto*) {
             l->FillRectangle({0, 0, kDipW, kDipH}, BrushOf(l, kGrey));
             l->DrawLine({100.1f, 0}, {100.1f, kDipH}, BrushOf(l, kRed), 0.25f);
         },
         2 * ((int(kDipH) * int(kDensity) + kTile - 1) / kTile), false,
         12L * int(kDipH) * int(kDensity)},
        // Its fill covers every tile but those along its edges, which keep pixels only for the
        // smaller side of the edge crossing them (at most half a tile, and a step of four).
        {"an opaque fill with fractional edges",
         [](auto* l, auto*, auto*) {
             l->FillRectangle({10.3f, 7.7f, 290.1f, 190.6f}, BrushOf(l, kGrey));
         },
         2 * (columns + rows), false, 2L * (columns + rows) * kTile * (kTile / 2 + 4)},
        // The plate of a layer: its fill, then its outline and grid lines over it.
        {"a filled and outlined rectangle with lines across it",
         [](auto* l, auto*, auto*) {
             l->FillRectangle({10.3f, 7.7f, 290.1f, 190.6f}, BrushOf(l, kGrey));
             l->DrawRectangle({10.3f, 7.7f, 290.1f, 190.6f}, BrushOf(l, kRed), 0.25f);
             l->DrawLine({150.2f, 7.7f}, {150.2f, 190.6f}, BrushOf(l, kRed), 0.25f);
             l->DrawLine({10.3f, 100.4f}, {290.1f, 100.4f}, BrushOf(l, kRed), 0.25f);
         },
         2 * (columns + rows) + columns + rows, false,
         2L * (columns + rows) * kTile * (kTile / 2 + 4)},
        // Lines of the fill's own colour (one that composed over itself gives itself back)
        // leave its tiles one colour, however their edges cross them.
        {"wide lines of the colour of the fill under them",
         [](auto* l, auto*, auto*) {
             const D2D1_COLOR_F grey = {150 / 255.0f, 150 / 255.0f, 150 / 255.0f, 1};
             l->FillRectangle({0, 0, kDipW, kDipH}, BrushOf(l, grey));
             for (int i = 0; i < 20; ++i) {
                 l->DrawLine({30.3f + 7.1f * i, 0}, {30.3f + 7.1f * i, kDipH}, BrushOf(l, grey),
                             45.3f);
                 l->DrawLine({0, 20.6f + 5.3f * i}, {kDipW, 20.6f + 5.3f * i}, BrushOf(l, grey),
                             0.7f);
             }
         },
         0, true},
        // A wide black tick from the top down to the first row of tiles' lower edge: it covers
        // those tiles whole but the two along its sides, and reaches no tile of the next row.
        {"a wide tick ending on a tile's edge",
         [](auto* l, auto*, auto*) {
             l->FillRectangle({0, 0, kDipW, kDipH}, BrushOf(l, kGrey));
             l->DrawLine({100.3f, float(kTile) / kDensity}, {100.3f, 0},
                         BrushOf(l, D2D1_COLOR_F{0, 0, 0, 1}), 50.0f);
         },
         2, false},
        // Ticks of a plate billions of units wide with pens wider than the layer, lying
        // wholly above it or right of it: no tile gets pixels.
        {"wide ticks beyond the layer",
         [](auto* l, auto*, auto*) {
             l->FillRectangle({0, 0, kDipW, kDipH}, BrushOf(l, kGrey));
             l->DrawLine({100, 0}, {100, -2.7e7f}, BrushOf(l, kRed), 5.5e6f);
             l->DrawLine({1e6f, 5}, {1e6f, 150}, BrushOf(l, kRed), 1.9e6f);
         },
         0, true},
        {"a transparent clear after a drawing",
         [](auto* l, auto*, auto*) {
             l->DrawEllipse(D2D1::Ellipse({150, 100}, 100, 60), BrushOf(l, kRed), 3.0f);
             l->Clear(nullptr);
         },
         0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ID2D1Bitmap* bitmap = Build(c.draw, false);
        ASSERT_NE(bitmap, nullptr);
        const pt::BitmapStorage s = pt::DescribeBitmap(bitmap);
        EXPECT_TRUE(s.tiled);
        EXPECT_EQ(s.pixelTiles + s.uniformTiles + s.emptyTiles, tiles);
        EXPECT_LE(s.pixelTiles, c.maxPixelTiles);
        if (c.maxPixelsHeld > 0) {
            EXPECT_LE(s.pixelsHeld, c.maxPixelsHeld);
        }
        if (c.allUniform) {
            EXPECT_EQ(s.uniformTiles, tiles);
        }
        SafeRelease(&bitmap);
    }
}

TEST_F(TilesTest, EveryDensityAveragesAsOneSurface) {
    // Densities of 1, 2, 3 and 4 average tile by tile, never reading the layer as one
    // surface (a layer of three pixels per DIP has tiles that three divides). Each must give
    // the frames one surface gives: in place, and moved by whole pixels partly off the
    // window. The lines and the ellipse cross the tiles' edges at every density.
    // The plate opaque or translucent, its lines close or far apart: at one pixel per DIP the
    // tiles are composed as they are, and a tile with pixels is its colour beside, above and
    // below the part that lines far apart reached, which must compose as those pixels would.
    const struct {
        const char* name;
        D2D1_COLOR_F plate;
        float pitchX, pitchY;
    } plates[] = {{"opaque plate", kGrey, 41.3f, 16.7f},
                  {"opaque plate, lines far apart", kGrey, 97.1f, 71.3f},
                  {"translucent plate, lines far apart", kHalfBlue, 97.1f, 71.3f}};
    const D2D1_RECT_F frames[] = {D2D1::RectF(0, 0, kDipW, kDipH),
                                  D2D1::RectF(-37, 23, kDipW - 37, kDipH + 23)};
    for (const auto& p : plates) {
        const Draw scene = [&p](ID2D1BitmapRenderTarget* l, ID2D1Factory*, IDWriteTextFormat*) {
            l->FillRectangle({12.4f, 9.8f, 287.3f, 188.9f}, BrushOf(l, p.plate));
            l->DrawRectangle({12.4f, 9.8f, 287.3f, 188.9f}, BrushOf(l, kRed), 0.7f);
            for (float x = 30.5f; x < kDipW; x += p.pitchX)
                l->DrawLine({x, 9.8f}, {x, 188.9f}, BrushOf(l, kHalfBlue), 0.6f);
            for (float y = 15.1f; y < kDipH; y += p.pitchY)
                l->DrawLine({3.0f, y}, {kDipW - 3.0f, y + 2.5f}, BrushOf(l, kRed), 0.45f);
            l->FillEllipse(D2D1::Ellipse({150, 100}, 30, 20), BrushOf(l, kFaintGreen));
        };
        for (UINT32 density : {1u, 2u, 3u, 4u}) {
            SCOPED_TRACE(testing::Message() << p.name << ", " << density << " pixels per DIP");
            ID2D1Bitmap* tiled = Build(scene, false, density);
            ID2D1Bitmap* flat = Build(scene, true, density);
            ASSERT_NE(tiled, nullptr);
            ASSERT_NE(flat, nullptr);
            for (const D2D1_RECT_F& dest : frames) {
                SCOPED_TRACE(testing::Message() << "at " << dest.left << ", " << dest.top);
                const pt::Image a = Show(tiled, dest);
                const pt::Image b = Show(flat, dest);
                EXPECT_EQ(FirstDifference(a.pixels, b.pixels, a.width), "");
            }
            const pt::BitmapStorage storage = pt::DescribeBitmap(tiled);
            EXPECT_TRUE(storage.tiled);
            EXPECT_FALSE(storage.readWhole) << "averaged from one surface of the whole layer";
            SafeRelease(&tiled);
            SafeRelease(&flat);
        }
    }
}

TEST_F(TilesTest, ALargeLayerAveragedOnTwoThreadsMatchesOneSurface) {
    // Over 32 MB of pixel tiles (every tile of a 4800 x 3200 layer is crossed by a line),
    // the averaged copy of the tiles is made on two threads when the machine has a second
    // core, the top tile rows on the caller and the bottom ones on a worker, and so is the
    // reduction of the flat surface. The lines' colours change from row to row of the grid,
    // so that a band written from the wrong tiles, or left unwritten, shows in the frame.
    constexpr float kW = 1200.0f, kH = 800.0f;
    m_target = MakeTarget(int(kW), int(kH), &m_window);
    const Draw grid = [&](ID2D1BitmapRenderTarget* l, ID2D1Factory*, IDWriteTextFormat*) {
        l->FillRectangle({3.3f, 2.6f, kW - 4.1f, kH - 3.7f}, BrushOf(l, kGrey));
        XorShift random{0x2545F491u};
        for (float y = 5.2f; y < kH; y += 9.7f) {
            const uint32_t c = random();
            const D2D1_COLOR_F colour = {(c & 255) / 255.0f, ((c >> 8) & 255) / 255.0f,
                                         ((c >> 16) & 255) / 255.0f, 0.4f + (c >> 24) / 425.0f};
            l->DrawLine({0.0f, y}, {kW, y}, BrushOf(l, colour), 0.8f);
        }
        for (float x = 7.9f; x < kW; x += 11.3f)
            l->DrawLine({x, 0.0f}, {x, kH}, BrushOf(l, kHalfBlue), 0.6f);
    };
    ID2D1Bitmap* tiled = Build(grid, false, kDensity, {kW, kH});
    ID2D1Bitmap* flat = Build(grid, true, kDensity, {kW, kH});
    ASSERT_NE(tiled, nullptr);
    ASSERT_NE(flat, nullptr);
    const pt::Image a = Show(tiled, D2D1::RectF(0, 0, kW, kH));
    const pt::Image b = Show(flat, D2D1::RectF(0, 0, kW, kH));
    ASSERT_EQ(a.width, int(kW));
    EXPECT_EQ(FirstDifference(a.pixels, b.pixels, a.width), "");
    // Drawn again at once, the copy made for the first frame is the one composed.
    const pt::Image again = Show(tiled, D2D1::RectF(0, 0, kW, kH));
    EXPECT_EQ(FirstDifference(again.pixels, b.pixels, a.width), "");
    SafeRelease(&tiled);
    SafeRelease(&flat);
}

} // namespace
