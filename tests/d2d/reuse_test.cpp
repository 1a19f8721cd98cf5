// Layers made one after another on the same device: a released layer's pixels are taken
// again by the next layer of the same size, so whatever the first one drew, however it
// drew it, must be gone from the second; and a transparent Clear must leave nothing of
// what it cleared.
#include "d2d_test_support.h"

#include <dwrite.h>

#include <functional>
#include <sstream>

using namespace d2dtest;

namespace {

// The window and the layers' DIP size; the layers come at one and four pixels per DIP. At
// four they are over 2 MiB, at one under it, which are made in different ways.
constexpr int kWidth = 240;
constexpr int kHeight = 160;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
// The second layer's own drawing: a square on whole DIPs, so that every pixel of the frame
// is exactly red (beneath) or blue (the square), whatever the density.
const D2D1_RECT_F kMarker = {200, 130, 220, 150};

class ReuseTest : public D2DTest {
protected:
    void SetUp() override {
        D2DTest::SetUp();
        ASSERT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                      reinterpret_cast<IUnknown**>(&m_dwrite)),
                  S_OK);
        ASSERT_EQ(m_dwrite->CreateTextFormat(u"Calibri", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                             DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                             40.0f, u"en-us", &m_format),
                  S_OK);
    }
    void TearDown() override {
        SafeRelease(&m_format);
        SafeRelease(&m_dwrite);
        D2DTest::TearDown();
    }

    ID2D1BitmapRenderTarget* Layer(ID2D1RenderTarget* parent, UINT32 density) {
        ID2D1BitmapRenderTarget* layer = nullptr;
        EXPECT_EQ(parent->CreateCompatibleRenderTarget(
                      D2D1::SizeF(kWidth, kHeight),
                      D2D1::SizeU(kWidth * density, kHeight * density), &layer),
                  S_OK);
        return layer;
    }

    // Makes a layer, lets `draw` draw into it, and returns its bitmap with the target
    // released.
    ID2D1Bitmap* Build(ID2D1RenderTarget* parent, UINT32 density,
                       const std::function<void(ID2D1BitmapRenderTarget*)>& draw) {
        ID2D1BitmapRenderTarget* layer = Layer(parent, density);
        if (!layer)
            return nullptr;
        layer->BeginDraw();
        draw(layer);
        EXPECT_EQ(layer->EndDraw(), S_OK);
        ID2D1Bitmap* bitmap = nullptr;
        EXPECT_EQ(layer->GetBitmap(&bitmap), S_OK);
        SafeRelease(&layer);
        return bitmap;
    }

    // The bitmap over the whole of a red frame (averaged when it holds more pixels).
    pt::Image Show(ID2D1HwndRenderTarget* t, HWND hwnd, ID2D1Bitmap* bitmap) {
        t->BeginDraw();
        t->Clear(D2D1::ColorF(D2D1::ColorF::Red));
        t->DrawBitmap(bitmap, D2D1::RectF(0, 0, kWidth, kHeight));
        EXPECT_EQ(t->EndDraw(), S_OK);
        return pt::CaptureWindow(hwnd);
    }

    // The pixels of `frame` that are not what `expected` says they must be.
    static int Wrong(const pt::Image& frame, const std::function<uint32_t(int x, int y)>& expected,
                     std::string* first) {
        int wrong = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                const uint32_t got = frame.at(x, y) & 0xFFFFFF, want = expected(x, y);
                if (got == want)
                    continue;
                if (wrong++ == 0) {
                    std::ostringstream text;
                    text << "(" << x << ", " << y << "): got 0x" << std::hex << got
                         << ", expected 0x" << want;
                    *first = text.str();
                }
            }
        }
        return wrong;
    }

    IDWriteFactory* m_dwrite = nullptr;
    IDWriteTextFormat* m_format = nullptr;
};

TEST_F(ReuseTest, NextLayerOfTheSameSizeShowsNothingOfTheLastOne) {
    // Each case draws into the first layer in its own way; the reach of every one must be
    // known to the layer, or the second would show what was left outside it.
    struct Case {
        const char* name;
        std::function<void(ID2D1BitmapRenderTarget*, ID2D1SolidColorBrush*)> draw;
    };
    const Case cases[] = {
        {"fill of the whole layer",
         [](ID2D1BitmapRenderTarget* l, ID2D1SolidColorBrush* b) {
             l->FillRectangle(D2D1::RectF(0, 0, kWidth, kHeight), b);
         }},
        {"thick outline",
         [](ID2D1BitmapRenderTarget* l, ID2D1SolidColorBrush* b) {
             l->DrawRectangle(D2D1::RectF(30.5f, 20.5f, 100.5f, 80.5f), b, 9.0f);
         }},
        {"sharp miter, reaching far beyond its corner",
         [this](ID2D1BitmapRenderTarget* l, ID2D1SolidColorBrush* b) {
             // Half an angle of 15 degrees: the miter stays (under the limit) and its tip
             // lies almost four widths beyond the corner at x = 150.
             ID2D1PathGeometry* path = nullptr;
             ID2D1GeometrySink* sink = nullptr;
             ASSERT_EQ(m_factory->CreatePathGeometry(&path), S_OK);
             ASSERT_EQ(path->Open(&sink), S_OK);
             sink->BeginFigure(D2D1::Point2F(40, 83), D2D1_FIGURE_BEGIN_HOLLOW);
             sink->AddLine(D2D1::Point2F(150, 113));
             sink->AddLine(D2D1::Point2F(40, 143));
             sink->EndFigure(D2D1_FIGURE_END_OPEN);
             ASSERT_EQ(sink->Close(), S_OK);
             l->DrawGeometry(path, b, 6.0f);
             SafeRelease(&sink);
             SafeRelease(&path);
         }},
        {"ellipse under a rotation",
         [](ID2D1BitmapRenderTarget* l, ID2D1SolidColorBrush* b) {
             l->SetTransform(D2D1::Matrix3x2F::Rotation(30, D2D1::Point2F(120, 80)));
             l->FillEllipse(D2D1::Ellipse(D2D1::Point2F(120, 80), 100, 20), b);
         }},
        {"line under a skew",
         [](ID2D1BitmapRenderTarget* l, ID2D1SolidColorBrush* b) {
             l->SetTransform(D2D1::Matrix3x2F::Skew(40, 0));
             l->DrawLine(D2D1::Point2F(10, 10), D2D1::Point2F(100, 150), b, 3.0f);
         }},
        {"bitmap drawn enlarged",
         [](ID2D1BitmapRenderTarget* l, ID2D1SolidColorBrush*) {
             std::vector<uint32_t> pixels(16 * 16, 0xFF00FF00u);
             ID2D1Bitmap* small = nullptr;
             ASSERT_EQ(
                 l->CreateBitmap(D2D1::SizeU(16, 16), pixels.data(), 64,
                                 D2D1::BitmapProperties(D2D1::PixelFormat(
                                     DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
                                 &small),
                 S_OK);
             l->DrawBitmap(small, D2D1::RectF(100, 40, 180.5f, 120.5f));
             SafeRelease(&small);
         }},
        {"text",
         [this](ID2D1BitmapRenderTarget* l, ID2D1SolidColorBrush* b) {
             IDWriteTextLayout* text = nullptr;
             ASSERT_EQ(m_dwrite->CreateTextLayout(u"1500", 4, m_format, 200, 60, &text), S_OK);
             l->DrawTextLayout(D2D1::Point2F(60.3f, 60.7f), text, b);
             SafeRelease(&text);
         }},
        {"opaque clear", [](ID2D1BitmapRenderTarget* l,
                            ID2D1SolidColorBrush*) { l->Clear(D2D1::ColorF(0, 1, 0)); }},
        {"rectangles beyond the range of cairo's fixed point",
         [](ID2D1BitmapRenderTarget* l, ID2D1SolidColorBrush* b) {
             // cairo holds device pixels in 24.8 fixed point, which wraps every 2^24
             // pixels: at either density, x = 2^24 - 16 wraps back onto the layer, and the
             // layer must count what cairo drew, not where the numbers said it would be.
             const FLOAT x = 16777200.0f;
             l->FillRectangle(D2D1::RectF(x, 20, x + 40, 90), b);
             l->DrawRectangle(D2D1::RectF(x, 100, x + 40, 140), b, 4.0f);
         }},
        {"opaque clear inside a clip",
         [](ID2D1BitmapRenderTarget* l, ID2D1SolidColorBrush*) {
             l->PushAxisAlignedClip(D2D1::RectF(50.5f, 50, 150, 120.5f),
                                    D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
             l->Clear(D2D1::ColorF(0, 1, 0));
             l->PopAxisAlignedClip();
         }},
    };
    // And each way the second layer may begin: its first drawing clears what the first left,
    // all of it or, under an opaque fill, what the fill does not cover. Most end with a blue
    // box (`blue`, its edges `margin` pixels wide and free); the rest cover everything with
    // half-transparent blue, which would blend with anything left beneath.
    const D2D1_RECT_F whole = {0, 0, kWidth, kHeight};
    struct Next {
        const char* name;
        std::function<void(ID2D1BitmapRenderTarget*, ID2D1SolidColorBrush* blue,
                           ID2D1SolidColorBrush* halfBlue)>
            draw;
        D2D1_RECT_F blue; // empty: half-transparent blue everywhere
        int margin;
    };
    const D2D1_RECT_F everywhere = {};
    const Next nexts[] = {
        {"opaque fill", [](auto* l, auto* blue, auto*) { l->FillRectangle(kMarker, blue); },
         kMarker, 0},
        {"opaque fill with fractional edges",
         [](auto* l, auto* blue, auto*) {
             l->FillRectangle(D2D1::RectF(200.3f, 130.6f, 219.6f, 149.2f), blue);
         },
         kMarker, 1},
        {"opaque fill, mirrored",
         [](auto* l, auto* blue, auto*) {
             l->SetTransform(D2D1::Matrix3x2F(-1, 0, 0, 1, 420, 0));
             l->FillRectangle(kMarker, blue);
         },
         kMarker, 0},
        {"opaque fill cut by a clip",
         [](auto* l, auto* blue, auto*) {
             l->PushAxisAlignedClip(D2D1::RectF(190, 120, 210, 160),
                                    D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
             l->FillRectangle(kMarker, blue);
             l->PopAxisAlignedClip();
         },
         D2D1::RectF(200, 130, 210, 150), 0},
        {"opaque fill of everything, a transparent clear, then the box",
         [&](auto* l, auto* blue, auto*) {
             l->FillRectangle(whole, blue);
             l->Clear(nullptr);
             l->FillRectangle(kMarker, blue);
         },
         kMarker, 0},
        {"a transparent clear first",
         [](auto* l, auto* blue, auto*) {
             l->Clear(nullptr);
             l->FillRectangle(kMarker, blue);
         },
         kMarker, 0},
        {"half-transparent fill",
         [&](auto* l, auto*, auto* half) { l->FillRectangle(whole, half); }, everywhere, 0},
        {"half-transparent stroke",
         [](auto* l, auto*, auto* half) {
             l->DrawLine(D2D1::Point2F(-10, 80), D2D1::Point2F(250, 80), half, 200.0f);
         },
         everywhere, 0},
        {"half-transparent bitmap",
         [&](auto* l, auto*, auto*) {
             const uint32_t pixel = 0x80000080u; // premultiplied blue of alpha 128
             ID2D1Bitmap* bitmap = nullptr;
             ASSERT_EQ(
                 l->CreateBitmap(D2D1::SizeU(1, 1), &pixel, 4,
                                 D2D1::BitmapProperties(D2D1::PixelFormat(
                                     DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
                                 &bitmap),
                 S_OK);
             l->DrawBitmap(bitmap, whole);
             SafeRelease(&bitmap);
         },
         everywhere, 0},
    };
    // Half-transparent blue (128 of blue and alpha, premultiplied) over red.
    constexpr uint32_t kHalfBlueOverRed = 0x7F0080;
    static const UINT32 densities[] = {4, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND hwnd;
        ID2D1HwndRenderTarget* t = MakeTarget(kWidth, kHeight, &hwnd);
        ID2D1SolidColorBrush* black = Brush(t, D2D1::ColorF(0, 0, 0));
        ID2D1SolidColorBrush* blue = Brush(t, D2D1::ColorF(0, 0, 1));
        ID2D1SolidColorBrush* halfBlue = Brush(t, D2D1::ColorF(0, 0, 1, 128.0f / 255.0f));
        for (UINT32 density : densities) {
            for (const Next& n : nexts) {
                SCOPED_TRACE(testing::Message()
                             << density << " pixels per DIP, the next layer: " << n.name);
                ID2D1Bitmap* first =
                    Build(t, density, [&](ID2D1BitmapRenderTarget* l) { c.draw(l, black); });
                ASSERT_NE(first, nullptr);
                // Shown once, so that its averaged copy is made and released with it too.
                pt::Image shown = Show(t, hwnd, first);
                int drawn = 0;
                for (uint32_t px : shown.pixels)
                    drawn += (px & 0xFFFFFF) != kRed;
                EXPECT_GT(drawn, 0) << "the case drew nothing";
                SafeRelease(&first);

                ID2D1Bitmap* second = Build(
                    t, density, [&](ID2D1BitmapRenderTarget* l) { n.draw(l, blue, halfBlue); });
                ASSERT_NE(second, nullptr);
                pt::Image frame = Show(t, hwnd, second);
                SafeRelease(&second);
                // Blue inside the box, red beyond its edges, anything on them.
                auto inside = [&n](int x, int y, int by) {
                    return x >= n.blue.left + by && x < n.blue.right - by && y >= n.blue.top + by &&
                           y < n.blue.bottom - by;
                };
                const bool halfEverywhere = n.blue.right <= n.blue.left;
                std::string where;
                const int wrong = Wrong(
                    frame,
                    [&](int x, int y) {
                        if (halfEverywhere)
                            return kHalfBlueOverRed;
                        if (inside(x, y, n.margin))
                            return kBlue;
                        if (inside(x, y, -n.margin))
                            return frame.at(x, y) & 0xFFFFFF;
                        return kRed;
                    },
                    &where);
                EXPECT_EQ(wrong, 0)
                    << "pixels left over from the last layer, the first at " << where;
            }
        }
        SafeRelease(&black);
        SafeRelease(&blue);
        SafeRelease(&halfBlue);
    }
}

TEST_F(ReuseTest, TransparentClearLeavesNothingOfWhatItCleared) {
    // Inside the clip of the clipped case only.
    const D2D1_RECT_F clip = {50, 40, 150, 120};
    struct Case {
        const char* name;
        bool fillFirst;
        bool clipped;
        D2D1_COLOR_F color; // alpha 0 whatever the colour: transparent black
        bool blackOutsideClip;
    };
    static const Case cases[] = {
        {"new layer", false, false, {0, 0, 0, 0}, false},
        {"filled layer", true, false, {0, 0, 0, 0}, false},
        {"filled layer, white of alpha 0", true, false, {1, 1, 1, 0}, false},
        {"filled layer, inside a clip", true, true, {0, 0, 0, 0}, true},
    };
    static const UINT32 densities[] = {4, 1};
    for (const Case& c : cases) {
        for (UINT32 density : densities) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << density << " pixels per DIP");
            HWND hwnd;
            ID2D1HwndRenderTarget* t = MakeTarget(kWidth, kHeight, &hwnd);
            ID2D1SolidColorBrush* black = Brush(t, D2D1::ColorF(0, 0, 0));
            ID2D1Bitmap* bitmap = Build(t, density, [&](ID2D1BitmapRenderTarget* l) {
                if (c.fillFirst)
                    l->FillRectangle(D2D1::RectF(0, 0, kWidth, kHeight), black);
                if (c.clipped)
                    l->PushAxisAlignedClip(clip, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
                l->Clear(c.color);
                if (c.clipped)
                    l->PopAxisAlignedClip();
            });
            ASSERT_NE(bitmap, nullptr);
            pt::Image frame = Show(t, hwnd, bitmap);
            SafeRelease(&bitmap);
            SafeRelease(&black);
            std::string where;
            const int wrong = Wrong(
                frame,
                [&](int x, int y) {
                    const bool inside =
                        x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                    return c.blackOutsideClip && !inside ? 0x000000u : kRed;
                },
                &where);
            EXPECT_EQ(wrong, 0) << "the first at " << where;
        }
    }
}

} // namespace
