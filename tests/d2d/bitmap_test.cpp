// Compatible render targets and bitmaps: the 4x layers of the control drawn onto a 1x
// window, the averaging that makes their edges smooth, and what a bitmap keeps.
#include "d2d_test_support.h"

#include <algorithm>

using namespace d2dtest;

namespace {

// The 4x layer rounds each pixel to 8 bits, and its average is rounded again.
constexpr int kBoxAverage = 2;
// Against an exact average of known 8-bit pixels only the final rounding remains.
constexpr int kExactAverage = 1;

class BitmapTest : public D2DTest {
protected:
    // A compatible target of `dipW` x `dipH` DIPs holding four times as many pixels along
    // each axis, as the control's layers are made.
    ID2D1BitmapRenderTarget* Layer(ID2D1RenderTarget* parent, float dipW, float dipH) {
        ID2D1BitmapRenderTarget* layer = nullptr;
        EXPECT_EQ(
            parent->CreateCompatibleRenderTarget(
                D2D1::SizeF(dipW, dipH), D2D1::SizeU(UINT32(dipW * 4), UINT32(dipH * 4)), &layer),
            S_OK);
        return layer;
    }

    // Draws `bitmap` over the whole of a white window frame and captures it.
    pt::Image Show(ID2D1HwndRenderTarget* t, HWND hwnd, ID2D1Bitmap* bitmap, D2D1_RECT_F dest,
                   FLOAT opacity = 1.0f,
                   D2D1_BITMAP_INTERPOLATION_MODE mode = D2D1_BITMAP_INTERPOLATION_MODE_LINEAR) {
        t->BeginDraw();
        t->Clear(D2D1::ColorF(D2D1::ColorF::White));
        t->DrawBitmap(bitmap, dest, opacity, mode);
        EXPECT_EQ(t->EndDraw(), S_OK);
        return pt::CaptureWindow(hwnd);
    }

    // An opaque bitmap of random pixels, with the pixels kept for the expected values.
    ID2D1Bitmap* RandomBitmap(ID2D1RenderTarget* t, int w, int h, std::vector<uint32_t>& pixels) {
        // A xorshift generator: the largest case has millions of pixels.
        uint32_t state = 1234;
        pixels.resize(size_t(w) * h);
        for (uint32_t& p : pixels) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            p = 0xFF000000u | (state & 0xFFFFFFu);
        }
        ID2D1Bitmap* bitmap = nullptr;
        EXPECT_EQ(t->CreateBitmap(D2D1::SizeU(UINT32(w), UINT32(h)), pixels.data(), UINT32(w * 4),
                                  D2D1::BitmapProperties(D2D1::PixelFormat(
                                      DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
                                  &bitmap),
                  S_OK);
        return bitmap;
    }
};

TEST_F(BitmapTest, CompatibleTargetSpansItsDipSizeAndStartsTransparent) {
    HWND hwnd;
    ID2D1HwndRenderTarget* t = MakeTarget(40, 30, &hwnd);
    ID2D1BitmapRenderTarget* layer = Layer(t, 40, 30);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetSize().width, 40.0f);
    EXPECT_EQ(layer->GetSize().height, 30.0f);
    EXPECT_EQ(layer->GetPixelSize().width, 160u);
    EXPECT_EQ(layer->GetPixelSize().height, 120u);
    FLOAT dpiX = 0, dpiY = 0;
    layer->GetDpi(&dpiX, &dpiY);
    EXPECT_EQ(dpiX, 384.0f);
    EXPECT_EQ(dpiY, 384.0f);
    EXPECT_EQ(layer->GetAntialiasMode(), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    EXPECT_EQ(layer->GetPixelFormat().alphaMode, D2D1_ALPHA_MODE_PREMULTIPLIED);
    layer->BeginDraw();
    EXPECT_EQ(layer->EndDraw(), S_OK);
    ID2D1Bitmap* bitmap = nullptr;
    ASSERT_EQ(layer->GetBitmap(&bitmap), S_OK);
    EXPECT_EQ(bitmap->GetSize().width, 40.0f);
    EXPECT_EQ(bitmap->GetPixelSize().width, 160u);
    SafeRelease(&layer);

    t->BeginDraw();
    t->Clear(D2D1::ColorF(D2D1::ColorF::Red));
    t->DrawBitmap(bitmap, D2D1::RectF(0, 0, 40, 30));
    ASSERT_EQ(t->EndDraw(), S_OK);
    SafeRelease(&bitmap);
    pt::Image frame = pt::CaptureWindow(hwnd);
    int notRed = 0;
    for (uint32_t px : frame.pixels)
        notRed += (px & 0xFFFFFF) != 0xFF0000;
    EXPECT_EQ(notRed, 0) << "an untouched layer must leave what is beneath it";
}

TEST_F(BitmapTest, FourTimesLayerGivesSmoothEdgesOnTheWindow) {
    HWND hwnd;
    ID2D1HwndRenderTarget* t = MakeTarget(40, 30, &hwnd);
    ID2D1BitmapRenderTarget* layer = Layer(t, 40, 30);
    ID2D1SolidColorBrush* black = Brush(layer, D2D1::ColorF(D2D1::ColorF::Black));
    layer->BeginDraw();
    // In DIPs; the layer holds 4 pixels per DIP.
    layer->FillRectangle(D2D1::RectF(10.3f, 5, 25.6f, 20), black);
    // A line a quarter DIP wide on y = 25: one layer pixel, split over two layer rows. A
    // filter that samples instead of averaging loses it.
    layer->DrawLine(D2D1::Point2F(2, 25), D2D1::Point2F(38, 25), black, 0.25f);
    ASSERT_EQ(layer->EndDraw(), S_OK);
    ID2D1Bitmap* bitmap = nullptr;
    ASSERT_EQ(layer->GetBitmap(&bitmap), S_OK);
    SafeRelease(&black);
    SafeRelease(&layer);

    pt::Image frame = Show(t, hwnd, bitmap, D2D1::RectF(0, 0, 40, 30));
    SafeRelease(&bitmap);
    auto grey = [](double coverage) {
        const uint32_t v = static_cast<uint32_t>(std::lround(GreyOfCoverage(coverage)));
        return (v << 16) | (v << 8) | v;
    };
    ExpectProbes(frame,
                 {
                     // Left edge at 41.2 layer pixels: pixel 10 averages 0, 0.8, 1, 1.
                     {9, 10, 0xFFFFFF, 0},
                     {10, 10, grey((0.8 + 1 + 1) / 4), kBoxAverage},
                     {11, 10, 0x000000, 0},
                     // Right edge at 102.4: pixel 25 averages 1, 1, 0.4, 0.
                     {25, 10, grey((1 + 1 + 0.4) / 4), kBoxAverage},
                     {26, 10, 0xFFFFFF, 0},
                     // Whole-pixel edges stay sharp.
                     {15, 4, 0xFFFFFF, 0},
                     {15, 5, 0x000000, 0},
                     {15, 19, 0x000000, 0},
                     {15, 20, 0xFFFFFF, 0},
                     // The thin line: half of layer rows 99 and 100, an eighth of pixel rows
                     // 24 and 25 each.
                     {20, 24, grey(0.125), kBoxAverage},
                     {20, 25, grey(0.125), kBoxAverage},
                     {20, 23, 0xFFFFFF, 0},
                     {20, 26, 0xFFFFFF, 0},
                 },
                 __LINE__);
}

TEST_F(BitmapTest, DownscaleEqualsTheExactAreaAverage) {
    struct Case {
        int srcW, srcH; // the bitmap
        int dstW, dstH; // the window it fills
    };
    static const Case cases[] = {
        {160, 120, 40, 30}, // the layers' 4 x 4 blocks
        {100, 75, 40, 30},  // 2.5 source pixels a pixel: blocks cut through pixels
        {64, 48, 40, 30},   // less than 2
        {168, 120, 42, 30}, // 4 x 4 blocks in a row whose length is no multiple of 4
        // 32 MiB: the rows are averaged in two bands, one on another thread.
        {4096, 2048, 1024, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.srcW << "x" << c.srcH << " onto " << c.dstW << "x" << c.dstH);
        HWND hwnd;
        ID2D1HwndRenderTarget* t = MakeTarget(c.dstW, c.dstH, &hwnd);
        std::vector<uint32_t> src;
        ID2D1Bitmap* bitmap = RandomBitmap(t, c.srcW, c.srcH, src);
        pt::Image frame = Show(t, hwnd, bitmap, D2D1::RectF(0, 0, FLOAT(c.dstW), FLOAT(c.dstH)));
        SafeRelease(&bitmap);
        ASSERT_EQ(frame.width, c.dstW);
        const double sx = double(c.srcW) / c.dstW, sy = double(c.srcH) / c.dstH;
        // The large case is checked on every seventh row and on the rows where its two
        // bands meet, which keeps the exact sums quick and still sees any band go wrong.
        const bool large = c.dstW * c.dstH > 100000;
        int worst = 0, worstX = 0, worstY = 0;
        for (int y = 0; y < c.dstH; ++y) {
            if (large && y % 7 != 0 && std::abs(y - c.dstH / 2) > 1 && y != c.dstH - 1)
                continue;
            for (int x = 0; x < c.dstW; ++x) {
                double sum[3] = {0, 0, 0};
                // Every source pixel weighted by the area of it under this pixel.
                for (int j = int(y * sy); j < std::min(c.srcH, int(std::ceil((y + 1) * sy))); ++j) {
                    const double wy = std::min((y + 1) * sy, j + 1.0) - std::max(y * sy, double(j));
                    for (int i = int(x * sx); i < std::min(c.srcW, int(std::ceil((x + 1) * sx)));
                         ++i) {
                        const double wx =
                            std::min((x + 1) * sx, i + 1.0) - std::max(x * sx, double(i));
                        const uint32_t p = src[size_t(j) * c.srcW + i];
                        sum[0] += wx * wy * Red(p);
                        sum[1] += wx * wy * Green(p);
                        sum[2] += wx * wy * Blue(p);
                    }
                }
                const uint32_t got = frame.at(x, y);
                const int d[3] = {std::abs(Red(got) - int(std::lround(sum[0] / (sx * sy)))),
                                  std::abs(Green(got) - int(std::lround(sum[1] / (sx * sy)))),
                                  std::abs(Blue(got) - int(std::lround(sum[2] / (sx * sy))))};
                for (int k : d) {
                    if (k > worst) {
                        worst = k;
                        worstX = x;
                        worstY = y;
                    }
                }
            }
        }
        EXPECT_LE(worst, kExactAverage)
            << "largest difference at (" << worstX << ", " << worstY << ")";
    }
}

TEST_F(BitmapTest, DrawingIntoTheLayerAgainShowsOnTheNextDraw) {
    // The averaged copy is kept between paints; it must not outlive the content it was
    // made from.
    HWND hwnd;
    ID2D1HwndRenderTarget* t = MakeTarget(20, 10, &hwnd);
    ID2D1BitmapRenderTarget* layer = Layer(t, 20, 10);
    ID2D1SolidColorBrush* red = Brush(layer, D2D1::ColorF(D2D1::ColorF::Red));
    ID2D1SolidColorBrush* blue = Brush(layer, D2D1::ColorF(D2D1::ColorF::Blue));
    ID2D1Bitmap* bitmap = nullptr;
    ASSERT_EQ(layer->GetBitmap(&bitmap), S_OK);
    layer->BeginDraw();
    layer->FillRectangle(D2D1::RectF(0, 0, 10, 10), red);
    ASSERT_EQ(layer->EndDraw(), S_OK);
    pt::Image first = Show(t, hwnd, bitmap, D2D1::RectF(0, 0, 20, 10));
    pt::Image again = Show(t, hwnd, bitmap, D2D1::RectF(0, 0, 20, 10));
    layer->BeginDraw();
    layer->FillRectangle(D2D1::RectF(0, 0, 20, 10), blue);
    ASSERT_EQ(layer->EndDraw(), S_OK);
    pt::Image after = Show(t, hwnd, bitmap, D2D1::RectF(0, 0, 20, 10));
    // The same bitmap at another size is averaged for that size.
    pt::Image half = Show(t, hwnd, bitmap, D2D1::RectF(0, 0, 10, 5));
    SafeRelease(&red);
    SafeRelease(&blue);
    SafeRelease(&bitmap);
    SafeRelease(&layer);
    EXPECT_EQ(first.at(5, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(first.at(15, 5) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(again.pixels, first.pixels);
    EXPECT_EQ(after.at(5, 5) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(after.at(15, 5) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(half.at(5, 2) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(half.at(15, 5) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(BitmapTest, BitmapWithContentInOnePlaceDrawsAsOneFilledEverywhere) {
    // Two bitmaps of the same pixels: one drawn by a target, which knows where it drew, one
    // made from memory, which counts as drawn everywhere. However either is drawn, the
    // frames must be the same, the filter's blur beyond the content included.
    constexpr int kW = 64, kH = 48;
    const D2D1_RECT_U red = {20, 12, 30, 20}, blue = {30, 20, 34, 30};
    std::vector<uint32_t> pixels(size_t(kW) * kH, 0u);
    for (UINT32 y = 0; y < UINT32(kH); ++y)
        for (UINT32 x = 0; x < UINT32(kW); ++x) {
            if (x >= red.left && x < red.right && y >= red.top && y < red.bottom)
                pixels[size_t(y) * kW + x] = 0xFFFF0000u;
            if (x >= blue.left && x < blue.right && y >= blue.top && y < blue.bottom)
                pixels[size_t(y) * kW + x] = 0xFF0000FFu;
        }
    struct Case {
        const char* name;
        D2D1_MATRIX_3X2_F transform;
        D2D1_RECT_F dest;
        FLOAT opacity;
        D2D1_BITMAP_INTERPOLATION_MODE mode;
        bool hasSource;
        D2D1_RECT_F source;
    };
    const D2D1_MATRIX_3X2_F identity = D2D1::Matrix3x2F::Identity();
    const D2D1_MATRIX_3X2_F rotated = D2D1::Matrix3x2F::Rotation(20, D2D1::Point2F(100, 75));
    const auto linear = D2D1_BITMAP_INTERPOLATION_MODE_LINEAR;
    const Case cases[] = {
        {"as it is", identity, {0, 0, 64, 48}, 1, linear, false, {}},
        {"as it is, moved by whole pixels", identity, {10, 20, 74, 68}, 1, linear, false, {}},
        {"as it is, mirrored", identity, {74, 20, 10, 68}, 1, linear, false, {}},
        {"as it is, half opaque", identity, {10, 20, 74, 68}, 0.5f, linear, false, {}},
        {"enlarged three times", identity, {0, 0, 192, 144}, 1, linear, false, {}},
        {"enlarged, nearest neighbour",
         identity,
         {0, 0, 192, 144},
         1,
         D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
         false,
         {}},
        {"mirrored", identity, {192, 0, 0, 144}, 1, linear, false, {}},
        {"rotated", rotated, {20, 20, 148, 116}, 1, linear, false, {}},
        {"part of it", identity, {10, 10, 130, 130}, 1, linear, true, {16, 8, 40, 32}},
        {"half opaque", identity, {0, 0, 128, 96}, 0.5f, linear, false, {}},
        {"fractional position", identity, {0.3f, 0.7f, 128.3f, 96.7f}, 1, linear, false, {}},
        {"halved (the averaged copy)", identity, {0, 0, 32, 24}, 1, linear, false, {}},
        {"halved under a rotation", rotated, {60, 40, 92, 64}, 1, linear, false, {}},
    };
    HWND hwnd;
    ID2D1HwndRenderTarget* t = MakeTarget(200, 150, &hwnd);
    ID2D1Bitmap* fromMemory = nullptr;
    ASSERT_EQ(t->CreateBitmap(D2D1::SizeU(kW, kH), pixels.data(), kW * 4,
                              D2D1::BitmapProperties(D2D1::PixelFormat(
                                  DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
                              &fromMemory),
              S_OK);
    ID2D1BitmapRenderTarget* layer = nullptr;
    ASSERT_EQ(t->CreateCompatibleRenderTarget(D2D1::SizeF(kW, kH), D2D1::SizeU(kW, kH), &layer),
              S_OK);
    ID2D1SolidColorBrush* redBrush = Brush(layer, D2D1::ColorF(1, 0, 0));
    ID2D1SolidColorBrush* blueBrush = Brush(layer, D2D1::ColorF(0, 0, 1));
    layer->BeginDraw();
    layer->FillRectangle(
        D2D1::RectF(FLOAT(red.left), FLOAT(red.top), FLOAT(red.right), FLOAT(red.bottom)),
        redBrush);
    layer->FillRectangle(
        D2D1::RectF(FLOAT(blue.left), FLOAT(blue.top), FLOAT(blue.right), FLOAT(blue.bottom)),
        blueBrush);
    ASSERT_EQ(layer->EndDraw(), S_OK);
    ID2D1Bitmap* drawn = nullptr;
    ASSERT_EQ(layer->GetBitmap(&drawn), S_OK);
    SafeRelease(&redBrush);
    SafeRelease(&blueBrush);
    SafeRelease(&layer);

    auto show = [&](ID2D1Bitmap* bitmap, const Case& c) {
        t->BeginDraw();
        t->Clear(D2D1::ColorF(D2D1::ColorF::White));
        t->SetTransform(c.transform);
        t->DrawBitmap(bitmap, c.dest, c.opacity, c.mode, c.hasSource ? &c.source : nullptr);
        t->SetTransform(D2D1::Matrix3x2F::Identity());
        EXPECT_EQ(t->EndDraw(), S_OK);
        return pt::CaptureWindow(hwnd);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pt::Image expected = show(fromMemory, c);
        const pt::Image got = show(drawn, c);
        int inked = 0, differ = 0;
        for (size_t i = 0; i < expected.pixels.size(); ++i) {
            inked += (expected.pixels[i] & 0xFFFFFF) != 0xFFFFFF;
            differ += got.pixels[i] != expected.pixels[i];
        }
        EXPECT_GT(inked, 0) << "the case shows nothing of the bitmap";
        EXPECT_EQ(differ, 0) << "pixels that differ from the bitmap made from memory";
    }
    SafeRelease(&drawn);
    SafeRelease(&fromMemory);
}

TEST_F(BitmapTest, BitmapOutlivesItsTargetAndKeepsItsIdentity) {
    HWND hwnd;
    ID2D1HwndRenderTarget* t = MakeTarget(8, 8, &hwnd);
    ID2D1BitmapRenderTarget* layer = Layer(t, 8, 8);
    ID2D1SolidColorBrush* green = Brush(layer, D2D1::ColorF(0, 1, 0));
    layer->BeginDraw();
    layer->Clear(D2D1::ColorF(0, 1, 0));
    layer->EndDraw();
    ID2D1Bitmap* a = nullptr;
    ID2D1Bitmap* b = nullptr;
    ASSERT_EQ(layer->GetBitmap(&a), S_OK);
    ASSERT_EQ(layer->GetBitmap(&b), S_OK);
    EXPECT_EQ(a, b) << "GetBitmap gives the target's one bitmap";
    SafeRelease(&b);
    SafeRelease(&green);
    EXPECT_EQ(layer->Release(), 0u);
    EXPECT_EQ(pt::LiveObjectCount("ID2D1BitmapRenderTarget"), 0);
    pt::Image frame = Show(t, hwnd, a, D2D1::RectF(0, 0, 8, 8));
    EXPECT_EQ(frame.at(4, 4) & 0xFFFFFF, 0x00FF00u);
    ID2D1Factory* factory = nullptr;
    a->GetFactory(&factory);
    EXPECT_EQ(factory, m_factory);
    SafeRelease(&factory);
    EXPECT_EQ(a->Release(), 0u);
}

TEST_F(BitmapTest, IgnoredAlphaDrawsOpaque) {
    HWND hwnd;
    ID2D1HwndRenderTarget* t = MakeTarget(8, 4, &hwnd);
    // Colour channels with an alpha of 0: a premultiplied bitmap would add them, one whose
    // alpha is ignored covers what is beneath.
    std::vector<uint32_t> pixels(16 * 8, 0x00204060u);
    struct Case {
        D2D1_ALPHA_MODE alpha;
        uint32_t expected;
        FLOAT destW; // 8: drawn as it is; 4: through the averaged copy
    };
    static const Case cases[] = {
        {D2D1_ALPHA_MODE_IGNORE, 0x204060, 4},
        {D2D1_ALPHA_MODE_IGNORE, 0x204060, 8},
        {D2D1_ALPHA_MODE_PREMULTIPLIED, 0xFFFFFF, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha mode " << c.alpha << ", width " << c.destW);
        ID2D1Bitmap* bitmap = nullptr;
        ASSERT_EQ(t->CreateBitmap(D2D1::SizeU(16, 8), pixels.data(), 64,
                                  D2D1::BitmapProperties(
                                      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, c.alpha)),
                                  &bitmap),
                  S_OK);
        EXPECT_EQ(bitmap->GetPixelFormat().alphaMode, c.alpha);
        pt::Image frame = Show(t, hwnd, bitmap, D2D1::RectF(0, 0, c.destW, 4));
        SafeRelease(&bitmap);
        // Premultiplied colour over white saturates to white; opaque colour replaces it.
        EXPECT_EQ(frame.at(1, 1) & 0xFFFFFF, c.expected);
    }
}

TEST_F(BitmapTest, OpacityAndNearestNeighbour) {
    HWND hwnd;
    ID2D1HwndRenderTarget* t = MakeTarget(20, 20, &hwnd);
    // A 2 x 2 bitmap: black, white / white, black.
    const uint32_t pixels[] = {0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u};
    ID2D1Bitmap* bitmap = nullptr;
    ASSERT_EQ(t->CreateBitmap(D2D1::SizeU(2, 2), pixels, 8,
                              D2D1::BitmapProperties(D2D1::PixelFormat(
                                  DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
                              &bitmap),
              S_OK);
    pt::Image blocky = Show(t, hwnd, bitmap, D2D1::RectF(0, 0, 20, 20), 1.0f,
                            D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    pt::Image faded = Show(t, hwnd, bitmap, D2D1::RectF(0, 0, 20, 20), 0.5f,
                           D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    SafeRelease(&bitmap);
    EXPECT_EQ(blocky.at(9, 9) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(blocky.at(10, 9) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(blocky.at(9, 10) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(blocky.at(10, 10) & 0xFFFFFF, 0x000000u);
    // Half-opaque black over white.
    EXPECT_NEAR(Red(faded.at(5, 5)), 127.5, 1.0);
}

// CopyFromMemory writes the given rectangle of the bitmap from rows `pitch` bytes apart
// and nothing else; what the bitmap shows next is the new content (no stale scaled copy).
TEST_F(BitmapTest, CopyFromMemoryReplacesItsRectangleOnly) {
    HWND hwnd;
    ID2D1HwndRenderTarget* t = MakeTarget(8, 8, &hwnd);
    std::vector<uint32_t> black(64, 0xFF000000u);
    ID2D1Bitmap* bitmap = nullptr;
    ASSERT_EQ(t->CreateBitmap(D2D1::SizeU(8, 8), black.data(), 32,
                              D2D1::BitmapProperties(D2D1::PixelFormat(
                                  DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
                              &bitmap),
              S_OK);
    const pt::Image before = Show(t, hwnd, bitmap, D2D1::RectF(0, 0, 8, 8), 1.0f,
                                  D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    EXPECT_EQ(before.at(3, 3) & 0xFFFFFF, 0x000000u);

    // A 3 x 2 block of red, from rows of 5 pixels (the pitch is larger than a row).
    std::vector<uint32_t> red(10, 0xFFFF0000u);
    const D2D1_RECT_U box = D2D1::RectU(2, 3, 5, 5);
    pt::StartJournal();
    EXPECT_EQ(bitmap->CopyFromMemory(&box, red.data(), 20), S_OK);
    const std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, "CopyFromMemory");
    EXPECT_EQ(calls[0].values, (std::vector<double>{2, 3, 5, 5, 20}));
    const pt::Image after = Show(t, hwnd, bitmap, D2D1::RectF(0, 0, 8, 8), 1.0f,
                                 D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 3 && y < 5;
            EXPECT_EQ(after.at(x, y) & 0xFFFFFF, inside ? 0xFF0000u : 0x000000u)
                << "(" << x << ", " << y << ")";
        }

    // Bad arguments change nothing; an injected fault is reported as it is given.
    static const struct {
        D2D1_RECT_U rect;
        UINT32 pitch;
        bool data;
    } bad[] = {{{0, 0, 9, 1}, 36, true},  // beyond the right edge
               {{4, 0, 2, 1}, 32, true},  // corners out of order
               {{0, 0, 8, 2}, 16, true},  // a pitch shorter than a row
               {{0, 0, 1, 1}, 4, false}}; // no source
    for (const auto& c : bad) {
        EXPECT_EQ(bitmap->CopyFromMemory(&c.rect, c.data ? black.data() : nullptr, c.pitch),
                  E_INVALIDARG);
    }
    pt::FailCall("CopyFromMemory", 1, E_OUTOFMEMORY);
    EXPECT_EQ(bitmap->CopyFromMemory(nullptr, black.data(), 32), E_OUTOFMEMORY);
    pt::ClearFaults();
    const pt::Image kept = Show(t, hwnd, bitmap, D2D1::RectF(0, 0, 8, 8), 1.0f,
                                D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    EXPECT_EQ(kept.at(3, 3) & 0xFFFFFF, 0xFF0000u);
    // The whole bitmap, with no rectangle.
    EXPECT_EQ(bitmap->CopyFromMemory(nullptr, black.data(), 32), S_OK);
    const pt::Image whole = Show(t, hwnd, bitmap, D2D1::RectF(0, 0, 8, 8), 1.0f,
                                 D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    EXPECT_EQ(whole.at(3, 3) & 0xFFFFFF, 0x000000u);
    SafeRelease(&bitmap);
}

} // namespace

namespace {

// CopyFromBitmap copies a region of another bitmap to a point of this one and nothing else,
// between bitmaps made from memory and the tiled bitmaps of render targets either way;
// arguments that do not fit, the bitmap itself as the source, and an injected fault change
// nothing.
TEST_F(BitmapTest, CopyFromBitmapCopiesItsRegionOnly) {
    HWND hwnd;
    ID2D1HwndRenderTarget* t = MakeTarget(8, 8, &hwnd);
    const int kW = 300, kH = 200; // several tiles of a target's bitmap
    std::vector<uint32_t> source;
    ID2D1Bitmap* fromMemory = RandomBitmap(t, kW, kH, source);
    ID2D1BitmapRenderTarget* layer = nullptr;
    ASSERT_EQ(t->CreateCompatibleRenderTarget(D2D1::SizeF(kW, kH), D2D1::SizeU(kW, kH), &layer),
              S_OK);
    ID2D1Bitmap* tiled = nullptr;
    ASSERT_EQ(layer->GetBitmap(&tiled), S_OK);
    ASSERT_EQ(tiled->CopyFromMemory(nullptr, source.data(), kW * 4), S_OK);
    const D2D1_BITMAP_PROPERTIES props = D2D1::BitmapProperties(
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    const D2D1_POINT_2U at = D2D1::Point2U(70, 9);
    const D2D1_RECT_U region = D2D1::RectU(13, 21, 213, 170);
    const struct {
        const char* name;
        ID2D1Bitmap* from;
        bool toTiles;
    } cases[] = {{"memory to memory", fromMemory, false},
                 {"tiles to memory", tiled, false},
                 {"memory to tiles", fromMemory, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ID2D1Bitmap* to = nullptr;
        ID2D1BitmapRenderTarget* toLayer = nullptr;
        if (c.toTiles) {
            ASSERT_EQ(t->CreateCompatibleRenderTarget(D2D1::SizeF(kW, kH), D2D1::SizeU(kW, kH),
                                                      &toLayer),
                      S_OK);
            ASSERT_EQ(toLayer->GetBitmap(&to), S_OK);
        } else {
            ASSERT_EQ(t->CreateBitmap(D2D1::SizeU(kW, kH), nullptr, 0, props, &to), S_OK);
        }
        pt::StartJournal();
        EXPECT_EQ(to->CopyFromBitmap(&at, c.from, &region), S_OK);
        const std::vector<pt::Call> calls = pt::Journal();
        pt::StopJournal();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].op, "CopyFromBitmap");
        EXPECT_EQ(calls[0].values, (std::vector<double>{70, 9, 13, 21, 213, 170}));
        std::vector<uint32_t> got;
        int w = 0, h = 0;
        ASSERT_TRUE(pt::ReadBitmap(to, got, w, h));
        long nWrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int sx = x - 70 + 13, sy = y - 9 + 21;
                const bool inside = sx >= 13 && sx < 213 && sy >= 21 && sy < 170;
                const uint32_t want = inside ? source[size_t(sy) * kW + sx] : 0u;
                nWrong += got[size_t(y) * kW + x] != want;
            }
        EXPECT_EQ(nWrong, 0);
        SafeRelease(&to);
        SafeRelease(&toLayer);
    }

    ID2D1Bitmap* to = nullptr;
    ASSERT_EQ(t->CreateBitmap(D2D1::SizeU(100, 100), nullptr, 0, props, &to), S_OK);
    const D2D1_RECT_U wide = D2D1::RectU(0, 0, 101, 10), bad = D2D1::RectU(5, 0, 4, 10),
                      beyond = D2D1::RectU(0, 0, 10, 201), small = D2D1::RectU(0, 0, 10, 10);
    const D2D1_POINT_2U edge = D2D1::Point2U(95, 0);
    EXPECT_EQ(to->CopyFromBitmap(nullptr, fromMemory, &wide), E_INVALIDARG); // wider than it
    EXPECT_EQ(to->CopyFromBitmap(nullptr, fromMemory, &bad), E_INVALIDARG);  // out of order
    EXPECT_EQ(to->CopyFromBitmap(nullptr, fromMemory, &beyond), E_INVALIDARG); // off the source
    EXPECT_EQ(to->CopyFromBitmap(&edge, fromMemory, &small), E_INVALIDARG);  // past its edge
    EXPECT_EQ(to->CopyFromBitmap(nullptr, fromMemory, nullptr), E_INVALIDARG); // 300 x 200
    EXPECT_EQ(to->CopyFromBitmap(nullptr, nullptr, &small), E_INVALIDARG);
    EXPECT_EQ(to->CopyFromBitmap(nullptr, to, &small), E_INVALIDARG);
    pt::FailCall("CopyFromBitmap", 1, E_OUTOFMEMORY);
    EXPECT_EQ(to->CopyFromBitmap(nullptr, fromMemory, &small), E_OUTOFMEMORY);
    pt::ClearFaults();
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    ASSERT_TRUE(pt::ReadBitmap(to, got, w, h));
    EXPECT_EQ(std::count(got.begin(), got.end(), 0u), 100 * 100) << "a refused copy wrote";
    SafeRelease(&to);
    SafeRelease(&tiled);
    SafeRelease(&layer);
    SafeRelease(&fromMemory);
}

// Tiles to tiles, at a point and from a region that no tile edge matches: the source holds
// tiles of one colour, tiles with edges of a translucent fill and random pixels, the
// destination one colour on part of it and nothing on the rest; every pixel of the region
// lands where it should and every other keeps what it held.
TEST_F(BitmapTest, CopyFromBitmapCopiesTilesToTiles) {
    HWND hwnd;
    ID2D1HwndRenderTarget* t = MakeTarget(8, 8, &hwnd);
    const int kW = 300, kH = 200;
    std::vector<uint32_t> noise;
    ID2D1Bitmap* random = RandomBitmap(t, 50, 40, noise);
    ID2D1BitmapRenderTarget* layers[2] = {nullptr, nullptr};
    ID2D1Bitmap* bitmaps[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(t->CreateCompatibleRenderTarget(D2D1::SizeF(kW, kH), D2D1::SizeU(kW, kH),
                                                  &layers[i]),
                  S_OK);
        ASSERT_EQ(layers[i]->GetBitmap(&bitmaps[i]), S_OK);
    }
    ID2D1SolidColorBrush* brushes[3] = {nullptr, nullptr, nullptr};
    layers[0]->CreateSolidColorBrush(D2D1::ColorF(0.2f, 0.6f, 0.3f, 1.0f), &brushes[0]);
    layers[0]->CreateSolidColorBrush(D2D1::ColorF(0.9f, 0.1f, 0.1f, 0.45f), &brushes[1]);
    layers[1]->CreateSolidColorBrush(D2D1::ColorF(0.1f, 0.2f, 0.7f, 1.0f), &brushes[2]);
    layers[0]->BeginDraw();
    layers[0]->FillRectangle(D2D1::RectF(0, 0, 230, 200), brushes[0]);
    layers[0]->FillRectangle(D2D1::RectF(100.5f, 30.25f, 190, 140.75f), brushes[1]);
    layers[0]->EndDraw();
    const D2D1_POINT_2U at = D2D1::Point2U(10, 150);
    const D2D1_RECT_U all = D2D1::RectU(0, 0, 50, 40);
    ASSERT_EQ(bitmaps[0]->CopyFromBitmap(&at, random, &all), S_OK);
    layers[1]->BeginDraw();
    layers[1]->FillRectangle(D2D1::RectF(0, 0, 150, 200), brushes[2]);
    layers[1]->EndDraw();
    std::vector<uint32_t> source, before, got;
    int w = 0, h = 0;
    ASSERT_TRUE(pt::ReadBitmap(bitmaps[0], source, w, h));
    ASSERT_TRUE(pt::ReadBitmap(bitmaps[1], before, w, h));
    const D2D1_POINT_2U to = D2D1::Point2U(37, 11);
    const D2D1_RECT_U region = D2D1::RectU(5, 3, 260, 180);
    ASSERT_EQ(bitmaps[1]->CopyFromBitmap(&to, bitmaps[0], &region), S_OK);
    ASSERT_TRUE(pt::ReadBitmap(bitmaps[1], got, w, h));
    long nWrong = 0, nFirst = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int sx = x - 37 + 5, sy = y - 11 + 3;
            const bool inside = sx >= 5 && sx < 260 && sy >= 3 && sy < 180;
            const size_t i = size_t(y) * kW + x;
            const uint32_t want = inside ? source[size_t(sy) * kW + sx] : before[i];
            if (got[i] != want && nWrong++ == 0)
                nFirst = static_cast<long>(i);
        }
    EXPECT_EQ(nWrong, 0) << "first at (" << nFirst % kW << ", " << nFirst / kW << ")";
    for (auto*& b : brushes)
        SafeRelease(&b);
    for (int i = 0; i < 2; ++i) {
        SafeRelease(&bitmaps[i]);
        SafeRelease(&layers[i]);
    }
    SafeRelease(&random);
}

} // namespace
