// DrawTextLayout: a DirectWrite layout drawn at its origin in the brush's colour, under the
// transform, so that a mirrored transform mirrors the text.
#include "d2d_test_support.h"

#include <dwrite.h>

#include <algorithm>
#include <chrono>
#include <limits>

using namespace d2dtest;

namespace {

// The ink of "1500" at 25 DIPs: the advance is 50.7 DIPs and the digits stand on the
// baseline 23.8 DIPs below the top; the antialiased fringe may reach one pixel further.
constexpr int kFringe = 1;
constexpr double kAdvance = 50.7;
constexpr double kBaseline = 23.8;
// A mirrored frame puts every ink column at 200 - x; edges land within a pixel of that.
constexpr int kMirrorTolerance = 1;

struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool redOnly = true;
};

// The box of the pixels that are not white, and whether all of them are shades of red.
Ink InkOf(const pt::Image& frame) {
    Ink ink;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const uint32_t px = frame.at(x, y);
            if ((px & 0xFFFFFF) == 0xFFFFFF)
                continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
            // Red over white: red stays full, green and blue fall together.
            if (Red(px) != 255 || Green(px) != Blue(px))
                ink.redOnly = false;
        }
    }
    return ink;
}

class TextTest : public D2DTest {
protected:
    void SetUp() override {
        D2DTest::SetUp();
        ASSERT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                      reinterpret_cast<IUnknown**>(&m_dwrite)),
                  S_OK);
        ASSERT_EQ(m_dwrite->CreateTextFormat(u"Calibri", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                             DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                             25.0f, u"en-us", &m_format),
                  S_OK);
        ASSERT_EQ(m_dwrite->CreateTextLayout(u"1500", 4, m_format, 100, 40, &m_layout), S_OK);
    }
    void TearDown() override {
        SafeRelease(&m_layout);
        SafeRelease(&m_format);
        SafeRelease(&m_dwrite);
        D2DTest::TearDown();
    }

    pt::Image Draw(const D2D1_MATRIX_3X2_F& transform, D2D1_POINT_2F origin,
                   HRESULT* endDraw = nullptr) {
        HWND hwnd;
        ID2D1HwndRenderTarget* t = MakeTarget(200, 60, &hwnd);
        ID2D1SolidColorBrush* red = Brush(t, D2D1::ColorF(1, 0, 0));
        t->BeginDraw();
        t->Clear(D2D1::ColorF(1, 1, 1));
        t->SetTransform(transform);
        t->DrawTextLayout(origin, m_layout, red);
        HRESULT hr = t->EndDraw();
        if (endDraw)
            *endDraw = hr;
        else
            EXPECT_EQ(hr, S_OK);
        SafeRelease(&red);
        return pt::CaptureWindow(hwnd);
    }

    IDWriteFactory* m_dwrite = nullptr;
    IDWriteTextFormat* m_format = nullptr;
    IDWriteTextLayout* m_layout = nullptr;
};

TEST_F(TextTest, TextStartsAtTheOriginInTheBrushColour) {
    const Ink ink = InkOf(Draw(D2D1::Matrix3x2F::Identity(), D2D1::Point2F(20, 10)));
    ASSERT_GE(ink.right, 0) << "no ink at all";
    EXPECT_TRUE(ink.redOnly);
    EXPECT_GE(ink.left, 20);
    EXPECT_LE(ink.right, 20 + int(kAdvance) + kFringe);
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.bottom, 10 + int(kBaseline) + kFringe);
    // Digits are tall: the ink spans most of the distance to the baseline.
    EXPECT_GE(ink.bottom - ink.top, 12);
}

TEST_F(TextTest, MirroredTransformMirrorsTheText) {
    const Ink plain = InkOf(Draw(D2D1::Matrix3x2F::Identity(), D2D1::Point2F(20, 10)));
    const Ink mirrored = InkOf(Draw(D2D1::Matrix3x2F(-1, 0, 0, 1, 200, 0), D2D1::Point2F(20, 10)));
    ASSERT_GE(mirrored.right, 0) << "no ink at all";
    EXPECT_NEAR(mirrored.left, 199 - plain.right, kMirrorTolerance);
    EXPECT_NEAR(mirrored.right, 199 - plain.left, kMirrorTolerance);
    EXPECT_EQ(mirrored.top, plain.top);
    EXPECT_EQ(mirrored.bottom, plain.bottom);
}

TEST_F(TextTest, AliasedPrimitivesLeaveTextSmooth) {
    struct Case {
        const char* name;
        D2D1_ANTIALIAS_MODE primitives;
        D2D1_TEXT_ANTIALIAS_MODE text;
        bool partialPixels;
    };
    static const Case cases[] = {
        {"defaults", D2D1_ANTIALIAS_MODE_PER_PRIMITIVE, D2D1_TEXT_ANTIALIAS_MODE_DEFAULT, true},
        {"aliased primitives leave text smooth", D2D1_ANTIALIAS_MODE_ALIASED,
         D2D1_TEXT_ANTIALIAS_MODE_DEFAULT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND hwnd;
        ID2D1HwndRenderTarget* t = MakeTarget(100, 40, &hwnd);
        ID2D1SolidColorBrush* black = Brush(t, D2D1::ColorF(0, 0, 0));
        t->SetAntialiasMode(c.primitives);
        t->SetTextAntialiasMode(c.text);
        t->BeginDraw();
        t->Clear(D2D1::ColorF(1, 1, 1));
        t->DrawTextLayout(D2D1::Point2F(5, 5), m_layout, black);
        EXPECT_EQ(t->EndDraw(), S_OK);
        SafeRelease(&black);
        pt::Image frame = pt::CaptureWindow(hwnd);
        int partial = 0;
        for (uint32_t px : frame.pixels)
            partial += Red(px) != 0 && Red(px) != 255;
        EXPECT_EQ(partial > 0, c.partialPixels) << partial << " partial pixels";
    }
}

TEST_F(TextTest, NonFiniteOriginDrawsNothingAndFailsNothing) {
    HRESULT hr = E_FAIL;
    const Ink ink = InkOf(Draw(D2D1::Matrix3x2F::Identity(),
                               D2D1::Point2F(std::numeric_limits<float>::quiet_NaN(), 10), &hr));
    EXPECT_EQ(hr, S_OK);
    EXPECT_LT(ink.right, 0) << "ink drawn at a NaN origin";
}

// The stop a caller that budgets a paint's time sets: from its moment on, lines and labels
// put no pixels and new layouts fail as when memory is short; the calls are counted all the
// same (and as passed over), and the target's result is unchanged. A stop ahead, the end of
// time and a cleared stop draw as without one.
TEST_F(TextTest, DrawingStopsAtTheMomentSetAndGoesOnWhenCleared) {
    using Clock = std::chrono::steady_clock;
    enum Stop { kNone, kPast, kAhead, kEndOfTime, kCleared };
    struct Case {
        const char* name;
        Stop stop;
        bool drawn;
    };
    static const Case cases[] = {
        {"no stop", kNone, true},
        {"a stop already past", kPast, false},
        {"a stop an hour ahead", kAhead, true},
        {"a stop at the end of time", kEndOfTime, true},
        {"a past stop cleared", kCleared, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND hwnd;
        ID2D1HwndRenderTarget* t = MakeTarget(200, 60, &hwnd);
        ID2D1SolidColorBrush* red = Brush(t, D2D1::ColorF(1, 0, 0));
        if (c.stop == kPast || c.stop == kCleared)
            pt::StopDrawingAt(Clock::now() - std::chrono::milliseconds(1));
        if (c.stop == kAhead)
            pt::StopDrawingAt(Clock::now() + std::chrono::hours(1));
        if (c.stop == kEndOfTime)
            pt::StopDrawingAt(Clock::time_point::max());
        if (c.stop == kCleared)
            pt::ClearDrawingStop();

        const long stoppedBefore = pt::StoppedCallCount();
        IDWriteTextLayout* layout = nullptr;
        const HRESULT made = m_dwrite->CreateTextLayout(u"30", 2, m_format, 100, 40, &layout);
        EXPECT_EQ(made, c.drawn ? S_OK : E_OUTOFMEMORY);
        EXPECT_EQ(layout != nullptr, c.drawn);
        const long callsBefore = pt::DrawingCallCount();
        t->BeginDraw();
        t->Clear(D2D1::ColorF(1, 1, 1));
        t->DrawLine(D2D1::Point2F(10, 50), D2D1::Point2F(190, 50), red, 3.0f);
        // The layout made before any stop, drawn under the stop.
        t->DrawTextLayout(D2D1::Point2F(20, 5), m_layout, red);
        EXPECT_EQ(t->EndDraw(), S_OK);
        pt::ClearDrawingStop();
        EXPECT_EQ(pt::DrawingCallCount() - callsBefore, 2);
        EXPECT_EQ(pt::StoppedCallCount() - stoppedBefore, c.drawn ? 0 : 3);

        const Ink ink = InkOf(pt::CaptureWindow(hwnd));
        EXPECT_EQ(ink.right >= 0, c.drawn);
        if (c.drawn) {
            EXPECT_LE(ink.top, 10 + int(kBaseline)) << "no text";
            EXPECT_GE(ink.bottom, 50) << "no line";
        }
        SafeRelease(&layout);
        SafeRelease(&red);
    }
}

} // namespace
