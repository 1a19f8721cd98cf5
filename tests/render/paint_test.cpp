// Painting and the layer cache: call orders with the journal, cache reuse, failures of
// each builder step with the later paints retrying, and lost-device recovery.
#include "render_test_support.h"

#include <limits>
#include <map>

namespace gdm_test {
namespace {

// The operations whose order the tests compare; everything else the platform records
// (window bookkeeping, reference counting inside the platform) is left out.
const std::vector<std::string> kPaintOps = {"BeginPaint",
                                            "EndPaint",
                                            "BeginDraw",
                                            "EndDraw",
                                            "SetTransform",
                                            "Clear",
                                            "GetAntialiasMode",
                                            "SetAntialiasMode",
                                            "CreateCompatibleRenderTarget",
                                            "GetBitmap",
                                            "DrawBitmap",
                                            "CreateSolidColorBrush",
                                            "FillRectangle",
                                            "DrawRectangle",
                                            "DrawLine",
                                            "CreateTextFormat",
                                            "CreateTextLayout",
                                            "SetTextAlignment",
                                            "DrawTextLayout",
                                            "CreatePathGeometry",
                                            "Open",
                                            "BeginFigure",
                                            "AddLine",
                                            "EndFigure",
                                            "Close",
                                            "FillGeometry"};

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Names the objects that one journal saw made as OpsWithReleases does: by interface, in the
// order of their making.
class Made {
public:
    std::string Release(const std::string& type) { return "Release " + Name(type); }
    // Names the next object of the interface; Release(name) names its release.
    std::string Name(const std::string& type) {
        return type + "#" + std::to_string(++m_count[type]);
    }

private:
    std::map<std::string, int> m_count;
};

// UpdateDrawData of one record: the outline brush, the fill brush, and their releases in
// that order.
std::vector<std::string> RecordOps(Made& made) {
    const std::string outline = made.Name("ID2D1SolidColorBrush");
    const std::string fill = made.Name("ID2D1SolidColorBrush");
    return {"CreateSolidColorBrush", "CreateSolidColorBrush", "FillRectangle",
            "DrawRectangle",         "Release " + outline,    "Release " + fill};
}

// UpdateGlassRuler of the default record: six X positions and five Y positions, a layout
// released after each label, then the text format, the black brush and the grid brush.
std::vector<std::string> RulerOps(Made& made, int positions) {
    const std::string black = made.Name("ID2D1SolidColorBrush");
    const std::string grid = made.Name("ID2D1SolidColorBrush");
    const std::string format = made.Name("IDWriteTextFormat");
    std::vector<std::string> ops = {"CreateSolidColorBrush", "CreateSolidColorBrush",
                                    "CreateTextFormat"};
    for (int i = 0; i < positions; ++i)
        Append(ops, {"DrawLine", "DrawLine", "CreateTextLayout", "SetTextAlignment",
                     "DrawTextLayout", made.Release("IDWriteTextLayout")});
    Append(ops, {"Release " + format, "Release " + black, "Release " + grid});
    return ops;
}

// UpdateGlassCorner: the sink goes once the figure is closed; the brush, then the path
// geometry, once the mark is filled.
std::vector<std::string> CornerOps(Made& made) {
    const std::string geometry = made.Name("ID2D1PathGeometry");
    const std::string sink = made.Name("ID2D1GeometrySink");
    const std::string brush = made.Name("ID2D1SolidColorBrush");
    return {"CreatePathGeometry",
            "Open",
            "BeginFigure",
            "AddLine",
            "AddLine",
            "EndFigure",
            "Close",
            "Release " + sink,
            "CreateSolidColorBrush",
            "FillGeometry",
            "Release " + brush,
            "Release " + geometry};
}

// A layer build's first and last steps around its drawing: the bitmap render target is
// released once its bitmap is taken.
std::vector<std::string> LayerBuildOps(Made& made, const std::vector<std::string>& drawing) {
    const std::string target = made.Name("ID2D1BitmapRenderTarget");
    std::vector<std::string> ops = {"CreateCompatibleRenderTarget", "BeginDraw", "SetTransform",
                                    "GetAntialiasMode"};
    Append(ops, drawing);
    Append(ops, {"EndDraw", "GetBitmap", "Release " + target});
    return ops;
}

std::vector<std::string> GlassBuildOps(Made& made) {
    std::vector<std::string> drawing = RecordOps(made);
    Append(drawing, RulerOps(made, 11));
    drawing.push_back("SetTransform");
    Append(drawing, CornerOps(made));
    return LayerBuildOps(made, drawing);
}

std::vector<std::string> CellBuildOps(Made& made) {
    return LayerBuildOps(made, RecordOps(made));
}

// One paint, with the builds of the layers that are missing; the frame brush is released
// before drawing ends.
std::vector<std::string> PaintOps(bool buildGlass, bool buildCell) {
    Made made;
    std::vector<std::string> ops = {"BeginPaint", "BeginDraw", "SetTransform", "Clear",
                                    "GetAntialiasMode"};
    if (buildGlass)
        Append(ops, GlassBuildOps(made));
    ops.push_back("DrawBitmap");
    if (buildCell)
        Append(ops, CellBuildOps(made));
    Append(ops, {"DrawBitmap", "CreateSolidColorBrush", "DrawRectangle",
                 made.Release("ID2D1SolidColorBrush"), "EndDraw", "EndPaint"});
    return ops;
}

class PaintTest : public RenderMapTest {};

TEST_F(PaintTest, FirstPaintBuildsBothLayersInOrder) {
    std::vector<pt::Call> calls = PaintAndRecord();
    ExpectSequence(PaintOps(true, true), OpsWithReleases(calls, kPaintOps));

    // The window target draws under the identity, clears to white and frames the client.
    const void* target = m_map->m_pRenderTarget;
    std::vector<pt::Call> transforms = CallsOf(calls, "SetTransform");
    ASSERT_FALSE(transforms.empty());
    EXPECT_EQ(target, transforms[0].object);
    EXPECT_EQ((std::vector<double>{1, 0, 0, 1, 0, 0}), transforms[0].values);
    std::vector<pt::Call> clears = CallsOf(calls, "Clear");
    ASSERT_EQ(1u, clears.size());
    EXPECT_EQ((std::vector<double>{1, 1, 1, 1}), clears[0].values);

    std::vector<pt::Call> rects = CallsOf(calls, "DrawRectangle");
    ASSERT_FALSE(rects.empty());
    const pt::Call& frame = rects.back();
    EXPECT_EQ(target, frame.object);
    ASSERT_GE(frame.values.size(), 5u);
    EXPECT_EQ((std::vector<double>{0, 0, 600, 400, 1}),
              std::vector<double>(frame.values.begin(), frame.values.begin() + 5));
    std::vector<pt::Call> brushes = CallsOf(calls, "CreateSolidColorBrush");
    const pt::Call& frameBrush = brushes.back();
    ASSERT_GE(frameBrush.values.size(), 4u);
    EXPECT_FLOAT_EQ(60.0f / 255.0f, static_cast<float>(frameBrush.values[0]));
    EXPECT_FLOAT_EQ(60.0f / 255.0f, static_cast<float>(frameBrush.values[1]));
    EXPECT_FLOAT_EQ(60.0f / 255.0f, static_cast<float>(frameBrush.values[2]));
    EXPECT_EQ(1.0, frameBrush.values[3]);

    // Both layers are stretched over the client with linear interpolation, at full
    // opacity; a layer is four times the client's pixels over the client's DIPs.
    for (const pt::Call& draw : CallsOf(calls, "DrawBitmap")) {
        EXPECT_EQ(target, draw.object);
        ASSERT_GE(draw.values.size(), 5u);
        EXPECT_EQ((std::vector<double>{0, 0, 600, 400, 1}),
                  std::vector<double>(draw.values.begin(), draw.values.begin() + 5));
    }
    for (const pt::Call& create : CallsOf(calls, "CreateCompatibleRenderTarget")) {
        ASSERT_GE(create.values.size(), 4u);
        EXPECT_EQ((std::vector<double>{600, 400, 2400, 1600}),
                  std::vector<double>(create.values.begin(), create.values.begin() + 4));
    }
    ASSERT_NE(nullptr, m_map->m_pGlassLayer);
    D2D1_SIZE_U layerPixels = m_map->m_pGlassLayer->GetPixelSize();
    EXPECT_EQ(2400u, layerPixels.width);
    EXPECT_EQ(1600u, layerPixels.height);
    D2D1_SIZE_F layerSize = m_map->m_pCellLayer->GetSize();
    EXPECT_EQ(600.0f, layerSize.width);
    EXPECT_EQ(400.0f, layerSize.height);
}

TEST_F(PaintTest, LaterPaintsReuseTheCachedLayers) {
    PaintAndRecord();
    ID2D1Bitmap* pGlass = m_map->m_pGlassLayer;
    ID2D1Bitmap* pCell = m_map->m_pCellLayer;

    std::vector<pt::Call> calls = PaintAndRecord();
    ExpectSequence(PaintOps(false, false), OpsWithReleases(calls, kPaintOps));
    std::vector<pt::Call> draws = CallsOf(calls, "DrawBitmap");
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(pGlass, m_map->m_pGlassLayer);
    EXPECT_EQ(pCell, m_map->m_pCellLayer);

    // A background change repaints without rebuilding.
    m_map->SetMapBackColor(0x102030);
    calls = PaintAndRecord();
    ExpectSequence(PaintOps(false, false), OpsWithReleases(calls, kPaintOps));
    std::vector<pt::Call> clears = CallsOf(calls, "Clear");
    ASSERT_EQ(1u, clears.size());
    EXPECT_FLOAT_EQ(0x10 / 255.0f, static_cast<float>(clears[0].values[0]));
    EXPECT_FLOAT_EQ(0x20 / 255.0f, static_cast<float>(clears[0].values[1]));
    EXPECT_FLOAT_EQ(0x30 / 255.0f, static_cast<float>(clears[0].values[2]));
}

TEST_F(PaintTest, ReleaseMakesTheNextPaintRebuildEachLayerOnce) {
    PaintAndRecord();
    m_map->ReleaseAllLayers();
    m_map->ReleaseAllLayers();
    EXPECT_EQ(nullptr, m_map->m_pGlassLayer);
    std::vector<pt::Call> calls = PaintAndRecord();
    ExpectSequence(PaintOps(true, true), OpsWithReleases(calls, kPaintOps));
}

TEST_F(PaintTest, NewGlassRecordShowsOnlyAfterARelease) {
    PaintAndRecord();
    CDrawData_Glass glass;
    glass.m_fGlassWidth = 1000;
    glass.m_rcDraw.right = 1000;
    glass.m_nFillColor = 0x00FF00;
    m_map->SetDrawData_Glass(glass);

    std::vector<pt::Call> calls = PaintAndRecord();
    EXPECT_TRUE(CallsOf(calls, "FillRectangle").empty());

    m_map->SetMapZoomLevel(1.0f);
    calls = PaintAndRecord();
    std::vector<pt::Call> fills = CallsOf(calls, "FillRectangle");
    ASSERT_EQ(2u, fills.size());
    EXPECT_EQ((std::vector<double>{0, 0, 1000, 1300}), fills[0].values);
}

TEST_F(PaintTest, NoRenderTargetPaintsNothingButValidates) {
    CHostWindow host;
    pt::FailCall("CreateHwndRenderTarget", 0, E_FAIL);
    CTestMap map;
    ASSERT_TRUE(CreateControl(map, host, 300, 200));
    pt::ClearFaults();
    ASSERT_EQ(nullptr, map.m_pRenderTarget);
    map.m_szScale = D2D1::SizeF(7, 7);

    pt::StartJournal();
    Paint(map);
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    ExpectSequence({"BeginPaint", "EndPaint"}, OpsWithReleases(calls, kPaintOps));
    // CalTransformMatrix did not run.
    EXPECT_EQ(7.0f, map.m_szScale.width);
    RECT update = {};
    EXPECT_FALSE(::GetUpdateRect(map.GetSafeHwnd(), &update, FALSE));
    map.DestroyWindow();
}

// Each creation a build relies on, failing once: the paint goes on, nothing leaks, and the
// next paint builds what was missing.
TEST_F(PaintTest, BuildFailuresAreRetriedByTheNextPaint) {
    static const struct {
        const char* op;
        int nth;
        bool glassStored, cellStored;
        bool glassRetried;
    } cases[] = {
        // The first compatible target is the glass layer's, the second the cell layer's.
        {"CreateCompatibleRenderTarget", 1, false, true, true},
        {"CreateCompatibleRenderTarget", 2, true, false, false},
        // Brushes in order: plate outline, plate fill, ruler black, ruler grid, mark, then
        // the cell's outline and fill, then the frame.
        {"CreateSolidColorBrush", 1, true, true, false},
        {"CreateSolidColorBrush", 2, true, true, false},
        {"CreateSolidColorBrush", 3, true, true, false},
        {"CreateSolidColorBrush", 4, true, true, false},
        {"CreateSolidColorBrush", 5, true, true, false},
        {"CreateSolidColorBrush", 6, true, true, false},
        {"CreateSolidColorBrush", 7, true, true, false},
        {"CreateSolidColorBrush", 8, true, true, false},
        {"CreateTextFormat", 1, true, true, false},
        {"CreateTextLayout", 3, true, true, false},
        {"CreatePathGeometry", 1, true, true, false},
        {"Open", 1, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.op << " #" << c.nth);
        const long nLive = pt::LiveObjectCount();
        CHostWindow host;
        {
            CTestMap map;
            ASSERT_TRUE(CreateControl(map, host, 600, 400));
            pt::ClearFaults();
            pt::FailCall(c.op, c.nth, E_FAIL);
            Paint(map);
            pt::ClearFaults();
            EXPECT_EQ(c.glassStored, map.m_pGlassLayer != nullptr);
            EXPECT_EQ(c.cellStored, map.m_pCellLayer != nullptr);

            pt::ResetCallCounts();
            Paint(map);
            EXPECT_NE(nullptr, map.m_pGlassLayer);
            EXPECT_NE(nullptr, map.m_pCellLayer);
            EXPECT_EQ(static_cast<long>(c.glassStored ? 0 : 1) +
                          static_cast<long>(c.cellStored ? 0 : 1),
                      pt::CallCount("CreateCompatibleRenderTarget"));
            map.DestroyWindow();
        }
        EXPECT_EQ(nLive, pt::LiveObjectCount());
    }
}

TEST_F(PaintTest, FailedFrameBrushSkipsOnlyTheFrame) {
    PaintAndRecord();
    pt::FailCall("CreateSolidColorBrush", 1, E_OUTOFMEMORY);
    std::vector<pt::Call> calls = PaintAndRecord();
    ExpectSequence({"BeginPaint", "BeginDraw", "SetTransform", "Clear", "GetAntialiasMode",
                    "DrawBitmap", "DrawBitmap", "CreateSolidColorBrush", "EndDraw", "EndPaint"},
                   OpsWithReleases(calls, kPaintOps));
}

TEST_F(PaintTest, LostDeviceRebuildsTheTargetAndTheLayers) {
    PaintAndRecord();
    ASSERT_NE(nullptr, m_map->m_pGlassLayer);

    pt::FailCall("EndDraw", 1, D2DERR_RECREATE_TARGET);
    pt::ResetCallCounts();
    pt::StartJournal();
    Paint(*m_map);
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    pt::ClearFaults();

    EXPECT_EQ(1, pt::CallCount("CreateHwndRenderTarget"));
    ASSERT_NE(nullptr, m_map->m_pRenderTarget);
    EXPECT_EQ(600u, m_map->m_pRenderTarget->GetPixelSize().width);
    EXPECT_EQ(400u, m_map->m_pRenderTarget->GetPixelSize().height);
    EXPECT_EQ(nullptr, m_map->m_pGlassLayer);
    EXPECT_EQ(nullptr, m_map->m_pCellLayer);
    // The window is invalid again, so the next paint comes and rebuilds everything.
    RECT update = {};
    EXPECT_TRUE(::GetUpdateRect(m_map->GetSafeHwnd(), &update, FALSE));
    // One invalidation after the frame was presented (the test's own comes before it).
    size_t invalidationsAfterPresent = 0;
    bool presented = false;
    for (const pt::Call& call : calls) {
        presented = presented || call.op == "EndDraw";
        if (presented && call.op == "InvalidateRect")
            ++invalidationsAfterPresent;
    }
    EXPECT_EQ(1u, invalidationsAfterPresent);

    calls = PaintAndRecord();
    ExpectSequence(PaintOps(true, true), OpsWithReleases(calls, kPaintOps));
    EXPECT_NE(nullptr, m_map->m_pGlassLayer);
}

// Runs the thread's messages, paints included, until none is left or `limit` have run;
// returns the journal entries of what ran and how many messages it was.
std::vector<pt::Call> PumpAndRecord(int limit, int* pnMessages) {
    pt::StartJournal();
    MSG msg;
    int n = 0;
    while (n < limit && ::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        ::DispatchMessageA(&msg);
        ++n;
    }
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    *pnMessages = n;
    return calls;
}

// A device that stays lost, every frame failing to present: the control remakes its target
// and repaints once, then rests until something else asks for a paint, each of which is
// tried once. Once frames present again, the next loss is recovered once again.
TEST_F(PaintTest, DeviceThatStaysLostIsRecoveredOnceAndNeverSpins) {
    const int kLimit = 200;
    HWND hWnd = m_map->GetSafeHwnd();
    static const struct {
        const char* name;
        int failFrom;   // 0: every EndDraw fails from now on; 1: only the next; -1: none
        size_t paints;  // paints that run before the thread rests
        size_t targets; // render targets made meanwhile
    } steps[] = {
        {"the device is lost for good", 0, 2, 2},
        {"the host asks again while it stays lost", 0, 1, 1},
        {"the device is back", -1, 1, 0},
        {"one more loss", 1, 2, 1},
    };
    int nMessages = 0;
    PumpAndRecord(kLimit, &nMessages);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        pt::ClearFaults();
        if (step.failFrom >= 0)
            pt::FailCall("EndDraw", step.failFrom, D2DERR_RECREATE_TARGET);
        ::InvalidateRect(hWnd, NULL, FALSE);
        const std::vector<pt::Call> calls = PumpAndRecord(kLimit, &nMessages);
        EXPECT_LT(nMessages, kLimit) << "the thread never rests";
        EXPECT_EQ(step.paints, CallsOf(calls, "BeginPaint").size());
        EXPECT_EQ(step.targets, CallsOf(calls, "CreateHwndRenderTarget").size());
        RECT update = {};
        EXPECT_FALSE(::GetUpdateRect(hWnd, &update, FALSE)) << "a paint is still pending";
        ASSERT_NE(nullptr, m_map->m_pRenderTarget);
    }
    pt::ClearFaults();
    // The last paint presented: its layers are kept.
    EXPECT_NE(nullptr, m_map->m_pGlassLayer);
    EXPECT_NE(nullptr, m_map->m_pCellLayer);
}

// Any view that the builders cannot scale by: the layers are still made and cached, and
// no drawing call receives a non-finite number.
TEST_F(PaintTest, UnusableViewsPaintWithoutNonFiniteNumbers) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    static const struct {
        const char* name;
        float zoom, gw, gh;
    } cases[] = {
        {"zoom 0", 0.0f, 1500, 1300},
        {"zoom NaN", kNaN, 1500, 1300},
        {"zoom infinite", kInf, 1500, 1300},
        {"zoom -infinite", -kInf, 1500, 1300},
        {"plate 0 x 0", 0.9f, 0, 0},
        {"plate NaN", 0.9f, kNaN, 1300},
        {"plate infinite", 0.9f, kInf, kInf},
        // Finite and non-zero, but dividing the on-screen lengths by it overflows.
        {"zoom smallest normal", std::numeric_limits<float>::min(), 1500, 1300},
        {"zoom 1e-37", 1e-37f, 1500, 1300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDrawData_Glass glass;
        glass.m_fGlassWidth = c.gw;
        glass.m_fGlassHeight = c.gh;
        m_map->SetDrawData_Glass(glass);
        m_map->SetMapZoomLevel(c.zoom);
        m_map->ReleaseAllLayers();

        std::vector<pt::Call> calls = PaintAndRecord();
        ExpectFiniteDrawing(calls);
        EXPECT_NE(nullptr, m_map->m_pGlassLayer);
        EXPECT_NE(nullptr, m_map->m_pCellLayer);
        EXPECT_TRUE(CallsOf(calls, "DrawLine").empty());
        EXPECT_TRUE(CallsOf(calls, "FillRectangle").empty());
        EXPECT_EQ(2u, CallsOf(calls, "DrawBitmap").size());
    }
}

TEST_F(PaintTest, EmptyClientAreaPaintsWithoutNonFiniteNumbers) {
    CHostWindow host;
    CTestMap map;
    ASSERT_TRUE(CreateControl(map, host, 0, 0));
    pt::StartJournal();
    map.SendMessage(WM_PAINT);
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    ExpectFiniteDrawing(calls);
    map.DestroyWindow();
}

// Clients too large for four times their pixels in a bitmap fall back to a coarser layer.
TEST_F(PaintTest, OversizedLayersFallBackToACoarserDensity) {
    CHostWindow host(6000, 200);
    CTestMap map;
    ASSERT_TRUE(CreateControl(map, host, 5000, 100));
    ASSERT_NE(nullptr, map.m_pRenderTarget);
    const UINT32 nMax = map.m_pRenderTarget->GetMaximumBitmapSize();
    UINT32 nFactor = 4;
    while (nFactor > 1 && 5000u * nFactor > nMax)
        --nFactor;

    Paint(map);
    ASSERT_NE(nullptr, map.m_pGlassLayer);
    ASSERT_NE(nullptr, map.m_pCellLayer);
    EXPECT_EQ(5000u * nFactor, map.m_pGlassLayer->GetPixelSize().width);
    EXPECT_EQ(100u * nFactor, map.m_pCellLayer->GetPixelSize().height);
    EXPECT_EQ(5000.0f, map.m_pGlassLayer->GetSize().width);
    // Everywhere else the layer size stays four times the client.
    EXPECT_EQ(20000u, map.m_szLayerPixel.width);
    map.DestroyWindow();
}

TEST_F(PaintTest, DefectLayerIsNeverBuilt) {
    PaintAndRecord();
    pt::StartJournal();
    m_map->UpdateDefectLayer(m_map->m_pRenderTarget);
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(nullptr, m_map->m_pDefectLayer);
}

} // namespace
} // namespace gdm_test
