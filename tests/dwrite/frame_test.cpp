// Ruler labels as the control draws them: laid out by DirectWrite, drawn by Direct2D's
// DrawTextLayout into a window, and measured on the captured frame.
#include "dwrite_test_support.h"

#include <d2d1.h>
#include <d2d1helper.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

using namespace dwrite_test;
namespace pt = platform::testing;

namespace {

constexpr float kBaselineEm = 0.9522f;
// As on the cairo surface: side bearings of the digits and whole-pixel ink boxes.
constexpr double kInkCentreTolerance = 1.5;
constexpr double kBaselineTolerance = 1.0;
// A pixel darker than this on white is ink; lighter ones are the antialiased fringe.
constexpr int kInkGrey = 160;
// Mirrored frames match the flipped upright frame to within the rasterizer's asymmetric
// sample positions (see the cairo-level test).
constexpr int kMirrorTolerance = 6;

constexpr int kWidth = 200;
constexpr int kHeight = 100;
constexpr const char* kClass = "DWriteFrameTestWindow";

int Grey(uint32_t px) {
    return ((px >> 16 & 0xFF) + (px >> 8 & 0xFF) + (px & 0xFF)) / 3;
}

struct InkBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty = true;
    double centreX() const { return (left + right) / 2.0; }
    int width() const { return right - left; }
};

// The ink in columns [x0, x1): pixels darker than `inkGrey`.
InkBox InkIn(const pt::Image& image, int x0, int x1, int inkGrey = kInkGrey) {
    InkBox box;
    for (int y = 0; y < image.height; ++y)
        for (int x = std::max(0, x0); x < std::min(image.width, x1); ++x)
            if (Grey(image.at(x, y)) < inkGrey) {
                if (box.empty)
                    box = InkBox{x, y, x + 1, y + 1, false};
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

InkBox InkOf(const pt::Image& image) {
    return InkIn(image, 0, image.width);
}

class FrameTest : public DWriteTest {
protected:
    void SetUp() override {
        DWriteTest::SetUp();
        WNDCLASSA wc{};
        if (!GetClassInfoA(nullptr, kClass, &wc)) {
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = kClass;
            ASSERT_NE(0, RegisterClassA(&wc));
        }
        ASSERT_EQ(S_OK, D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, &m_d2d));
        m_hwnd = CreateWindowExA(0, kClass, "text", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, m_hwnd);
        ASSERT_EQ(S_OK, m_d2d->CreateHwndRenderTarget(
                            D2D1::RenderTargetProperties(),
                            D2D1::HwndRenderTargetProperties(m_hwnd, D2D1::SizeU(kWidth, kHeight)),
                            &m_target));
        ASSERT_EQ(S_OK, m_target->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), &m_black));
    }

    void TearDown() override {
        if (m_black)
            m_black->Release();
        if (m_target)
            m_target->Release();
        if (m_d2d)
            m_d2d->Release();
        if (m_hwnd)
            DestroyWindow(m_hwnd);
        DWriteTest::TearDown();
    }

    // One frame: white, then the layout at `origin` under `transform`, presented and captured.
    pt::Image Frame(IDWriteTextLayout* layout, D2D1_POINT_2F origin,
                    const D2D1_MATRIX_3X2_F& transform) {
        m_target->BeginDraw();
        m_target->SetTransform(D2D1::Matrix3x2F::Identity());
        m_target->Clear(D2D1::ColorF(1, 1, 1, 1));
        m_target->SetTransform(transform);
        m_target->DrawTextLayout(origin, layout, m_black, D2D1_DRAW_TEXT_OPTIONS_NONE);
        EXPECT_EQ(S_OK, m_target->EndDraw(nullptr, nullptr));
        return pt::CaptureWindow(m_hwnd);
    }

    ID2D1Factory* m_d2d = nullptr;
    HWND m_hwnd = nullptr;
    ID2D1HwndRenderTarget* m_target = nullptr;
    ID2D1SolidColorBrush* m_black = nullptr;
};

} // namespace

TEST_F(FrameTest, ACentredLabelIsCentredOnItsTickAndHangsFromTheTopOfItsBox) {
    // The X ruler at scale 1 for a tick at x = 100: box 28 x 5 from (86, 20). "300" is 38
    // DIPs wide; kept on one line, it overhangs its box on both sides, centred, and is not
    // clipped.
    Ref<IDWriteTextLayout> layout(MakeLayout(u"300", 28.0f, 5.0f));
    layout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    layout->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    pt::Image frame = Frame(layout.get(), D2D1::Point2F(86, 20), D2D1::Matrix3x2F::Identity());
    ASSERT_EQ(kWidth, frame.width);
    InkBox ink = InkOf(frame);
    ASSERT_FALSE(ink.empty);
    EXPECT_NEAR(100.0, ink.centreX(), kInkCentreTolerance);
    EXPECT_NEAR(20.0 + kBaselineEm * 25.0, ink.bottom, kBaselineTolerance);
    EXPECT_LT(ink.left, 86) << "the text overhangs the left of its box";
    EXPECT_GT(ink.right, 86 + 28) << "and its right";
    EXPECT_GT(ink.bottom, 25) << "and its bottom: nothing is clipped";
    uint32_t darkest = 0xFFFFFFFF;
    for (uint32_t px : frame.pixels)
        if (Grey(px) < Grey(darkest))
            darkest = px;
    EXPECT_EQ(0xFF000000u, darkest) << "the brush's black, opaque";
}

TEST_F(FrameTest, LabelsMirrorWithTheViewTransform) {
    Ref<IDWriteTextLayout> layout(MakeLayout(u"1500", 56.0f, 10.0f));
    layout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    const D2D1_POINT_2F origin = D2D1::Point2F(30, 20);
    pt::Image upright = Frame(layout.get(), origin, D2D1::Matrix3x2F::Identity());
    ASSERT_FALSE(InkOf(upright).empty);
    static const struct {
        const char* what;
        float sx, sy;
    } cases[] = {{"origin corner 1: left to right", -1, 1},
                 {"origin corner 2: top to bottom", 1, -1},
                 {"origin corner 3: half turn", -1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Direct2D's row-vector matrix: x' = x * _11 + _31, mirrored about the frame's middle.
        const D2D1_MATRIX_3X2_F mirror = D2D1::Matrix3x2F(
            c.sx, 0, 0, c.sy, c.sx < 0 ? float(kWidth) : 0.0f, c.sy < 0 ? float(kHeight) : 0.0f);
        pt::Image mirrored = Frame(layout.get(), origin, mirror);
        int worst = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int ux = c.sx < 0 ? kWidth - 1 - x : x;
                const int uy = c.sy < 0 ? kHeight - 1 - y : y;
                worst =
                    std::max(worst, std::abs(Grey(mirrored.at(x, y)) - Grey(upright.at(ux, uy))));
            }
        EXPECT_LE(worst, kMirrorTolerance);
        EXPECT_FALSE(InkOf(mirrored).empty);
    }
}

TEST_F(FrameTest, LabelGlyphsScaleWithTheZoomWhileTheBoxIsDividedByIt) {
    // The rulers divide box sizes by the view scale but not the font size: at scale 0.5 a
    // 56 x 10 box in glass units is 28 x 5 DIPs and the 25-unit glyphs are 12.5 DIPs.
    Ref<IDWriteTextLayout> label(MakeLayout(u"1500", 56.0f, 10.0f));
    label->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    InkBox full = InkOf(Frame(label.get(), D2D1::Point2F(72, 10), D2D1::Matrix3x2F::Identity()));
    InkBox half =
        InkOf(Frame(label.get(), D2D1::Point2F(72, 10), D2D1::Matrix3x2F::Scale(0.5f, 0.5f)));
    ASSERT_FALSE(full.empty);
    ASSERT_FALSE(half.empty);
    EXPECT_NEAR(full.width() / 2.0, half.width(), 1.5);
    EXPECT_NEAR(100.0, full.centreX(), kInkCentreTolerance);
    EXPECT_NEAR(50.0, half.centreX(), kInkCentreTolerance);
    EXPECT_NEAR(5.0 + kBaselineEm * 12.5, half.bottom, kBaselineTolerance);
}

TEST_F(FrameTest, DrawTextLayoutIsJournaledAfterTheLayoutItDraws) {
    pt::StartJournal();
    Ref<IDWriteTextLayout> layout(MakeLayout(u"0", 56.0f, 10.0f));
    layout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    Frame(layout.get(), D2D1::Point2F(-28, -50), D2D1::Matrix3x2F::Translation(100, 60));
    pt::StopJournal();
    std::vector<std::string> ops;
    for (const std::string& op : pt::JournalOps())
        if (op == "CreateTextLayout" || op == "SetTextAlignment" || op == "DrawTextLayout")
            ops.push_back(op);
    EXPECT_EQ(std::vector<std::string>({"CreateTextLayout", "SetTextAlignment", "DrawTextLayout"}),
              ops);
}

TEST_F(FrameTest, EveryLabelOfARulerIsDrawnUnderAZoomedOutAndPannedView) {
    // The X ruler draws each label centred in its own box, one box per tick, all under the
    // view transform. Glyphs that end up far from the view's origin, or far from the left
    // of their own box, must be drawn like the ones near it.
    static const struct {
        const char* what;
        float scale, tx, ty;
        float step;     // between the ticks, in glass units
        float boxWidth; // the label box, centred on its tick
    } cases[] = {
        {"zoomed out to 0.277, the control's box", 0.277f, 30, 20, 200, 101.1111f},
        {"half size, the control's box", 0.5f, 30, 20, 120, 101.1111f},
        {"zoomed out, boxes far wider than their text", 0.277f, 30, 20, 200, 1000.0f},
    };
    static const char16_t* const kTexts[] = {u"0", u"300", u"1500"};
    constexpr float kBoxHeight = 18.05556f;
    constexpr float kTop = 10.0f;
    // Glyph strokes at a quarter size are under a pixel wide and never reach kInkGrey: any
    // pixel clearly darker than the white background counts here.
    constexpr int kFaintInk = 235;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Ref<IDWriteTextLayout>> labels(std::size(kTexts));
        m_target->BeginDraw();
        m_target->SetTransform(D2D1::Matrix3x2F::Identity());
        m_target->Clear(D2D1::ColorF(1, 1, 1, 1));
        m_target->SetTransform(D2D1::Matrix3x2F::Scale(c.scale, c.scale) *
                               D2D1::Matrix3x2F::Translation(c.tx, c.ty));
        for (size_t i = 0; i < labels.size(); ++i) {
            *labels[i].Out() = MakeLayout(kTexts[i], c.boxWidth, kBoxHeight);
            ASSERT_TRUE(labels[i]);
            labels[i]->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
            const float tick = c.step * static_cast<float>(i);
            m_target->DrawTextLayout(D2D1::Point2F(tick - c.boxWidth / 2, kTop), labels[i].get(),
                                     m_black, D2D1_DRAW_TEXT_OPTIONS_NONE);
        }
        ASSERT_EQ(S_OK, m_target->EndDraw(nullptr, nullptr));
        const pt::Image frame = pt::CaptureWindow(m_hwnd);
        ASSERT_EQ(kWidth, frame.width);

        // Each label's ink is looked for within half the tick spacing of its tick, and no ink
        // may lie beyond the outer labels' halves.
        const double tickSpacing = c.step * c.scale;
        const double halfStep = tickSpacing / 2;
        const InkBox all = InkIn(frame, 0, frame.width, kFaintInk);
        ASSERT_FALSE(all.empty) << "no label drawn";
        EXPECT_GE(all.left, c.tx - halfStep) << "ink away from every tick";
        EXPECT_LE(all.right, c.tx + tickSpacing * (labels.size() - 1) + halfStep);
        for (size_t i = 0; i < labels.size(); ++i) {
            SCOPED_TRACE(static_cast<int>(i));
            const double centre = c.tx + tickSpacing * i;
            const InkBox ink = InkIn(frame, static_cast<int>(centre - halfStep),
                                     static_cast<int>(centre + halfStep), kFaintInk);
            ASSERT_FALSE(ink.empty) << "label not drawn";
            EXPECT_NEAR(centre, ink.centreX(), kInkCentreTolerance);
            EXPECT_NEAR(c.ty + c.scale * (kTop + kBaselineEm * 25.0), ink.bottom,
                        kBaselineTolerance);
        }
    }
}
