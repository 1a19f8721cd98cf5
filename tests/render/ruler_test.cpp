// The glass rulers: positions, brushes, tick ends, label origins and boxes, as the journal
// records the drawing calls, and their failure paths.
#include "render_test_support.h"

#include <cstring>
#include <iterator>
#include <limits>

namespace gdm_test {
namespace {

// Ruler numbers are single-precision results written to a few digits; the relative
// tolerance covers that printed rounding.
const double kRulerTolerance = 2e-6;

void ExpectValue(double expected, double actual, const char* what) {
    EXPECT_NEAR(expected, actual, kRulerTolerance * std::max(1.0, std::fabs(expected))) << what;
}

// One ruler position as the tables write it down.
struct Position {
    float lineX0, lineY0, lineX1, lineY1; // grid line
    float tickX1, tickY1;                 // tick end (the tick starts at the line's start)
    const char* label;
    float labelX, labelY; // label origin
};

class RulerTest : public RenderMapTest {
protected:
    // Draws the rulers of `glass` into the window's target and returns the journal. The
    // target shows the whole plate with room for its ticks and labels (the rulers leave
    // out what their target cannot show), whatever the scale argument.
    std::vector<pt::Call> DrawRuler(const CDrawData_Glass& glass, D2D1_SIZE_F scale) {
        ID2D1HwndRenderTarget* pTarget = m_map->m_pRenderTarget;
        pTarget->BeginDraw();
        pTarget->SetTransform(ShowingTheRulers(glass, pTarget->GetSize()));
        pt::StartJournal();
        m_map->UpdateGlassRuler(pTarget, &glass, scale);
        std::vector<pt::Call> calls = pt::Journal();
        pt::StopJournal();
        pTarget->SetTransform(D2D1::Matrix3x2F::Identity());
        pTarget->EndDraw();
        return calls;
    }

    // Fits the plate, with a margin beyond every label box these tests give, into the
    // target: a uniform scale of at most 1 and a translation.
    static D2D1_MATRIX_3X2_F ShowingTheRulers(const CDrawData_Glass& glass, D2D1_SIZE_F target) {
        const double kMargin = 400.0;
        auto extent = [](float size) { return std::isfinite(size) && size > 0 ? size : 0.0; };
        const double w = extent(glass.m_fGlassWidth) + 2 * kMargin;
        const double h = extent(glass.m_fGlassHeight) + 2 * kMargin;
        const double k = std::min(1.0, std::min(target.width / w, target.height / h));
        return D2D1::Matrix3x2F(static_cast<float>(k), 0, 0, static_cast<float>(k),
                                static_cast<float>(kMargin * k), static_cast<float>(kMargin * k));
    }

    // Checks the calls of one full ruler run against the positions of both rulers, and the
    // label boxes and stroke width. (The journal does not name the brush of a line; the
    // brushes are checked by their colours here and on pixels below.)
    void ExpectPositions(const std::vector<pt::Call>& calls, const std::vector<Position>& expected,
                         float boxW, float boxH, float strokeWidth) {
        std::vector<pt::Call> brushes = CallsOf(calls, "CreateSolidColorBrush");
        ASSERT_EQ(2u, brushes.size());
        EXPECT_EQ((std::vector<double>{0, 0, 0, 1}), brushes[0].values);
        std::vector<pt::Call> lines = CallsOf(calls, "DrawLine");
        std::vector<pt::Call> layouts = CallsOf(calls, "CreateTextLayout");
        std::vector<pt::Call> texts = CallsOf(calls, "DrawTextLayout");
        ASSERT_EQ(expected.size() * 2, lines.size());
        ASSERT_EQ(expected.size(), layouts.size());
        ASSERT_EQ(expected.size(), texts.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const Position& p = expected[i];
            SCOPED_TRACE(::testing::Message() << "position " << i << " label " << p.label);
            const pt::Call& line = lines[2 * i];
            const pt::Call& tick = lines[2 * i + 1];
            ASSERT_GE(line.values.size(), 5u);
            ASSERT_GE(tick.values.size(), 5u);
            ExpectValue(p.lineX0, line.values[0], "line x0");
            ExpectValue(p.lineY0, line.values[1], "line y0");
            ExpectValue(p.lineX1, line.values[2], "line x1");
            ExpectValue(p.lineY1, line.values[3], "line y1");
            ExpectValue(strokeWidth, line.values[4], "line width");
            ExpectValue(p.lineX0, tick.values[0], "tick x0");
            ExpectValue(p.lineY0, tick.values[1], "tick y0");
            ExpectValue(p.tickX1, tick.values[2], "tick x1");
            ExpectValue(p.tickY1, tick.values[3], "tick y1");
            ExpectValue(strokeWidth, tick.values[4], "tick width");

            EXPECT_EQ(std::string("text=") + p.label, layouts[i].text);
            ASSERT_EQ(3u, layouts[i].values.size());
            EXPECT_EQ(static_cast<double>(std::strlen(p.label)), layouts[i].values[0]);
            ExpectValue(boxW, layouts[i].values[1], "box width");
            ExpectValue(boxH, layouts[i].values[2], "box height");

            ASSERT_GE(texts[i].values.size(), 2u);
            ExpectValue(p.labelX, texts[i].values[0], "label x");
            ExpectValue(p.labelY, texts[i].values[1], "label y");
        }
        for (const pt::Call& align : CallsOf(calls, "SetTextAlignment"))
            EXPECT_EQ((std::vector<double>{DWRITE_TEXT_ALIGNMENT_CENTER}), align.values);
    }
};

// The default record's positions at a given scale: X ruler 0 to 1500, Y ruler 0 to 1200.
std::vector<Position> DefaultPositions(float tick, float half, float boxW, float labelXY,
                                       float labelYOffset) {
    std::vector<Position> p;
    static const char* const labels[] = {"0", "300", "600", "900", "1200", "1500"};
    for (int i = 0; i < 6; ++i) {
        float x = 300.0f * i;
        p.push_back({x, 0, x, 1300, x, -tick, labels[i], x - half, labelXY});
    }
    for (int j = 0; j < 5; ++j) {
        float y = 300.0f * j;
        p.push_back({0, y, 1500, y, -tick, y, labels[j], -tick - boxW, y - labelYOffset});
    }
    return p;
}

TEST_F(RulerTest, DefaultRecordAtHalfScale) {
    CDrawData_Glass glass;
    std::vector<pt::Call> calls = DrawRuler(glass, D2D1::SizeF(0.5f, 0.5f));
    // half 28, box 56 x 10, ticks 10, stroke 2; X labels at (x - 28, -50), Y at (-66, y - 15).
    ExpectPositions(calls, DefaultPositions(10, 28, 56, -50, 15), 56, 10, 2);

    // The grid brush is the outline colour at full opacity.
    std::vector<pt::Call> brushes = CallsOf(calls, "CreateSolidColorBrush");
    ASSERT_GE(brushes[1].values.size(), 4u);
    EXPECT_FLOAT_EQ(150 / 255.0f, static_cast<float>(brushes[1].values[0]));
    EXPECT_FLOAT_EQ(150 / 255.0f, static_cast<float>(brushes[1].values[1]));
    EXPECT_FLOAT_EQ(150 / 255.0f, static_cast<float>(brushes[1].values[2]));
    EXPECT_EQ(1.0, brushes[1].values[3]);
}

TEST_F(RulerTest, DefaultRecordAtUnitScale) {
    CDrawData_Glass glass;
    glass.m_fLineOpacity = 0.25f; // not used by the rulers
    std::vector<pt::Call> calls = DrawRuler(glass, D2D1::SizeF(1.0f, 1.0f));
    ExpectPositions(calls, DefaultPositions(5, 14, 28, -25, 7.5f), 28, 5, 1);
    EXPECT_EQ(1.0, CallsOf(calls, "CreateSolidColorBrush")[1].values[3]);
}

TEST_F(RulerTest, ZoomedViewOfA600By400Client) {
    CDrawData_Glass glass;
    const float s = 0.9f * (400.0f / 1300.0f);
    std::vector<pt::Call> calls = DrawRuler(glass, D2D1::SizeF(s, s));
    std::vector<pt::Call> texts = CallsOf(calls, "DrawTextLayout");
    ASSERT_EQ(11u, texts.size());
    ExpectValue(0 - 50.55555, texts[0].values[0], "first X label x");
    ExpectValue(-90.27778, texts[0].values[1], "first X label y");
    ExpectValue(-119.1667, texts[6].values[0], "first Y label x");
    ExpectValue(-27.08333, texts[6].values[1], "first Y label y");
    std::vector<pt::Call> layouts = CallsOf(calls, "CreateTextLayout");
    ExpectValue(101.1111, layouts[0].values[1], "box width");
    ExpectValue(18.05556, layouts[0].values[2], "box height");
    ExpectValue(3.611111, CallsOf(calls, "DrawLine")[0].values[4], "stroke width");
}

// The first grid line of each ruler is black, the others take the outline colour, and
// every tick is black: drawn onto the window at a quarter scale, offset by half a pixel so
// that each one-pixel line covers one pixel column or row exactly.
TEST_F(RulerTest, GridLinesTakeTheirBrushes) {
    CDrawData_Glass glass;
    ID2D1HwndRenderTarget* pTarget = m_map->m_pRenderTarget;
    pTarget->BeginDraw();
    pTarget->Clear(D2D1::ColorF(1, 1, 1, 1));
    D2D1_MATRIX_3X2_F m = D2D1::Matrix3x2F::Identity();
    m._11 = 0.25f;
    m._22 = 0.25f;
    m._31 = 50.5f;
    m._32 = 50.5f;
    pTarget->SetTransform(m);
    m_map->UpdateGlassRuler(pTarget, &glass, D2D1::SizeF(0.25f, 0.25f));
    pTarget->EndDraw();
    pt::Image image = pt::CaptureWindow(m_map->GetSafeHwnd());
    ASSERT_EQ(600, image.width);

    // Glass x 0, 300, ... lie on pixel columns 50, 125, 200 ...; glass y 0, 300, ... on rows
    // 50, 125, ... Probes between the crossing lines: row 90 and column 90.
    const uint32_t kRgb = 0xFFFFFFu;
    // Exact colours: a line that covers its pixel fully leaves no mix to round.
    EXPECT_EQ(0x000000u, image.at(50, 90) & kRgb) << "first X grid line";
    EXPECT_EQ(0x969696u, image.at(125, 90) & kRgb) << "second X grid line";
    EXPECT_EQ(0x969696u, image.at(425, 90) & kRgb) << "last X grid line";
    EXPECT_EQ(0x000000u, image.at(90, 50) & kRgb) << "first Y grid line";
    EXPECT_EQ(0x969696u, image.at(90, 125) & kRgb) << "second Y grid line";
    EXPECT_EQ(0x000000u, image.at(125, 48) & kRgb) << "X tick";
    EXPECT_EQ(0x000000u, image.at(48, 200) & kRgb) << "Y tick";
    EXPECT_EQ(0xFFFFFFu, image.at(90, 90) & kRgb) << "between the lines";
}

TEST_F(RulerTest, MirroredScalesGiveTheSameCalls) {
    CDrawData_Glass glass;
    std::vector<pt::Call> reference = DrawRuler(glass, D2D1::SizeF(0.5f, 0.5f));
    static const D2D1_SIZE_F scales[] = {{-0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}};
    for (const D2D1_SIZE_F& scale : scales) {
        SCOPED_TRACE(::testing::Message()
                     << "scale (" << scale.width << ", " << scale.height << ")");
        std::vector<pt::Call> calls = DrawRuler(glass, scale);
        ASSERT_EQ(reference.size(), calls.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(reference[i].op, calls[i].op) << "call " << i;
            EXPECT_EQ(reference[i].values, calls[i].values) << "call " << i << " " << calls[i].op;
            if (calls[i].op == "CreateTextLayout") {
                EXPECT_EQ(reference[i].text, calls[i].text);
            }
        }
    }
}

// The labels of the X positions for plate widths and pitches, and the Y ruler's count.
TEST_F(RulerTest, PositionsForPitchesAndSizes) {
    static const struct {
        float width, pitch;
        std::vector<std::string> labels;
        size_t yPositions = 1;
    } cases[] = {
        {1500, 300, {"0", "300", "600", "900", "1200", "1500"}},
        {1500, 400, {"0", "400", "800", "1200"}},
        {1500, 350, {"0", "350", "700", "1050", "1400"}},
        {1400, 300, {"0", "300", "600", "900", "1200"}},
        {2, 0.5f, {"0", "0", "1", "1", "2"}},
        {0, 300, {"0"}},
        {1500, 0, {}},
        {100, -300, {"0"}},
        {1500, -300, {}},
        // A plate of no width at all has no X positions, and no Y grid line could span it.
        {std::numeric_limits<float>::quiet_NaN(), 300, {}, 0},
        // 2^31 has no 32-bit label: the last position is skipped, not converted.
        {2147483648.0f, 1073741824.0f, {"0", "1073741824"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "width " << c.width << " pitch " << c.pitch);
        CDrawData_Glass glass;
        glass.m_fGlassWidth = c.width;
        glass.m_fRulerPitchX = c.pitch;
        glass.m_fGlassHeight = 0; // one Y position
        std::vector<pt::Call> calls = DrawRuler(glass, D2D1::SizeF(1, 1));
        std::vector<pt::Call> layouts = CallsOf(calls, "CreateTextLayout");
        ASSERT_EQ(c.labels.size() + c.yPositions, layouts.size());
        for (size_t i = 0; i < c.labels.size(); ++i)
            EXPECT_EQ("text=" + c.labels[i], layouts[i].text) << "position " << i;
        ExpectFiniteDrawing(calls);
    }
}

TEST_F(RulerTest, ZeroWidthStillDrawsTheYRulersZeroLengthLines) {
    CDrawData_Glass glass;
    glass.m_fGlassWidth = 0;
    std::vector<pt::Call> calls = DrawRuler(glass, D2D1::SizeF(1, 1));
    std::vector<pt::Call> lines = CallsOf(calls, "DrawLine");
    ASSERT_EQ(12u, lines.size()); // one X position and five Y positions
    EXPECT_EQ((std::vector<double>{0, 0, 0, 1300, 1}), Prefix(lines[0].values, 5));
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0, 1}), Prefix(lines[2].values, 5));
    EXPECT_EQ((std::vector<double>{0, 300, 0, 300, 1}), Prefix(lines[4].values, 5));
}

// A pitch tiny against the view: ten thousand positions that the target shows are drawn,
// the lowest first, and the Y ruler's one position besides.
TEST_F(RulerTest, TinyPitchIsCappedPerRuler) {
    CDrawData_Glass glass;
    glass.m_fRulerPitchX = 0.001f; // 1.5 million positions, 600,000 of them on the target
    glass.m_fGlassHeight = 0;
    pt::StartJournal();
    ID2D1HwndRenderTarget* pTarget = m_map->m_pRenderTarget;
    pTarget->BeginDraw();
    m_map->UpdateGlassRuler(pTarget, &glass, D2D1::SizeF(1, 1));
    pTarget->EndDraw();
    std::vector<pt::Call> layouts = CallsOf(pt::Journal(), "CreateTextLayout");
    pt::StopJournal();
    ASSERT_EQ(10000u + 1u, layouts.size());
    EXPECT_EQ("text=0", layouts[0].text);
    EXPECT_EQ("text=9", layouts[9999].text) << "position 9999 is 9.999";
}

// A view zoomed into the far part of a plate with a million positions: the positions it
// shows are drawn, however far beyond the cap their index lies, and no other.
TEST_F(RulerTest, ZoomedViewShowsItsPositionsAnywhereOnThePlate) {
    CDrawData_Glass glass;
    glass.m_fGlassWidth = glass.m_fGlassHeight = 1e6f;
    glass.m_fRulerPitchX = glass.m_fRulerPitchY = 100.0f;
    ID2D1HwndRenderTarget* pTarget = m_map->m_pRenderTarget;
    pTarget->BeginDraw();
    // Glass (900000, 500000) at the target's top-left corner, unit scale: the 600 x 400
    // target shows x from 900000 to 900600 and y from 500000 to 500400.
    pTarget->SetTransform(D2D1::Matrix3x2F(1, 0, 0, 1, -900000, -500000));
    pt::StartJournal();
    m_map->UpdateGlassRuler(pTarget, &glass, D2D1::SizeF(1, 1));
    std::vector<pt::Call> lines = CallsOf(pt::Journal(), "DrawLine");
    pt::StopJournal();
    pTarget->SetTransform(D2D1::Matrix3x2F::Identity());
    pTarget->EndDraw();

    std::vector<double> xs, ys;
    for (const pt::Call& line : lines) {
        ASSERT_GE(line.values.size(), 4u);
        if (line.values[0] == line.values[2])
            xs.push_back(line.values[0]);
        else
            ys.push_back(line.values[1]);
    }
    EXPECT_EQ((std::vector<double>{900000, 900100, 900200, 900300, 900400, 900500, 900600}), xs);
    EXPECT_EQ((std::vector<double>{500000, 500100, 500200, 500300, 500400}), ys);
}

// The text format: family "Calibri" from the system collection, normal weight (400),
// normal style, normal stretch (5), 25 glass units, locale "en-us". Each label is widened
// from the thread's code page, without flags, with its terminating zero, and laid out
// without it.
TEST_F(RulerTest, TextFormatAndLabelsAreMadeWithTheirArguments) {
    CDrawData_Glass glass;
    std::vector<pt::Call> calls = DrawRuler(glass, D2D1::SizeF(1, 1));

    std::vector<pt::Call> formats = CallsOf(calls, "CreateTextFormat");
    ASSERT_EQ(1u, formats.size());
    EXPECT_EQ(static_cast<const void*>(m_map->m_pDWriteFactory), formats[0].object);
    EXPECT_EQ((std::vector<double>{DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                   DWRITE_FONT_STRETCH_NORMAL, 25.0}),
              formats[0].values);
    EXPECT_EQ(400, DWRITE_FONT_WEIGHT_NORMAL);
    EXPECT_EQ(5, DWRITE_FONT_STRETCH_NORMAL);
    EXPECT_EQ("family=Calibri locale=en-us collection=null", formats[0].text);

    // The X ruler's six labels, then the Y ruler's five.
    static const char* const labels[] = {"0", "300", "600", "900", "1200", "1500",
                                         "0", "300", "600", "900", "1200"};
    std::vector<pt::Call> widened = CallsOf(calls, "MultiByteToWideChar");
    std::vector<pt::Call> layouts = CallsOf(calls, "CreateTextLayout");
    ASSERT_EQ(std::size(labels), widened.size());
    ASSERT_EQ(std::size(labels), layouts.size());
    for (size_t i = 0; i < std::size(labels); ++i) {
        SCOPED_TRACE(::testing::Message() << "label " << i << " \"" << labels[i] << "\"");
        const double length = static_cast<double>(std::strlen(labels[i]));
        ASSERT_GE(widened[i].values.size(), 3u);
        EXPECT_EQ(CP_THREAD_ACP, widened[i].values[0]);
        EXPECT_EQ(0, widened[i].values[1]) << "flags";
        EXPECT_EQ(-1, widened[i].values[2]) << "the text with its terminating zero";
        EXPECT_EQ(std::string("src=") + labels[i], widened[i].text);
        EXPECT_EQ(length + 1, widened[i].result) << "code units written, the zero included";
        ASSERT_FALSE(layouts[i].values.empty());
        EXPECT_EQ(length, layouts[i].values[0]) << "layout length without the zero";
    }
}

// A line width that is not finite in glass units leaves out the lines of both rulers, grid
// lines and ticks, and nothing else: every label keeps its layout and its origin, and the
// objects of the call are released.
TEST_F(RulerTest, NonFiniteLineWidthLeavesOutOnlyTheLines) {
    static const struct {
        const char* name;
        float width;
        float scale;
    } cases[] = {
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {"infinity", std::numeric_limits<float>::infinity(), 1.0f},
        {"-infinity", -std::numeric_limits<float>::infinity(), 1.0f},
        {"largest float at half scale", std::numeric_limits<float>::max(), 0.5f},
    };
    CDrawData_Glass sane;
    const std::vector<pt::Call> reference = DrawRuler(sane, D2D1::SizeF(0.5f, 0.5f));
    const std::vector<pt::Call> referenceLabels = CallsOf(reference, "DrawTextLayout");
    ASSERT_EQ(11u, referenceLabels.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long nLive = pt::LiveObjectCount();
        CDrawData_Glass glass;
        glass.m_fRulerLineWidth = c.width;
        const std::vector<pt::Call> calls = DrawRuler(glass, D2D1::SizeF(c.scale, c.scale));
        EXPECT_TRUE(CallsOf(calls, "DrawLine").empty());
        EXPECT_EQ(1u, CallsOf(calls, "CreateTextFormat").size());
        const std::vector<pt::Call> labels = CallsOf(calls, "DrawTextLayout");
        ASSERT_EQ(11u, labels.size()) << "every label is drawn";
        if (c.scale == 0.5f) {
            for (size_t i = 0; i < labels.size(); ++i)
                EXPECT_EQ(Prefix(referenceLabels[i].values, 2), Prefix(labels[i].values, 2))
                    << "label " << i;
        }
        ExpectFiniteDrawing(calls);
        EXPECT_EQ(nLive, pt::LiveObjectCount());
    }
}

// Draws the rulers of the default record at unit scale onto a control's window under the
// given transform, over white; returns the calls of the ruler and the presented frame.
std::vector<pt::Call> DrawRulerOnto(CTestMap& map, const D2D1_MATRIX_3X2_F& transform,
                                    pt::Image& frame) {
    ID2D1HwndRenderTarget* pTarget = map.m_pRenderTarget;
    pTarget->BeginDraw();
    pTarget->Clear(D2D1::ColorF(1, 1, 1, 1));
    pTarget->SetTransform(transform);
    CDrawData_Glass glass;
    pt::StartJournal();
    map.UpdateGlassRuler(pTarget, &glass, D2D1::SizeF(1, 1));
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    pTarget->EndDraw();
    frame = pt::CaptureWindow(map.GetSafeHwnd());
    return calls;
}

bool IsDrawingCall(const pt::Call& call) {
    return call.op == "DrawLine" || call.op == "CreateTextLayout" ||
           call.op == "SetTextAlignment" || call.op == "DrawTextLayout";
}

// A target that shows only a middle part of the rulers gets a part of the calls that a
// target showing them whole gets, in the same order and with the same values, and the same
// pixels where the two overlap: what it leaves out could not have put ink on it.
TEST_F(RulerTest, WhatTheTargetCannotShowIsLeftOutWithoutChangingItsPixels) {
    // The whole rulers at unit scale, moved 100 DIPs right and down, on 1800 x 1500.
    CHostWindow bigHost(1800, 1500);
    CTestMap whole;
    ASSERT_TRUE(CreateControl(whole, bigHost, 1800, 1500));
    const D2D1_MATRIX_3X2_F wholeView = D2D1::Matrix3x2F(1, 0, 0, 1, 100, 100);
    pt::Image wholeFrame;
    const std::vector<pt::Call> all = DrawRulerOnto(whole, wholeView, wholeFrame);

    // The 600 x 400 window shows the whole frame's region from (kLeft, kTop) on.
    static const struct { int left, top; } parts[] = {{700, 500}, {0, 0}, {1200, 1100}, {450, 20}};
    for (const auto& part : parts) {
        SCOPED_TRACE(::testing::Message() << "part at (" << part.left << ", " << part.top << ")");
        pt::Image frame;
        const std::vector<pt::Call> some = DrawRulerOnto(
            *m_map, D2D1::Matrix3x2F(1, 0, 0, 1, 100.0f - part.left, 100.0f - part.top), frame);

        // The kept calls, in order, are calls of the whole run.
        size_t next = 0, kept = 0, total = 0;
        for (const pt::Call& call : all)
            total += IsDrawingCall(call) ? 1 : 0;
        for (const pt::Call& call : some) {
            if (!IsDrawingCall(call))
                continue;
            ++kept;
            while (next < all.size() &&
                   !(all[next].op == call.op && all[next].values == call.values &&
                     all[next].text == call.text))
                ++next;
            ASSERT_LT(next, all.size()) << call.op << " is not a call of the whole rulers";
            ++next;
        }
        EXPECT_LT(kept, total) << "nothing was left out";

        // Exactly the whole frame's pixels in that region.
        long differing = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x)
                differing += frame.at(x, y) != wholeFrame.at(x + part.left, y + part.top) ? 1 : 0;
        }
        EXPECT_EQ(0, differing) << "pixels differ from the whole rulers' frame";
    }
}

// Grid lines and ticks as wide as the target each cover all of it with an opaque colour
// where the plate fills the target (zoomed in): what the rulers drew before the last of
// them is hidden, and is not drawn (ten thousand fills of the whole target, before). The
// frame is what the last covering element and what follows it make: every pixel the grid
// colour of the Y ruler's last line.
TEST_F(RulerTest, LinesThatCoverTheTargetHideWhatCameBefore) {
    static const struct {
        const char* name;
        float pitch, lineWidth;
    } cases[] = {
        {"pitch 0.15, lines 1e30 wide", 0.15f, 1e30f},
        {"pitch 30, lines 1e6 wide", 30.0f, 1e6f},
        {"pitch 300, lines 2000 wide", 300.0f, 2000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDrawData_Glass glass;
        glass.m_fRulerPitchX = glass.m_fRulerPitchY = c.pitch;
        glass.m_fRulerLineWidth = c.lineWidth;
        ID2D1HwndRenderTarget* pTarget = m_map->m_pRenderTarget;
        pTarget->BeginDraw();
        pTarget->Clear(D2D1::ColorF(1, 1, 1, 1));
        pTarget->SetTransform(D2D1::Matrix3x2F(4, 0, 0, 4, -2000, -2000));
        pt::StartJournal();
        m_map->UpdateGlassRuler(pTarget, &glass, D2D1::SizeF(1, 1));
        const std::vector<pt::Call> calls = pt::Journal();
        pt::StopJournal();
        pTarget->SetTransform(D2D1::Matrix3x2F::Identity());
        pTarget->EndDraw();
        const pt::Image frame = pt::CaptureWindow(m_map->GetSafeHwnd());
        ExpectFiniteDrawing(calls);
        // From the last covering position on: its line, its tick and what comes after.
        EXPECT_LE(CallsOf(calls, "DrawLine").size(), 2u);
        long other = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                other += (frame.at(x, y) & 0xFFFFFFu) != (glass.m_nLineColor & 0xFFFFFFu) ? 1 : 0;
        EXPECT_EQ(0, other) << "pixels that the last covering line does not give its colour";
    }
}

// Labels whose glyphs are far larger than the target are not laid out at all; the lines
// that cross it are still drawn.
TEST_F(RulerTest, LabelsFarLargerThanTheTargetAreLeftOut) {
    static const struct {
        float zoom;
        bool labels;
    } cases[] = {{1.0f, true}, {2.0f, true}, {1000.0f, false}, {1e20f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "transform scale " << c.zoom);
        // Glass (0, 0) at the middle of the target, so that the first lines of both rulers
        // cross it and the labels of position 0 lie around it.
        pt::Image frame;
        const std::vector<pt::Call> calls =
            DrawRulerOnto(*m_map, D2D1::Matrix3x2F(c.zoom, 0, 0, c.zoom, 300, 200), frame);
        EXPECT_EQ(c.labels, !CallsOf(calls, "CreateTextLayout").empty());
        EXPECT_GE(CallsOf(calls, "DrawLine").size(), 4u) << "the lines at position 0";
        ExpectFiniteDrawing(calls);
    }
}

TEST_F(RulerTest, FailuresLeaveOutWhatCouldNotBeMadeAndReleaseTheRest) {
    // The releases of the brushes (black #1, grid #2) and of the text format, in order.
    const std::vector<std::string> kAll = {"Release IDWriteTextFormat#1",
                                           "Release ID2D1SolidColorBrush#1",
                                           "Release ID2D1SolidColorBrush#2"};
    const struct {
        const char* op;
        int nth;
        size_t lines, labels;
        std::vector<std::string> releases;
    } cases[] = {
        {"CreateSolidColorBrush", 1, 0, 0, {}},
        {"CreateSolidColorBrush", 2, 0, 0, {"Release ID2D1SolidColorBrush#1"}},
        {"CreateTextFormat",
         1,
         0,
         0,
         {"Release ID2D1SolidColorBrush#1", "Release ID2D1SolidColorBrush#2"}},
        {"CreateTextLayout", 2, 22, 10, kAll},
        {"CreateTextLayout", 7, 22, 10, kAll},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.op << " #" << c.nth);
        long nLive = pt::LiveObjectCount();
        pt::FailCall(c.op, c.nth, E_FAIL);
        CDrawData_Glass glass;
        std::vector<pt::Call> calls = DrawRuler(glass, D2D1::SizeF(1, 1));
        pt::ClearFaults();
        EXPECT_EQ(c.lines, CallsOf(calls, "DrawLine").size());
        EXPECT_EQ(c.labels, CallsOf(calls, "DrawTextLayout").size());
        EXPECT_EQ(nLive, pt::LiveObjectCount());
        std::vector<std::string> releases;
        for (const std::string& op : OpsWithReleases(calls, {})) {
            if (op.find("IDWriteTextLayout") == std::string::npos)
                releases.push_back(op);
        }
        ExpectSequence(c.releases, releases);
    }
}

TEST_F(RulerTest, MissingTextFactoryDrawsNothingAndReleasesTheBrushes) {
    SafeReleaseForTest(&m_map->m_pDWriteFactory);
    long nLive = pt::LiveObjectCount();
    CDrawData_Glass glass;
    std::vector<pt::Call> calls = DrawRuler(glass, D2D1::SizeF(1, 1));
    EXPECT_EQ(2u, CallsOf(calls, "CreateSolidColorBrush").size());
    EXPECT_TRUE(CallsOf(calls, "DrawLine").empty());
    EXPECT_EQ(nLive, pt::LiveObjectCount());
    ExpectSequence({"Release ID2D1SolidColorBrush#1", "Release ID2D1SolidColorBrush#2"},
                   OpsWithReleases(calls, {}));
}

} // namespace
} // namespace gdm_test
