// Record drawing, the cell layer, the glass layer and its corner mark, seen through the
// journal.
#include "render_test_support.h"

namespace gdm_test {
namespace {

// Values derived in single precision and written to a few digits.
const double kLayerTolerance = 2e-5;

class LayersTest : public RenderMapTest {
protected:
    // Every paint here rebuilds both layers, so that each test sees the builders' calls.
    std::vector<pt::Call> PaintAndRecord() {
        m_map->ReleaseAllLayers();
        return RenderMapTest::PaintAndRecord();
    }
};

// The mark's steps in a journal: its geometry calls and the releases of its path geometry
// and sink, in order.
std::vector<std::string> MarkOps(const std::vector<pt::Call>& calls) {
    std::vector<std::string> ops;
    for (const std::string& op : OpsWithReleases(calls, {"CreatePathGeometry", "Open", "Close"})) {
        if (op.compare(0, 8, "Release ") != 0 ||
            op.find("ID2D1PathGeometry") != std::string::npos ||
            op.find("ID2D1GeometrySink") != std::string::npos)
            ops.push_back(op);
    }
    return ops;
}

const std::vector<std::string> kMarkDrawnOps = {"CreatePathGeometry", "Open", "Close",
                                                "Release ID2D1GeometrySink#1",
                                                "Release ID2D1PathGeometry#1"};

TEST_F(LayersTest, RecordStrokeIsDividedByTheScaleMagnitude) {
    static const struct {
        float scale, width;
    } cases[] = {{0.5f, 2.0f}, {2.0f, 0.5f}, {-0.5f, 2.0f}, {1.0f, 1.0f}};
    CDrawData record;
    record.m_fLineWidth = 1.0f;
    record.m_nLineColor = 0x123456;
    record.m_nFillColor = 0xD2D237;
    record.m_fFillOpacity = 0.5f;
    record.m_fLineOpacity = 0.75f;
    record.m_rcDraw = D2D1::RectF(1, 2, 3, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "scale " << c.scale);
        ID2D1HwndRenderTarget* pTarget = m_map->m_pRenderTarget;
        pTarget->BeginDraw();
        pt::StartJournal();
        m_map->UpdateDrawData(pTarget, &record, c.scale);
        std::vector<pt::Call> calls = pt::Journal();
        pt::StopJournal();
        pTarget->EndDraw();

        ExpectSequence(
            {"CreateSolidColorBrush", "CreateSolidColorBrush", "FillRectangle", "DrawRectangle"},
            Ops(calls, {"CreateSolidColorBrush", "FillRectangle", "DrawRectangle"}));
        std::vector<pt::Call> brushes = CallsOf(calls, "CreateSolidColorBrush");
        ASSERT_EQ(2u, brushes.size());
        EXPECT_EQ((std::vector<double>{0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f, 0.75f}),
                  Prefix(brushes[0].values, 4));
        EXPECT_EQ((std::vector<double>{210 / 255.0f, 210 / 255.0f, 55 / 255.0f, 0.5f}),
                  Prefix(brushes[1].values, 4));
        EXPECT_NE(std::string::npos, brushes[1].text.find("null")) << brushes[1].text;
        EXPECT_EQ((std::vector<double>{1, 2, 3, 4}),
                  Prefix(CallsOf(calls, "FillRectangle")[0].values, 4));
        EXPECT_EQ((std::vector<double>{1, 2, 3, 4, c.width}),
                  Prefix(CallsOf(calls, "DrawRectangle")[0].values, 5));
    }
}

TEST_F(LayersTest, RecordWhoseBrushFailsIsLeftOut) {
    for (int nth = 1; nth <= 2; ++nth) {
        SCOPED_TRACE(::testing::Message() << "brush " << nth);
        long nLive = pt::LiveObjectCount();
        CDrawData record;
        ID2D1HwndRenderTarget* pTarget = m_map->m_pRenderTarget;
        pTarget->BeginDraw();
        pt::FailCall("CreateSolidColorBrush", nth, E_FAIL);
        pt::StartJournal();
        m_map->UpdateDrawData(pTarget, &record, 1.0f);
        std::vector<pt::Call> calls = pt::Journal();
        pt::StopJournal();
        pt::ClearFaults();
        pTarget->EndDraw();
        EXPECT_TRUE(CallsOf(calls, "FillRectangle").empty());
        EXPECT_TRUE(CallsOf(calls, "DrawRectangle").empty());
        EXPECT_EQ(nLive, pt::LiveObjectCount());
        // A failed fill brush releases the outline brush made before it.
        const std::vector<std::string> expected =
            nth == 1 ? std::vector<std::string>{"CreateSolidColorBrush"}
                     : std::vector<std::string>{"CreateSolidColorBrush", "CreateSolidColorBrush",
                                                "Release ID2D1SolidColorBrush#1"};
        ExpectSequence(expected, OpsWithReleases(calls, {"CreateSolidColorBrush"}));
    }
}

TEST_F(LayersTest, CellsAreDrawnInListOrderWithTheXScale) {
    CDrawData second;
    second.m_rcDraw = D2D1::RectF(200, 200, 600, 600);
    second.m_fLineWidth = 2.0f;
    m_map->m_vecCell.push_back(second);
    m_map->m_drawGlass.m_nOriginCorner = 1; // X mirrored: the scale given is negative
    std::vector<pt::Call> calls = PaintAndRecord();

    std::vector<pt::Call> fills = CallsOf(calls, "FillRectangle");
    ASSERT_EQ(3u, fills.size()); // the plate, then the two cells
    EXPECT_EQ((std::vector<double>{100, 100, 400, 400}), Prefix(fills[1].values, 4));
    EXPECT_EQ((std::vector<double>{200, 200, 600, 600}), Prefix(fills[2].values, 4));
    std::vector<pt::Call> rects = CallsOf(calls, "DrawRectangle");
    ASSERT_EQ(4u, rects.size()); // plate, two cells, frame
    const double s = 0.9f * (400.0f / 1300.0f);
    EXPECT_NEAR(1.0 / s, rects[1].values[4], kLayerTolerance * 4);
    EXPECT_NEAR(2.0 / s, rects[2].values[4], kLayerTolerance * 8);
}

TEST_F(LayersTest, EmptyCellListStillStoresALayer) {
    m_map->m_vecCell.clear();
    PaintAndRecord();
    ASSERT_NE(nullptr, m_map->m_pCellLayer);
    pt::ResetCallCounts();
    Paint(*m_map);
    EXPECT_EQ(0, pt::CallCount("CreateCompatibleRenderTarget"));
}

TEST_F(LayersTest, CornerTransformIsTheViewWithoutMirroring) {
    static const struct {
        D2D1_SIZE_F scale;
        D2D1_SIZE_F client;
        float gw, gh;
        float m11, m22, m31, m32;
    } cases[] = {
        {{0.2769231f, 0.2769231f},
         {600, 400},
         1500,
         1300,
         0.2769231f,
         0.2769231f,
         92.3076782f,
         19.9999847f},
        {{-0.2769231f, 0.2769231f},
         {600, 400},
         1500,
         1300,
         0.2769231f,
         0.2769231f,
         92.3076782f,
         19.9999847f},
        {{-0.2769231f, -0.2769231f},
         {600, 400},
         1500,
         1300,
         0.2769231f,
         0.2769231f,
         92.3076782f,
         19.9999847f},
        {{0.5f, -0.25f}, {300, 200}, 100, 400, 0.5f, 0.25f, 125.0f, 50.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "scale (" << c.scale.width << ", " << c.scale.height << ")");
        CDrawData_Glass glass;
        glass.m_fGlassWidth = c.gw;
        glass.m_fGlassHeight = c.gh;
        D2D1_MATRIX_3X2_F m = {};
        // The translation argument is not read.
        m_map->CalCornerTransformMatrix(D2D1::SizeF(1e9f, -1e9f), c.scale, D2D1::Point2F(0, 0),
                                        c.client, &glass, m);
        // Exact float results, as the view's own table has them.
        ExpectSameBits(c.m11, m._11, "_11");
        EXPECT_EQ(0.0f, m._12);
        EXPECT_EQ(0.0f, m._21);
        ExpectSameBits(c.m22, m._22, "_22");
        ExpectSameBits(c.m31, m._31, "_31");
        ExpectSameBits(c.m32, m._32, "_32");
    }

    // With origin corner 0 the corner transform is the view transform itself.
    m_map->CalTransformMatrix();
    D2D1_MATRIX_3X2_F m = {};
    m_map->CalCornerTransformMatrix(m_map->m_szTranslate, m_map->m_szScale, m_map->m_ptScaleCenter,
                                    m_map->m_szClient, &m_map->m_drawGlass, m);
    EXPECT_EQ(m_map->m_matTransform._11, m._11);
    EXPECT_EQ(m_map->m_matTransform._22, m._22);
    EXPECT_EQ(m_map->m_matTransform._31, m._31);
    EXPECT_EQ(m_map->m_matTransform._32, m._32);
}

// The mark's triangle in glass units, for each mark corner: the right angle at the plate
// corner, the legs 10 pixels (36.11111 glass units at zoom 0.9) along the plate edges.
TEST_F(LayersTest, CornerMarkTriangles) {
    const float leg = 36.11111f;
    static const struct {
        int mark;
        bool drawn;
        float x0, y0, x1, y1, x2, y2;
    } cases[] = {
        {0, true, 0, 0, leg, 0, 0, leg},
        {1, true, 1500, 0, 1500 - leg, 0, 1500, leg},
        {2, true, 0, 1300, leg, 1300, 0, 1300 - leg},
        {3, true, 1500, 1300, 1500 - leg, 1300, 1500, 1300 - leg},
        {4, false, 0, 0, 0, 0, 0, 0},
        {-1, false, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mark corner " << c.mark);
        m_map->m_drawGlass.m_nMarkCorner = c.mark;
        long nLive = pt::LiveObjectCount();
        std::vector<pt::Call> calls = PaintAndRecord();

        EXPECT_EQ(1u, CallsOf(calls, "CreatePathGeometry").size());
        EXPECT_EQ(1u, CallsOf(calls, "Open").size());
        std::vector<pt::Call> begins = CallsOf(calls, "BeginFigure");
        std::vector<pt::Call> lines = CallsOf(calls, "AddLine");
        ASSERT_EQ(c.drawn ? 1u : 0u, begins.size());
        EXPECT_EQ(c.drawn ? 1u : 0u, CallsOf(calls, "FillGeometry").size());
        EXPECT_EQ(c.drawn ? 1u : 0u, CallsOf(calls, "Close").size());
        // Without a corner the path geometry is released first, then its open sink.
        ExpectSequence(c.drawn ? kMarkDrawnOps
                               : std::vector<std::string>{"CreatePathGeometry", "Open",
                                                          "Release ID2D1PathGeometry#1",
                                                          "Release ID2D1GeometrySink#1"},
                       MarkOps(calls));
        // The plate is drawn either way.
        EXPECT_EQ(2u, CallsOf(calls, "FillRectangle").size());
        EXPECT_NE(nullptr, m_map->m_pGlassLayer);
        // Nothing of the mark outlives the build: only the two new layers are new.
        m_map->ReleaseAllLayers();
        EXPECT_EQ(nLive, pt::LiveObjectCount());
        if (!c.drawn)
            continue;
        ASSERT_EQ(2u, lines.size());
        ASSERT_GE(begins[0].values.size(), 3u);
        EXPECT_NEAR(c.x0, begins[0].values[0], kLayerTolerance * 1500);
        EXPECT_NEAR(c.y0, begins[0].values[1], kLayerTolerance * 1500);
        EXPECT_EQ(D2D1_FIGURE_BEGIN_FILLED, begins[0].values[2]);
        EXPECT_NEAR(c.x1, lines[0].values[0], kLayerTolerance * 1500);
        EXPECT_NEAR(c.y1, lines[0].values[1], kLayerTolerance * 1500);
        EXPECT_NEAR(c.x2, lines[1].values[0], kLayerTolerance * 1500);
        EXPECT_NEAR(c.y2, lines[1].values[1], kLayerTolerance * 1500);
        std::vector<pt::Call> ends = CallsOf(calls, "EndFigure");
        ASSERT_EQ(1u, ends.size());
        EXPECT_EQ((std::vector<double>{D2D1_FIGURE_END_CLOSED}), ends[0].values);
    }
}

// The glass build: the view transform for the plate and rulers, then the corner transform
// for the mark, whose brush is the mark colour at full opacity.
TEST_F(LayersTest, GlassBuildSetsTheCornerTransformForTheMark) {
    m_map->m_drawGlass.m_nOriginCorner = 1;
    std::vector<pt::Call> calls = PaintAndRecord();
    std::vector<pt::Call> transforms = CallsOf(calls, "SetTransform");
    // Window identity, glass view, glass corner, cell view.
    ASSERT_EQ(4u, transforms.size());
    const D2D1_MATRIX_3X2_F& view = m_map->m_matTransform;
    EXPECT_EQ((std::vector<double>{view._11, view._12, view._21, view._22, view._31, view._32}),
              transforms[1].values);
    EXPECT_LT(view._11, 0.0f);
    ASSERT_EQ(6u, transforms[2].values.size());
    EXPECT_EQ(-view._11, transforms[2].values[0]);
    EXPECT_EQ(view._22, transforms[2].values[3]);
    ExpectSameBits(92.3076782f, static_cast<float>(transforms[2].values[4]), "corner _31");
    ExpectSameBits(19.9999847f, static_cast<float>(transforms[2].values[5]), "corner _32");
    EXPECT_EQ(transforms[1].values, transforms[3].values);

    std::vector<pt::Call> brushes = CallsOf(calls, "CreateSolidColorBrush");
    ASSERT_EQ(8u, brushes.size());
    EXPECT_EQ((std::vector<double>{192 / 255.0f, 0, 0, 1}), Prefix(brushes[4].values, 4));
}

TEST_F(LayersTest, MarkFailuresLeaveOutOnlyTheMark) {
    static const struct {
        const char* op;
        int nth;
        std::vector<std::string> markOps; // what was made of the mark, and released in order
    } cases[] = {
        {"CreatePathGeometry", 1, {"CreatePathGeometry"}},
        {"Open", 1, {"CreatePathGeometry", "Open", "Release ID2D1PathGeometry#1"}},
        {"CreateSolidColorBrush", 5, kMarkDrawnOps},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        long nLive = pt::LiveObjectCount();
        pt::FailCall(c.op, c.nth, E_FAIL);
        std::vector<pt::Call> calls = PaintAndRecord();
        pt::ClearFaults();
        EXPECT_TRUE(CallsOf(calls, "FillGeometry").empty());
        ExpectSequence(c.markOps, MarkOps(calls));
        EXPECT_EQ(2u, CallsOf(calls, "FillRectangle").size());
        EXPECT_EQ(22u, CallsOf(calls, "DrawLine").size());
        EXPECT_NE(nullptr, m_map->m_pGlassLayer);
        m_map->ReleaseAllLayers();
        EXPECT_EQ(nLive, pt::LiveObjectCount());
    }
}

TEST_F(LayersTest, OriginOutsideTheCornersDrawsUnderTheIdentity) {
    m_map->m_drawGlass.m_nOriginCorner = 5;
    std::vector<pt::Call> calls = PaintAndRecord();
    std::vector<pt::Call> transforms = CallsOf(calls, "SetTransform");
    ASSERT_EQ(4u, transforms.size());
    EXPECT_EQ((std::vector<double>{1, 0, 0, 1, 0, 0}), transforms[1].values);
    // The lengths are still divided by the unmirrored fitted scale.
    std::vector<pt::Call> layouts = CallsOf(calls, "CreateTextLayout");
    ASSERT_FALSE(layouts.empty());
    EXPECT_NEAR(101.1111, layouts[0].values[1], 1e-3);
    EXPECT_NEAR(18.05556, layouts[0].values[2], 1e-4);
}

// The antialias branches of the window paint and of both layer builders, on targets that
// start per-primitive (as Direct2D's do) and on targets the platform's seam starts aliased.
// Each target's calls, in order: the window target's (the composition), the first layer
// target's (the glass layer) and the second's (the cell layer). A per-primitive start only
// asks; an aliased start keeps the window and the glass layer aliased and switches the cell
// layer back to per-primitive, as the control's code says.
class AntialiasStartTest : public MapTest {
protected:
    void TearDown() override {
        pt::StartTargetsAliased(false);
        MapTest::TearDown();
    }
};

TEST_F(AntialiasStartTest, EachBuilderSetsTheModeItNeedsFromWhatTheTargetStartsWith) {
    const double kAliased = D2D1_ANTIALIAS_MODE_ALIASED;
    const double kPerPrimitive = D2D1_ANTIALIAS_MODE_PER_PRIMITIVE;
    struct ModeCall {
        std::string op;
        double mode; // GetAntialiasMode: the mode returned; SetAntialiasMode: the mode set
    };
    static const struct {
        bool startAliased;
        std::vector<ModeCall> window, glassLayer, cellLayer;
    } cases[] = {
        {false,
         {{"GetAntialiasMode", kPerPrimitive}},
         {{"GetAntialiasMode", kPerPrimitive}},
         {{"GetAntialiasMode", kPerPrimitive}}},
        {true,
         {{"GetAntialiasMode", kAliased}, {"SetAntialiasMode", kAliased}},
         {{"GetAntialiasMode", kAliased}, {"SetAntialiasMode", kAliased}},
         {{"GetAntialiasMode", kAliased}, {"SetAntialiasMode", kPerPrimitive}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startAliased ? "targets start aliased" : "targets start per-primitive");
        const long liveAtStart = pt::LiveObjectCount();
        pt::StartTargetsAliased(c.startAliased);
        std::vector<pt::Call> calls;
        {
            CHostWindow host;
            CTestMap map;
            ASSERT_TRUE(CreateControl(map, host, 600, 400));
            pt::StartJournal();
            Paint(map);
            calls = pt::Journal();
            pt::StopJournal();
            pt::StartTargetsAliased(false);

            // A target's calls from its making (or the journal's start) to its last release:
            // a layer target's memory may serve the next one, so its address alone does not
            // tell them apart.
            auto modeCalls = [&](const void* target, size_t from) {
                std::vector<ModeCall> out;
                for (size_t i = from; i < calls.size(); ++i) {
                    const pt::Call& call = calls[i];
                    if (call.object != target)
                        continue;
                    if (call.op == "Release" && call.result == 0)
                        break;
                    if (call.op == "GetAntialiasMode")
                        out.push_back({call.op, double(call.result)});
                    else if (call.op == "SetAntialiasMode" && !call.values.empty())
                        out.push_back({call.op, call.values[0]});
                }
                return out;
            };
            // The layer targets, in the order of their making.
            std::vector<size_t> layers;
            for (size_t i = 0; i < calls.size(); ++i)
                if (calls[i].op == "Create" && calls[i].text == "type=ID2D1BitmapRenderTarget")
                    layers.push_back(i);
            ASSERT_GE(layers.size(), 2u);
            const struct {
                const char* name;
                const void* target;
                size_t from;
                const std::vector<ModeCall>& expected;
            } targets[] = {{"window target", map.m_pRenderTarget, 0, c.window},
                           {"glass layer", calls[layers[0]].object, layers[0], c.glassLayer},
                           {"cell layer", calls[layers[1]].object, layers[1], c.cellLayer}};
            for (const auto& t : targets) {
                SCOPED_TRACE(t.name);
                const std::vector<ModeCall> actual = modeCalls(t.target, t.from);
                ASSERT_EQ(t.expected.size(), actual.size());
                for (size_t i = 0; i < actual.size(); ++i) {
                    EXPECT_EQ(t.expected[i].op, actual[i].op) << "call " << i;
                    EXPECT_EQ(t.expected[i].mode, actual[i].mode) << "call " << i;
                }
            }
            map.DestroyWindow();
        }
        EXPECT_EQ(liveAtStart, pt::LiveObjectCount());
    }
}

} // namespace
} // namespace gdm_test
