// Primitives on real frames: what a window render target presents after EndDraw, read back
// with CaptureWindow at known positions.
#include "d2d_test_support.h"

using namespace d2dtest;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
// cairo computes the coverage of an axis-aligned edge in 1/256ths of a pixel and stores
// 8 bits: a probe on such an edge may be off by rounding twice.
constexpr int kEdge = 2;
// A sloped edge is rasterised on a finite sampling grid; its coverage is looser.
constexpr int kSlopedEdge = 16;
// Where a pixel lies wholly inside or outside a shape it is exact.
constexpr int kExact = 0;

uint32_t Grey(double value) {
    const uint32_t v = static_cast<uint32_t>(std::lround(value));
    return (v << 16) | (v << 8) | v;
}

class RenderTest : public D2DTest {
protected:
    // Begins a frame on a new window target cleared to white.
    ID2D1HwndRenderTarget* WhiteFrame(int width, int height) {
        ID2D1HwndRenderTarget* t = MakeTarget(width, height, &m_hwnd);
        t->BeginDraw();
        t->Clear(D2D1::ColorF(D2D1::ColorF::White));
        m_black = Brush(t, D2D1::ColorF(D2D1::ColorF::Black));
        return t;
    }
    pt::Image Finish(ID2D1HwndRenderTarget* t) {
        SafeRelease(&m_black);
        EXPECT_EQ(t->EndDraw(), S_OK);
        return pt::CaptureWindow(m_hwnd);
    }
    void TearDown() override {
        SafeRelease(&m_black);
        D2DTest::TearDown();
    }

    HWND m_hwnd = nullptr;
    ID2D1SolidColorBrush* m_black = nullptr;
};

TEST_F(RenderTest, FractionalEdgesAndCentredStrokesHaveTheirCoverage) {
    ID2D1HwndRenderTarget* t = WhiteFrame(120, 40);
    t->FillRectangle(D2D1::RectF(10.5f, 10.25f, 20.75f, 20.0f), m_black);
    t->DrawRectangle(D2D1::RectF(30, 10, 50, 30), m_black, 1.0f);
    t->DrawRectangle(D2D1::RectF(60, 10, 80, 30), m_black, 2.0f);
    t->DrawLine(D2D1::Point2F(90, 10.5f), D2D1::Point2F(110, 10.5f), m_black, 1.0f);
    pt::Image frame = Finish(t);
    ASSERT_EQ(frame.width, 120);
    ASSERT_EQ(frame.height, 40);
    ExpectProbes(frame,
                 {
                     // The fill: inside, each fractional edge, a corner, and just outside.
                     {15, 15, kBlack, kExact},
                     {10, 15, Grey(GreyOfCoverage(0.5)), kEdge},
                     {20, 15, Grey(GreyOfCoverage(0.75)), kEdge},
                     {15, 10, Grey(GreyOfCoverage(0.75)), kEdge},
                     {10, 10, Grey(GreyOfCoverage(0.5 * 0.75)), kEdge},
                     {9, 15, kWhite, kExact},
                     {21, 15, kWhite, kExact},
                     {15, 20, kWhite, kExact},
                     // A 1-wide stroke centred on x = 30 covers half of pixels 29 and 30;
                     // the mitered corner covers a quarter of pixel (29, 9).
                     {29, 20, Grey(GreyOfCoverage(0.5)), kEdge},
                     {30, 20, Grey(GreyOfCoverage(0.5)), kEdge},
                     {28, 20, kWhite, kExact},
                     {31, 20, kWhite, kExact},
                     {40, 20, kWhite, kExact},
                     {29, 9, Grey(GreyOfCoverage(0.25)), kEdge},
                     // A 2-wide stroke centred on x = 60 covers pixels 59 and 60.
                     {59, 20, kBlack, kExact},
                     {60, 20, kBlack, kExact},
                     {58, 20, kWhite, kExact},
                     {61, 20, kWhite, kExact},
                     // A line on y = 10.5 fills row 10 only, and its flat caps end at the
                     // end points.
                     {100, 10, kBlack, kExact},
                     {100, 9, kWhite, kExact},
                     {100, 11, kWhite, kExact},
                     {89, 10, kWhite, kExact},
                     {90, 10, kBlack, kExact},
                     {109, 10, kBlack, kExact},
                     {110, 10, kWhite, kExact},
                 },
                 __LINE__);
}

TEST_F(RenderTest, TransformMapsRowVectorsAndMirrors) {
    ID2D1HwndRenderTarget* t = WhiteFrame(120, 60);
    // x' = 2x + 10, y' = y + 5.
    t->SetTransform(D2D1::Matrix3x2F(2, 0, 0, 1, 10, 5));
    t->FillRectangle(D2D1::RectF(0, 0, 10, 10), m_black);
    // _12 shears y by x (y' = 0.5x + y); read as a column-vector matrix it would shear x
    // by y instead, covering pixel (41, 0) fully and leaving (42, 4) white.
    t->SetTransform(D2D1::Matrix3x2F(1, 0.5f, 0, 1, 40, 0));
    t->FillRectangle(D2D1::RectF(0, 0, 4, 4), m_black);
    // Mirrored: x' = 120 - x.
    t->SetTransform(D2D1::Matrix3x2F(-1, 0, 0, 1, 120, 0));
    t->FillRectangle(D2D1::RectF(10, 40, 20, 50), m_black);
    // The stroke is scaled with the path: 1 wide in user units is 3 pixels across.
    t->SetTransform(D2D1::Matrix3x2F::Scale(3, 1));
    t->DrawLine(D2D1::Point2F(10, 30), D2D1::Point2F(10, 38), m_black, 1.0f);
    // Scaling about a centre keeps the centre in place.
    t->SetTransform(D2D1::Matrix3x2F::Scale(D2D1::SizeF(2, 2), D2D1::Point2F(80, 20)));
    t->FillRectangle(D2D1::RectF(78, 18, 80, 20), m_black);
    pt::Image frame = Finish(t);
    ExpectProbes(frame,
                 {
                     {11, 6, kBlack, kExact},
                     {29, 14, kBlack, kExact},
                     {9, 10, kWhite, kExact},
                     {30, 10, kWhite, kExact},
                     {20, 4, kWhite, kExact},
                     {20, 15, kWhite, kExact},
                     // The top edge runs from y 0.5 to 1 across pixel 41: a quarter of row 0.
                     {41, 0, Grey(GreyOfCoverage(0.25)), kSlopedEdge},
                     {42, 4, kBlack, kSlopedEdge},
                     {105, 45, kBlack, kExact},
                     {15, 45, kWhite, kExact},
                     {29, 34, kBlack, kExact},
                     {30, 34, kBlack, kExact},
                     {28, 34, Grey(GreyOfCoverage(0.5)), kEdge},
                     {31, 34, Grey(GreyOfCoverage(0.5)), kEdge},
                     {27, 34, kWhite, kExact},
                     {32, 34, kWhite, kExact},
                     {77, 17, kBlack, kExact},
                     {75, 17, kWhite, kExact},
                     {80, 18, kWhite, kExact},
                 },
                 __LINE__);
}

TEST_F(RenderTest, ClearIgnoresTransformAndAntialiasMode) {
    HWND hwnd;
    ID2D1HwndRenderTarget* t = MakeTarget(30, 20, &hwnd);
    t->BeginDraw();
    t->SetTransform(D2D1::Matrix3x2F::Scale(0.5f, 0.5f) * D2D1::Matrix3x2F::Translation(50, 50));
    t->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
    t->Clear(D2D1::ColorF(0.2f, 0.4f, 0.6f));
    ASSERT_EQ(t->EndDraw(), S_OK);
    pt::Image frame = pt::CaptureWindow(hwnd);
    ASSERT_EQ(frame.width, 30);
    int wrong = 0;
    for (uint32_t px : frame.pixels)
        wrong += (px & 0xFFFFFF) != 0x336699;
    EXPECT_EQ(wrong, 0) << "pixels not cleared to (0.2, 0.4, 0.6)";
}

TEST_F(RenderTest, AliasedModeLeavesNoPartialPixels) {
    ID2D1HwndRenderTarget* t = WhiteFrame(40, 40);
    EXPECT_EQ(t->GetAntialiasMode(), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE)
        << "a new target starts per-primitive";
    t->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
    EXPECT_EQ(t->GetAntialiasMode(), D2D1_ANTIALIAS_MODE_ALIASED);
    t->FillRectangle(D2D1::RectF(5.5f, 5.5f, 15.3f, 15.7f), m_black);
    t->SetTransform(D2D1::Matrix3x2F::Rotation(30, D2D1::Point2F(30, 30)));
    t->FillRectangle(D2D1::RectF(22, 22, 38, 38), m_black);
    pt::Image frame = Finish(t);
    int partial = 0;
    for (uint32_t px : frame.pixels)
        partial += Red(px) != 0 && Red(px) != 255;
    EXPECT_EQ(partial, 0) << "aliased drawing left antialiased pixels";
    EXPECT_EQ(Red(frame.at(10, 10)), 0);
}

TEST_F(RenderTest, PathFillUsesAlternateRuleUnlessWindingIsSet) {
    struct Case {
        const char* name;
        bool winding;
        bool holeFilled;
    };
    static const Case cases[] = {
        {"alternate (default)", false, false},
        {"winding", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ID2D1PathGeometry* path = nullptr;
        ID2D1GeometrySink* sink = nullptr;
        ASSERT_EQ(m_factory->CreatePathGeometry(&path), S_OK);
        ASSERT_EQ(path->Open(&sink), S_OK);
        if (c.winding)
            sink->SetFillMode(D2D1_FILL_MODE_WINDING);
        // Two squares of the same orientation, one inside the other.
        const D2D1_POINT_2F outer[] = {{55, 5}, {55, 55}, {5, 55}};
        const D2D1_POINT_2F inner[] = {{40, 20}, {40, 40}, {20, 40}};
        sink->BeginFigure(D2D1::Point2F(5, 5), D2D1_FIGURE_BEGIN_FILLED);
        sink->AddLines(outer, 3);
        sink->EndFigure(D2D1_FIGURE_END_CLOSED);
        sink->BeginFigure(D2D1::Point2F(20, 20), D2D1_FIGURE_BEGIN_FILLED);
        sink->AddLines(inner, 3);
        sink->EndFigure(D2D1_FIGURE_END_CLOSED);
        // A hollow figure is never filled.
        sink->BeginFigure(D2D1::Point2F(60, 5), D2D1_FIGURE_BEGIN_HOLLOW);
        sink->AddLine(D2D1::Point2F(75, 5));
        sink->AddLine(D2D1::Point2F(75, 20));
        sink->EndFigure(D2D1_FIGURE_END_CLOSED);
        ASSERT_EQ(sink->Close(), S_OK);
        SafeRelease(&sink);

        ID2D1HwndRenderTarget* t = WhiteFrame(80, 60);
        t->FillGeometry(path, m_black);
        pt::Image frame = Finish(t);
        SafeRelease(&path);
        ExpectProbes(frame,
                     {
                         {10, 10, kBlack, kExact},
                         {45, 30, kBlack, kExact},
                         {30, 30, c.holeFilled ? kBlack : kWhite, kExact},
                         {72, 8, kWhite, kExact},
                     },
                     __LINE__);
    }
}

TEST_F(RenderTest, TriangleFillsItsInteriorUnderTheTransform) {
    // The corner mark: a right triangle at a corner, drawn in glass units under a scale.
    ID2D1PathGeometry* path = nullptr;
    ID2D1GeometrySink* sink = nullptr;
    ASSERT_EQ(m_factory->CreatePathGeometry(&path), S_OK);
    ASSERT_EQ(path->Open(&sink), S_OK);
    sink->BeginFigure(D2D1::Point2F(100, 100), D2D1_FIGURE_BEGIN_FILLED);
    sink->AddLine(D2D1::Point2F(80, 100));
    sink->AddLine(D2D1::Point2F(100, 80));
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    ASSERT_EQ(sink->Close(), S_OK);
    SafeRelease(&sink);
    UINT32 figures = 0, segments = 0;
    EXPECT_EQ(path->GetFigureCount(&figures), S_OK);
    EXPECT_EQ(path->GetSegmentCount(&segments), S_OK);
    EXPECT_EQ(figures, 1u);
    EXPECT_EQ(segments, 2u);

    ID2D1HwndRenderTarget* t = WhiteFrame(60, 60);
    t->SetTransform(D2D1::Matrix3x2F::Scale(0.5f, 0.5f));
    t->FillGeometry(path, m_black);
    pt::Image frame = Finish(t);
    SafeRelease(&path);
    // In pixels: right angle at (50, 50), legs 10 long to the left and up, so the inside
    // is x + y >= 90; the hypotenuse halves pixel (41, 48).
    ExpectProbes(frame,
                 {
                     {48, 48, kBlack, kExact},
                     {42, 48, kBlack, kExact},
                     {48, 42, kBlack, kExact},
                     {41, 48, Grey(GreyOfCoverage(0.5)), kSlopedEdge},
                     {42, 42, kWhite, kExact},
                     {50, 45, kWhite, kExact},
                     {45, 50, kWhite, kExact},
                 },
                 __LINE__);
}

TEST_F(RenderTest, AxisAlignedClipLimitsClearAndDrawing) {
    ID2D1HwndRenderTarget* t = WhiteFrame(40, 20);
    t->SetTransform(D2D1::Matrix3x2F::Translation(10, 0));
    t->PushAxisAlignedClip(D2D1::RectF(0, 0, 10, 10), D2D1_ANTIALIAS_MODE_ALIASED);
    t->Clear(D2D1::ColorF(1, 0, 0)); // inside the clip only, but untransformed
    t->FillRectangle(D2D1::RectF(5, 5, 30, 20), m_black);
    t->PopAxisAlignedClip();
    t->FillRectangle(D2D1::RectF(20, 15, 25, 20), m_black);
    pt::Image frame = Finish(t);
    ExpectProbes(frame,
                 {
                     {12, 2, 0xFF0000, kExact}, // cleared inside the clip, which lies at x 10 to 20
                     {5, 2, kWhite, kExact},
                     {25, 2, kWhite, kExact},
                     {17, 7, kBlack, kExact},
                     {17, 12, kWhite, kExact}, // the fill beyond the clip is cut off
                     {32, 17, kBlack, kExact}, // after the pop, drawing reaches everywhere
                 },
                 __LINE__);
}

TEST_F(RenderTest, EveryFrameIsOpaqueWhateverItsClears) {
    // One target through frames that leave parts of it transparent in different ways; the
    // window must always get an opaque frame with the colour channels as they are.
    struct Frame {
        const char* name;
        bool resize;      // to 20 x 10 first: a new, transparent surface
        int clear;        // 0 none, 1 opaque white, 2 half-transparent blue
        bool clippedHole; // then a transparent Clear inside x 0 to 5
        struct Probe {
            int x, y;
            uint32_t rgb;
        } probes[2];
    };
    // Half-transparent blue is stored premultiplied: 128 of blue, shown as it is.
    static const Frame frames[] = {
        {"opaque clear", false, 1, false, {{2, 5, 0xFFFFFF}, {10, 5, 0xFFFFFF}}},
        {"half-transparent clear", false, 2, false, {{2, 5, 0x000080}, {10, 5, 0x000080}}},
        {"opaque clear, then a transparent hole",
         false,
         1,
         true,
         {{2, 5, 0x000000}, {10, 5, 0xFFFFFF}}},
        {"no clear after the hole", false, 0, false, {{2, 5, 0x000000}, {10, 5, 0xFFFFFF}}},
        {"opaque clear again", false, 1, false, {{2, 5, 0xFFFFFF}, {10, 5, 0xFFFFFF}}},
        {"no clear after a resize", true, 0, false, {{2, 5, 0x000000}, {10, 5, 0x000000}}},
    };
    HWND hwnd;
    ID2D1HwndRenderTarget* t = MakeTarget(20, 10, &hwnd);
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        if (f.resize) {
            const D2D1_SIZE_U size = D2D1::SizeU(20, 10);
            ASSERT_EQ(t->Resize(&size), S_OK);
        }
        t->BeginDraw();
        if (f.clear == 1)
            t->Clear(D2D1::ColorF(1, 1, 1));
        else if (f.clear == 2)
            t->Clear(D2D1::ColorF(0, 0, 1, 0.5f));
        if (f.clippedHole) {
            t->PushAxisAlignedClip(D2D1::RectF(0, 0, 5, 10), D2D1_ANTIALIAS_MODE_ALIASED);
            t->Clear(nullptr);
            t->PopAxisAlignedClip();
        }
        ASSERT_EQ(t->EndDraw(), S_OK);
        const pt::Image frame = pt::CaptureWindow(hwnd);
        int transparent = 0;
        for (uint32_t px : frame.pixels)
            transparent += Alpha(px) != 255;
        EXPECT_EQ(transparent, 0) << "pixels presented with an alpha under 255";
        for (const auto& p : f.probes)
            EXPECT_NEAR(double(frame.at(p.x, p.y) & 0xFFFFFF), double(p.rgb), 1.0)
                << "at (" << p.x << ", " << p.y << ")";
    }
}

TEST_F(RenderTest, FrameIsTheWholeClientAndOpaque) {
    // Nothing drawn but one rectangle: the rest of the frame is what the target started
    // with, opaque black, since a window target ignores alpha.
    HWND hwnd;
    ID2D1HwndRenderTarget* t = MakeTarget(20, 10, &hwnd);
    EXPECT_EQ(t->GetPixelSize().width, 20u);
    EXPECT_EQ(t->GetSize().width, 20.0f);
    FLOAT dpiX = 0, dpiY = 0;
    t->GetDpi(&dpiX, &dpiY);
    EXPECT_EQ(dpiX, 96.0f);
    EXPECT_EQ(dpiY, 96.0f);
    EXPECT_EQ(t->GetHwnd(), hwnd);
    EXPECT_EQ(t->GetPixelFormat().alphaMode, D2D1_ALPHA_MODE_IGNORE);
    ID2D1SolidColorBrush* red = Brush(t, D2D1::ColorF(1, 0, 0, 0.5f));
    t->BeginDraw();
    t->FillRectangle(D2D1::RectF(0, 0, 5, 10), red);
    ASSERT_EQ(t->EndDraw(), S_OK);
    SafeRelease(&red);
    pt::Image frame = pt::CaptureWindow(hwnd);
    ASSERT_EQ(frame.width, 20);
    // Half-transparent red over the initial black: 127.5, rounded either way.
    EXPECT_EQ(Alpha(frame.at(2, 5)), 255);
    EXPECT_NEAR(Red(frame.at(2, 5)), 127.5, 1.0);
    EXPECT_EQ(frame.at(2, 5) & 0xFFFF, 0u);
    EXPECT_EQ(frame.at(10, 5), 0xFF000000u);
}

// A window shows the pixels its target presented, without a copy of them, until the target
// draws again; from then on it shows its own copy of them. Every capture between one present
// and the next must show the frame presented, however the target goes on: drawing (flushed,
// so that the drawing has reached its pixels), resized, or released.
TEST_F(RenderTest, TheWindowShowsEachFrameAsPresentedUntilTheNext) {
    // A target of the test's own, which it releases.
    HWND hwnd = MakeWindow(20, 10);
    ID2D1HwndRenderTarget* t = nullptr;
    ASSERT_EQ(m_factory->CreateHwndRenderTarget(
                  D2D1::RenderTargetProperties(),
                  D2D1::HwndRenderTargetProperties(hwnd, D2D1::SizeU(20, 10)), &t),
              S_OK);
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    static const struct {
        const char* name;
        bool resize;  // between the present and the next frame
        bool release; // the target goes once the frame is presented
    } steps[] = {
        {"the next frame drawn", false, false},
        {"again, into the window's copy of the frame before", false, false},
        {"the target resized before the next frame", true, false},
        {"the target released", false, true},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].name);
        const uint32_t rgb = colours[i], next = colours[(i + 1) % std::size(colours)];
        ID2D1SolidColorBrush* brush = Brush(t, D2D1::ColorF(rgb));
        t->BeginDraw();
        t->FillRectangle(D2D1::RectF(0, 0, 20, 10), brush);
        ASSERT_EQ(t->EndDraw(), S_OK);
        SafeRelease(&brush);
        EXPECT_EQ(pt::CaptureWindow(hwnd).at(3, 3) & 0xFFFFFF, rgb) << "as presented";
        if (steps[i].release) {
            SafeRelease(&t);
            EXPECT_EQ(pt::CaptureWindow(hwnd).at(3, 3) & 0xFFFFFF, rgb) << "the target gone";
            break;
        }
        if (steps[i].resize) {
            ASSERT_EQ(t->Resize(D2D1::SizeU(20, 10)), S_OK);
            EXPECT_EQ(pt::CaptureWindow(hwnd).at(3, 3) & 0xFFFFFF, rgb) << "resized";
        }
        // The next frame, drawn and flushed but not presented.
        brush = Brush(t, D2D1::ColorF(next));
        t->BeginDraw();
        t->FillRectangle(D2D1::RectF(0, 0, 20, 10), brush);
        EXPECT_EQ(t->Flush(), S_OK);
        EXPECT_EQ(pt::CaptureWindow(hwnd).at(3, 3) & 0xFFFFFF, rgb) << "while the next is drawn";
        ASSERT_EQ(t->EndDraw(), S_OK);
        SafeRelease(&brush);
        EXPECT_EQ(pt::CaptureWindow(hwnd).at(3, 3) & 0xFFFFFF, next) << "the next presented";
    }
    SafeRelease(&t);
}

// A frame read where the window keeps it: only a window without visible children whose frame
// has its client's size and is opaque can be read so, and what it reads is what capture
// composes, unchanged while the target goes on to draw the next frame.
TEST_F(RenderTest, AFrameIsReadWhereTheWindowKeepsItWhenItCanBe) {
    static const struct {
        const char* name;
        bool present;     // the target presents a frame
        bool translucent; // a target that keeps alpha, its frame cleared half transparent
        bool child;       // the window has a visible child
        bool stretched;   // the window's client grows after the present
        bool viewed;      // what ViewWindowFrame says
    } cases[] = {
        {"an opaque frame", true, false, false, false, true},
        {"no frame presented", false, false, false, false, false},
        {"a frame with transparent pixels", true, true, false, false, false},
        {"a window with a child", true, false, true, false, false},
        {"a frame stretched over a larger client", true, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND hwnd = MakeWindow(20, 10);
        ID2D1HwndRenderTarget* t = nullptr;
        ASSERT_EQ(m_factory->CreateHwndRenderTarget(
                      D2D1::RenderTargetProperties(
                          D2D1_RENDER_TARGET_TYPE_DEFAULT,
                          D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM,
                                            c.translucent ? D2D1_ALPHA_MODE_PREMULTIPLIED
                                                          : D2D1_ALPHA_MODE_IGNORE)),
                      D2D1::HwndRenderTargetProperties(hwnd, D2D1::SizeU(20, 10)), &t),
                  S_OK);
        if (c.present) {
            ID2D1SolidColorBrush* red = Brush(t, D2D1::ColorF(0.8f, 0.1f, 0.1f, 0.5f));
            t->BeginDraw();
            t->Clear(c.translucent ? D2D1::ColorF(0, 0, 1, 0.5f) : D2D1::ColorF(0, 0, 1));
            t->FillRectangle(D2D1::RectF(2.5f, 1.5f, 12.25f, 8), red);
            ASSERT_EQ(t->EndDraw(), S_OK);
            SafeRelease(&red);
        }
        if (c.child) {
            ASSERT_NE(CreateWindowExA(0, kWindowClass, "child", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5,
                                      hwnd, nullptr, nullptr, nullptr),
                      nullptr);
        }
        if (c.stretched)
            MoveWindow(hwnd, 0, 0, 30, 15, FALSE);
        pc::FrameView view;
        EXPECT_EQ(pc::ViewWindowFrame(hwnd, view), c.viewed);
        if (!c.viewed) {
            EXPECT_EQ(view.pixels, nullptr);
            SafeRelease(&t);
            continue;
        }
        const pt::Image captured = pt::CaptureWindow(hwnd);
        ASSERT_EQ(view.width, captured.width);
        ASSERT_EQ(view.height, captured.height);
        const std::vector<uint32_t> viewed(view.pixels, view.pixels + view.width * view.height);
        EXPECT_EQ(FirstDifference(viewed, captured.pixels, view.width), "");
        // The next frame does not reach the view's pixels.
        ID2D1SolidColorBrush* white = Brush(t, D2D1::ColorF(1, 1, 1));
        t->BeginDraw();
        t->FillRectangle(D2D1::RectF(0, 0, 20, 10), white);
        ASSERT_EQ(t->EndDraw(), S_OK);
        SafeRelease(&white);
        EXPECT_EQ(FirstDifference(std::vector<uint32_t>(view.pixels,
                                                        view.pixels + view.width * view.height),
                                  captured.pixels, view.width),
                  "")
            << "after the next frame";
        EXPECT_EQ(pt::CaptureWindow(hwnd).at(3, 3), 0xFFFFFFFFu);
        SafeRelease(&t);
    }
}

// Capture into the caller's memory composes what CaptureWindow composes into its image (a
// window with a translucent child over it), straight or premultiplied, within the caller's
// rows, and leaves every other byte as it was.
TEST_F(RenderTest, CaptureIntoMemoryIsTheCaptureWithinTheCallersRows) {
    HWND parent = MakeWindow(20, 10);
    ID2D1HwndRenderTarget* p = nullptr;
    ASSERT_EQ(m_factory->CreateHwndRenderTarget(
                  D2D1::RenderTargetProperties(),
                  D2D1::HwndRenderTargetProperties(parent, D2D1::SizeU(20, 10)), &p),
              S_OK);
    HWND child = CreateWindowExA(0, kWindowClass, "child", WS_CHILD | WS_VISIBLE, 4, 3, 9, 5,
                                 parent, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    ID2D1HwndRenderTarget* c = nullptr;
    ASSERT_EQ(m_factory->CreateHwndRenderTarget(
                  D2D1::RenderTargetProperties(
                      D2D1_RENDER_TARGET_TYPE_DEFAULT,
                      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
                  D2D1::HwndRenderTargetProperties(child, D2D1::SizeU(9, 5)), &c),
              S_OK);
    p->BeginDraw();
    p->Clear(D2D1::ColorF(0.1f, 0.6f, 0.3f));
    ASSERT_EQ(p->EndDraw(), S_OK);
    c->BeginDraw();
    c->Clear(D2D1::ColorF(0.9f, 0.2f, 0.4f, 0.5f));
    ASSERT_EQ(c->EndDraw(), S_OK);
    const pt::Image image = pt::CaptureWindow(parent);
    ASSERT_EQ(image.width, 20);
    constexpr uint32_t kUntouched = 0x5A5A5A5Au;
    static const struct {
        const char* name;
        int width, height, strideWords; // the caller's rows
        pc::Alpha alpha;
    } cases[] = {
        {"the client's size, straight", 20, 10, 20, pc::Alpha::Straight},
        {"wider rows with a gap, premultiplied", 25, 12, 27, pc::Alpha::Premultiplied},
        {"smaller than the client", 7, 4, 7, pc::Alpha::Straight},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<uint32_t> rows(static_cast<size_t>(k.strideWords) * k.height, kUntouched);
        ASSERT_EQ(pc::CaptureWindowInto(parent, rows.data(), k.width, k.height,
                                        static_cast<size_t>(k.strideWords) * 4, k.alpha),
                  pc::CaptureResult::Captured);
        for (int y = 0; y < k.height; ++y) {
            for (int x = 0; x < k.strideWords; ++x) {
                const uint32_t got = rows[static_cast<size_t>(y) * k.strideWords + x];
                if (x >= 20 || y >= 10 || x >= k.width) {
                    ASSERT_EQ(got, kUntouched) << "at (" << x << ", " << y << ")";
                    continue;
                }
                uint32_t want = image.at(x, y);
                if (k.alpha == pc::Alpha::Premultiplied) {
                    // The straight colour times its alpha, within rounding.
                    const uint32_t a = want >> 24;
                    for (int shift : {0, 8, 16})
                        ASSERT_NEAR(double((got >> shift) & 255),
                                    ((want >> shift) & 255) * a / 255.0, 1.0)
                            << "at (" << x << ", " << y << ")";
                    ASSERT_EQ(got >> 24, a);
                    continue;
                }
                ASSERT_EQ(got, want) << "at (" << x << ", " << y << ")";
            }
        }
    }
    uint32_t word = 0;
    EXPECT_EQ(pc::CaptureWindowInto(parent, &word, 1, 1, 2, pc::Alpha::Straight),
              pc::CaptureResult::NoWindow)
        << "rows shorter than a pixel";
    EXPECT_EQ(pc::CaptureWindowInto(nullptr, &word, 1, 1, 4, pc::Alpha::Straight),
              pc::CaptureResult::NoWindow);
    SafeRelease(&c);
    SafeRelease(&p);
}

// Resize as a window follows its size: a success gives the target the new pixels (and at
// a DPI of its own, the DIP size that goes with them) and presents frames of that size; a
// failure of any kind leaves the size, the content and the drawing state as they were.
TEST_F(RenderTest, ResizeTakesTheNewSizeOrLeavesTheTargetAsItWas) {
    HWND hwnd;
    ID2D1HwndRenderTarget* t = MakeTarget(20, 10, &hwnd);
    ID2D1SolidColorBrush* white = Brush(t, D2D1::ColorF(D2D1::ColorF::White));
    auto paintWhite = [&] {
        t->BeginDraw();
        t->FillRectangle(D2D1::RectF(0, 0, 4, 4), white);
        return t->EndDraw();
    };
    ASSERT_EQ(paintWhite(), S_OK);

    static const struct {
        const char* what;
        bool nullSize, whileDrawing, injected;
        UINT32 width, height;
        HRESULT expected;
    } failures[] = {
        {"no size", true, false, false, 0, 0, E_INVALIDARG},
        {"while drawing", false, true, false, 30, 15, D2DERR_WRONG_STATE},
        {"wider than the largest bitmap", false, false, false, 16385, 15,
         D2DERR_MAX_TEXTURE_SIZE_EXCEEDED},
        {"an injected failure", false, false, true, 30, 15, E_OUTOFMEMORY},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        const D2D1_SIZE_U size = D2D1::SizeU(f.width, f.height);
        if (f.injected)
            pt::FailCall("Resize", 1, E_OUTOFMEMORY);
        if (f.whileDrawing)
            t->BeginDraw();
        EXPECT_EQ(f.expected, t->Resize(f.nullSize ? nullptr : &size));
        pt::ClearFaults();
        EXPECT_EQ(20u, t->GetPixelSize().width);
        EXPECT_EQ(10u, t->GetPixelSize().height);
        if (f.whileDrawing) {
            // The frame that was open goes on: it draws and presents at the old size.
            t->FillRectangle(D2D1::RectF(10, 0, 14, 4), white);
            EXPECT_EQ(S_OK, t->EndDraw());
            EXPECT_EQ(kWhite, pt::CaptureWindow(hwnd).at(12, 2) & 0xFFFFFF);
        }
        // What the target held is still there.
        EXPECT_EQ(kWhite, pt::CaptureWindow(hwnd).at(2, 2) & 0xFFFFFF);
    }

    MoveWindow(hwnd, 0, 0, 30, 15, FALSE);
    ASSERT_EQ(S_OK, t->Resize(D2D1::SizeU(30, 15)));
    EXPECT_EQ(30.0f, t->GetSize().width);
    EXPECT_EQ(15.0f, t->GetSize().height);
    ASSERT_EQ(paintWhite(), S_OK);
    pt::Image frame = pt::CaptureWindow(hwnd);
    EXPECT_EQ(kWhite, frame.at(2, 2) & 0xFFFFFF);
    // The content before the resize is gone, as a swap chain's is: the rest starts black.
    EXPECT_EQ(kBlack, frame.at(12, 2) & 0xFFFFFF);
    // A size of zero is a size: the target lives on and presents nothing.
    ASSERT_EQ(S_OK, t->Resize(D2D1::SizeU(0, 0)));
    EXPECT_EQ(0.0f, t->GetSize().width);
    EXPECT_EQ(paintWhite(), S_OK);
    SafeRelease(&white);

    // At a DPI of its own the DIP size follows the pixels by that DPI.
    ID2D1HwndRenderTarget* hi = nullptr;
    ASSERT_EQ(S_OK, m_factory->CreateHwndRenderTarget(
                        D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                                     D2D1::PixelFormat(), 192.0f, 192.0f),
                        D2D1::HwndRenderTargetProperties(hwnd, D2D1::SizeU(20, 10)), &hi));
    ASSERT_EQ(S_OK, hi->Resize(D2D1::SizeU(40, 30)));
    EXPECT_EQ(20.0f, hi->GetSize().width);
    EXPECT_EQ(15.0f, hi->GetSize().height);
    FLOAT dpiX = 0, dpiY = 0;
    hi->GetDpi(&dpiX, &dpiY);
    EXPECT_EQ(192.0f, dpiX);
    SafeRelease(&hi);
}

} // namespace
