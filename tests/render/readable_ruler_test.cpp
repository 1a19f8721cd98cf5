// The readable ruler style on real frames: upright labels of a fixed size at every origin
// corner and zoom, inside the client area, never overlapping, with exact decimal values,
// thinned out in a regular pattern, held along the client's edge when the plate edge is
// outside it; and the classic style left exactly as it was.
//
// The labels' ink is found on the frame without knowing where the control put it: pixels
// darker than every line and fill of the scene, grouped into glyphs and the glyphs into
// labels, away from the plate's edges where the black ticks and edge lines lie.
#include "support/map.h"

#include "control/map_state.h"
#include "support/probes.h"

#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace gdm_test {
namespace {

// A pixel is label ink when its brightest channel is below this: the labels are black,
// while the grid lines (150), the frame (60, on the client's border, left out), the plate
// (192), the cell and the mark all have a channel above it.
const int kInkBelow = 110;
// Glyphs of one label lie less than this many pixels apart (a "1" leaves 3 to the next
// digit); neighbouring labels keep at least half an em (6 pixels at the default 12) side by
// side and more than that one above the other.
const int kGlyphJoin = 4;
// Half the width of the band along each plate edge that holds the edge line and the ticks
// (5 pixels long) and is not searched for labels.
const int kEdgeBand = 6;
// The least similarity of a label's ink with the same label drawn elsewhere: labels lie
// at whole pixels, so the same text gives the same ink up to the rounding of the layers'
// composition.
const double kSameInk = 0.99;
// The same, for a label held over the plate against one on the background: its own grid
// line runs through it, which the other does not have.
const double kSameInkOverTheGrid = 0.85;
// Ink sizes agree to a pixel when only the sub-pixel phase differs.
const int kPhasePixels = 1;

struct Ink {
    int left = 0, top = 0, right = 0, bottom = 0; // the box, right and bottom exclusive
    std::vector<double> dark;                     // 1 - brightness, row by row over the box
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    double cx() const { return (left + right) * 0.5; }
    double cy() const { return (top + bottom) * 0.5; }
    double at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width() || y >= height())
            return 0.0;
        return dark[static_cast<size_t>(y) * width() + x];
    }
};

int Brightest(uint32_t px) {
    return std::max({static_cast<int>((px >> 16) & 0xFF), static_cast<int>((px >> 8) & 0xFF),
                     static_cast<int>(px & 0xFF)});
}

bool Inside(const RECT& rc, int x, int y) {
    return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

// The bands along the four edges of the plate image of a view, where its edge lines and
// ticks lie.
std::vector<RECT> EdgeBands(const View& v, float gw, float gh) {
    const int l = static_cast<int>(std::floor(v.Left(gw))) - kEdgeBand;
    const int r = static_cast<int>(std::ceil(v.Right(gw))) + kEdgeBand;
    const int t = static_cast<int>(std::floor(v.Top(gh))) - kEdgeBand;
    const int b = static_cast<int>(std::ceil(v.Bottom(gh))) + kEdgeBand;
    return {{l, t, r, t + 2 * kEdgeBand},
            {l, b - 2 * kEdgeBand, r, b},
            {l, t, l + 2 * kEdgeBand, b},
            {r - 2 * kEdgeBand, t, r, b}};
}

// The labels' ink: dark pixels off the client's border and outside `exclude`, joined into
// 8-connected glyphs, and glyphs whose boxes come within kGlyphJoin of each other into one
// label. Sorted by box, top to bottom, then left to right.
std::vector<Ink> LabelInks(const pt::Image& image, const std::vector<RECT>& exclude) {
    const int w = image.width, h = image.height;
    std::vector<int> owner(static_cast<size_t>(w) * h, -1);
    auto isInk = [&](int x, int y) {
        if (x < 1 || y < 1 || x >= w - 1 || y >= h - 1 || Brightest(image.at(x, y)) >= kInkBelow)
            return false;
        for (const RECT& rc : exclude)
            if (Inside(rc, x, y))
                return false;
        return true;
    };
    std::vector<RECT> boxes;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (owner[static_cast<size_t>(y) * w + x] >= 0 || !isInk(x, y))
                continue;
            const int id = static_cast<int>(boxes.size());
            RECT box = {x, y, x + 1, y + 1};
            std::vector<std::pair<int, int>> stack = {{x, y}};
            owner[static_cast<size_t>(y) * w + x] = id;
            while (!stack.empty()) {
                auto [px, py] = stack.back();
                stack.pop_back();
                box.left = std::min<LONG>(box.left, px);
                box.top = std::min<LONG>(box.top, py);
                box.right = std::max<LONG>(box.right, px + 1);
                box.bottom = std::max<LONG>(box.bottom, py + 1);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (isInk(nx, ny) && owner[static_cast<size_t>(ny) * w + nx] < 0) {
                            owner[static_cast<size_t>(ny) * w + nx] = id;
                            stack.push_back({nx, ny});
                        }
                    }
            }
            boxes.push_back(box);
        }
    }
    // Join glyphs into labels until no two boxes come close.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < boxes.size() && !joined; ++i)
            for (size_t j = i + 1; j < boxes.size() && !joined; ++j) {
                const RECT& a = boxes[i];
                const RECT& b = boxes[j];
                if (a.left - kGlyphJoin < b.right && b.left - kGlyphJoin < a.right &&
                    a.top - kGlyphJoin < b.bottom && b.top - kGlyphJoin < a.bottom) {
                    boxes[i] = {std::min(a.left, b.left), std::min(a.top, b.top),
                                std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
                    boxes.erase(boxes.begin() + static_cast<long>(j));
                    joined = true;
                }
            }
    }
    std::sort(boxes.begin(), boxes.end(), [](const RECT& a, const RECT& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    std::vector<Ink> inks;
    for (const RECT& box : boxes) {
        Ink ink;
        ink.left = box.left;
        ink.top = box.top;
        ink.right = box.right;
        ink.bottom = box.bottom;
        // Darkness against the brightest pixel of the box, the label's background (white
        // beside the plate, its fill over it), so that the same glyphs give the same ink.
        int background = 1;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                background = std::max(background, Brightest(image.at(x, y)));
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                ink.dark.push_back(std::max(0.0, 1.0 - Brightest(image.at(x, y)) /
                                                           static_cast<double>(background)));
        inks.push_back(std::move(ink));
    }
    return inks;
}

// The ink turned over: mirrored left to right, top to bottom, or both (a half turn).
Ink Flipped(const Ink& ink, bool bX, bool bY) {
    Ink out = ink;
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x)
            out.dark[static_cast<size_t>(y) * ink.width() + x] =
                ink.at(bX ? ink.width() - 1 - x : x, bY ? ink.height() - 1 - y : y);
    return out;
}

// How alike two inks are: the best normalised correlation of their darkness, boxes laid on
// each other at their top-left corners and moved by up to a pixel each way.
double Similarity(const Ink& a, const Ink& b) {
    double best = -1.0;
    const int w = std::max(a.width(), b.width()) + 1, h = std::max(a.height(), b.height()) + 1;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            double ab = 0, aa = 0, bb = 0;
            for (int y = -1; y < h; ++y)
                for (int x = -1; x < w; ++x) {
                    const double va = a.at(x, y), vb = b.at(x + dx, y + dy);
                    ab += va * vb;
                    aa += va * va;
                    bb += vb * vb;
                }
            if (aa > 0 && bb > 0)
                best = std::max(best, ab / std::sqrt(aa * bb));
        }
    return best;
}

// The inks of one ruler's labels: the X ruler's lie above or below the plate image, the Y
// ruler's beside it. Ordered by their glass positions.
std::vector<Ink> RulerInks(const std::vector<Ink>& inks, const View& v, float gh, bool bXRuler) {
    std::vector<Ink> out;
    for (const Ink& ink : inks) {
        const bool bBesideVertically = ink.bottom <= v.Top(gh) || ink.top >= v.Bottom(gh);
        if (bBesideVertically == bXRuler)
            out.push_back(ink);
    }
    std::sort(out.begin(), out.end(), [&](const Ink& a, const Ink& b) {
        return bXRuler ? (a.cx() - v.tx) / v.sx < (b.cx() - v.tx) / v.sx
                       : (a.cy() - v.ty) / v.sy < (b.cy() - v.ty) / v.sy;
    });
    return out;
}

// The ink of a text drawn upright by the test itself, as a host would draw it: black on
// white in a window render target, the labels' font and size, at a whole pixel.
Ink UprightText(const std::string& text, float size) {
    HWND hwnd = ::CreateWindowExA(0, ControlWindowClass(), "text", WS_POPUP | WS_VISIBLE, 0, 0, 200,
                                  60, NULL, NULL, NULL, NULL);
    ID2D1Factory* pFactory = NULL;
    IDWriteFactory* pWrite = NULL;
    ID2D1HwndRenderTarget* pTarget = NULL;
    IDWriteTextFormat* pFormat = NULL;
    IDWriteTextLayout* pLayout = NULL;
    ID2D1SolidColorBrush* pBlack = NULL;
    D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, &pFactory);
    DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                        reinterpret_cast<IUnknown**>(&pWrite));
    pFactory->CreateHwndRenderTarget(D2D1::RenderTargetProperties(),
                                     D2D1::HwndRenderTargetProperties(hwnd, D2D1::SizeU(200, 60)),
                                     &pTarget);
    const WCHAR family[] = {'C', 'a', 'l', 'i', 'b', 'r', 'i', 0};
    const WCHAR locale[] = {'e', 'n', '-', 'u', 's', 0};
    pWrite->CreateTextFormat(family, NULL, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                             DWRITE_FONT_STRETCH_NORMAL, size, locale, &pFormat);
    std::vector<WCHAR> wide(text.begin(), text.end());
    pWrite->CreateTextLayout(wide.data(), static_cast<UINT32>(wide.size()), pFormat, 180.0f, 50.0f,
                             &pLayout);
    pTarget->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), &pBlack);
    pTarget->BeginDraw();
    pTarget->Clear(D2D1::ColorF(1, 1, 1, 1));
    pTarget->DrawTextLayout(D2D1::Point2F(10.0f, 10.0f), pLayout, pBlack);
    pTarget->EndDraw();
    const std::vector<Ink> inks = LabelInks(pt::CaptureWindow(hwnd), {});
    SafeReleaseForTest(&pBlack);
    SafeReleaseForTest(&pLayout);
    SafeReleaseForTest(&pFormat);
    SafeReleaseForTest(&pTarget);
    SafeReleaseForTest(&pWrite);
    SafeReleaseForTest(&pFactory);
    ::DestroyWindow(hwnd);
    EXPECT_EQ(1u, inks.size()) << "the text \"" << text << "\"";
    return inks.empty() ? Ink() : inks[0];
}

// A scene: client size, plate, pitches, zoom and origin corner.
struct Scene {
    int width = 600, height = 400;
    float gw = 1500, gh = 1300, pitchX = 300, pitchY = 300;
    float zoom = 0.9f;
    int origin = 0;
    bool panned = false; // a view centre (cx, cy) is set
    float cx = 0, cy = 0;
    bool autoPitch = false; // SetRulerPitchMode(GDM_PITCH_AUTO)
    View view() const {
        View v = FitView(width, height, gw, gh, zoom, origin);
        if (panned) {
            v.tx += v.sx * (gw * 0.5f - cx);
            v.ty += v.sy * (gh * 0.5f - cy);
        }
        return v;
    }
};

class ReadableRulerTest : public MapTest {
protected:
    void TearDown() override {
        m_map.reset();
        m_host.reset();
        MapTest::TearDown();
    }

    // A new control showing the scene in the readable style, painted once.
    pt::Image Show(const Scene& scene, float fontSize = 12.0f) {
        m_map.reset();
        m_host.reset(new CHostWindow(std::max(800, scene.width), std::max(600, scene.height)));
        m_map.reset(new CTestMap());
        CDrawData_Glass glass;
        glass.m_nOriginCorner = scene.origin;
        glass.m_fGlassWidth = scene.gw;
        glass.m_fGlassHeight = scene.gh;
        glass.m_rcDraw = D2D1::RectF(0, 0, scene.gw, scene.gh);
        glass.m_fRulerPitchX = scene.pitchX;
        glass.m_fRulerPitchY = scene.pitchY;
        m_map->SetDrawData_Glass(glass);
        m_map->SetRulerStyle(GDM_RULERS_READABLE);
        m_map->SetRulerFontSize(fontSize);
        if (scene.autoPitch)
            m_map->SetRulerPitchMode(GDM_PITCH_AUTO);
        m_map->SetMapZoomLevel(scene.zoom);
        if (scene.panned)
            m_map->SetMapViewCenter(D2D1::Point2F(scene.cx, scene.cy));
        EXPECT_TRUE(CreateControl(*m_map, *m_host, scene.width, scene.height));
        Paint(*m_map);
        return pt::CaptureWindow(m_map->GetSafeHwnd());
    }

    // The texts of the labels laid out while the glass layer is built again.
    std::vector<std::string> LabelTexts() {
        m_map->ReleaseAllLayers();
        pt::StartJournal();
        Paint(*m_map);
        std::vector<pt::Call> layouts = CallsOf(pt::Journal(), "CreateTextLayout");
        pt::StopJournal();
        std::vector<std::string> texts;
        for (const pt::Call& call : layouts)
            texts.push_back(call.text.substr(std::strlen("text=")));
        return texts;
    }

    std::unique_ptr<CHostWindow> m_host;
    std::unique_ptr<CTestMap> m_map;
};

TEST_F(ReadableRulerTest, LabelsAreUprightAtEveryOriginCorner) {
    // At zoom 0.8 every label has room beyond its edge, so the rows show the whole rulers.
    std::vector<Ink> upright[2];
    for (int origin = 0; origin < 4; ++origin) {
        SCOPED_TRACE(testing::Message() << "origin " << origin);
        Scene scene;
        scene.zoom = 0.8f;
        scene.origin = origin;
        const View v = scene.view();
        const std::vector<Ink> inks = LabelInks(Show(scene), EdgeBands(v, scene.gw, scene.gh));
        const std::vector<Ink> rulers[2] = {RulerInks(inks, v, scene.gh, true),
                                            RulerInks(inks, v, scene.gh, false)};
        ASSERT_EQ(6u, rulers[0].size()) << "X labels 0 to 1500";
        ASSERT_EQ(5u, rulers[1].size()) << "Y labels 0 to 1200";
        if (origin == 0) {
            // At origin 0 each label is the text as the test draws it upright itself.
            for (int r = 0; r < 2; ++r)
                for (size_t i = 0; i < rulers[r].size(); ++i) {
                    SCOPED_TRACE(testing::Message()
                                 << (r == 0 ? "X" : "Y") << " label " << i * 300);
                    EXPECT_GE(Similarity(rulers[r][i], UprightText(std::to_string(i * 300), 12.0f)),
                              kSameInk);
                }
            upright[0] = rulers[0];
            upright[1] = rulers[1];
            continue;
        }
        for (int r = 0; r < 2; ++r) {
            for (size_t i = 0; i < rulers[r].size(); ++i) {
                SCOPED_TRACE(testing::Message() << (r == 0 ? "X" : "Y") << " label " << i * 300);
                const Ink& ink = rulers[r][i];
                const Ink& reference = upright[r][i];
                EXPECT_NEAR(reference.width(), ink.width(), kPhasePixels);
                EXPECT_NEAR(reference.height(), ink.height(), kPhasePixels);
                const double same = Similarity(ink, reference);
                EXPECT_GE(same, kSameInk);
                // "0" reads the same turned over; every other label must match upright only.
                if (i == 0)
                    continue;
                EXPECT_GT(same, Similarity(Flipped(ink, true, false), reference));
                EXPECT_GT(same, Similarity(Flipped(ink, false, true), reference));
                EXPECT_GT(same, Similarity(Flipped(ink, true, true), reference));
            }
        }
    }
}

TEST_F(ReadableRulerTest, LabelsKeepTheirPixelSizeAtEveryZoom) {
    // The Y label 600: at zoom 2 the plate's left edge is outside the client and the label
    // is held along the client's left edge.
    auto label600 = [&](float zoom, float fontSize) {
        Scene scene;
        scene.zoom = zoom;
        const View v = scene.view();
        const std::vector<Ink> inks =
            LabelInks(Show(scene, fontSize), EdgeBands(v, scene.gw, scene.gh));
        const Ink* found = nullptr;
        for (const Ink& ink : inks)
            if (std::fabs(ink.cy() - v.Y(600)) < 3.0 &&
                ink.cx() < std::max(0.0f, v.Left(scene.gw)) + 40.0)
                found = &ink;
        EXPECT_NE(nullptr, found) << "no label 600 at zoom " << zoom;
        return found ? *found : Ink();
    };
    const Ink reference = label600(0.9f, 12.0f);
    for (float zoom : {0.5f, 2.0f, 4.0f}) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom);
        const Ink ink = label600(zoom, 12.0f);
        EXPECT_NEAR(reference.width(), ink.width(), kPhasePixels);
        EXPECT_NEAR(reference.height(), ink.height(), kPhasePixels);
        EXPECT_GE(Similarity(ink, reference), zoom > 1.0f ? kSameInkOverTheGrid : kSameInk);
    }
    // Twice the font size, twice the ink.
    const Ink big = label600(0.9f, 24.0f);
    EXPECT_NEAR(2 * reference.width(), big.width(), 2 * kPhasePixels);
    EXPECT_NEAR(2 * reference.height(), big.height(), 2 * kPhasePixels);
}

// The widest and tallest ink a single label of `digits` characters can have at 12 DIPs:
// Carlito's digits are 0.507 em wide and its line 1.22 em high; a label's ink lies within.
int MaxInkWidth(size_t characters) {
    return static_cast<int>(std::ceil(characters * 0.507 * 12.0)) + 2;
}
const int kMaxInkHeight = 15;

TEST_F(ReadableRulerTest, LabelsStayInsideTheClientAndApart) {
    static const struct {
        const char* what;
        Scene scene;
        size_t longest; // characters of the longest label
    } cases[] = {
        {"the default view", {}, 4},
        {"1920 x 1080", {1920, 1080}, 4},
        {"origin 3", {600, 400, 1500, 1300, 300, 300, 0.9f, 3}, 4},
        {"zoomed in, every edge outside", {600, 400, 1500, 1300, 300, 300, 3.0f, 0}, 4},
        {"zoomed in, origin 1", {600, 400, 1500, 1300, 300, 300, 3.0f, 1}, 4},
        {"zoomed in, origin 2", {600, 400, 1500, 1300, 300, 300, 3.0f, 2}, 4},
        {"a dense pitch", {300, 200, 1500, 1300, 30, 30, 0.9f, 0}, 4},
        {"a small client", {160, 120}, 4},
        {"a plate in micrometres", {600, 400, 1850000, 1500000, 250000, 250000, 0.9f, 0}, 7},
        {"micrometres, origin 3", {600, 400, 1850000, 1500000, 250000, 250000, 0.9f, 3}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const View v = c.scene.view();
        const pt::Image image = Show(c.scene);
        const std::vector<Ink> inks = LabelInks(image, EdgeBands(v, c.scene.gw, c.scene.gh));
        // Zoomed in three times, glass 600 and 900 show along X and 600 along Y.
        EXPECT_GE(inks.size(), 3u) << "both rulers keep labels in view";
        for (const Ink& ink : inks) {
            SCOPED_TRACE(testing::Message() << "ink at (" << ink.left << ", " << ink.top << ")-("
                                            << ink.right << ", " << ink.bottom << ")");
            // Inside the client and clear of its frame: a label cut by the edge would touch it.
            EXPECT_GE(ink.left, 2);
            EXPECT_GE(ink.top, 2);
            EXPECT_LE(ink.right, image.width - 2);
            EXPECT_LE(ink.bottom, image.height - 2);
            // One label of one line: overlapping labels would have joined into wider ink,
            // and a wrapped one into taller ink.
            EXPECT_LE(ink.width(), MaxInkWidth(c.longest));
            EXPECT_LE(ink.height(), kMaxInkHeight);
        }
    }
}

TEST_F(ReadableRulerTest, LabelsFollowTheNearestClientEdgeWhenTheRulerEdgeIsOutside) {
    // Zoomed in three times the plate covers the client, its edges all outside; panned to
    // glass (1400, 1200) at zoom 1.5 the edges that carry the rulers (x = 0, y = 0) are far
    // outside. The X labels then lie along the client's top (origin 0, 1) or bottom (2, 3),
    // the Y labels along its left (0, 2) or right (1, 3), each centred on its grid line.
    for (int view = 0; view < 8; ++view) {
        const int origin = view % 4;
        SCOPED_TRACE(testing::Message()
                     << "origin " << origin << (view < 4 ? ", zoom 3" : ", panned"));
        Scene scene;
        scene.zoom = view < 4 ? 3.0f : 1.5f;
        scene.origin = origin;
        scene.panned = view >= 4;
        scene.cx = 1400;
        scene.cy = 1200;
        const View v = scene.view();
        ASSERT_TRUE(v.X(0) < 0.0f || v.X(0) > 600.0f) << "the Y ruler's edge is in view";
        ASSERT_TRUE(v.Y(0) < 0.0f || v.Y(0) > 400.0f) << "the X ruler's edge is in view";
        const std::vector<Ink> inks = LabelInks(Show(scene), {});
        const bool bTop = origin < 2, bLeft = origin % 2 == 0;
        int xLabels = 0, yLabels = 0;
        for (const Ink& ink : inks) {
            const bool bAlongX =
                bTop ? ink.top < kMaxInkHeight + 4 : ink.bottom > 400 - kMaxInkHeight - 4;
            const bool bAlongY = bLeft ? ink.left < 40 : ink.right > 600 - 40;
            ASSERT_TRUE(bAlongX || bAlongY) << "a label away from the client's edges at ("
                                            << ink.left << ", " << ink.top << ")";
            // Each label sits on a grid line of its ruler.
            const double position =
                bAlongX && !bAlongY ? (ink.cx() - v.tx) / v.sx : (ink.cy() - v.ty) / v.sy;
            const double nearest = std::round(position / 300.0) * 300.0;
            EXPECT_NEAR(nearest, position, 2.0 / std::fabs(v.sx)) << "label off its grid line";
            xLabels += bAlongX && !bAlongY;
            yLabels += bAlongY && !bAlongX;
        }
        // Glass 600 and 900 lie in view on both axes.
        EXPECT_GE(xLabels, 2);
        EXPECT_GE(yLabels, 1);
    }
}

TEST_F(ReadableRulerTest, LabelsHeldOverThePlateLieOverTheCells) {
    // Zoom 2: the X label 300 is held along the client's top, where the default cell
    // (glass 100 to 400) covers the plate; the labels' layer lies over the cells'.
    Scene scene;
    scene.zoom = 2.0f;
    const View v = scene.view();
    ASSERT_LT(v.Y(0), 0.0f);
    ASSERT_GT(v.X(300), 10.0f);
    ASSERT_LT(v.X(300), v.X(400));
    const pt::Image image = Show(scene);
    ExpectProbe(image, {"the cell beside the label", static_cast<int>(v.X(350)), 20, kCellFill,
                        kFlatTolerance});
    bool found = false;
    for (const Ink& ink : LabelInks(image, {}))
        found = found || (std::fabs(ink.cx() - v.X(300)) < 2.0 && ink.bottom < kMaxInkHeight + 4);
    EXPECT_TRUE(found) << "the label 300 is hidden";
}

TEST_F(ReadableRulerTest, LabelsWriteTheExactDecimalValue) {
    static const struct {
        const char* what;
        Scene scene;
        std::vector<std::string> x, y; // every label of each ruler that fits
    } cases[] = {
        {"halves",
         {600, 400, 1950, 1300, 487.5f, 325, 0.9f, 0},
         {"0", "487.5", "975", "1462.5", "1950"},
         {"0", "325", "650", "975", "1300"}},
        {"quarters of a unit",
         {600, 400, 1, 1, 0.25f, 0.25f, 0.9f, 0},
         {"0", "0.25", "0.5", "0.75", "1"},
         {"0", "0.25", "0.5", "0.75", "1"}},
        {"thousandths",
         {600, 400, 0.012f, 0.012f, 0.003f, 0.004f, 0.9f, 0},
         {"0", "0.003", "0.006", "0.009", "0.012"},
         {"0", "0.004", "0.008", "0.012"}},
        {"micrometres",
         {600, 400, 1850000, 1500000, 250000, 250000, 0.9f, 0},
         {"0", "250000", "500000", "750000", "1000000", "1250000", "1500000", "1750000"},
         {"0", "250000", "500000", "750000", "1000000", "1250000", "1500000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const View v = c.scene.view();
        const pt::Image image = Show(c.scene);
        const std::vector<std::string> texts = LabelTexts();
        std::set<std::string> expected(c.x.begin(), c.x.end());
        expected.insert(c.y.begin(), c.y.end());
        for (const std::string& text : texts)
            EXPECT_TRUE(expected.count(text)) << "a label reads \"" << text << "\"";
        for (const std::string& text : expected)
            EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), text))
                << "no label \"" << text << "\"";
        // And each of them is on the frame.
        const std::vector<Ink> inks = LabelInks(image, EdgeBands(v, c.scene.gw, c.scene.gh));
        EXPECT_EQ(c.x.size(), RulerInks(inks, v, c.scene.gh, true).size());
        EXPECT_EQ(c.y.size(), RulerInks(inks, v, c.scene.gh, false).size());
    }
}

TEST_F(ReadableRulerTest, CrowdedLabelsAreThinnedRegularlyAndTheGridKeepsThePitch) {
    // Pitch 15 at zoom 0.9: positions 4.15 pixels apart, far closer than a label is wide.
    Scene scene;
    scene.pitchX = 15;
    scene.pitchY = 15;
    const View v = scene.view();
    const pt::Image image = Show(scene);
    const std::vector<Ink> inks = LabelInks(image, EdgeBands(v, scene.gw, scene.gh));
    for (bool bX : {true, false}) {
        SCOPED_TRACE(bX ? "X ruler" : "Y ruler");
        const std::vector<Ink> labels = RulerInks(inks, v, scene.gh, bX);
        ASSERT_GE(labels.size(), 3u);
        std::vector<long> index;
        for (const Ink& ink : labels) {
            const double position = bX ? (ink.cx() - v.tx) / v.sx : (ink.cy() - v.ty) / v.sy;
            index.push_back(std::lround(position / 15.0));
        }
        // Every k-th position from 0, k one of 1, 2, 5, 10, 20 ..., none of them missing.
        const long k = index[1] - index[0];
        EXPECT_EQ(0, index[0] % k);
        const std::set<long> steps = {1, 2, 5, 10, 20, 50, 100};
        EXPECT_TRUE(steps.count(k)) << "step " << k;
        for (size_t i = 1; i < index.size(); ++i)
            EXPECT_EQ(k, index[i] - index[i - 1]) << "between labels " << i - 1 << " and " << i;
        EXPECT_GT(k, 1) << "the labels are thinned";
    }
    // The grid keeps every position: each one draws its grey line across the plate. The row
    // lies halfway between two horizontal grid lines, below the cell, above the mark.
    const int row = static_cast<int>(v.Y(997.5f));
    for (int i = 1; i < 100; ++i) {
        const float x = v.X(15.0f * i);
        SCOPED_TRACE(testing::Message() << "grid line " << i * 15);
        EXPECT_LT(Brightest(image.at(LinePixel(x), row)), 192 - 20);
    }
}

// The automatic pitch at a table of zooms, whole plates and views deep inside one: the X
// labels on screen stand about a hundred pixels apart (80 to 150, or the nearer of the two
// round pitches around that range), at a pitch of 1, 2 or 5 times a power of ten, and the
// grid lines on the frame follow the same pitch.
TEST_F(ReadableRulerTest, TheAutomaticPitchKeepsLabelsAboutAHundredPixelsApart) {
    static const struct {
        const char* name;
        float gw, gh, zoom;
        bool panned;
        float cx, cy;
    } cases[] = {
        {"the whole plate", 1500, 1300, 0.9f, false, 0, 0},
        {"a small zoom", 1500, 1300, 0.3f, false, 0, 0},
        {"120 wide", 1500, 1300, 1500.0f / 120.0f * 0.9f, true, 740, 610},
        {"0.3 wide", 1500, 1300, 1500.0f / 0.3f * 0.9f, true, 750.1f, 650.2f},
        {"micrometres, whole plate", 1850000, 1500000, 0.9f, false, 0, 0},
        {"micrometres, deep inside", 1850000, 1500000, 2000.0f, true, 900000, 700000},
        {"a plate of 2", 2, 2, 0.9f, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.gw = c.gw;
        scene.gh = c.gh;
        scene.pitchX = scene.pitchY = c.gw / 5;
        scene.zoom = c.zoom;
        scene.panned = c.panned;
        scene.cx = c.cx;
        scene.cy = c.cy;
        scene.autoPitch = true;
        m_host.reset();
        Show(scene);
        m_map->SetLayerVisible(GDM_LAYER_CELL, FALSE);
        Paint(*m_map);
        const pt::Image image = pt::CaptureWindow(m_map->GetSafeHwnd());
        const double scale = std::fabs(m_map->m_szScale.width);

        // The X ruler's labels: the boxes of one row, in order along it.
        std::vector<D2D1_RECT_F> boxes = m_map->m_pState->m_vecLabelBox;
        std::map<long, std::vector<float>> rows;
        for (const D2D1_RECT_F& rc : boxes)
            rows[std::lround(rc.top)].push_back((rc.left + rc.right) * 0.5f);
        std::vector<float> centres;
        for (const auto& row : rows)
            if (row.second.size() > centres.size())
                centres = row.second;
        std::sort(centres.begin(), centres.end());
        ASSERT_GE(centres.size(), 2u) << "labels on screen";
        const double spacing = centres[1] - centres[0];
        for (size_t i = 1; i < centres.size(); ++i)
            EXPECT_NEAR(spacing, centres[i] - centres[i - 1], 1.5) << "label " << i;
        EXPECT_GE(spacing, 64.0);
        EXPECT_LE(spacing, 190.0);
        const double pitch = spacing / scale;
        const double mantissa = pitch / std::pow(10.0, std::floor(std::log10(pitch) + 1e-9));
        const bool round = std::fabs(mantissa - 1) < 0.02 || std::fabs(mantissa - 2) < 0.04 ||
                           std::fabs(mantissa - 5) < 0.1 || std::fabs(mantissa - 10) < 0.2;
        EXPECT_TRUE(round) << "pitch " << pitch;

        // The grid lines across the middle row of the frame, away from the labels.
        // (Inside the plate, off its outline.)
        const D2D1_MATRIX_3X2_F& m = m_map->m_matTransform;
        const double left = (std::min)(m._31, c.gw * m._11 + m._31) + 3;
        const double right = (std::max)(m._31, c.gw * m._11 + m._31) - 3;
        const int x0 = static_cast<int>((std::max)(60.0, left));
        const int x1 = static_cast<int>((std::min)(540.0, right));
        // A row between two horizontal grid lines: the one with the most plate in it.
        int row = 180, most = -1;
        for (int y = 180; y < 230; ++y) {
            int light = 0;
            for (int x = x0; x < x1; ++x)
                light += Brightest(image.at(x, y)) >= 192 - 20;
            if (light > most) {
                most = light;
                row = y;
            }
        }
        std::vector<double> lines;
        int runStart = -1;
        for (int x = x0; x <= x1; ++x) {
            const bool dark = x < x1 && Brightest(image.at(x, row)) < 192 - 20;
            if (dark && runStart < 0)
                runStart = x;
            if (!dark && runStart >= 0) {
                lines.push_back((runStart + x - 1) * 0.5);
                runStart = -1;
            }
        }
        if (centres.size() >= 3) {
            EXPECT_GE(lines.size(), 2u) << "grid lines on the frame";
        }
        for (size_t i = 1; i < lines.size(); ++i)
            EXPECT_NEAR(spacing, lines[i] - lines[i - 1], 1.5) << "grid line " << i;
    }
}

// A pitch far below a pixel: the client shows 1.5 million X positions. The readable style
// draws at most 10,000 of them, as the classic one does, so that the paint stays quick,
// and thins their labels to a readable few.
TEST_F(ReadableRulerTest, TinyPitchIsCappedLikeTheClassicRulers) {
    Scene scene;
    scene.pitchX = 0.001f;
    Show(scene);
    m_map->ReleaseAllLayers();
    pt::StartJournal();
    Paint(*m_map);
    const size_t lines = CallsOf(pt::Journal(), "DrawLine").size();
    const size_t layouts = CallsOf(pt::Journal(), "CreateTextLayout").size();
    pt::StopJournal();
    // A grid line and a tick for each of at most 10,000 X and the five Y positions.
    EXPECT_GE(lines, 10000u);
    EXPECT_LE(lines, 2u * (10000u + 5u));
    EXPECT_LT(layouts, 100u);
}

TEST_F(ReadableRulerTest, ClassicStyleStaysAsItWas) {
    m_host.reset(new CHostWindow());
    CTestMap classic;
    ASSERT_TRUE(CreateControl(classic, *m_host, 600, 400));
    pt::StartJournal();
    Paint(classic);
    const std::vector<std::string> classicOps = pt::JournalOps();
    pt::StopJournal();
    const pt::Image expected = pt::CaptureWindow(classic.GetSafeHwnd());

    // A control that went readable and back draws the same calls and the same pixels.
    m_map.reset(new CTestMap());
    m_map->SetRulerStyle(GDM_RULERS_READABLE);
    m_map->SetRulerFontSize(20.0f);
    m_map->SetRulerStyle(GDM_RULERS_CLASSIC);
    ASSERT_TRUE(CreateControl(*m_map, *m_host, 600, 400, 0, 0));
    pt::StartJournal();
    Paint(*m_map);
    const std::vector<std::string> ops = pt::JournalOps();
    pt::StopJournal();
    ExpectSequence(classicOps, ops);
    EXPECT_TRUE(FramesMatch(pt::CaptureWindow(m_map->GetSafeHwnd()), expected, 0,
                            "classic after readable"));
}

TEST_F(ReadableRulerTest, SettersRefuseWhatIsNoStyleOrSize) {
    m_host.reset(new CHostWindow());
    m_map.reset(new CTestMap());
    ASSERT_TRUE(CreateControl(*m_map, *m_host, 600, 400));
    Paint(*m_map);
    EXPECT_EQ(GDM_RULERS_CLASSIC, m_map->m_pState->m_nRulerStyle);
    EXPECT_EQ(12.0f, m_map->m_pState->m_fRulerFontSize);

    auto changes = [&](const std::function<void()>& set) {
        Paint(*m_map);
        ID2D1Bitmap* before = m_map->m_pGlassLayer;
        set();
        return m_map->m_pGlassLayer != before;
    };
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(changes([&] { m_map->SetRulerStyle(2); }));
    EXPECT_FALSE(changes([&] { m_map->SetRulerStyle(-1); }));
    EXPECT_FALSE(changes([&] { m_map->SetRulerStyle(GDM_RULERS_CLASSIC); }));
    EXPECT_EQ(GDM_RULERS_CLASSIC, m_map->m_pState->m_nRulerStyle);
    // The classic labels do not use the size: storing it rebuilds nothing.
    EXPECT_FALSE(changes([&] { m_map->SetRulerFontSize(16.0f); }));
    EXPECT_EQ(16.0f, m_map->m_pState->m_fRulerFontSize);
    EXPECT_TRUE(changes([&] { m_map->SetRulerStyle(GDM_RULERS_READABLE); }));
    EXPECT_FALSE(changes([&] { m_map->SetRulerStyle(GDM_RULERS_READABLE); }));
    for (float refused : {kNaN, kInf, -kInf, 0.0f, -0.0f, -12.0f}) {
        SCOPED_TRACE(testing::Message() << "size " << refused);
        EXPECT_FALSE(changes([&] { m_map->SetRulerFontSize(refused); }));
        EXPECT_EQ(16.0f, m_map->m_pState->m_fRulerFontSize);
    }
    EXPECT_FALSE(changes([&] { m_map->SetRulerFontSize(16.0f); }));
    EXPECT_TRUE(changes([&] { m_map->SetRulerFontSize(12.0f); }));
}

TEST_F(ReadableRulerTest, FailuresLoseOnlyWhatTheyShould) {
    Scene scene;
    scene.zoom = 0.8f;
    const View v = scene.view();
    const size_t all = LabelInks(Show(scene), EdgeBands(v, scene.gw, scene.gh)).size();
    ASSERT_EQ(11u, all);

    // One label's layout cannot be made: that label is missing, the others are drawn.
    m_map->ReleaseAllLayers();
    pt::FailCall("CreateTextLayout", 2, E_OUTOFMEMORY);
    Paint(*m_map);
    pt::ClearFaults();
    pt::Image image = pt::CaptureWindow(m_map->GetSafeHwnd());
    EXPECT_EQ(all - 1, LabelInks(image, EdgeBands(v, scene.gw, scene.gh)).size());

    // Without a text format there are no labels; the grid lines and ticks need none and
    // are drawn, and nothing leaks (the fixture checks).
    m_map->ReleaseAllLayers();
    pt::FailCall("CreateTextFormat", 1, E_OUTOFMEMORY);
    pt::StartJournal();
    Paint(*m_map);
    const std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    pt::ClearFaults();
    EXPECT_EQ(2u * (6 + 5), CallsOf(calls, "DrawLine").size());
    EXPECT_EQ(0u, CallsOf(calls, "DrawTextLayout").size());
    image = pt::CaptureWindow(m_map->GetSafeHwnd());
    ExpectProbe(image, {"plate", static_cast<int>(v.X(750)), static_cast<int>(v.Y(650)), kPlate,
                        kFlatTolerance});
}

} // namespace
} // namespace gdm_test
