// Bad input through the public API and the records: NaN, infinities, zero, negative, huge
// and tiny values for the zoom level, the plate size, the pitches, the line widths, the
// opacities, the mark size, the cell rectangles and the colours; out-of-range corners;
// client sizes of 0 x 0, 1 x 1 and beyond the largest bitmap; mouse positions at and past
// the 16-bit range. Each case must finish its paint (a hang guard aborts after a bound far
// above any sane paint), trip no sanitizer (the sanitizer build runs this suite), leave no
// platform object behind, and the map must come back whole once a sane value returns.
#include "robustness_support.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

namespace gdm_robust {
namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 200;

// A paint that takes longer than this is taken for a hang. The slowest legitimate case
// here (a ruler pitch so small that both rulers reach their cap of positions) takes a
// second or two under the sanitizers; the bound is a hang detector, not a speed figure.
constexpr std::chrono::seconds kPaintBound(300);

// The recovered frame comes from the same drawing calls as the clean one.
constexpr int kSameFrameTolerance = 0;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kDenorm = std::numeric_limits<float>::denorm_min();

// Drawing calls, and calls that carry sizes into drawing, whose numbers must be finite
// whenever every number the host gave is finite.
const char* const kDrawingOps[] = {"DrawLine",
                                   "DrawRectangle",
                                   "FillRectangle",
                                   "DrawTextLayout",
                                   "BeginFigure",
                                   "AddLine",
                                   "FillGeometry",
                                   "DrawBitmap",
                                   "CreateTextLayout",
                                   "SetTransform",
                                   "CreateCompatibleRenderTarget"};

void ExpectFiniteDrawing(const std::vector<pt::Call>& calls) {
    int reported = 0;
    for (const pt::Call& call : calls) {
        if (std::find(std::begin(kDrawingOps), std::end(kDrawingOps), call.op) ==
            std::end(kDrawingOps))
            continue;
        for (size_t i = 0; i < call.values.size(); ++i) {
            if (!std::isfinite(call.values[i]) && reported++ < 5) {
                ADD_FAILURE() << call.op << " value " << i << " is " << call.values[i] << " ("
                              << call.text << ")";
            }
        }
    }
}

class BadInput : public RobustnessTest {
protected:
    void SetUp() override {
        RobustnessTest::SetUp();
        m_host.reset(new HostWindow(kWidth + 100, kHeight + 100));
        m_map.reset(new CTestMap(m_host->wnd()));
        ASSERT_TRUE(CreateControl(*m_map, *m_host->wnd(), kWidth, kHeight));
        PaintPending(m_map->GetSafeHwnd());
        m_clean = pt::CaptureWindow(m_map->GetSafeHwnd());
        ASSERT_FALSE(IsUniform(m_clean));
    }

    void TearDown() override {
        if (m_map && m_map->GetSafeHwnd())
            m_map->DestroyWindow();
        m_map.reset();
        m_host.reset();
        RobustnessTest::TearDown();
    }

    // Paints under the hang guard, with the journal on so that the drawing calls can be
    // checked; returns the frame.
    pt::Image GuardedPaint(const std::string& what, std::vector<pt::Call>* calls = nullptr) {
        if (calls)
            pt::StartJournal();
        {
            HangGuard guard(what, kPaintBound);
            PaintPending(m_map->GetSafeHwnd());
        }
        if (calls)
            *calls = pt::Journal();
        pt::StopJournal();
        pt::ClearJournal();
        return pt::CaptureWindow(m_map->GetSafeHwnd());
    }

    // Paints the map with every part left out by its own values (transparent plate and
    // cells, no ruler positions, no mark) and returns the frame; the control is left as
    // it was, its layers released.
    pt::Image EmptyMapFrame() {
        CDrawData_Glass glass;
        glass.m_fLineOpacity = glass.m_fFillOpacity = 0.0f;
        glass.m_fRulerPitchX = glass.m_fRulerPitchY = 0.0f;
        glass.m_nMarkCorner = 4;
        const std::vector<CDrawData> cells = m_map->m_vecCell;
        for (CDrawData& cell : m_map->m_vecCell)
            cell.m_fLineOpacity = cell.m_fFillOpacity = 0.0f;
        m_map->SetDrawData_Glass(glass);
        m_map->ReleaseAllLayers();
        pt::Image frame = GuardedPaint("empty map");
        m_map->SetDrawData_Glass(CDrawData_Glass());
        m_map->m_vecCell = cells;
        m_map->ReleaseAllLayers();
        return frame;
    }

    void ExpectRecovered(const std::string& name) {
        pt::Image frame = GuardedPaint(name + " (recovery)");
        EXPECT_TRUE(FramesMatch(frame, m_clean, kSameFrameTolerance, "bad-input-" + name))
            << "the map does not come back whole after a sane value returns";
    }

    std::unique_ptr<HostWindow> m_host;
    std::unique_ptr<CTestMap> m_map;
    pt::Image m_clean;
};

TEST_F(BadInput, ZoomLevels) {
    // The frame of a map with nothing on it but the background and the frame: what a view
    // that cannot be drawn must show (its layers are made, and stay empty).
    const pt::Image empty = EmptyMapFrame();
    ASSERT_GT(CompareFrames(empty, m_clean, kSameFrameTolerance).count, 0);
    static const struct {
        const char* name;
        float zoom;
        bool undrawable; // the view scale or the transform is zero or not finite
    } cases[] = {
        {"NaN", kNaN, true},
        {"+infinity", kInf, true},
        {"-infinity", -kInf, true},
        {"zero", 0.0f, true},
        {"negative zero", -0.0f, true},
        {"negative", -0.9f, false},
        {"huge", 1e30f, false},
        // The scale is finite, but the centring offset overflows.
        {"largest float", FLT_MAX, true},
        {"tiny", 1e-30f, false},
        // The scale underflows to zero.
        {"denormal", kDenorm, true},
        {"large", 1e6f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_map->SetMapZoomLevel(c.zoom);
        std::vector<pt::Call> calls;
        pt::Image frame = GuardedPaint(std::string("zoom ") + c.name, &calls);
        EXPECT_EQ(kWidth, frame.width);
        // A finite zoom gives finite numbers to every drawing call; a NaN or infinite one
        // leaves the scale-dependent parts undrawn.
        ExpectFiniteDrawing(calls);
        if (c.undrawable) {
            EXPECT_TRUE(FramesMatch(frame, empty, kSameFrameTolerance,
                                    std::string("bad-input-zoom-empty-") + c.name))
                << "a view that cannot be drawn shows more than the background and the frame";
        }
        m_map->SetMapZoomLevel(0.9f);
        ExpectRecovered(std::string("zoom-") + c.name);
    }
}

// A finite zoom so small that dividing the on-screen lengths by the view scale would
// overflow (the ruler's label box is 14 / scale, its ticks 5 / scale, the stroke widths
// width / scale): nothing that would need such a scale may reach a drawing call, and the
// map shows as a view that cannot be drawn (background and frame only).
TEST_F(BadInput, TinyFiniteZoomGivesFiniteDrawing) {
    static const struct {
        const char* name;
        float zoom;
    } cases[] = {{"smallest normal", FLT_MIN}, {"1e-37", 1e-37f}, {"1e-34", 1e-34f}};
    const pt::Image empty = EmptyMapFrame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_map->SetMapZoomLevel(c.zoom);
        std::vector<pt::Call> calls;
        pt::Image frame = GuardedPaint(std::string("zoom ") + c.name, &calls);
        ExpectFiniteDrawing(calls);
        EXPECT_TRUE(FramesMatch(frame, empty, kSameFrameTolerance,
                                std::string("bad-input-tiny-zoom-empty-") + c.name));
        m_map->SetMapZoomLevel(0.9f);
        ExpectRecovered(std::string("zoom-") + c.name);
    }
}

// Huge line widths and mark sizes under a small but usable zoom: the length divided by the
// scale overflows although every number the host gave is finite. Each element whose divided
// length is not finite is left out by itself and the rest of the map is still drawn: the
// plate's outline (its fill stays), the ruler lines (their labels stay), the corner mark.
// Whatever was made for a left-out element is released.
TEST_F(BadInput, HugeLengthsAtSmallZoomGiveFiniteDrawing) {
    const float kHuge = 1e30f;
    static const struct {
        const char* name;
        bool hugeLineWidth, hugeRulerLineWidth, hugeMarkSize;
    } cases[] = {
        {"plate line width", true, false, false},
        {"ruler line width", false, true, false},
        {"mark size", false, false, true},
        {"all three", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDrawData_Glass glass;
        if (c.hugeLineWidth)
            glass.m_fLineWidth = kHuge;
        if (c.hugeRulerLineWidth)
            glass.m_fRulerLineWidth = kHuge;
        if (c.hugeMarkSize)
            glass.m_fMarkSize = kHuge;
        // The layers of the sane map are alive now; the rebuilt ones take their place.
        const long liveBefore = pt::LiveObjectCount();
        m_map->SetDrawData_Glass(glass);
        m_map->SetMapZoomLevel(1e-8f); // releases the layers: both are rebuilt
        std::vector<pt::Call> calls;
        GuardedPaint(std::string("huge ") + c.name + " at zoom 1e-8", &calls);
        ExpectFiniteDrawing(calls);
        EXPECT_EQ(liveBefore, pt::LiveObjectCount()) << "objects of a left-out element leaked";

        // The plate and the cell are told apart (and from the frame) by their rectangles.
        auto startsWith = [](const pt::Call& call, const D2D1_RECT_F& rc) {
            const double v[] = {rc.left, rc.top, rc.right, rc.bottom};
            return call.values.size() >= 4 &&
                   std::equal(std::begin(v), std::end(v), call.values.begin());
        };
        const D2D1_RECT_F rcCell = m_map->m_vecCell.front().m_rcDraw;
        int plateFills = 0, plateOutlines = 0, cellOutlines = 0, lines = 0, labels = 0, formats = 0,
            marks = 0;
        for (const pt::Call& call : calls) {
            if (call.op == "FillRectangle" && startsWith(call, glass.m_rcDraw))
                ++plateFills;
            else if (call.op == "DrawRectangle" && startsWith(call, glass.m_rcDraw))
                ++plateOutlines;
            else if (call.op == "DrawRectangle" && startsWith(call, rcCell))
                ++cellOutlines;
            else if (call.op == "DrawLine")
                ++lines;
            else if (call.op == "DrawTextLayout")
                ++labels;
            else if (call.op == "CreateTextFormat")
                ++formats;
            else if (call.op == "FillGeometry")
                ++marks;
        }
        EXPECT_EQ(1, plateFills) << "the plate's fill does not depend on the scale";
        EXPECT_EQ(c.hugeLineWidth ? 0 : 1, plateOutlines);
        EXPECT_EQ(1, cellOutlines) << "the cell's outline has a width of its own";
        // The default rulers: six X and five Y positions, two lines and a label at each.
        EXPECT_EQ(c.hugeRulerLineWidth ? 0 : 22, lines);
        EXPECT_EQ(11, labels) << "the labels do not depend on the line width";
        EXPECT_EQ(1, formats);
        EXPECT_EQ(c.hugeMarkSize ? 0 : 1, marks);

        m_map->SetDrawData_Glass(CDrawData_Glass());
        m_map->SetMapZoomLevel(0.9f);
        ExpectRecovered(std::string("huge-lengths-small-zoom-") + FileSafe(c.name));
    }
}

// Views that once stalled a paint for seconds or minutes: pitches tiny against the plate,
// zooms that put the labels' glyphs far beyond the layer, plates of extreme sizes. Each
// paint builds both layers; its time is printed (release builds stay well under a second a
// paint, journal included), and it must finish under the hang guard, give finite numbers
// to the drawing calls and leave nothing behind.
TEST_F(BadInput, CostOfARulerPaintFollowsWhatIsOnScreen) {
    static const struct {
        const char* name;
        float width, height, pitch, zoom;
        int origin;
    } cases[] = {
        {"default plate, pitch 0.001", 1500, 1300, 0.001f, 0.9f, 0},
        {"default plate, pitch 0.001, zoom 1e30", 1500, 1300, 0.001f, 1e30f, 0},
        {"default plate, pitch 0.001, zoom 1e30, origin 3", 1500, 1300, 0.001f, 1e30f, 3},
        {"default plate, pitch 0.001, zoom 1e6", 1500, 1300, 0.001f, 1e6f, 0},
        {"default plate, pitch 0.01, zoom 1000", 1500, 1300, 0.01f, 1000.0f, 0},
        {"default plate, pitch 0.1, zoom 100", 1500, 1300, 0.1f, 100.0f, 1},
        {"default plate, pitch 1, zoom 30", 1500, 1300, 1.0f, 30.0f, 2},
        {"plate 1e-30, pitch 1e-35", 1e-30f, 1e-30f, 1e-35f, 0.9f, 0},
        {"plate 1e7, pitch 1", 1e7f, 1e7f, 1.0f, 0.9f, 0},
        {"plate 1e7, pitch 1, zoom 1e4", 1e7f, 1e7f, 1.0f, 1e4f, 0},
        {"plate 1e30, pitch 1e25", 1e30f, 1e30f, 1e25f, 0.9f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDrawData_Glass glass;
        glass.m_fGlassWidth = c.width;
        glass.m_fGlassHeight = c.height;
        glass.m_fRulerPitchX = glass.m_fRulerPitchY = c.pitch;
        glass.m_nOriginCorner = c.origin;
        m_map->SetDrawData_Glass(glass);
        m_map->SetMapZoomLevel(c.zoom);
        m_map->ReleaseAllLayers();
        pt::ResetCallCounts();
        std::vector<pt::Call> calls;
        const auto start = std::chrono::steady_clock::now();
        GuardedPaint(c.name, &calls);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        ExpectFiniteDrawing(calls);
        std::printf("[ paint    ] %-50s %8.3f s, %7ld labels\n", c.name, took.count(),
                    pt::CallCount("CreateTextLayout"));

        m_map->SetDrawData_Glass(CDrawData_Glass());
        m_map->SetMapZoomLevel(0.9f);
        m_map->ReleaseAllLayers();
        ExpectRecovered(std::string("ruler-cost-") + FileSafe(c.name));
    }
}

// Crowded rulers at client sizes up to 3840 x 2160: ten thousand ruler positions a side with
// pens from one pixel to wider than the client, a pitch of 0.001 and a plate three billion
// units wide without a fitted view. Each paint builds every layer; its time is printed (the
// aim is a second a paint in a release build; docs/robustness.md says which still take
// longer), and it must finish under the hang guard and give finite numbers to the drawing
// calls. Builds without NDEBUG (debug, sanitizers) paint the smallest client alone, to keep
// their runs short: the larger ones check nothing more of those numbers.
TEST_F(BadInput, CrowdedRulersAtEveryClientSize) {
    static const struct {
        int width, height;
    } sizes[] = {
        {600, 400},
#ifdef NDEBUG
        {1920, 1080},
        {3840, 2160},
#endif
    };
    static const struct {
        const char* name;
        float width, height, pitch, pen;
        int origin;
    } views[] = {
        {"pitch 0.15, pen 1", 1500, 1300, 0.15f, 1.0f, 0},
        {"pitch 0.15, pen 1000", 1500, 1300, 0.15f, 1000.0f, 0},
        {"pitch 0.15, pen 1e30", 1500, 1300, 0.15f, 1e30f, 0},
        {"pitch 0.001", 1500, 1300, 0.001f, 1.0f, 0},
        {"plate 3e9 x 1300, pitch 1300, origin 4", 3e9f, 1300, 1300.0f, 1.0f, 4},
    };
    static const struct {
        const char* name;
        int style;
    } styles[] = {{"classic", GDM_RULERS_CLASSIC}, {"readable", GDM_RULERS_READABLE}};
    for (const auto& size : sizes) {
        m_map->DestroyWindow();
        ASSERT_TRUE(CreateControl(*m_map, *m_host->wnd(), size.width, size.height));
        for (const auto& view : views) {
            for (const auto& style : styles) {
                const std::string name = std::to_string(size.width) + " x " +
                                         std::to_string(size.height) + ", " + view.name + ", " +
                                         style.name;
                SCOPED_TRACE(name);
                CDrawData_Glass glass;
                glass.m_fGlassWidth = view.width;
                glass.m_fGlassHeight = view.height;
                glass.m_fRulerPitchX = glass.m_fRulerPitchY = view.pitch;
                glass.m_fRulerLineWidth = view.pen;
                glass.m_nOriginCorner = view.origin;
                m_map->SetDrawData_Glass(glass);
                m_map->SetRulerStyle(style.style);
                m_map->ReleaseAllLayers();
                pt::ResetCallCounts();
                std::vector<pt::Call> calls;
                const auto start = std::chrono::steady_clock::now();
                GuardedPaint(name, &calls);
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                ExpectFiniteDrawing(calls);
                const long lines = std::count_if(calls.begin(), calls.end(), [](const pt::Call& k) {
                    return k.op == "DrawLine";
                });
                std::printf("[ paint    ] %-62s %7.3f s, %6ld lines, %6ld labels\n",
                            name.c_str(), took.count(), lines, pt::CallCount("CreateTextLayout"));
            }
        }
    }
    m_map->SetRulerStyle(GDM_RULERS_CLASSIC);
    m_map->SetDrawData_Glass(CDrawData_Glass());
    m_map->DestroyWindow();
    ASSERT_TRUE(CreateControl(*m_map, *m_host->wnd(), kWidth, kHeight));
    ExpectRecovered("crowded-rulers");
}

// Each case changes fields of the glass record; the record is then handed over, the layers
// released and the map painted.
TEST_F(BadInput, GlassRecords) {
    static const struct {
        const char* name;
        // Every number the host gave is finite, so every drawing call must get finite
        // numbers too (checked on the journal).
        bool checkFinite;
        void (*apply)(CDrawData_Glass&);
    } cases[] = {
        {"plate size zero", true,
         [](CDrawData_Glass& g) { g.m_fGlassWidth = g.m_fGlassHeight = 0.0f; }},
        {"plate width zero", true, [](CDrawData_Glass& g) { g.m_fGlassWidth = 0.0f; }},
        {"plate size negative", true,
         [](CDrawData_Glass& g) { g.m_fGlassWidth = g.m_fGlassHeight = -1500.0f; }},
        {"plate size NaN", false,
         [](CDrawData_Glass& g) { g.m_fGlassWidth = g.m_fGlassHeight = kNaN; }},
        {"plate size infinite", false,
         [](CDrawData_Glass& g) { g.m_fGlassWidth = g.m_fGlassHeight = kInf; }},
        {"plate size huge", true,
         [](CDrawData_Glass& g) { g.m_fGlassWidth = g.m_fGlassHeight = 1e30f; }},
        {"plate size largest float", true,
         [](CDrawData_Glass& g) { g.m_fGlassWidth = g.m_fGlassHeight = FLT_MAX; }},
        {"plate size tiny", true,
         [](CDrawData_Glass& g) { g.m_fGlassWidth = g.m_fGlassHeight = 1e-30f; }},
        {"plate size denormal", true,
         [](CDrawData_Glass& g) { g.m_fGlassWidth = g.m_fGlassHeight = kDenorm; }},
        {"pitch zero", true,
         [](CDrawData_Glass& g) { g.m_fRulerPitchX = g.m_fRulerPitchY = 0.0f; }},
        {"pitch negative", true,
         [](CDrawData_Glass& g) { g.m_fRulerPitchX = g.m_fRulerPitchY = -300.0f; }},
        {"pitch NaN", false,
         [](CDrawData_Glass& g) { g.m_fRulerPitchX = g.m_fRulerPitchY = kNaN; }},
        {"pitch infinite", false,
         [](CDrawData_Glass& g) { g.m_fRulerPitchX = g.m_fRulerPitchY = kInf; }},
        {"pitch -infinite", false,
         [](CDrawData_Glass& g) { g.m_fRulerPitchX = g.m_fRulerPitchY = -kInf; }},
        {"pitch huge", true,
         [](CDrawData_Glass& g) { g.m_fRulerPitchX = g.m_fRulerPitchY = 1e30f; }},
        {"pitch denormal", true,
         [](CDrawData_Glass& g) { g.m_fRulerPitchX = g.m_fRulerPitchY = kDenorm; }},
        // Millions of positions on each ruler, all of them on screen: the cap keeps the
        // paint bounded. Its 160,000 drawing calls are not journaled.
        {"pitch tiny", false,
         [](CDrawData_Glass& g) { g.m_fRulerPitchX = g.m_fRulerPitchY = 1e-3f; }},
        // Positions beyond 2^31 have no integer label.
        {"plate beyond 2^31", true,
         [](CDrawData_Glass& g) {
             g.m_fGlassWidth = g.m_fGlassHeight = 1e10f;
             g.m_fRulerPitchX = g.m_fRulerPitchY = 1e9f;
         }},
        {"ruler line width zero", true, [](CDrawData_Glass& g) { g.m_fRulerLineWidth = 0.0f; }},
        {"ruler line width negative", true,
         [](CDrawData_Glass& g) { g.m_fRulerLineWidth = -1.0f; }},
        {"ruler line width NaN", false, [](CDrawData_Glass& g) { g.m_fRulerLineWidth = kNaN; }},
        {"ruler line width infinite", false,
         [](CDrawData_Glass& g) { g.m_fRulerLineWidth = kInf; }},
        {"ruler line width huge", true, [](CDrawData_Glass& g) { g.m_fRulerLineWidth = 1e30f; }},
        {"line width NaN", false, [](CDrawData_Glass& g) { g.m_fLineWidth = kNaN; }},
        {"line width infinite", false, [](CDrawData_Glass& g) { g.m_fLineWidth = kInf; }},
        {"line width negative", true, [](CDrawData_Glass& g) { g.m_fLineWidth = -5.0f; }},
        {"line width huge", true, [](CDrawData_Glass& g) { g.m_fLineWidth = 1e30f; }},
        {"opacities NaN", false,
         [](CDrawData_Glass& g) { g.m_fLineOpacity = g.m_fFillOpacity = kNaN; }},
        {"opacities infinite", false,
         [](CDrawData_Glass& g) { g.m_fLineOpacity = g.m_fFillOpacity = kInf; }},
        {"opacities negative", true,
         [](CDrawData_Glass& g) { g.m_fLineOpacity = g.m_fFillOpacity = -1.0f; }},
        {"opacities above one", true,
         [](CDrawData_Glass& g) { g.m_fLineOpacity = g.m_fFillOpacity = 7.0f; }},
        {"opacities huge", true,
         [](CDrawData_Glass& g) { g.m_fLineOpacity = g.m_fFillOpacity = 1e30f; }},
        {"mark size zero", true, [](CDrawData_Glass& g) { g.m_fMarkSize = 0.0f; }},
        {"mark size negative", true, [](CDrawData_Glass& g) { g.m_fMarkSize = -10.0f; }},
        {"mark size NaN", false, [](CDrawData_Glass& g) { g.m_fMarkSize = kNaN; }},
        {"mark size infinite", false, [](CDrawData_Glass& g) { g.m_fMarkSize = kInf; }},
        {"mark size huge", true, [](CDrawData_Glass& g) { g.m_fMarkSize = 1e30f; }},
        {"plate rectangle NaN", false,
         [](CDrawData_Glass& g) { g.m_rcDraw = D2D1::RectF(kNaN, kNaN, kNaN, kNaN); }},
        {"plate rectangle infinite", false,
         [](CDrawData_Glass& g) { g.m_rcDraw = D2D1::RectF(-kInf, -kInf, kInf, kInf); }},
        {"plate rectangle inverted", true,
         [](CDrawData_Glass& g) { g.m_rcDraw = D2D1::RectF(1500, 1300, 0, 0); }},
        {"plate rectangle huge", true,
         [](CDrawData_Glass& g) { g.m_rcDraw = D2D1::RectF(-1e30f, -1e30f, 1e30f, 1e30f); }},
        {"plate rectangle largest floats", true,
         [](CDrawData_Glass& g) {
             g.m_rcDraw = D2D1::RectF(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX);
         }},
        {"colours with high bits", true,
         [](CDrawData_Glass& g) {
             g.m_nLineColor = g.m_nFillColor = g.m_nMarkColor = 0xFFFFFFFFu;
         }},
        {"origin corner INT_MIN", true, [](CDrawData_Glass& g) { g.m_nOriginCorner = INT_MIN; }},
        {"origin corner INT_MAX", true, [](CDrawData_Glass& g) { g.m_nOriginCorner = INT_MAX; }},
        {"origin corner -1", true, [](CDrawData_Glass& g) { g.m_nOriginCorner = -1; }},
        {"mark corner INT_MIN", true, [](CDrawData_Glass& g) { g.m_nMarkCorner = INT_MIN; }},
        {"mark corner 4", true, [](CDrawData_Glass& g) { g.m_nMarkCorner = 4; }},
        {"everything NaN", false,
         [](CDrawData_Glass& g) {
             g.m_fGlassWidth = g.m_fGlassHeight = g.m_fRulerPitchX = g.m_fRulerPitchY = kNaN;
             g.m_fRulerLineWidth = g.m_fMarkSize = g.m_fLineWidth = kNaN;
             g.m_fLineOpacity = g.m_fFillOpacity = kNaN;
             g.m_rcDraw = D2D1::RectF(kNaN, kNaN, kNaN, kNaN);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDrawData_Glass glass;
        c.apply(glass);
        m_map->SetDrawData_Glass(glass);
        m_map->ReleaseAllLayers();
        std::vector<pt::Call> calls;
        pt::Image frame = GuardedPaint(c.name, c.checkFinite ? &calls : nullptr);
        EXPECT_EQ(kWidth, frame.width);
        if (c.checkFinite)
            ExpectFiniteDrawing(calls);

        m_map->SetDrawData_Glass(CDrawData_Glass());
        m_map->ReleaseAllLayers();
        ExpectRecovered(std::string("glass-") + c.name);
    }
}

TEST_F(BadInput, Cells) {
    static const struct {
        const char* name;
        bool checkFinite; // as for the glass records
        void (*apply)(CDrawData&);
    } cases[] = {
        {"rectangle NaN", false,
         [](CDrawData& d) { d.m_rcDraw = D2D1::RectF(kNaN, 100, 400, kNaN); }},
        {"rectangle infinite", false,
         [](CDrawData& d) { d.m_rcDraw = D2D1::RectF(-kInf, -kInf, kInf, kInf); }},
        {"rectangle inverted", true,
         [](CDrawData& d) { d.m_rcDraw = D2D1::RectF(400, 400, 100, 100); }},
        {"rectangle huge", true,
         [](CDrawData& d) { d.m_rcDraw = D2D1::RectF(-1e30f, -1e30f, 1e30f, 1e30f); }},
        {"rectangle largest floats", true,
         [](CDrawData& d) { d.m_rcDraw = D2D1::RectF(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX); }},
        {"rectangle empty", true,
         [](CDrawData& d) { d.m_rcDraw = D2D1::RectF(200, 200, 200, 200); }},
        {"rectangle denormal", true,
         [](CDrawData& d) { d.m_rcDraw = D2D1::RectF(0, 0, kDenorm, kDenorm); }},
        {"line width NaN", false, [](CDrawData& d) { d.m_fLineWidth = kNaN; }},
        {"line width infinite", false, [](CDrawData& d) { d.m_fLineWidth = kInf; }},
        {"line width negative", true, [](CDrawData& d) { d.m_fLineWidth = -3.0f; }},
        {"line width huge", true, [](CDrawData& d) { d.m_fLineWidth = 1e30f; }},
        {"opacities NaN", false, [](CDrawData& d) { d.m_fLineOpacity = d.m_fFillOpacity = kNaN; }},
        {"opacities negative", true,
         [](CDrawData& d) { d.m_fLineOpacity = d.m_fFillOpacity = -0.5f; }},
        {"opacities huge", true, [](CDrawData& d) { d.m_fLineOpacity = d.m_fFillOpacity = 1e30f; }},
        {"colours with high bits", true,
         [](CDrawData& d) { d.m_nLineColor = d.m_nFillColor = 0xFF123456u; }},
    };
    const std::vector<CDrawData> saneCells = m_map->m_vecCell;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDrawData cell = saneCells.front();
        c.apply(cell);
        // The bad cell between two sane copies: it must not spoil its neighbours either.
        m_map->m_vecCell = {saneCells.front(), cell, saneCells.front()};
        m_map->ReleaseAllLayers();
        std::vector<pt::Call> calls;
        GuardedPaint(c.name, &calls);
        if (c.checkFinite)
            ExpectFiniteDrawing(calls);

        m_map->m_vecCell = saneCells;
        m_map->ReleaseAllLayers();
        ExpectRecovered(std::string("cell-") + c.name);
    }
    // No cells at all still builds (and caches) an empty cell layer.
    m_map->m_vecCell.clear();
    m_map->ReleaseAllLayers();
    GuardedPaint("no cells");
    EXPECT_NE(nullptr, m_map->m_pCellLayer);
    m_map->m_vecCell = saneCells;
    m_map->ReleaseAllLayers();
    ExpectRecovered("cell-none");
}

TEST_F(BadInput, BackgroundColourWithHighBits) {
    m_map->SetMapBackColor(0xFFFFFFFFu);
    pt::Image frame = GuardedPaint("background 0xFFFFFFFF");
    // Bits 24 to 31 are ignored: the background stays white (the default is 0xFFFFFF).
    EXPECT_TRUE(FramesMatch(frame, m_clean, kSameFrameTolerance, "bad-input-background-high-bits"));
    m_map->SetMapBackColor(0x00FFFFFFu);
    ExpectRecovered("background");
}

// Client sizes that give no pixels, one pixel, or more than a layer (or any bitmap) may
// hold. Each is made as a second window of the same control object; then a window of the
// ordinary size on the same object must show the whole map again.
TEST_F(BadInput, ClientSizes) {
    ASSERT_NE(nullptr, m_map->m_pRenderTarget);
    const int maxBitmap = static_cast<int>(m_map->m_pRenderTarget->GetMaximumBitmapSize());
    ASSERT_GT(maxBitmap, 4);
    const struct {
        const char* name;
        int width;
        int height;
    } cases[] = {
        {"0 x 0", 0, 0},
        {"1 x 1", 1, 1},
        {"1 x 0", 1, 0},
        {"0 x 1", 0, 1},
        {"a quarter of the largest bitmap plus one, wide", maxBitmap / 4 + 1, 2},
        {"a quarter of the largest bitmap plus one, tall", 2, maxBitmap / 4 + 1},
        {"the largest bitmap, wide", maxBitmap, 1},
        {"beyond the largest bitmap, wide", maxBitmap + 1, 1},
        {"beyond the largest bitmap, tall", 1, maxBitmap + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_map->DestroyWindow();
        ASSERT_TRUE(CreateControl(*m_map, *m_host->wnd(), c.width, c.height));
        GuardedPaint(c.name);
        m_map->SetMapZoomLevel(1.5f);
        GuardedPaint(std::string(c.name) + " after a zoom change");
        m_map->SetMapZoomLevel(0.9f);

        m_map->DestroyWindow();
        ASSERT_TRUE(CreateControl(*m_map, *m_host->wnd(), kWidth, kHeight));
        ExpectRecovered(std::string("size-") + c.name);
    }
}

// Mouse positions at and beyond the 16-bit range. Messages carry 16-bit signed positions;
// the handlers, being public, can also be called with any CPoint.
TEST_F(BadInput, MousePositions) {
    m_map->SetParentWnd(m_host->wnd());
    HWND hwnd = m_map->GetSafeHwnd();
    static const struct {
        const char* name;
        DWORD lParam;
    } messages[] = {
        {"32767, 32767", 0x7FFF7FFFu}, {"-32768, -32768", 0x80008000u}, {"-1, -1", 0xFFFFFFFFu},
        {"32767, 0", 0x00007FFFu},     {"0, -32768", 0x80000000u},
    };
    for (const auto& m : messages) {
        SCOPED_TRACE(m.name);
        HostWindow::Received().clear();
        ::SendMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, static_cast<LPARAM>(m.lParam));
        ::SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON,
                       static_cast<LPARAM>(static_cast<LONG>(m.lParam)));
        EXPECT_TRUE(HostWindow::Received().empty())
            << "a position outside the client was forwarded";
    }

    static const struct {
        const char* name;
        int x;
        int y;
    } points[] = {
        {"INT_MAX, INT_MAX", INT_MAX, INT_MAX},
        {"INT_MIN, INT_MIN", INT_MIN, INT_MIN},
        {"65536 + 10, 20", 65536 + 10, 20},
        {"10, 65536 + 20", 10, 65536 + 20},
        {"-65536 + 10, 20", -65536 + 10, 20},
        {"kWidth, 0", kWidth, 0},
        {"0, kHeight", 0, kHeight},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.name);
        HostWindow::Received().clear();
        m_map->OnMouseMove(0, CPoint(p.x, p.y));
        m_map->OnLButtonDown(MK_LBUTTON, CPoint(p.x, p.y));
        m_map->OnLButtonUp(0, CPoint(p.x, p.y));
        // Outside the client area (the 16-bit wrap of 65546 is 10, but the point itself is
        // outside): nothing is forwarded.
        EXPECT_TRUE(HostWindow::Received().empty())
            << "a position outside the client was forwarded";
    }

    // A sane position afterwards is forwarded exactly.
    HostWindow::Received().clear();
    ::SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
    ASSERT_EQ(1u, HostWindow::Received().size());
    EXPECT_EQ(static_cast<UINT>(WM_LBUTTONDOWN), HostWindow::Received()[0].message);
    EXPECT_EQ(static_cast<WPARAM>(MK_LBUTTON), HostWindow::Received()[0].wParam);
    EXPECT_EQ(static_cast<LPARAM>(0x0014000A), HostWindow::Received()[0].lParam);
    ExpectRecovered("mouse");
}

} // namespace
} // namespace gdm_robust
