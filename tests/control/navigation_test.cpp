// Navigation: the view centre, zoom at a client point and zoom to a glass rectangle. The
// view as it first was stays bit for bit until a centre is set; centring the plate itself
// is that same view; pans and zooms keep the points they promise through the conversions
// between client and glass, for every origin corner; what is refused changes nothing.
#include "support/map.h"

#include "control/map_state.h"
#include "support/probes.h"

#include <limits>
#include <memory>

namespace gdm_test {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A point kept under the cursor stays within half a pixel of it.
const double kHalfPixel = 0.5;
// The centre of the client after a pan: the conversions work in floats of a few hundred
// DIPs, so a thousandth of a pixel covers their rounding.
const double kCentrePixels = 1e-3;

void ExpectSameView(const CTestMap& expected, const CTestMap& actual) {
    const D2D1_MATRIX_3X2_F& a = expected.m_matTransform;
    const D2D1_MATRIX_3X2_F& b = actual.m_matTransform;
    ExpectSameBits(a._11, b._11, "matrix _11");
    ExpectSameBits(a._12, b._12, "matrix _12");
    ExpectSameBits(a._21, b._21, "matrix _21");
    ExpectSameBits(a._22, b._22, "matrix _22");
    ExpectSameBits(a._31, b._31, "matrix _31");
    ExpectSameBits(a._32, b._32, "matrix _32");
    ExpectSameBits(expected.m_szScale.width, actual.m_szScale.width, "scale x");
    ExpectSameBits(expected.m_szScale.height, actual.m_szScale.height, "scale y");
    ExpectSameBits(expected.m_szTranslate.width, actual.m_szTranslate.width, "translate x");
    ExpectSameBits(expected.m_szTranslate.height, actual.m_szTranslate.height, "translate y");
}

class NavigationTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        m_host.reset(new CHostWindow(1000, 800));
        m_map.reset(new CTestMap());
    }
    void TearDown() override {
        m_map.reset();
        m_host.reset();
        MapTest::TearDown();
    }

    void Create(int origin, int width = 600, int height = 400) {
        CDrawData_Glass glass;
        glass.m_nOriginCorner = origin;
        m_map->SetDrawData_Glass(glass);
        ASSERT_TRUE(CreateControl(*m_map, *m_host, width, height));
        Paint(*m_map);
    }

    D2D1_POINT_2F ToClient(const D2D1_POINT_2F& glass) {
        D2D1_POINT_2F client = D2D1::Point2F(kNaN, kNaN);
        EXPECT_TRUE(m_map->GlassToClient(glass, client));
        return client;
    }

    std::unique_ptr<CHostWindow> m_host;
    std::unique_ptr<CTestMap> m_map;
};

TEST_F(NavigationTest, UnpannedViewKeepsItsBitsAndCentringThePlateIsTheSameView) {
    // The documented figures of the default view first: 600 x 400, zoom 0.9 (92.30768 and
    // 19.99998 to seven digits; here the floats they stand for, to nine).
    static const struct {
        int origin;
        float tx, ty;
    } documented[] = {{0, 92.3076782f, 19.9999847f},
                      {1, 507.692322f, 19.9999847f},
                      {2, 92.3076782f, 380.0f},
                      {3, 507.692322f, 380.0f}};
    for (const auto& d : documented) {
        SCOPED_TRACE(testing::Message() << "origin " << d.origin);
        CTestMap map;
        map.m_szClient = D2D1::SizeF(600, 400);
        map.m_drawGlass.m_nOriginCorner = d.origin;
        map.CalTransformMatrix();
        ExpectSameBits(d.tx, map.m_szTranslate.width, "translate x");
        ExpectSameBits(d.ty, map.m_szTranslate.height, "translate y");
        EXPECT_FALSE(map.m_pState->m_bViewCenter);
    }

    // Then a table of views, each with and without the plate's centre set as view centre.
    static const struct {
        float w, h, gw, gh, zoom;
    } views[] = {
        {600, 400, 1500, 1300, 0.9f},       {600, 400, 1500, 1300, 2.5f},
        {1920, 1080, 1500, 1300, 0.9f},     {777, 333, 1500, 1300, 1.25f},
        {600, 400, 1000, 3000, 0.1f},       {600, 400, 1850000, 1500000, 0.9f},
        {300, 200, 1850000, 1500000, 7.0f}, {1, 1, 1500, 1300, 0.9f},
    };
    for (const auto& c : views) {
        for (int origin = -1; origin <= 4; ++origin) {
            SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " plate " << c.gw << " x "
                                            << c.gh << " zoom " << c.zoom << " origin " << origin);
            CTestMap plain, centred;
            for (CTestMap* map : {&plain, &centred}) {
                map->m_szClient = D2D1::SizeF(c.w, c.h);
                map->m_fZoomLevel = c.zoom;
                map->m_drawGlass.m_nOriginCorner = origin;
                map->m_drawGlass.m_fGlassWidth = c.gw;
                map->m_drawGlass.m_fGlassHeight = c.gh;
            }
            centred.SetMapViewCenter(D2D1::Point2F(c.gw * 0.5f, c.gh * 0.5f));
            ASSERT_TRUE(centred.m_pState->m_bViewCenter);
            plain.CalTransformMatrix();
            centred.CalTransformMatrix();
            ExpectSameView(plain, centred);
        }
    }
}

TEST_F(NavigationTest, CentringThePlatePaintsTheSameFrame) {
    for (int origin = 0; origin < 4; ++origin) {
        SCOPED_TRACE(testing::Message() << "origin " << origin);
        m_map.reset(new CTestMap());
        Create(origin);
        pt::StartJournal();
        m_map->ReleaseAllLayers();
        Paint(*m_map);
        const std::vector<pt::Call> plain = CallsOf(pt::Journal(), "SetTransform");
        pt::StopJournal();
        const pt::Image expected = pt::CaptureWindow(m_map->GetSafeHwnd());

        // Setting the plate's own centre is no view change: nothing is released.
        ID2D1Bitmap* pLayer = m_map->m_pGlassLayer;
        m_map->SetMapViewCenter(D2D1::Point2F(750, 650));
        EXPECT_EQ(pLayer, m_map->m_pGlassLayer);
        pt::StartJournal();
        m_map->ReleaseAllLayers();
        Paint(*m_map);
        const std::vector<pt::Call> centred = CallsOf(pt::Journal(), "SetTransform");
        pt::StopJournal();
        // The view and the corner transforms the layers were drawn under, and the pixels.
        ASSERT_EQ(plain.size(), centred.size());
        for (size_t i = 0; i < plain.size(); ++i)
            EXPECT_EQ(plain[i].values, centred[i].values) << "SetTransform " << i;
        EXPECT_TRUE(FramesMatch(pt::CaptureWindow(m_map->GetSafeHwnd()), expected, 0,
                                "centred origin " + std::to_string(origin)));
    }
}

TEST_F(NavigationTest, PanShowsTheCentreAtTheClientsCentre) {
    static const D2D1_POINT_2F centres[] = {
        {0, 0}, {1500, 1300}, {300, 1000}, {-400, 2000}, {749.5f, 650.25f}};
    for (int origin = 0; origin < 4; ++origin) {
        m_map.reset(new CTestMap());
        Create(origin);
        for (const D2D1_POINT_2F& c : centres) {
            SCOPED_TRACE(testing::Message()
                         << "origin " << origin << " centre " << c.x << ", " << c.y);
            m_map->SetMapViewCenter(c);
            EXPECT_EQ(c.x, m_map->GetMapViewCenter().x);
            EXPECT_EQ(c.y, m_map->GetMapViewCenter().y);
            const D2D1_POINT_2F client = ToClient(c);
            EXPECT_NEAR(300.0, client.x, kCentrePixels);
            EXPECT_NEAR(200.0, client.y, kCentrePixels);
            // And back: the pixel at the centre shows the centre (within its own extent).
            D2D1_POINT_2F glass;
            ASSERT_TRUE(m_map->ClientToGlass(CPoint(299, 199), glass));
            const double pixel = 1.0 / std::fabs(m_map->m_szScale.width);
            EXPECT_NEAR(c.x, glass.x, pixel);
            EXPECT_NEAR(c.y, glass.y, pixel);
        }
    }
}

TEST_F(NavigationTest, ZoomAtKeepsThePointUnderTheCursor) {
    static const struct {
        float factor;
        int x, y;
    } steps[] = {{1.25f, 100, 80}, {2.0f, 599, 0},  {0.8f, 10, 390},  {4.0f, 450, 300},
                 {0.5f, 300, 200}, {1.25f, 0, 399}, {10.0f, 123, 45}, {0.01f, 500, 100}};
    for (int origin = 0; origin < 4; ++origin) {
        m_map.reset(new CTestMap());
        Create(origin);
        float zoom = m_map->m_fZoomLevel;
        for (const auto& s : steps) {
            SCOPED_TRACE(testing::Message() << "origin " << origin << " zoom x" << s.factor
                                            << " at " << s.x << ", " << s.y);
            D2D1_POINT_2F before;
            ASSERT_TRUE(m_map->ClientToGlass(CPoint(s.x, s.y), before));
            m_map->ZoomAt(s.factor, CPoint(s.x, s.y));
            zoom *= s.factor;
            EXPECT_EQ(zoom, m_map->m_fZoomLevel);
            const D2D1_POINT_2F after = ToClient(before);
            EXPECT_NEAR(s.x + 0.5, after.x, kHalfPixel);
            EXPECT_NEAR(s.y + 0.5, after.y, kHalfPixel);
            // The next paint draws under that view.
            Paint(*m_map);
            EXPECT_NEAR(s.x + 0.5, before.x * m_map->m_matTransform._11 + m_map->m_matTransform._31,
                        kHalfPixel);
        }
    }
}

TEST_F(NavigationTest, ZoomToRectShowsTheRectangleAsLargeAsItFits) {
    static const struct {
        D2D1_RECT_F rc;
        bool wide; // fills the client's width (else its height)
    } cases[] = {
        {{100, 100, 400, 400}, false},     // the default cell: square, the client is wider
        {{0, 0, 1500, 100}, true},         // a strip along the top
        {{1400, 1300, 1000, 1000}, false}, // corners in the other order
        {{-500, -500, 2000, 1800}, false}, // more than the plate
        {{10, 20, 10.5f, 20.1f}, true},    // a tiny one
    };
    for (int origin = 0; origin < 4; ++origin) {
        m_map.reset(new CTestMap());
        Create(origin);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "origin " << origin << " rect " << c.rc.left << ", " << c.rc.top << ", "
                         << c.rc.right << ", " << c.rc.bottom);
            m_map->ZoomToRect(c.rc);
            const D2D1_POINT_2F a = ToClient(D2D1::Point2F(c.rc.left, c.rc.top));
            const D2D1_POINT_2F b = ToClient(D2D1::Point2F(c.rc.right, c.rc.bottom));
            const double left = std::min(a.x, b.x), right = std::max(a.x, b.x);
            const double top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
            EXPECT_NEAR(300.0, (left + right) * 0.5, kHalfPixel) << "centred";
            EXPECT_NEAR(200.0, (top + bottom) * 0.5, kHalfPixel) << "centred";
            if (c.wide) {
                EXPECT_NEAR(600.0, right - left, kHalfPixel);
                EXPECT_LE(bottom - top, 400.0 + kHalfPixel);
            } else {
                EXPECT_NEAR(400.0, bottom - top, kHalfPixel);
                EXPECT_LE(right - left, 600.0 + kHalfPixel);
            }
        }
    }
}

// A centre that turns a view that can be drawn into one that cannot is refused as ZoomAt
// and ZoomToRect refuse theirs: at a huge zoom, a far centre is a translation beyond a
// float. The same centre at an ordinary zoom, and a far centre that still fits, are kept.
TEST_F(NavigationTest, ACentreThatCannotBeDrawnIsRefused) {
    static const struct {
        const char* what;
        float zoom;
        D2D1_POINT_2F centre;
        bool kept;
    } cases[] = {
        {"zoom 1e30, centre (1e30, 1e30)", 1e30f, {1e30f, 1e30f}, false},
        {"zoom 1e30, centre (-1e30, 0)", 1e30f, {-1e30f, 0.0f}, false},
        {"zoom 1e30, centre (1e6, 1e6): a translation that still fits", 1e30f, {1e6f, 1e6f}, true},
        {"zoom 1e30, centre (750, 650.5)", 1e30f, {750.0f, 650.5f}, true},
        {"zoom 1, centre (1e30, 1e30)", 1.0f, {1e30f, 1e30f}, true},
        {"zoom 0.9, centre (-4e6, 3e6)", 0.9f, {-4e6f, 3e6f}, true},
    };
    Create(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_map->SetMapDefaultValue();
        m_map->SetMapZoomLevel(c.zoom);
        Paint(*m_map);
        const D2D1_POINT_2F before = m_map->GetMapViewCenter();
        m_map->SetMapViewCenter(c.centre);
        const D2D1_POINT_2F after = m_map->GetMapViewCenter();
        if (c.kept) {
            EXPECT_EQ(c.centre.x, after.x);
            EXPECT_EQ(c.centre.y, after.y);
        } else {
            EXPECT_EQ(before.x, after.x);
            EXPECT_EQ(before.y, after.y);
        }
        // Whatever was kept can be converted, and the map still converts points.
        D2D1_POINT_2F glass;
        EXPECT_TRUE(m_map->ClientToGlass(CPoint(300, 200), glass));
    }
}

TEST_F(NavigationTest, RefusedInputsChangeNothing) {
    Create(0);
    m_map->ZoomAt(2.0f, CPoint(100, 100));
    Paint(*m_map);
    const float zoom = m_map->m_fZoomLevel;
    const D2D1_POINT_2F centre = m_map->GetMapViewCenter();
    ID2D1Bitmap* pLayer = m_map->m_pGlassLayer;
    ASSERT_NE(nullptr, pLayer);

    static const struct {
        const char* what;
        int call; // 0 SetMapViewCenter, 1 ZoomAt, 2 ZoomToRect
        float a, b, c, d;
    } cases[] = {
        {"centre NaN", 0, kNaN, 0, 0, 0},
        {"centre infinite", 0, 0, -kInf, 0, 0},
        {"the same centre", 0, centre.x, centre.y, 0, 0},
        {"factor 0", 1, 0, 10, 10, 0},
        {"factor -0", 1, -0.0f, 10, 10, 0},
        {"negative factor", 1, -2, 10, 10, 0},
        {"factor NaN", 1, kNaN, 10, 10, 0},
        {"factor infinite", 1, kInf, 10, 10, 0},
        {"factor 1", 1, 1, 10, 10, 0},
        {"rectangle NaN", 2, 0, 0, kNaN, 10},
        {"rectangle infinite", 2, -kInf, 0, 10, 10},
        {"rectangle without width", 2, 5, 0, 5, 10},
        {"rectangle without height", 2, 0, 7, 10, 7},
        {"rectangle of a point", 2, 3, 3, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pt::StartJournal();
        if (c.call == 0)
            m_map->SetMapViewCenter(D2D1::Point2F(c.a, c.b));
        else if (c.call == 1)
            m_map->ZoomAt(c.a, CPoint(static_cast<int>(c.b), static_cast<int>(c.c)));
        else
            m_map->ZoomToRect(D2D1::RectF(c.a, c.b, c.c, c.d));
        const std::vector<pt::Call> calls = pt::Journal();
        pt::StopJournal();
        EXPECT_EQ(0u, CallsOf(calls, "InvalidateRect").size());
        EXPECT_EQ(zoom, m_map->m_fZoomLevel);
        EXPECT_EQ(centre.x, m_map->GetMapViewCenter().x);
        EXPECT_EQ(centre.y, m_map->GetMapViewCenter().y);
        EXPECT_EQ(pLayer, m_map->m_pGlassLayer);
    }

    // A factor that would take the zoom beyond a float, or below one, stops at the zoom
    // limits instead (SetZoomLimits), from where the zoom comes back as it was.
    float fMin = 0, fMax = 0;
    m_map->GetZoomLimits(fMin, fMax);
    m_map->ZoomAt(1e38f, CPoint(10, 10));
    EXPECT_EQ(fMax, m_map->m_fZoomLevel);
    m_map->ZoomAt(1e-45f, CPoint(10, 10));
    EXPECT_EQ(fMin, m_map->m_fZoomLevel);
    m_map->ZoomToRect(D2D1::RectF(0, 0, 1e-30f, 1e-30f));
    EXPECT_EQ(fMax, m_map->m_fZoomLevel);
    m_map->SetMapZoomLevel(zoom);
    m_map->SetMapViewCenter(centre);

    // A view that cannot be drawn gives no point to zoom about (zoom 0), and no fitted
    // scale to zoom a rectangle to (a plate of width NaN).
    m_map->SetMapZoomLevel(0.0f);
    m_map->ZoomAt(2.0f, CPoint(10, 10));
    EXPECT_EQ(0.0f, m_map->m_fZoomLevel);
    m_map->SetMapZoomLevel(zoom);
    CDrawData_Glass bad = m_map->m_drawGlass;
    bad.m_fGlassWidth = kNaN;
    m_map->SetDrawData_Glass(bad);
    m_map->ZoomToRect(D2D1::RectF(0, 0, 10, 10));
    EXPECT_EQ(zoom, m_map->m_fZoomLevel);
    EXPECT_EQ(centre.x, m_map->m_pState->m_ptViewCenter.x);
}

TEST_F(NavigationTest, DefaultValueReturnsToTheCentredView) {
    Create(3);
    CTestMap reference;
    reference.m_szClient = D2D1::SizeF(600, 400);
    reference.m_drawGlass.m_nOriginCorner = 3;
    reference.SetMapDefaultValue();
    reference.CalTransformMatrix();

    m_map->ZoomAt(3.0f, CPoint(50, 60));
    m_map->SetMapViewCenter(D2D1::Point2F(10, 20));
    m_map->SetMapDefaultValue();
    EXPECT_FALSE(m_map->m_pState->m_bViewCenter);
    EXPECT_EQ(1.0f, m_map->m_fZoomLevel);
    EXPECT_EQ(750.0f, m_map->GetMapViewCenter().x);
    Paint(*m_map);
    ExpectSameView(reference, *m_map);

    // Zoom 1 with a view centre set is not the default yet: the reset releases.
    m_map->SetMapViewCenter(D2D1::Point2F(0, 0));
    Paint(*m_map);
    ID2D1Bitmap* pLayer = m_map->m_pGlassLayer;
    m_map->SetMapDefaultValue();
    EXPECT_NE(pLayer, m_map->m_pGlassLayer);
    EXPECT_FALSE(m_map->m_pState->m_bViewCenter);
}

TEST_F(NavigationTest, PannedFrameMovesThePlateAndTheMarkTogether) {
    // The view centre on the corner of the plate that carries the mark (bottom right as
    // shown): that corner comes to the client's centre, the mark inside it, the background
    // beyond it. The glass point of that corner depends on the origin corner.
    static const D2D1_POINT_2F markCorner[] = {{1500, 1300}, {0, 1300}, {1500, 0}, {0, 0}};
    for (int origin = 0; origin < 4; ++origin) {
        SCOPED_TRACE(testing::Message() << "origin " << origin);
        m_map.reset(new CTestMap());
        Create(origin);
        m_map->SetMapViewCenter(markCorner[origin]);
        Paint(*m_map);
        const pt::Image image = pt::CaptureWindow(m_map->GetSafeHwnd());
        ExpectProbes(image, {{"mark, just inside the corner", 297, 197, kMark, kFlatTolerance},
                             {"background beyond the corner", 305, 205, kWhite, kFlatTolerance},
                             {"background right of the corner", 305, 150, kWhite, kFlatTolerance},
                             {"plate above the mark", 290, 150, kPlate, kFlatTolerance}});
    }
}

} // namespace
} // namespace gdm_test
