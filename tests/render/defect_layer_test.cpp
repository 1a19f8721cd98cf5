// The defect layer on real frames: marks where the view puts them for every origin corner
// and zoom, class colours, visibility and drawing order, sized defects with their edge
// coverage, density mode, and the highlight ring and legend drawn over the cached layers.
#include "render_test_support.h"

#include "control/map_state.h"
#include "support/probes.h"

#include <algorithm>
#include <limits>

namespace gdm_test {
namespace {

// The first two colours of the built-in palette (classes 0 and 1).
const uint32_t kClass0 = 0xA33B00;
const uint32_t kClass1 = 0x005A9C;
// A mark's pixels differ from the frame without it only within its box, which reaches
// half the mark plus the quarter-pixel rounding of its position, plus this many pixels for
// the pixels its edges partly cover.
const int kMarkReach = 1;
// Coverage is rounded to 1/255 and blended in premultiplied bytes, twice rounded: a pixel
// of known coverage lands within this of the exact mix.
const int kCoverageTolerance = 3;

class DefectLayerTest : public RenderMapTest {
protected:
    pt::Image Frame() {
        Paint(*m_map);
        return pt::CaptureWindow(m_map->GetSafeHwnd());
    }
    void SetStyle(UINT nClass, uint32_t color, float opacity = 1.0f, BOOL visible = TRUE) {
        CDrawData_DefectClass style;
        style.m_nColor = color;
        style.m_fOpacity = opacity;
        style.m_bVisible = visible;
        m_map->SetDefectClass(nClass, style);
    }
};

// Pans by whole pixels on any view: the centre moved by whole pixels over the scale, as the
// drag and the arrow keys move it, so that the translation comes out of float rounding.
void PanByPixels(CTestMap& map, int dx, int dy) {
    const D2D1_POINT_2F c = map.GetMapViewCenter();
    const D2D1_SIZE_F s = map.m_szScale;
    map.SetMapViewCenter(D2D1::Point2F(static_cast<FLOAT>(c.x + dx / static_cast<double>(s.width)),
                                       static_cast<FLOAT>(c.y + dy / static_cast<double>(s.height))));
}

struct PanStep {
    int dx, dy;
};
// Small and large steps each way, one of a single pixel, steps as wide and as high as the
// client less one, and steps beyond it (a full build).
const PanStep kPanSteps[] = {{1, 0},    {0, 1},     {-3, 5},   {17, -9}, {-64, 0},
                             {0, 48},   {120, -80}, {-250, 33}, {599, 0}, {0, -399},
                             {600, 0},  {-700, 450}, {5, 0},    {-1, -1}, {33, 77}};

TEST_F(DefectLayerTest, MarksLieWhereTheViewPutsThemForEveryOriginAndZoom) {
    static const struct {
        int origin;
        float zoom;
    } views[] = {{0, 0.9f}, {1, 0.9f}, {2, 0.9f}, {3, 0.9f}, {0, 2.0f}, {3, 1.7f}, {1, 0.5f}};
    const CDrawData_Defect defects[] = {MakeDefect(0, 0, 300, 450), MakeDefect(1, 1, 1250, 1000),
                                        MakeDefect(2, 0, 777.7f, 123.4f)};
    for (const auto& v : views) {
        SCOPED_TRACE(::testing::Message() << "origin " << v.origin << ", zoom " << v.zoom);
        CDrawData_Glass glass;
        glass.m_nOriginCorner = v.origin;
        m_map->SetDrawData_Glass(glass);
        m_map->SetMapZoomLevel(v.zoom);
        m_map->ReleaseAllLayers();
        m_map->ClearDefects();
        const pt::Image without = Frame();
        m_map->SetDefects(defects, 3);
        const pt::Image with = Frame();

        const View view = FitView(600, 400, 1500, 1300, v.zoom, v.origin);
        std::vector<RECT> boxes;
        for (const CDrawData_Defect& d : defects) {
            const float cx = view.X(d.m_ptPos.x), cy = view.Y(d.m_ptPos.y);
            const int px = static_cast<int>(std::floor(cx)), py = static_cast<int>(std::floor(cy));
            if (px < 1 || py < 1 || px >= 599 || py >= 399)
                continue;
            // The centre pixel lies wholly inside a 5-pixel mark, whatever its phase.
            ExpectProbe(
                with, {"mark centre", px, py, d.m_nClass == 0 ? kClass0 : kClass1, kFlatTolerance});
            const int r = 3 + kMarkReach;
            boxes.push_back({px - r, py - r, px + r + 1, py + r + 1});
        }
        EXPECT_FALSE(boxes.empty());
        const FrameDiff diff = CompareFramesOutside(with, without, 0, boxes);
        EXPECT_EQ(0, diff.count) << "pixels changed outside the marks, within (" << diff.bounds.left
                                 << ", " << diff.bounds.top << ")-(" << diff.bounds.right << ", "
                                 << diff.bounds.bottom << ")";
    }
}

TEST_F(DefectLayerTest, LaterDefectsDrawOverEarlierAndHiddenOnesNotAtAll) {
    UsePixelPlate();
    SetStyle(5, 0x00FF00, 1.0f, FALSE);
    const CDrawData_Defect defects[] = {MakeDefect(0, 0, 450.5f, 50.5f),
                                        MakeDefect(1, 1, 452.5f, 50.5f),
                                        MakeDefect(2, 5, 500.5f, 50.5f)};
    m_map->SetDefects(defects, 3);
    const pt::Image frame = Frame();
    ExpectProbes(frame, {{"first, uncovered", 448, 50, kClass0, kFlatTolerance},
                         {"both; the second on top", 451, 50, kClass1, kFlatTolerance},
                         {"second", 454, 50, kClass1, kFlatTolerance},
                         {"hidden class", 500, 50, kPlate, kFlatTolerance}});

    // Hiding the layer keeps its bitmap; showing it again rebuilds nothing.
    m_map->SetLayerVisible(GDM_LAYER_DEFECT, FALSE);
    ExpectProbe(Frame(), {"layer hidden", 451, 50, kPlate, kFlatTolerance});
    EXPECT_NE(nullptr, m_map->m_pDefectLayer);
    m_map->SetLayerVisible(GDM_LAYER_DEFECT, TRUE);
    std::vector<pt::Call> calls = PaintAndRecord();
    EXPECT_TRUE(CallsOf(calls, "CreateBitmap").empty());
    ExpectProbe(pt::CaptureWindow(m_map->GetSafeHwnd()),
                {"shown again", 451, 50, kClass1, kFlatTolerance});
}

// The layer is drawn front to back (each defect under the ones after it): the colours of
// marks stacked at one place must come out as drawing them in order, each over the last.
TEST_F(DefectLayerTest, StackedTranslucentMarksBlendInDrawingOrder) {
    UsePixelPlate();
    SetStyle(1, 0xFF0000, 0.5f);
    SetStyle(2, 0x00FF00, 0.5f);
    SetStyle(3, 0x0000FF, 0.5f);
    const CDrawData_Defect defects[] = {
        MakeDefect(0, 1, 450.5f, 50.5f), MakeDefect(1, 2, 450.5f, 50.5f),
        MakeDefect(2, 3, 450.5f, 50.5f), MakeDefect(3, 3, 500.5f, 50.5f),
        MakeDefect(4, 1, 500.5f, 50.5f)};
    m_map->SetDefects(defects, 5);
    const uint32_t redOver = Mix(0xFF0000, kPlate, 0.5f);
    const uint32_t greenOver = Mix(0x00FF00, redOver, 0.5f);
    // Three blends, each rounded in premultiplied bytes.
    const int kStackTolerance = 4;
    ExpectProbes(Frame(),
                 {{"red, green, blue", 450, 50, Mix(0x0000FF, greenOver, 0.5f), kStackTolerance},
                  {"blue, then red", 500, 50, Mix(0xFF0000, Mix(0x0000FF, kPlate, 0.5f), 0.5f),
                   kStackTolerance}});
}

TEST_F(DefectLayerTest, SizedDefectsCoverTheirEdgePixelsExactly) {
    UsePixelPlate();
    SetStyle(0, 0x000000, 1.0f);
    SetStyle(1, 0x0000FF, 0.5f);
    // [450.25, 460.75] x [40.5, 50]: three quarters of columns 450 and 460, half of row 40.
    const CDrawData_Defect defects[] = {MakeDefect(0, 0, 455.5f, 45.25f, 10.5f, 9.5f),
                                        MakeDefect(1, 1, 520, 45, 20, 10)};
    m_map->SetDefects(defects, 2);
    const pt::Image frame = Frame();
    ExpectProbes(frame,
                 {
                     {"inside", 455, 45, 0x000000, kFlatTolerance},
                     {"left column", 450, 45, Mix(0, kPlate, 0.75f), kCoverageTolerance},
                     {"right column", 460, 45, Mix(0, kPlate, 0.75f), kCoverageTolerance},
                     {"top row", 455, 40, Mix(0, kPlate, 0.5f), kCoverageTolerance},
                     {"top-left corner", 450, 40, Mix(0, kPlate, 0.375f), kCoverageTolerance},
                     {"beside", 449, 45, kPlate, kFlatTolerance},
                     {"below", 455, 50, kPlate, kFlatTolerance},
                     {"half opaque", 520, 45, Mix(0x0000FF, kPlate, 0.5f), kCoverageTolerance},
                 });
}

TEST_F(DefectLayerTest, OneBitmapUploadedOncePerViewWhateverTheCount) {
    std::vector<CDrawData_Defect> defects;
    for (int i = 0; i < 20000; ++i)
        defects.push_back(MakeDefect(i, static_cast<UINT>(i % 7), static_cast<float>(i % 1500),
                                     static_cast<float>(i % 1300)));
    m_map->SetDefects(defects.data(), defects.size());
    std::vector<pt::Call> calls = PaintAndRecord();
    const std::vector<pt::Call> uploads = CallsOf(calls, "CreateBitmap");
    ASSERT_EQ(1u, uploads.size());
    // 600 x 400 pixels, 2400 bytes a row, B8G8R8A8 premultiplied, one pixel per DIP.
    EXPECT_EQ((std::vector<double>{600, 400, 2400, DXGI_FORMAT_B8G8R8A8_UNORM,
                                   D2D1_ALPHA_MODE_PREMULTIPLIED, 96, 96}),
              Prefix(uploads[0].values, 7));
    EXPECT_EQ(S_OK, uploads[0].result);
    // The defects are drawn after the cells, over the whole client area.
    const std::vector<std::string> ops = Ops(calls, {"CreateBitmap", "DrawBitmap"});
    ExpectSequence({"DrawBitmap", "DrawBitmap", "CreateBitmap", "DrawBitmap"}, ops);
    EXPECT_EQ((std::vector<double>{0, 0, 600, 400}),
              Prefix(CallsOf(calls, "DrawBitmap")[2].values, 4));

    EXPECT_TRUE(CallsOf(PaintAndRecord(), "CreateBitmap").empty()) << "cached";
    m_map->SetMapZoomLevel(1.3f);
    EXPECT_EQ(1u, CallsOf(PaintAndRecord(), "CreateBitmap").size()) << "rebuilt with the view";
}

// The layer's pixel buffer is kept from one build to the next: a rebuild under a new view
// must start from a transparent buffer, with nothing left of the last one.
TEST_F(DefectLayerTest, ARebuildKeepsNothingOfThePreviousView) {
    UsePixelPlate();
    const CDrawData_Defect d = MakeDefect(0, 0, 450.5f, 50.5f);
    m_map->SetDefects(&d, 1);
    ExpectProbe(Frame(), {"the mark", 450, 50, kClass0, kFlatTolerance});
    // At zoom 2 the defect lies beyond the client's right edge, and the default cell under
    // the pixel where it was.
    m_map->SetMapZoomLevel(2.0f);
    ExpectProbe(Frame(), {"where the mark was", 450, 50, kCellFill, kFlatTolerance});
}

TEST_F(DefectLayerTest, AFailedUploadLeavesNoLayerAndTheNextPaintTriesAgain) {
    const CDrawData_Defect d = MakeDefect(0, 0, 750, 650);
    m_map->SetDefects(&d, 1);
    const long nLive = pt::LiveObjectCount();
    pt::FailCall("CreateBitmap", 1, E_OUTOFMEMORY);
    Paint(*m_map);
    pt::ClearFaults();
    EXPECT_EQ(nullptr, m_map->m_pDefectLayer);
    EXPECT_NE(nullptr, m_map->m_pCellLayer);
    // Only the two content layers were added.
    EXPECT_EQ(nLive + 2, pt::LiveObjectCount());
    Paint(*m_map);
    EXPECT_NE(nullptr, m_map->m_pDefectLayer);
}

TEST_F(DefectLayerTest, TheHighlightRingIsDrawnOverTheCachedLayers) {
    UsePixelPlate();
    const CDrawData_Defect defects[] = {MakeDefect(0, 0, 450.5f, 60.5f),
                                        MakeDefect(1, 0, 500.5f, 60.5f)};
    m_map->SetDefects(defects, 2);
    Paint(*m_map);
    m_map->SetHighlightDefect(1);
    const std::vector<pt::Call> calls = PaintAndRecord();
    EXPECT_TRUE(CallsOf(calls, "CreateBitmap").empty());
    EXPECT_TRUE(CallsOf(calls, "CreateCompatibleRenderTarget").empty());
    const std::vector<pt::Call> rings = CallsOf(calls, "DrawEllipse");
    ASSERT_EQ(2u, rings.size());
    // Radius: half the 5-pixel mark and a gap of 4.5 pixels, so that the ring's lines fall
    // on whole pixels: the dark band covers columns 492 to 494, the light line 493.
    EXPECT_EQ((std::vector<double>{500.5, 60.5, 7, 7}), Prefix(rings[0].values, 4));
    const pt::Image frame = pt::CaptureWindow(m_map->GetSafeHwnd());
    // Where the ring crosses the row of its centre it is vertical and crisp; the probes
    // take the exact colours, not quite at the antialiased curve.
    ExpectProbes(frame, {{"dark band, outside", 492, 60, 0x1A1A1A, kEdgeTolerance},
                         {"light line", 493, 60, 0xFFFFFF, kEdgeTolerance},
                         {"dark band, inside", 494, 60, 0x1A1A1A, kEdgeTolerance},
                         {"within the ring", 496, 60, kPlate, kFlatTolerance},
                         {"no ring around the other", 450 - 8, 60, kPlate, kFlatTolerance}});

    m_map->SetHighlightDefect(-1);
    EXPECT_TRUE(CallsOf(PaintAndRecord(), "DrawEllipse").empty());
}

// A ring moved over unchanged layers is drawn over one composed copy of them; the frame must
// be the one drawing every layer gives, pixel for pixel, in every kind of scene. The copy is
// made at the second such repaint and drawn from then on; the same frames are then painted
// with the copy turned off.
TEST_F(DefectLayerTest, ARingRepaintFromTheComposedLayersIsTheFrameOfEveryLayerDrawn) {
    std::vector<CDrawData_Defect> defects;
    for (int i = 0; i < 400; ++i)
        defects.push_back(MakeDefect(i, static_cast<UINT>(i % 5), 40.0f + (i % 20) * 70.3f,
                                     35.0f + (i / 20) * 61.7f, i % 9 == 0 ? 30.0f : 0.0f,
                                     i % 9 == 0 ? 18.0f : 0.0f));
    CDrawData cell;
    cell.m_nFillColor = 0x40A060;
    cell.m_fFillOpacity = 0.45f;
    cell.m_nLineColor = 0x203040;
    cell.m_fLineWidth = 2.0f;
    cell.m_rcDraw = D2D1::RectF(200, 150, 900, 700);
    const struct {
        const char* name;
        std::function<void(CTestMap&)> scene;
    } scenes[] = {
        {"marks", [](CTestMap&) {}},
        {"density", [](CTestMap& m) { m.SetDefectViewMode(GDM_DEFECTS_DENSITY); }},
        {"readable labels", [](CTestMap& m) { m.SetRulerStyle(GDM_RULERS_READABLE); }},
        {"legend and scale bar",
         [](CTestMap& m) {
             m.SetLegendVisible(TRUE);
             m.SetScaleBarVisible(TRUE);
         }},
        {"a selection", [](CTestMap& m) { m.SetSelectedDefects({1, 2, 3, 40, 41, 200}); }},
        {"origin top right, zoomed",
         [](CTestMap& m) {
             CDrawData_Glass glass;
             glass.m_nOriginCorner = 1;
             m.SetDrawData_Glass(glass);
             m.SetMapZoomLevel(1.6f);
         }},
        {"origin bottom left", [](CTestMap& m) {
             CDrawData_Glass glass;
             glass.m_nOriginCorner = 2;
             m.SetDrawData_Glass(glass);
         }},
        {"a dark background", [](CTestMap& m) { m.SetMapBackColor(0x202830); }},
        {"translucent cells, no glass",
         [&cell](CTestMap& m) {
             m.SetCells({cell});
             m.SetLayerVisible(GDM_LAYER_GLASS, FALSE);
         }},
        {"the pointer's notifications on", [](CTestMap& m) { m.SetNotifyMask(GDM_NOTIFY_ALL); }},
    };
    for (const auto& c : scenes) {
        SCOPED_TRACE(c.name);
        m_map.reset(new CTestMap());
        ASSERT_TRUE(CreateControl(*m_map, *m_host, 600, 400));
        m_map->SetDefects(defects.data(), defects.size());
        c.scene(*m_map);
        m_map->ReleaseAllLayers();
        const int rings[] = {0, 57, 133, 57};
        std::vector<pt::Image> composed;
        for (int ring : rings) {
            m_map->SetHighlightDefect(ring);
            composed.push_back(Frame());
        }
        ASSERT_NE(nullptr, m_map->m_pState->m_pFlatLayer) << "the copy was not made";
        m_map->m_pState->m_bFlatLayerAllowed = FALSE;
        for (size_t i = 0; i < 4; ++i) {
            m_map->SetHighlightDefect(rings[i]);
            EXPECT_TRUE(FramesMatch(composed[i], Frame(), 0,
                                    "flat_" + FileSafe(c.name) + "_" + std::to_string(i)));
        }
        EXPECT_EQ(nullptr, m_map->m_pState->m_pFlatLayer);
        // The comparison sees a ring in another place (density mode draws none).
        if (std::string(c.name) != "density") {
            EXPECT_GT(CompareFrames(composed[1], composed[2], 0).count, 0);
        }
    }
}

// Frames after pans by whole pixels, with every layer the control draws over and under the
// defects, must be the frames of a control that builds every layer whole after each pan:
// readable and classic rulers with their labels, cells, sized stains, the legend, every
// origin corner, zooms whose translations are no whole numbers, density views (drawn whole)
// and steps as large as the client and larger.
TEST_F(DefectLayerTest, FramesAfterPansByWholePixelsAreTheFramesOfFullBuilds) {
    std::vector<CDrawData_Defect> defects;
    for (int i = 0; i < 3000; ++i)
        defects.push_back(MakeDefect(i, static_cast<UINT>(i % 6), 10.0f + (i % 60) * 16.9f,
                                     12.0f + (i / 60) * 15.3f, i % 13 == 0 ? 24.0f + i % 7 : 0.0f,
                                     i % 13 == 0 ? 9.5f + i % 5 : 0.0f));
    CDrawData cell;
    cell.m_nFillColor = 0x40A060;
    cell.m_fFillOpacity = 0.45f;
    cell.m_nLineColor = 0x203040;
    cell.m_fLineWidth = 2.0f;
    cell.m_rcDraw = D2D1::RectF(200, 150, 700, 600);
    const auto origin = [](CTestMap& m, int nCorner) {
        CDrawData_Glass glass;
        glass.m_nOriginCorner = nCorner;
        m.SetDrawData_Glass(glass);
    };
    const struct {
        const char* name;
        std::function<void(CTestMap&)> scene;
        bool bMoves; // whether the marks are moved rather than drawn whole
    } scenes[] = {
        {"classic rulers, cells", [&](CTestMap& m) { m.SetCells({cell}); }, true},
        {"readable rulers, zoomed",
         [&](CTestMap& m) {
             m.SetRulerStyle(GDM_RULERS_READABLE);
             m.SetMapZoomLevel(1.83f);
         },
         true},
        {"readable, automatic pitch, top right",
         [&](CTestMap& m) {
             origin(m, 1);
             m.SetRulerStyle(GDM_RULERS_READABLE);
             m.SetRulerPitchMode(GDM_PITCH_AUTO);
             m.SetMapZoomLevel(2.9f);
         },
         true},
        {"bottom left, legend and scale bar",
         [&](CTestMap& m) {
             origin(m, 2);
             m.SetLegendVisible(TRUE);
             m.SetScaleBarVisible(TRUE);
             m.SetMapZoomLevel(0.77f);
         },
         true},
        {"bottom right, minimum mark, cells",
         [&](CTestMap& m) {
             origin(m, 3);
             m.SetCells({cell});
             m.SetDefectMinimumMark(TRUE);
             m.SetMapZoomLevel(1.41f);
         },
         true},
        {"density", [](CTestMap& m) { m.SetDefectViewMode(GDM_DEFECTS_DENSITY); }, false},
        {"density per glass square",
         [](CTestMap& m) {
             m.SetDefectViewMode(GDM_DEFECTS_DENSITY);
             m.SetDensityCellSize(37.0f);
             m.SetMapZoomLevel(1.2f);
         },
         false},
    };
    for (const auto& c : scenes) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CTestMap> maps[2];
        for (int k = 0; k < 2; ++k) {
            maps[k].reset(new CTestMap());
            ASSERT_TRUE(CreateControl(*maps[k], *m_host, 600, 400));
            maps[k]->SetDefects(defects.data(), defects.size());
            c.scene(*maps[k]);
            Paint(*maps[k]);
        }
        maps[1]->m_pState->m_bStripPanAllowed = FALSE;
        int nMoved = 0;
        for (size_t i = 0; i < sizeof(kPanSteps) / sizeof(kPanSteps[0]); ++i) {
            const PanStep& step = kPanSteps[i];
            SCOPED_TRACE(::testing::Message() << "pan " << i << " by " << step.dx << ", " << step.dy);
            for (auto& map : maps)
                PanByPixels(*map, step.dx, step.dy);
            nMoved += maps[0]->m_pState->m_pKeptDefectLayer != NULL;
            Paint(*maps[0]);
            Paint(*maps[1]);
            EXPECT_TRUE(FramesMatch(pt::CaptureWindow(maps[1]->GetSafeHwnd()),
                                    pt::CaptureWindow(maps[0]->GetSafeHwnd()), 0,
                                    "pan_" + FileSafe(c.name) + "_" + std::to_string(i)));
        }
        if (c.bMoves)
            EXPECT_GE(nMoved, 12) << "the pans did not keep the layer";
        else
            EXPECT_EQ(0, nMoved) << "a density layer was kept";
    }
}

// Whatever the copy was made from changes after it was made, the next ring repaints show
// the change: the background, a layer hidden, the view (every layer released), a new list.
TEST_F(DefectLayerTest, TheComposedLayersFollowWhatTheyWereMadeFrom) {
    std::vector<CDrawData_Defect> defects;
    for (int i = 0; i < 50; ++i)
        defects.push_back(MakeDefect(i, static_cast<UINT>(i % 3), 60.0f + i * 27.0f,
                                     100.0f + (i % 7) * 150.0f));
    m_map->SetDefects(defects.data(), defects.size());
    const struct {
        const char* name;
        std::function<void(CTestMap&)> change;
    } changes[] = {
        {"the background", [](CTestMap& m) { m.SetMapBackColor(0x304050); }},
        {"the cells hidden", [](CTestMap& m) { m.SetLayerVisible(GDM_LAYER_CELL, FALSE); }},
        {"the glass hidden", [](CTestMap& m) { m.SetLayerVisible(GDM_LAYER_GLASS, FALSE); }},
        {"a zoom", [](CTestMap& m) { m.SetMapZoomLevel(1.4f); }},
        {"fewer defects", [&defects](CTestMap& m) { m.SetDefects(defects.data(), 20); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        m_map->m_pState->m_bFlatLayerAllowed = TRUE;
        for (int ring : {3, 4, 3})
            m_map->SetHighlightDefect(ring), Frame();
        ASSERT_NE(nullptr, m_map->m_pState->m_pFlatLayer);
        const pt::Image before = Frame();
        c.change(*m_map);
        std::vector<pt::Image> composed;
        for (int ring : {4, 3, 4}) {
            m_map->SetHighlightDefect(ring);
            composed.push_back(Frame());
        }
        EXPECT_NE(nullptr, m_map->m_pState->m_pFlatLayer);
        EXPECT_GT(CompareFrames(composed[1], before, 0).count, 0) << "the change is not seen";
        m_map->m_pState->m_bFlatLayerAllowed = FALSE;
        for (size_t i = 0; i < composed.size(); ++i) {
            m_map->SetHighlightDefect(i == 1 ? 3 : 4);
            EXPECT_TRUE(FramesMatch(composed[i], Frame(), 0,
                                    "flat_change_" + FileSafe(c.name) + std::to_string(i)));
        }
    }
}

TEST_F(DefectLayerTest, TheLegendNamesAndCountsEachClassOverTheMap) {
    CDrawData_DefectClass scratch;
    scratch.m_strName = "Scratch";
    scratch.m_nColor = 0x00A000;
    m_map->SetDefectClass(4, scratch);
    SetStyle(9, 0x00A0A0, 1.0f, FALSE);
    std::vector<CDrawData_Defect> defects;
    for (int i = 0; i < 30; ++i)
        defects.push_back(MakeDefect(i, i < 20 ? 4u : i < 25 ? 0u : 9u, 300, 900));
    m_map->SetDefects(defects.data(), defects.size());
    const pt::Image without = Frame();
    m_map->SetLegendVisible(TRUE);
    const std::vector<pt::Call> calls = PaintAndRecord();
    EXPECT_TRUE(CallsOf(calls, "CreateBitmap").empty()) << "no layer is rebuilt";
    std::vector<std::string> texts;
    for (const pt::Call& c : CallsOf(calls, "CreateTextLayout"))
        texts.push_back(c.text);
    ASSERT_EQ(3u, texts.size()) << "one row per class present";
    const pt::Image with = pt::CaptureWindow(m_map->GetSafeHwnd());

    // The legend sits in the top-right corner; the rest of the frame is untouched.
    const FrameDiff diff = CompareFrames(with, without, 0);
    EXPECT_GE(diff.bounds.left, 300);
    EXPECT_LE(diff.bounds.right, 600 - 8);
    EXPECT_GE(diff.bounds.top, 8);
    EXPECT_LE(diff.bounds.bottom, 8 + 12 + 3 * 16);
    // A filled swatch for each shown class, a hollow one for the hidden class.
    int nScratch = 0, nPalette = 0, nHidden = 0;
    for (int y = diff.bounds.top; y < diff.bounds.bottom; ++y)
        for (int x = diff.bounds.left; x < diff.bounds.right; ++x) {
            const uint32_t p = with.at(x, y) & 0xFFFFFF;
            nScratch += p == 0x00A000;
            nPalette += p == kClass0;
            nHidden += p == 0x00A0A0;
        }
    EXPECT_EQ(100, nScratch) << "a 10 x 10 swatch";
    EXPECT_EQ(100, nPalette);
    EXPECT_EQ(36, nHidden) << "the outline of a 10 x 10 swatch";
}

TEST_F(DefectLayerTest, DensityShowsCountsOnTheRamp) {
    UsePixelPlate();
    std::vector<CDrawData_Defect> defects(1000, MakeDefect(0, 0, 450.5f, 50.5f));
    defects.push_back(MakeDefect(1, 0, 501, 51));
    m_map->SetDefects(defects.data(), defects.size());
    m_map->SetDefectViewMode(GDM_DEFECTS_DENSITY);
    const pt::Image frame = Frame();
    EXPECT_EQ(1000u, m_map->m_pState->m_nDensityPeak);
    // The ramp ends in green at the peak; one defect of a thousand sits a tenth of the way
    // up the logarithmic scale, near the violet start. The cells are blended over the plate
    // at 230/255.
    const float kAlpha = 230.0f / 255.0f;
    ExpectProbes(frame,
                 {{"the peak", 449, 49, Mix(0x5EC962, kPlate, kAlpha), kCoverageTolerance},
                  {"same cell", 451, 50, Mix(0x5EC962, kPlate, kAlpha), kCoverageTolerance},
                  {"next cell", 452, 50, kPlate, kFlatTolerance},
                  {"one defect", 501, 49, Mix(0x411965, kPlate, kAlpha), kCoverageTolerance}});
    std::vector<UINT> counts;
    UINT nColumns = 0, nRows = 0;
    EXPECT_EQ(1001u, m_map->GetDefectDensity(counts, nColumns, nRows));
    EXPECT_EQ(1000u, counts[12 * nColumns + 112]);
}

// ----- the rasteriser's pixels, exactly

// A scene that reaches every path of the rasteriser at 600 x 400 on the pixel plate: each
// shape at the smallest, fractional, common and largest sizes, opaque and translucent
// classes, a hidden class, one of no opacity and one without a style; point marks at
// every quarter-pixel phase and between them, piled up, and across each edge of the client;
// sized defects inside, across the edges and larger than the client; and positions that are
// not numbers. Every coordinate is a multiple of 1/64, so that a view moved by whole
// pixels moves every mark by exactly as much.
class RasterScene {
public:
    RasterScene() {
        static const struct {
            UINT nClass;
            uint32_t color;
            float opacity;
            int shape;
            float size;
            BOOL visible;
        } styles[] = {
            {1, 0xC03020, 1.0f, 1, 7.25f, TRUE},  {2, 0x2060E0, 0.6f, 2, 9.0f, TRUE},
            {3, 0x20A040, 0.35f, 3, 6.5f, TRUE},  {4, 0x6010A0, 1.0f, 4, 12.0f, TRUE},
            {5, 0x000000, 1.0f, 0, 1.0f, TRUE},   {6, 0xE08000, 0.5f, 1, 64.0f, TRUE},
            {7, 0x008080, 0.8f, 0, 3.75f, TRUE},  {8, 0xFF00FF, 1.0f, 0, 5.0f, FALSE},
            {9, 0x00FF00, 0.0f, 0, 5.0f, TRUE},   {10, 0x804020, 1.0f, 0, 5.0f, TRUE},
            {11, 0x3050C0, 1.0f, 2, 20.5f, TRUE}, {12, 0xA0A000, 0.7f, 4, 4.25f, TRUE},
        };
        for (const auto& s : styles) {
            CDrawData_DefectClass style;
            style.m_nColor = s.color;
            style.m_fOpacity = s.opacity;
            style.m_nShape = s.shape;
            style.m_fMarkSize = s.size;
            style.m_bVisible = s.visible;
            classes.push_back({s.nClass, style});
        }
        // Class 0 has no style (the palette's 5-pixel square); the 64-pixel circle is rare.
        static const UINT kPointClasses[] = {0, 0, 0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 10, 11, 12, 6};
        for (int i = 0; i < 2500; ++i) {
            const UINT nClass = kPointClasses[Below(i % 40 == 0 ? 16 : 15)];
            Add(nClass, Coordinate(-40, 640), Coordinate(-40, 440));
        }
        // Piles, translucent and opaque: hundreds of marks on a few pixels.
        for (int i = 0; i < 300; ++i)
            Add(2 + Below(2) * 5, Coordinate(98, 102), Coordinate(148, 152));
        for (int i = 0; i < 200; ++i)
            Add(Below(2) == 0 ? 0 : 10, Coordinate(398, 402), Coordinate(248, 252));
        // Piles on the client's corners.
        for (int i = 0; i < 100; ++i)
            Add(3, Coordinate(-3, 3), Coordinate(397, 403));
        for (int i = 0; i < 100; ++i)
            Add(12, Coordinate(597, 603), Coordinate(-3, 3));
        // Sized defects, some larger than the client.
        static const UINT kBoxClasses[] = {0, 1, 2, 3, 7, 8, 12};
        for (int i = 0; i < 150; ++i) {
            const float w = i % 50 == 0 ? 900.0f : Coordinate(0, 60);
            const float h = i % 50 == 1 ? 700.0f : Coordinate(0, 60);
            Add(kBoxClasses[Below(7)], Coordinate(-50, 650), Coordinate(-50, 450), w, h);
        }
        const float kNaN = std::numeric_limits<float>::quiet_NaN();
        const float kInf = std::numeric_limits<float>::infinity();
        Add(0, kNaN, 50);
        Add(1, 50, kInf);
        Add(0, 200, 200, kNaN, 4);
        // Classes of unusable defects alone: no style is looked up for them.
        Add(98, kNaN, 50);
        Add(99, 50, -kInf);
        Add(97, 200, 200, 4, kInf);
        // Later marks over all of it: the last ones are drawn first and hide the rest.
        for (int i = 0; i < 400; ++i)
            Add(kPointClasses[Below(15)], Coordinate(0, 600), Coordinate(0, 400));
    }

    std::vector<CDrawData_Defect> defects;
    std::vector<std::pair<UINT, CDrawData_DefectClass>> classes;

private:
    uint32_t Next() {
        m_nState = m_nState * 1664525u + 1013904223u;
        return m_nState >> 8;
    }
    UINT Below(UINT n) { return Next() % n; }
    // A multiple of 1/64 in [a, b).
    float Coordinate(int a, int b) {
        return static_cast<float>(a) +
               static_cast<float>(Below(static_cast<UINT>(b - a) * 64)) / 64;
    }
    void Add(UINT nClass, float x, float y, float w = 0, float h = 0) {
        defects.push_back(MakeDefect(static_cast<int>(defects.size()), nClass, x, y, w, h));
    }

    uint32_t m_nState = 20240611u;
};

class DefectRasterTest : public DefectLayerTest {
protected:
    void UseScene(const RasterScene& scene) {
        UsePixelPlate();
        // The defect layer alone over the background.
        m_map->SetLayerVisible(GDM_LAYER_GLASS, FALSE);
        m_map->SetLayerVisible(GDM_LAYER_CELL, FALSE);
        for (const auto& c : scene.classes)
            m_map->SetDefectClass(c.first, c.second);
        m_map->SetDefects(scene.defects.data(), scene.defects.size());
    }
    // The defect layer as it was built, premultiplied bytes B, G, R, A as one 0xAARRGGBB
    // word a pixel: exactly the uploaded pixels.
    pt::Image Layer() {
        Paint(*m_map);
        pt::Image image;
        EXPECT_TRUE(pt::ReadBitmap(m_map->m_pDefectLayer, image.pixels, image.width, image.height));
        EXPECT_EQ(600u * 400u, image.pixels.size());
        image.width = 600;
        image.height = 400;
        image.pixels.resize(600u * 400u);
        return image;
    }
};

// A plate covered many times over (60,000 marks of three classes on 600 x 400 pixels, a
// sized stain now and then): later marks hide most defects, and whole groups of grid cells
// are left out.
RasterScene DenseScene() {
    RasterScene dense;
    dense.defects.clear();
    uint32_t nState = 99u;
    const auto next = [&nState](int n) {
        nState = nState * 1664525u + 1013904223u;
        return static_cast<float>((nState >> 8) % static_cast<uint32_t>(n * 64)) / 64;
    };
    for (int i = 0; i < 60000; ++i) {
        CDrawData_Defect d = MakeDefect(i,
                                        i % 7 == 0   ? 2
                                        : i % 5 == 0 ? 12
                                                     : 0,
                                        next(640) - 20, next(440) - 20);
        if (i % 41 == 0)
            d.m_szSize = D2D1::SizeF(next(40), next(25));
        dense.defects.push_back(d);
    }
    return dense;
}

// Two 600 x 400 layers, every pixel the same.
void ExpectSameLayer(const pt::Image& expected, const pt::Image& actual) {
    long nDiffering = 0;
    size_t nFirst = 0;
    for (size_t i = 0; i < expected.pixels.size(); ++i)
        if (actual.pixels[i] != expected.pixels[i] && nDiffering++ == 0)
            nFirst = i;
    EXPECT_EQ(0, nDiffering) << "first at (" << nFirst % 600 << ", " << nFirst / 600 << ")";
}

// The layer is the control's own integer arithmetic, the same on every machine: its
// pixels must not change by a single step, however the drawing is organised.
const int kExactTolerance = 0;

TEST_F(DefectRasterTest, TheLayerOfAnEveryPathSceneMatchesItsReferenceExactly) {
    RasterScene scene;
    UseScene(scene);
    EXPECT_TRUE(MatchesReference(Layer(),
                                 std::string(GDM_TEST_DATA_DIR) + "/reference/defect_layer.png",
                                 kExactTolerance, 0, "defect_layer"));
}

// A view moved by whole pixels moves the layer by as much, pixel for pixel: wherever the
// layer is drawn in pieces, clipped or by a faster path, the pieces must meet exactly.
TEST_F(DefectRasterTest, AViewMovedByWholePixelsMovesTheLayerExactly) {
    RasterScene scene;
    UseScene(scene);
    const pt::Image still = Layer();
    const D2D1_MATRIX_3X2_F matStill = m_map->m_matTransform;
    static const struct {
        int dx, dy;
    } moves[] = {{0, 1},    {0, 3},    {0, 7},   {0, 8},    {0, 13},  {0, 16},   {0, 31},
                 {0, 33},   {0, 63},   {0, -5},  {0, -17},  {1, 0},   {-3, 0},   {7, 9},
                 {-11, 27}, {45, -38}, {250, 0}, {-250, 0}, {0, 150}, {0, -150}, {133, 71}};
    for (const auto& m : moves) {
        SCOPED_TRACE(::testing::Message() << "moved by " << m.dx << ", " << m.dy);
        // The plate shows (dx, dy) further on: its content moves the other way.
        m_map->SetMapViewCenter(
            D2D1::Point2F(300.0f + static_cast<float>(m.dx), 200.0f + static_cast<float>(m.dy)));
        const pt::Image moved = Layer();
        ASSERT_EQ(matStill._31 - static_cast<float>(m.dx), m_map->m_matTransform._31);
        ASSERT_EQ(matStill._32 - static_cast<float>(m.dy), m_map->m_matTransform._32);
        long nDiffering = 0;
        int nFirstX = -1, nFirstY = -1;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) {
                const int sx = x + m.dx, sy = y + m.dy;
                if (sx < 0 || sy < 0 || sx >= 600 || sy >= 400)
                    continue;
                if (moved.at(x, y) != still.at(sx, sy) && nDiffering++ == 0) {
                    nFirstX = x;
                    nFirstY = y;
                }
            }
        EXPECT_EQ(0, nDiffering) << "first at (" << nFirstX << ", " << nFirstY << ")";
    }
}

// A pan by whole pixels moves the marks the layer holds and draws only the strips that come
// into view: each layer after each pan must be the layer a full build draws for the same
// view, pixel for pixel, on every path of the rasteriser (the every-path scene, and a dense
// plate whose later marks hide most defects and whole groups of cells), upright and
// mirrored, zoomed so that the translation is no whole number, on one thread and on many,
// and with the minimum mark.
TEST_F(DefectRasterTest, APanByWholePixelsDrawsOnlyTheStripsAndGivesTheFullLayer) {
    RasterScene paths;
    const RasterScene dense = DenseScene();
    static const struct {
        const char* name;
        const RasterScene* scene;
        int origin;
        float zoom;
        int threads;
        BOOL minimum;
    } cases[] = {
        {"every path", &paths, 0, 1.0f, 1, FALSE},
        {"every path, zoomed in", &paths, 0, 2.37f, 1, FALSE},
        {"every path, mirrored, zoomed out", &paths, 3, 0.61f, 1, FALSE},
        {"every path, top right, four threads", &paths, 1, 1.3f, 4, FALSE},
        {"every path, bottom left, minimum mark", &paths, 2, 1.13f, 1, TRUE},
        {"dense", &dense, 0, 1.0f, 0, FALSE},
        {"dense, mirrored and zoomed in", &dense, 3, 1.71f, 3, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseScene(*c.scene);
        CDrawData_Glass glass = m_map->m_drawGlass;
        glass.m_nOriginCorner = c.origin;
        m_map->SetDrawData_Glass(glass);
        m_map->SetDefectMinimumMark(c.minimum);
        m_map->SetWorkerThreads(c.threads);
        // The same pans twice from the same view: once moving the layer, once building it
        // whole at every step.
        std::vector<pt::Image> vecLayers[2];
        int nMoved = 0;
        for (int nWhole = 0; nWhole < 2; ++nWhole) {
            m_map->m_pState->m_bStripPanAllowed = nWhole ? FALSE : TRUE;
            m_map->SetMapDefaultValue();
            m_map->SetMapZoomLevel(c.zoom);
            Layer();
            for (const PanStep& step : kPanSteps) {
                PanByPixels(*m_map, step.dx, step.dy);
                // A pan within the client copies the layer's part still in view.
                pt::StartJournal();
                vecLayers[nWhole].push_back(Layer());
                const std::vector<pt::Call> calls = pt::Journal();
                pt::StopJournal();
                for (const pt::Call& call : calls)
                    nMoved += call.op == "CopyFromBitmap" && call.result == S_OK;
            }
        }
        EXPECT_GE(nMoved, 12) << "the pans did not copy the layer";
        for (size_t i = 0; i < vecLayers[0].size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "after pan " << i << " by " << kPanSteps[i].dx
                                              << ", " << kPanSteps[i].dy);
            ExpectSameLayer(vecLayers[1][i], vecLayers[0][i]);
        }
        m_map->m_pState->m_bStripPanAllowed = TRUE;
    }
}

// Only a pan by whole pixels, to within the slack, keeps the layer and the transform its
// marks were drawn under; a pan by part of a pixel, a zoom or a new size draws under the
// view's own transform from pixel 0, as any view but a pan always did.
TEST_F(DefectRasterTest, OnlyPansByWholePixelsKeepTheMarksTransform) {
    RasterScene scene;
    UseScene(scene);
    m_map->SetMapZoomLevel(1.37f);
    static const struct {
        const char* name;
        double dx, dy;
        bool kept;
    } pans[] = {{"whole pixels", 3, -2, true},        {"within the slack", 5.004, 1, true},
                {"half a pixel", 0.5, 0, false},      {"a 32nd of a pixel", 0, 1.03125, false},
                {"whole pixels again", -40, 17, true}};
    for (const auto& p : pans) {
        SCOPED_TRACE(p.name);
        Layer();
        const D2D1_POINT_2F c = m_map->GetMapViewCenter();
        const D2D1_SIZE_F sc = m_map->m_szScale;
        m_map->SetMapViewCenter(D2D1::Point2F(static_cast<FLOAT>(c.x + p.dx / sc.width),
                                              static_cast<FLOAT>(c.y + p.dy / sc.height)));
        EXPECT_EQ(p.kept, m_map->m_pState->m_pKeptDefectLayer != NULL);
        Layer();
        const CGlassDefectMapState& state = *m_map->m_pState;
        int nDx = 0, nDy = 0;
        ASSERT_TRUE(WholePixelPan(state.m_matDefectRaster, m_map->m_matTransform, nDx, nDy));
        EXPECT_EQ(-nDx, state.m_nDefectOriginX);
        EXPECT_EQ(-nDy, state.m_nDefectOriginY);
        if (!p.kept) {
            EXPECT_TRUE(SameMatrix(state.m_matDefectRaster, m_map->m_matTransform));
            EXPECT_EQ(0, state.m_nDefectOriginX);
        }
    }
    // A zoom draws under its own transform.
    m_map->SetMapZoomLevel(1.5f);
    Layer();
    EXPECT_TRUE(SameMatrix(m_map->m_pState->m_matDefectRaster, m_map->m_matTransform));
    EXPECT_EQ(0, m_map->m_pState->m_nDefectOriginX);
    EXPECT_EQ(0, m_map->m_pState->m_nDefectOriginY);
}

// A pan whose copy of the layer cannot be made (the new bitmap, the copy of the part in
// view or a strip's upload failing) builds the layer whole instead, the same layer; the
// layer kept for the copy is let go either way, and nothing is left alive.
TEST_F(DefectRasterTest, APanWhoseCopyFailsBuildsTheLayerWhole) {
    RasterScene scene;
    UseScene(scene);
    m_map->SetMapZoomLevel(1.37f);
    Layer();
    const long nLive = pt::LiveObjectCount();
    for (const char* op : {"CreateBitmap", "CopyFromBitmap", "CopyFromMemory"}) {
        SCOPED_TRACE(op);
        PanByPixels(*m_map, 7, -5);
        ASSERT_NE(nullptr, m_map->m_pState->m_pKeptDefectLayer);
        pt::FailCall(op, 1, E_OUTOFMEMORY);
        const pt::Image failed = Layer();
        pt::ClearFaults();
        EXPECT_EQ(nullptr, m_map->m_pState->m_pKeptDefectLayer);
        m_map->m_pState->m_bStripPanAllowed = FALSE;
        m_map->ReleaseAllLayers();
        ExpectSameLayer(Layer(), failed);
        m_map->m_pState->m_bStripPanAllowed = TRUE;
        EXPECT_EQ(nLive, pt::LiveObjectCount());
    }
}

// The marks' sprites are kept from one build to the next, by shape and size: a layer built
// again after its classes took other shapes and sizes, and then their own back, must be the
// layer first built from fresh sprites, pixel for pixel; and so must the other styles'
// layer, built once from sprites made for it and once from kept ones.
TEST_F(DefectRasterTest, SpritesKeptFromBuildToBuildDrawWhatFreshOnesDraw) {
    RasterScene scene;
    UseScene(scene);
    const pt::Image first = Layer();
    RasterScene other;
    for (auto& c : other.classes) {
        c.second.m_nShape = (c.second.m_nShape + 2) % 5;
        c.second.m_fMarkSize = c.second.m_fMarkSize * 0.75f + 1.5f;
    }
    const auto apply = [&](const RasterScene& s) {
        for (const auto& c : s.classes)
            m_map->SetDefectClass(c.first, c.second);
    };
    apply(other);
    const pt::Image otherFirst = Layer();
    apply(scene);
    const pt::Image again = Layer();
    apply(other);
    const pt::Image otherAgain = Layer();
    const auto differing = [](const pt::Image& a, const pt::Image& b) {
        long n = 0;
        for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
            n += a.pixels[i] != b.pixels[i];
        return n;
    };
    EXPECT_NE(0, differing(first, otherFirst)) << "the other styles draw another layer";
    EXPECT_EQ(0, differing(first, again)) << "the first styles again, from kept sprites";
    EXPECT_EQ(0, differing(otherFirst, otherAgain)) << "the other styles again";
    EXPECT_TRUE(MatchesReference(again,
                                 std::string(GDM_TEST_DATA_DIR) + "/reference/defect_layer.png",
                                 kExactTolerance, 0, "defect_layer_kept_sprites"));
}

// The layer's rows are shared between worker threads in windows of whole bands, and the
// density view's counts between threads by chunks of the list: whatever the count, every
// pixel must be the one a single thread draws, for every path of the rasteriser (the
// every-path scene, and a dense plate where later marks hide most defects and whole groups
// of cells are left out), upright, mirrored, zoomed in and out, and for the density per
// client cell and per square of glass (squares narrower than a pixel joined).
TEST_F(DefectRasterTest, EveryThreadCountDrawsTheSameLayer) {
    RasterScene paths;
    const RasterScene dense = DenseScene();
    static const struct {
        const char* name;
        const RasterScene* scene;
        int origin;
        float zoom;
        int mode;
        float densityCell; // glass units, or 0 for the client's cells
    } cases[] = {
        {"every path", &paths, 0, 1.0f, GDM_DEFECTS_MARKS, 0.0f},
        {"every path, mirrored", &paths, 3, 1.0f, GDM_DEFECTS_MARKS, 0.0f},
        {"every path, zoomed in", &paths, 1, 2.5f, GDM_DEFECTS_MARKS, 0.0f},
        {"every path, zoomed out", &paths, 2, 0.55f, GDM_DEFECTS_MARKS, 0.0f},
        {"dense", &dense, 0, 1.0f, GDM_DEFECTS_MARKS, 0.0f},
        {"dense, mirrored and zoomed in", &dense, 3, 1.7f, GDM_DEFECTS_MARKS, 0.0f},
        {"dense, density per client cell", &dense, 0, 1.0f, GDM_DEFECTS_DENSITY, 0.0f},
        {"dense, density per client cell, mirrored and zoomed in", &dense, 3, 1.7f,
         GDM_DEFECTS_DENSITY, 0.0f},
        {"dense, density per square of glass", &dense, 0, 1.0f, GDM_DEFECTS_DENSITY, 3.5f},
        {"dense, density per square of glass, mirrored and zoomed out", &dense, 2, 0.55f,
         GDM_DEFECTS_DENSITY, 3.5f},
        {"dense, density per square of glass, joined", &dense, 0, 1.0f, GDM_DEFECTS_DENSITY,
         0.15f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseScene(*c.scene);
        CDrawData_Glass glass = m_map->m_drawGlass;
        glass.m_nOriginCorner = c.origin;
        m_map->SetDrawData_Glass(glass);
        m_map->SetMapZoomLevel(c.zoom);
        m_map->SetDefectViewMode(c.mode);
        m_map->SetDensityCellSize(c.densityCell);
        m_map->SetWorkerThreads(1);
        m_map->ReleaseAllLayers();
        const pt::Image one = Layer();
        ASSERT_NE(one.pixels.end(),
                  std::find_if(one.pixels.begin(), one.pixels.end(), [](uint32_t p) { return p != 0; }))
            << "the scene draws something";
        std::vector<UINT> oneCounts;
        UINT nColumns = 0, nRows = 0;
        const size_t nOneCounted = m_map->GetDefectDensity(oneCounts, nColumns, nRows);
        for (int nThreads : {2, 3, 8, 0}) {
            SCOPED_TRACE(::testing::Message() << nThreads << " threads");
            m_map->SetWorkerThreads(nThreads);
            m_map->ReleaseAllLayers();
            ExpectSameLayer(one, Layer());
            // The density per client cell that the host can ask for, counted on as many.
            std::vector<UINT> counts;
            EXPECT_EQ(nOneCounted, m_map->GetDefectDensity(counts, nColumns, nRows));
            EXPECT_EQ(oneCounts, counts);
        }
    }
}

// A plate covered many times over: most defects lie under later ones, and the defects
// still to come are left out a group of grid cells at a time once the groups' pixels are
// opaque. Opaque marks fill the plate; translucent ones never make their pixels opaque, so
// that their part stays to be drawn; sized defects and marks across the edges between.
TEST_F(DefectRasterTest, ADensePlateLeavesOutWhatLaterDefectsHideExactly) {
    RasterScene scene;
    std::vector<CDrawData_Defect>& defects = scene.defects;
    defects.clear();
    uint32_t nState = 77u;
    const auto next = [&nState](int n) {
        nState = nState * 1664525u + 1013904223u;
        return static_cast<float>((nState >> 8) % static_cast<uint32_t>(n * 64)) / 64;
    };
    for (int i = 0; i < 150000; ++i) {
        const int nKind = i % 50;
        CDrawData_Defect d = MakeDefect(i, 0, next(620) - 10, next(420) - 10);
        if (nKind == 0) {
            d.m_nClass = 3; // translucent diamonds, on the right third
            d.m_ptPos.x = 400 + next(200);
        } else if (nKind == 1) {
            d.m_nClass = 2; // translucent crosses
        } else if (nKind == 2) {
            d.m_nClass = 7;
            d.m_szSize = D2D1::SizeF(next(12), next(9));
        } else if (nKind == 3) {
            d.m_nClass = 10;
        } else if (nKind == 4 && i % 1000 == 4) {
            d.m_nClass = 1;
            d.m_szSize = D2D1::SizeF(next(300), next(30)); // larger than a grid cell
        }
        defects.push_back(d);
    }
    UseScene(scene);
    // Upright, mirrored both ways (the groups' boxes go through the view too), and zoomed in
    // (most cells out of the client's reach).
    static const struct {
        int origin;
        float zoom;
        const char* name;
    } views[] = {{0, 1.0f, "defect_dense"},
                 {3, 1.0f, "defect_dense_origin3"},
                 {0, 3.0f, "defect_dense_zoom3"}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        CDrawData_Glass glass = m_map->m_drawGlass;
        glass.m_nOriginCorner = v.origin;
        m_map->SetDrawData_Glass(glass);
        m_map->SetMapZoomLevel(v.zoom);
        m_map->ReleaseAllLayers();
        EXPECT_TRUE(MatchesReference(
            Layer(), std::string(GDM_TEST_DATA_DIR) + "/reference/" + v.name + ".png",
            kExactTolerance, 0, v.name));
    }
}

} // namespace
} // namespace gdm_test
