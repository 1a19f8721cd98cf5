// The views for inspection data on real frames: the built-in palette on the default fills,
// the legend's names, corners and swatches, the scale bar, sized defects no smaller than
// their mark (drawn and hit), density per square of glass, and every option at its default
// leaving the frames as they were.
#include "render/render_test_support.h"
#include "support/probes.h"

#include "control/map_state.h"
#include "raster/raster.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace gdm_test {
namespace {

// A mark or box filled at full coverage is its colour up to the 4x4 averaging of the
// layers' composition.
const int kFillTolerance = kFlatTolerance;
// The scale bar's bar and its length: whole pixels, so a measured length is exact to the
// pixel the end falls in.
const int kBarPixel = 1;

double Luminance(uint32_t rgb) {
    double l = 0.0;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    for (int k = 0; k < 3; ++k) {
        const double c = ((rgb >> (16 - 8 * k)) & 0xFF) / 255.0;
        l += weights[k] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return l;
}

double Contrast(uint32_t a, uint32_t b) {
    const double la = Luminance(a), lb = Luminance(b);
    return ((std::max)(la, lb) + 0.05) / ((std::min)(la, lb) + 0.05);
}

bool Darker(uint32_t px, int below) {
    return static_cast<int>((px >> 16) & 0xFF) < below && static_cast<int>((px >> 8) & 0xFF) < below &&
           static_cast<int>(px & 0xFF) < below;
}

int Px(float client) {
    return static_cast<int>(std::floor(client));
}

std::string Narrow(const std::string& journalText) {
    return journalText.substr(0, journalText.find(' '));
}

class InspectionViewsTest : public RenderMapTest {
protected:
    pt::Image Frame() {
        Paint(*m_map);
        return pt::CaptureWindow(m_map->GetSafeHwnd());
    }
    void SetStyle(UINT nClass, uint32_t color, int shape, float size, const char* name = "") {
        CDrawData_DefectClass style;
        style.m_nColor = color;
        style.m_nShape = shape;
        style.m_fMarkSize = size;
        style.m_strName = name;
        m_map->SetDefectClass(nClass, style);
    }
    // The default plate and view, as the frame shows them.
    View DefaultView() const { return FitView(600, 400, 1500, 1300, 0.9f, 0); }
};

TEST_F(InspectionViewsTest, EveryBuiltInColourStandsOutOnTheDefaultPlateAndCell) {
    std::set<UINT> colours;
    for (UINT nClass = 0; nClass < 12; ++nClass) {
        SCOPED_TRACE(nClass);
        CDrawData_DefectClass style;
        EXPECT_FALSE(m_map->GetDefectClass(nClass, style));
        EXPECT_GE(Contrast(style.m_nColor, kPlate), 3.0) << Hex(style.m_nColor);
        EXPECT_GE(Contrast(style.m_nColor, kCellFill), 3.0) << Hex(style.m_nColor);
        colours.insert(style.m_nColor);
    }
    EXPECT_EQ(12u, colours.size()) << "twelve distinct colours";
    // Class 11, once the yellow that vanished on the default cell, drawn on it.
    const CDrawData_Defect d = MakeDefect(1, 11, 250, 250);
    m_map->SetDefects(&d, 1);
    CDrawData_DefectClass style;
    m_map->GetDefectClass(11, style);
    const View v = DefaultView();
    ExpectProbe(Frame(), {"class 11 on the cell", Px(v.X(250)), Px(v.Y(250)), style.m_nColor,
                          kFillTolerance});
}

// A name of a megabyte costs the legend its first characters: converted once when the class
// is set, never again at a paint, and only the bytes that can hold what it shows.
TEST_F(InspectionViewsTest, TheLegendConvertsEachNameOnceAndOnlyWhatItShows) {
    const size_t kLongName = 1 << 20;
    // The most a conversion may read: four bytes for each of the forty characters shown,
    // and one character more.
    const double kMostBytes = 4 * 40 + 4;
    std::vector<CDrawData_Defect> defects;
    pt::StartJournal();
    for (UINT nClass = 0; nClass < 12; ++nClass) {
        std::string name(kLongName, static_cast<char>('A' + nClass));
        name.replace(0, 6, "Class" + std::string(1, static_cast<char>('a' + nClass)));
        SetStyle(nClass, 0x202020, 0, 5.0f, name.c_str());
        defects.push_back(MakeDefect(static_cast<int>(nClass), nClass, 100.0f * nClass, 300));
    }
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    const std::vector<pt::Call> setting = CallsOf(calls, "MultiByteToWideChar");
    EXPECT_FALSE(setting.empty()) << "the names are converted when they are set";
    for (const pt::Call& c : setting)
        EXPECT_LE(c.values[2], kMostBytes) << "bytes read by one conversion";

    m_map->SetDefects(defects.data(), defects.size());
    m_map->SetLegendVisible(TRUE);
    Paint(*m_map);
    calls = PaintAndRecord();
    for (const pt::Call& c : CallsOf(calls, "MultiByteToWideChar")) {
        EXPECT_NE(-1.0, c.values[2]) << "a conversion to the end of a name at a paint";
        EXPECT_LE(c.values[2], kMostBytes);
    }
    // The rows an earlier paint shortened to fit are laid out once each.
    EXPECT_EQ(12u, CallsOf(calls, "CreateTextLayout").size());
    // Each row shows the name's start (forty characters, shortened further to fit the
    // legend's width) and its count: the last layout made for the row is the one drawn.
    for (UINT nClass = 0; nClass < 12; ++nClass) {
        const std::string name = "Class" + std::string(1, static_cast<char>('a' + nClass));
        std::string shown;
        for (const pt::Call& c : CallsOf(calls, "CreateTextLayout"))
            if (c.text.find("text=" + name) == 0)
                shown = c.text;
        SCOPED_TRACE(name);
        EXPECT_EQ(0u, shown.find("text=" + name + std::string(20, static_cast<char>('A' + nClass))))
            << shown;
        EXPECT_NE(std::string::npos, shown.find("  1")) << shown;
        EXPECT_LT(shown.size(), 80u) << "no more than the legend shows";
    }

    // A new name shows at once.
    SetStyle(3, 0x202020, 0, 5.0f, "Scratch");
    calls = PaintAndRecord();
    bool found = false;
    for (const pt::Call& c : CallsOf(calls, "CreateTextLayout"))
        found = found || c.text.find("text=Scratch  1") != std::string::npos;
    EXPECT_TRUE(found);
}

// A name too wide for the legend is shortened to what fits, with an ellipsis and its count,
// on its own line inside the legend's box: nothing is drawn beyond the box or over the next
// row.
TEST_F(InspectionViewsTest, TheLegendDrawsAtMostWhatFits) {
    SetStyle(1, 0x202020, 0, 5.0f, std::string(40, 'W').c_str());
    SetStyle(2, 0x202020, 0, 5.0f, "Short");
    const CDrawData_Defect defects[] = {MakeDefect(1, 1, 300, 300), MakeDefect(2, 2, 600, 600)};
    m_map->SetDefects(defects, 2);
    const pt::Image without = Frame();
    m_map->SetLegendVisible(TRUE);
    const std::vector<pt::Call> calls = PaintAndRecord();
    const FrameDiff diff = CompareFrames(pt::CaptureWindow(m_map->GetSafeHwnd()), without, 0);
    // Two rows of 16 pixels and the padding, 8 pixels from the top and the right.
    EXPECT_LE(diff.bounds.bottom, 8 + 12 + 2 * 16);
    EXPECT_LE(diff.bounds.right, 600 - 8);
    std::string last;
    for (const pt::Call& c : CallsOf(calls, "CreateTextLayout"))
        if (c.text.find("text=WW") == 0)
            last = c.text;
    EXPECT_NE(std::string::npos, last.find("\xE2\x80\xA6  1")) << "shortened, its count kept: " << last;
}

// Each fixed corner puts the legend there; the automatic one covers no ruler label and the
// least of the plate that any label-free corner would.
TEST_F(InspectionViewsTest, TheLegendGoesToItsCornerOrTheOneThatHidesLeast) {
    const CDrawData_Defect d = MakeDefect(1, 0, 750, 650);
    m_map->SetDefects(&d, 1);
    const pt::Image without = Frame();
    m_map->SetLegendVisible(TRUE);
    static const struct {
        int corner;
        bool right, bottom;
    } corners[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const auto& c : corners) {
        SCOPED_TRACE(c.corner);
        m_map->SetLegendPosition(c.corner);
        const FrameDiff diff = CompareFrames(Frame(), without, 0);
        ASSERT_GT(diff.count, 100);
        EXPECT_EQ(c.right ? 600 - 8 : 8, c.right ? diff.bounds.right : diff.bounds.left);
        EXPECT_EQ(c.bottom ? 400 - 8 : 8, c.bottom ? diff.bounds.bottom : diff.bounds.top);
    }
    const pt::Image inCorner3 = Frame();
    m_map->SetLegendPosition(7);
    EXPECT_EQ(0, CompareFrames(Frame(), inCorner3, 0).count) << "a refused corner keeps 3";

    static const struct {
        const char* name;
        int style;
        float zoom;
        bool panned;
        float cx, cy;
    } views[] = {{"readable, whole plate", GDM_RULERS_READABLE, 0.9f, false, 0, 0},
                 {"readable, zoomed in", GDM_RULERS_READABLE, 3.0f, false, 0, 0},
                 {"readable, plate in the top left", GDM_RULERS_READABLE, 1.6f, true, 1200, 1000},
                 {"classic, whole plate", GDM_RULERS_CLASSIC, 0.9f, false, 0, 0},
                 {"classic, plate in the bottom right", GDM_RULERS_CLASSIC, 1.6f, true, 300, 300}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        m_map->SetRulerStyle(v.style);
        m_map->SetMapDefaultValue();
        m_map->SetMapZoomLevel(v.zoom);
        if (v.panned)
            m_map->SetMapViewCenter(D2D1::Point2F(v.cx, v.cy));
        m_map->SetLegendVisible(FALSE);
        const pt::Image plain = Frame();
        // The readable labels as drawn, and the plate, on the client.
        const std::vector<D2D1_RECT_F> labels = m_map->m_pState->m_vecLabelBox;
        const D2D1_MATRIX_3X2_F& m = m_map->m_matTransform;
        const float px0 = m._31, px1 = 1500 * m._11 + m._31, py0 = m._32, py1 = 1300 * m._22 + m._32;
        const D2D1_RECT_F plate = D2D1::RectF((std::min)(px0, px1), (std::min)(py0, py1),
                                              (std::max)(px0, px1), (std::max)(py0, py1));
        m_map->SetLegendVisible(TRUE);
        m_map->SetLegendPosition(GDM_LEGEND_AUTO);
        const FrameDiff diff = CompareFrames(Frame(), plain, 0);
        ASSERT_GT(diff.count, 100);
        const float w = static_cast<float>(diff.bounds.right - diff.bounds.left);
        const float h = static_cast<float>(diff.bounds.bottom - diff.bounds.top);
        auto overlap = [](const D2D1_RECT_F& a, const D2D1_RECT_F& b) {
            const float x = (std::min)(a.right, b.right) - (std::max)(a.left, b.left);
            const float y = (std::min)(a.bottom, b.bottom) - (std::max)(a.top, b.top);
            return x > 0 && y > 0 ? x * y : 0.0f;
        };
        auto box = [&](int corner) {
            const float l = corner % 2 ? 600 - 8 - w : 8, t = corner >= 2 ? 400 - 8 - h : 8;
            return D2D1::RectF(l, t, l + w, t + h);
        };
        int chosen = -1;
        for (int k = 0; k < 4; ++k) {
            const D2D1_RECT_F b = box(k);
            if (b.left == diff.bounds.left && b.top == diff.bounds.top)
                chosen = k;
        }
        ASSERT_GE(chosen, 0) << "the legend lies in a corner";
        float chosenLabels = 0;
        for (const D2D1_RECT_F& l : labels)
            chosenLabels += overlap(box(chosen), l);
        EXPECT_EQ(0.0f, chosenLabels) << "it covers a ruler label";
        for (int k = 0; k < 4; ++k) {
            float covered = 0;
            for (const D2D1_RECT_F& l : labels)
                covered += overlap(box(k), l);
            if (covered == 0) {
                EXPECT_LE(overlap(box(chosen), plate), overlap(box(k), plate) + 1.0f)
                    << "corner " << k << " hides less of the plate than corner " << chosen;
            }
        }
    }
}

TEST_F(InspectionViewsTest, LegendSwatchesTakeTheClassesShapes) {
    // A 10-pixel swatch of each shape, in a colour of its own: a filled square covers 100
    // pixels, the other shapes fewer, each in its own proportion.
    static const struct {
        int shape;
        uint32_t color;
        int least, most; // fully covered pixels
    } shapes[] = {{0, 0x0000F0, 100, 100},
                  {1, 0x00F000, 60, 80},   // a circle: about pi/4 of the square
                  {2, 0xF00000, 20, 64},   // a cross of bars a third as thick
                  {3, 0xF000F0, 30, 50},   // a diamond: half the square
                  {4, 0x00F0F0, 30, 50}};  // a triangle: half the square
    std::vector<CDrawData_Defect> defects;
    for (const auto& s : shapes) {
        SetStyle(static_cast<UINT>(s.shape + 1), s.color, s.shape, 5.0f);
        defects.push_back(MakeDefect(s.shape, static_cast<UINT>(s.shape + 1), 100, 1200));
    }
    m_map->SetDefects(defects.data(), defects.size());
    m_map->SetLegendVisible(TRUE);
    const pt::Image frame = Frame();
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.shape);
        int n = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 300; x < 600; ++x)
                n += (frame.at(x, y) & 0xFFFFFF) == s.color;
        EXPECT_GE(n, s.least);
        EXPECT_LE(n, s.most);
    }
}

// The scale bar's length is a round number of glass units that spans about a hundred
// pixels at every zoom; its value is written above it.
TEST_F(InspectionViewsTest, TheScaleBarHasARoundLengthAtEveryZoom) {
    const pt::Image without = Frame();
    const CDrawData_Glass initial = m_map->m_drawGlass;
    m_map->SetScaleBarVisible(TRUE);
    static const struct {
        float plate, zoom;
        const char* text;
    } cases[] = {{1500, 0.9f, "500"}, {1500, 3.0f, "100"},   {1500, 40.0f, "10"},
                 {1500, 300.0f, "1"},  {1850000, 0.9f, "500000"}, {2, 0.9f, "0.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "plate " << c.plate << ", zoom " << c.zoom);
        CDrawData_Glass glass;
        glass.m_fGlassWidth = glass.m_fGlassHeight = c.plate;
        glass.m_rcDraw = D2D1::RectF(0, 0, c.plate, c.plate);
        glass.m_fRulerPitchX = glass.m_fRulerPitchY = c.plate / 5;
        m_map->SetDrawData_Glass(glass);
        m_map->SetMapZoomLevel(c.zoom);
        m_map->ReleaseAllLayers();
        const std::vector<pt::Call> calls = PaintAndRecord();
        const pt::Image frame = pt::CaptureWindow(m_map->GetSafeHwnd());
        bool written = false;
        for (const pt::Call& call : CallsOf(calls, "CreateTextLayout"))
            written = written || Narrow(call.text) == std::string("text=") + c.text;
        EXPECT_TRUE(written) << "the length " << c.text;
        // The bar: the longest run of dark pixels in a row of the lower left quarter.
        int longest = 0;
        for (int y = 200; y < 400; ++y) {
            int run = 0;
            for (int x = 1; x < 300; ++x) {
                run = Darker(frame.at(x, y), 40) ? run + 1 : 0;
                longest = (std::max)(longest, run);
            }
        }
        const float expected = std::stof(c.text) * std::fabs(m_map->m_szScale.width);
        EXPECT_NEAR(expected, static_cast<float>(longest), kBarPixel);
        EXPECT_GE(longest, 60);
        EXPECT_LE(longest, 160);
    }
    m_map->SetScaleBarVisible(FALSE);
    m_map->SetDrawData_Glass(initial);
    m_map->SetMapZoomLevel(0.9f);
    m_map->ReleaseAllLayers();
    EXPECT_EQ(0, CompareFrames(Frame(), without, 0).count);
}

// A sized defect far smaller than a pixel is drawn as its class's mark at plate scale, and
// hit where it is drawn; a long thin one keeps its length and gets the mark's thickness.
TEST_F(InspectionViewsTest, TinySizedDefectsAreDrawnAndHitAtTheirMarksSize) {
    SetStyle(3, 0x0000FF, 1, 7.0f); // a circle of 7 pixels
    const CDrawData_Defect defects[] = {MakeDefect(1, 3, 600, 600, 0.05f, 0.05f),
                                        MakeDefect(2, 3, 1000, 900, 200, 0.05f)};
    m_map->SetDefects(defects, 2);
    const View v = DefaultView();
    const int x = Px(v.X(600)), y = Px(v.Y(600));
    const int lx = Px(v.X(1000)), ly = Px(v.Y(900));
    const std::vector<Probe> grown = {{"above the tiny one's centre", x, y - 2, 0x0000FF, kFillTolerance},
                                      {"beside it", x + 2, y, 0x0000FF, kFillTolerance},
                                      {"below the thin one", lx, ly + 2, 0x0000FF, kFillTolerance},
                                      {"along it", lx + 20, ly - 2, 0x0000FF, kFillTolerance}};
    const pt::Image before = Frame();
    for (const Probe& p : grown)
        EXPECT_GT(std::abs(static_cast<int>(before.at(p.x, p.y) & 0xFF) - 0xFF), kFillTolerance)
            << p.what << ": drawn before the minimum mark";
    EXPECT_EQ(-1, m_map->HitTestDefect(CPoint(x + 2, y), 0));

    m_map->SetDefectMinimumMark(TRUE);
    ExpectProbes(Frame(), grown);
    // The circle's diagonal corner stays empty: drawn as the class's mark, not a box.
    ExpectProbe(Frame(), {"the circle's corner", x + 3, y + 3, kPlate, kFillTolerance});
    EXPECT_EQ(0, m_map->HitTestDefect(CPoint(x + 2, y), 0));
    EXPECT_EQ(1, m_map->HitTestDefect(CPoint(lx + 20, ly + 2), 0));
    EXPECT_EQ(-1, m_map->HitTestDefect(CPoint(x + 6, y), 0));

    m_map->SetDefectMinimumMark(FALSE);
    EXPECT_EQ(0, CompareFrames(Frame(), before, 0).count);
}

// Shared out to worker threads by the rows they may reach, sized defects drawn at their
// mark's size are drawn whole: every pixel is the one a single thread draws.
TEST_F(InspectionViewsTest, MinimumMarksAreDrawnAlikeOnAnyNumberOfThreads) {
    SetStyle(2, 0x8000C0, 4, 11.0f); // triangles of 11 pixels, larger than their boxes
    std::vector<CDrawData_Defect> defects;
    uint32_t nState = 5u;
    for (int i = 0; i < 80000; ++i) {
        nState = nState * 1664525u + 1013904223u;
        const float x = static_cast<float>(nState % 150000) / 100.0f;
        nState = nState * 1664525u + 1013904223u;
        const float y = static_cast<float>(nState % 130000) / 100.0f;
        defects.push_back(MakeDefect(i, i % 3 == 0 ? 2u : 1u, x, y, 0.3f, 0.2f));
    }
    m_map->SetDefects(defects.data(), defects.size());
    m_map->SetDefectMinimumMark(TRUE);
    m_map->SetWorkerThreads(1);
    const pt::Image one = Frame();
    for (int nThreads : {2, 3, 8}) {
        SCOPED_TRACE(nThreads);
        m_map->SetWorkerThreads(nThreads);
        m_map->ReleaseAllLayers();
        EXPECT_EQ(0, CompareFrames(Frame(), one, 0).count);
    }
}

// Density per square of glass: every square with defects is filled over its whole client
// rectangle, the legend says per what, and the ramp never shows the colours that an empty
// square lets through.
TEST_F(InspectionViewsTest, DensityIsCountedPerSquareOfGlass) {
    UsePixelPlate();
    m_map->SetLayerVisible(GDM_LAYER_CELL, FALSE);
    std::vector<CDrawData_Defect> defects(10, MakeDefect(0, 0, 105, 105));
    defects.push_back(MakeDefect(1, 0, 260, 60));
    m_map->SetDefects(defects.data(), defects.size());
    m_map->SetDefectViewMode(GDM_DEFECTS_DENSITY);
    m_map->SetDensityCellSize(50);
    m_map->SetLegendVisible(TRUE);
    const std::vector<pt::Call> calls = PaintAndRecord();
    const pt::Image frame = pt::CaptureWindow(m_map->GetSafeHwnd());
    const D2D1_MATRIX_3X2_F& m = m_map->m_matTransform;
    auto at = [&](float gx, float gy) { return std::make_pair(Px(gx * m._11 + m._31), Px(gy * m._22 + m._32)); };
    const float kAlpha = 230.0f / 255.0f;
    const uint32_t peak = Mix(DensityRampColor(1.0f), kPlate, kAlpha);
    const std::pair<int, int> in0 = at(101, 101), in1 = at(148, 148), out = at(152, 125),
                              one = at(298, 98), empty = at(175, 175);
    ExpectProbes(frame, {{"the square's corner", in0.first, in0.second, peak, kFillTolerance},
                         {"its other corner", in1.first, in1.second, peak, kFillTolerance},
                         {"the next square", out.first, out.second, kPlate, kFillTolerance},
                         {"an empty square", empty.first, empty.second, kPlate, kFillTolerance}});
    EXPECT_NE(kPlate, frame.at(one.first, one.second) & 0xFFFFFF) << "the square of one defect";
    EXPECT_EQ(10u, m_map->m_pState->m_nDensityPeak);
    bool said = false;
    for (const pt::Call& c : CallsOf(calls, "CreateTextLayout"))
        said = said || c.text.find("text=1 to 10 per 50 x 50 of glass") == 0;
    EXPECT_TRUE(said);
    // No step of the ramp looks like the plate or the default cell that empty squares show.
    for (int k = 0; k <= 15; ++k) {
        const uint32_t c = DensityRampColor(k / 15.0f);
        for (uint32_t fill : {kPlate, kCellFill}) {
            int delta = 0;
            for (int s = 0; s < 24; s += 8)
                delta = (std::max)(delta, std::abs(static_cast<int>((c >> s) & 0xFF) -
                                                   static_cast<int>((fill >> s) & 0xFF)));
            EXPECT_GE(delta, 60) << "ramp step " << k << " " << Hex(c) << " near " << Hex(fill);
        }
    }
    // Back to the pixels' cells.
    m_map->SetDensityCellSize(0);
    for (float bad : {-1.0f, std::nanf(""), INFINITY})
        m_map->SetDensityCellSize(bad);
    const std::vector<pt::Call> pixelCalls = PaintAndRecord();
    said = false;
    for (const pt::Call& c : CallsOf(pixelCalls, "CreateTextLayout"))
        said = said || c.text.find("text=1 to 10 per 4 x 4 px") == 0;
    EXPECT_TRUE(said);
}

// Every option at its default, and the automatic pitch on the classic rulers, changes
// nothing of the frame or of the calls a paint makes.
TEST_F(InspectionViewsTest, TheOptionsAtTheirDefaultsChangeNothing) {
    const CDrawData_Defect defects[] = {MakeDefect(1, 0, 600, 600, 0.05f, 0.05f),
                                        MakeDefect(2, 1, 300, 300)};
    m_map->SetDefects(defects, 2);
    m_map->SetLegendVisible(TRUE);
    Paint(*m_map);
    m_map->ReleaseAllLayers();
    const std::vector<pt::Call> before = PaintAndRecord();
    const pt::Image frame = pt::CaptureWindow(m_map->GetSafeHwnd());
    EXPECT_EQ(GDM_PITCH_FIXED, m_map->GetRulerPitchMode());
    m_map->SetRulerPitchMode(GDM_PITCH_FIXED);
    m_map->SetRulerPitchMode(2);
    m_map->SetScaleBarVisible(FALSE);
    m_map->SetDefectMinimumMark(FALSE);
    m_map->SetLegendPosition(1);
    m_map->SetLegendPosition(-1);
    m_map->SetDensityCellSize(0.0f);
    EXPECT_EQ(GDM_PITCH_FIXED, m_map->GetRulerPitchMode());
    // The classic rulers keep the record's pitches whatever the mode.
    m_map->SetRulerPitchMode(GDM_PITCH_AUTO);
    EXPECT_EQ(GDM_PITCH_AUTO, m_map->GetRulerPitchMode());
    m_map->ReleaseAllLayers();
    const std::vector<pt::Call> after = PaintAndRecord();
    EXPECT_EQ(0, CompareFrames(pt::CaptureWindow(m_map->GetSafeHwnd()), frame, 0).count);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].op, after[i].op) << "call " << i;
        EXPECT_EQ(before[i].values, after[i].values) << "call " << i << " " << before[i].op;
    }
}

} // namespace
} // namespace gdm_test
