// The view transform and the setters that change it.
#include "map_test_support.h"

#include <limits>

namespace gdm_test {
namespace {

using ViewTransformTest = MapTest;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The float results are compared to a few digits, as they are written down; the relative
// tolerance covers the printed rounding of values like 92.30768.
const float kTransformTolerance = 2e-5f;

void ExpectNear(float expected, float actual, const char* what) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what;
        return;
    }
    if (std::isinf(expected)) {
        EXPECT_EQ(expected, actual) << what;
        return;
    }
    float tolerance = kTransformTolerance * std::max(1.0f, std::fabs(expected));
    EXPECT_NEAR(expected, actual, tolerance) << what;
}

// A control whose client size is set as its window creation would set it.
void SetClient(CTestMap& map, float w, float h) {
    map.m_szClient = D2D1::SizeF(w, h);
}

TEST_F(ViewTransformTest, TransformTableForA600By400Client) {
    static const struct {
        int mode;
        float zoom;
        int origin;
        float sx, sy, tx, ty;
        bool identity;
    } cases[] = {
        {0, 0.9f, 0, 0.2769231f, 0.2769231f, 92.30768f, 19.99998f, false},
        {0, 0.9f, 1, -0.2769231f, 0.2769231f, 507.6923f, 19.99998f, false},
        {0, 0.9f, 2, 0.2769231f, -0.2769231f, 92.30768f, 380.0f, false},
        {0, 0.9f, 3, -0.2769231f, -0.2769231f, 507.6923f, 380.0f, false},
        {0, 0.9f, 4, 0.2769231f, 0.2769231f, 0.0f, 0.0f, true},
        {0, 0.9f, -1, 0.2769231f, 0.2769231f, 0.0f, 0.0f, true},
        {3, 1.0f, 0, 0.4f, 0.3076923f, 0.0f, 0.0f, false},
        {1, 1.0f, 0, 0.4f, 0.4f, 0.0f, -60.0f, false},
        {2, 1.0f, 0, 0.3076923f, 0.3076923f, 69.23077f, 0.0f, false},
        {4, 1.0f, 0, 1.0f, 1.0f, -450.0f, -450.0f, false},
        {-7, 1.0f, 0, 1.0f, 1.0f, -450.0f, -450.0f, false},
        // Zoom 0 maps every glass point to the client centre.
        {0, 0.0f, 0, 0.0f, 0.0f, 300.0f, 200.0f, false},
        // A negative zoom reverses both axes about the client centre.
        {0, -1.0f, 0, -0.3076923f, -0.3076923f, 530.7692f, 400.0f, false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(::testing::Message() << "case " << i << ": mode " << c.mode << " zoom "
                                          << c.zoom << " origin " << c.origin);
        CTestMap map;
        SetClient(map, 600, 400);
        map.m_nScaleMode = c.mode;
        map.m_fZoomLevel = c.zoom;
        map.m_drawGlass.m_nOriginCorner = c.origin;
        map.CalTransformMatrix();

        ExpectNear(c.sx, map.m_szScale.width, "scale x");
        ExpectNear(c.sy, map.m_szScale.height, "scale y");
        ExpectNear(c.tx, map.m_szTranslate.width, "translate x");
        ExpectNear(c.ty, map.m_szTranslate.height, "translate y");
        const D2D1_MATRIX_3X2_F& m = map.m_matTransform;
        EXPECT_EQ(0.0f, m._12);
        EXPECT_EQ(0.0f, m._21);
        if (c.identity) {
            EXPECT_EQ(1.0f, m._11);
            EXPECT_EQ(1.0f, m._22);
            EXPECT_EQ(0.0f, m._31);
            EXPECT_EQ(0.0f, m._32);
        } else {
            EXPECT_EQ(map.m_szScale.width, m._11);
            EXPECT_EQ(map.m_szScale.height, m._22);
            EXPECT_EQ(map.m_szTranslate.width, m._31);
            EXPECT_EQ(map.m_szTranslate.height, m._32);
        }
    }
}

// Where the plate corners land: the same area whichever corner holds the origin.
TEST_F(ViewTransformTest, OriginCornersCoverTheSamePlateArea) {
    static const struct {
        int origin;
        float x0, y0; // client position of glass (0, 0)
        float x1, y1; // client position of glass (1500, 1300)
    } cases[] = {
        {0, 92.31f, 20.0f, 507.69f, 380.0f},
        {1, 507.69f, 20.0f, 92.31f, 380.0f},
        {2, 92.31f, 380.0f, 507.69f, 20.0f},
        {3, 507.69f, 380.0f, 92.31f, 20.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "origin " << c.origin);
        CTestMap map;
        SetClient(map, 600, 400);
        map.m_drawGlass.m_nOriginCorner = c.origin;
        map.CalTransformMatrix();
        const D2D1_MATRIX_3X2_F& m = map.m_matTransform;
        EXPECT_NEAR(c.x0, m._31, 0.01f);
        EXPECT_NEAR(c.y0, m._32, 0.01f);
        EXPECT_NEAR(c.x1, 1500 * m._11 + m._31, 0.01f);
        EXPECT_NEAR(c.y1, 1300 * m._22 + m._32, 0.01f);
    }
}

// Values without meaning give what the formulas give, and never trap.
TEST_F(ViewTransformTest, MeaninglessValuesGiveTheFormulasResults) {
    static const struct {
        const char* name;
        float zoom, w, h, gw, gh;
        bool scaleFinite;
    } cases[] = {
        {"NaN zoom", kNaN, 600, 400, 1500, 1300, false},
        {"infinite zoom", kInf, 600, 400, 1500, 1300, false},
        {"zero plate", 0.9f, 600, 400, 0, 0, false},
        {"zero plate width", 0.9f, 600, 400, 0, 1300, true},
        {"negative plate", 0.9f, 600, 400, -1500, -1300, true},
        {"NaN plate", 0.9f, 600, 400, kNaN, kNaN, false},
        {"empty client", 0.9f, 0, 0, 1500, 1300, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestMap map;
        SetClient(map, c.w, c.h);
        map.m_fZoomLevel = c.zoom;
        map.m_drawGlass.m_fGlassWidth = c.gw;
        map.m_drawGlass.m_fGlassHeight = c.gh;
        map.CalTransformMatrix();
        EXPECT_EQ(c.scaleFinite,
                  std::isfinite(map.m_szScale.width) && std::isfinite(map.m_szScale.height));
    }
}

TEST_F(ViewTransformTest, EqualFitsTakeThatValue) {
    // A client of the plate's own proportions: a = b = 0.4.
    CTestMap map;
    SetClient(map, 600, 520);
    map.m_fZoomLevel = 1.0f;
    map.CalTransformMatrix();
    EXPECT_EQ(0.4f, map.m_szScale.width);
    EXPECT_EQ(0.4f, map.m_szScale.height);
    EXPECT_EQ(0.0f, map.m_szTranslate.width);
    EXPECT_EQ(0.0f, map.m_szTranslate.height);
}

TEST_F(ViewTransformTest, CentrePointTakesNoPartInTheTransform) {
    CTestMap map;
    SetClient(map, 600, 400);
    map.CalTransformMatrix();
    D2D1_MATRIX_3X2_F before = map.m_matTransform;
    map.SetMapCenterPoint(CPoint(250, -40));
    map.CalTransformMatrix();
    EXPECT_EQ(before._31, map.m_matTransform._31);
    EXPECT_EQ(before._32, map.m_matTransform._32);
    EXPECT_EQ(before._11, map.m_matTransform._11);
}

// Each setter compares, stores and releases only on a change: seen as the layers dropped
// and as one InvalidateRect of the whole window without erase.
TEST_F(ViewTransformTest, SettersReleaseAndInvalidateOnlyOnChange) {
    enum Action { Zoom, Centre, Default };
    static const struct {
        const char* name;
        float startZoom;
        int startX, startY;
        Action action;
        float zoom;
        int x, y;
        bool changes;
        float endZoom;
        int endX, endY;
    } cases[] = {
        {"zoom 0.9 on a new control", 0.9f, 0, 0, Zoom, 0.9f, 0, 0, false, 0.9f, 0, 0},
        {"zoom 1.0", 0.9f, 0, 0, Zoom, 1.0f, 0, 0, true, 1.0f, 0, 0},
        {"zoom NaN", 0.9f, 0, 0, Zoom, kNaN, 0, 0, true, kNaN, 0, 0},
        {"zoom NaN again", kNaN, 0, 0, Zoom, kNaN, 0, 0, true, kNaN, 0, 0},
        {"zoom 0", 0.9f, 0, 0, Zoom, 0.0f, 0, 0, true, 0.0f, 0, 0},
        {"centre (0, 5)", 0.9f, 0, 0, Centre, 0, 0, 5, true, 0.9f, 0, 5},
        {"centre (0, 5) again", 0.9f, 0, 5, Centre, 0, 0, 5, false, 0.9f, 0, 5},
        {"centre (5, 0)", 0.9f, 0, 5, Centre, 0, 5, 0, true, 0.9f, 5, 0},
        {"default on a new control", 0.9f, 0, 0, Default, 0, 0, 0, true, 1.0f, 0, 0},
        {"default again", 1.0f, 0, 0, Default, 0, 0, 0, false, 1.0f, 0, 0},
        {"default resets only the centre", 1.0f, 3, 4, Default, 0, 0, 0, true, 1.0f, 0, 0},
        {"default after NaN", kNaN, 0, 0, Default, 0, 0, 0, true, 1.0f, 0, 0},
    };
    CHostWindow host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestMap map;
        ASSERT_TRUE(CreateControl(map, host, 300, 200));
        map.m_fZoomLevel = c.startZoom;
        map.m_ptMapCenter = CPoint(c.startX, c.startY);
        Paint(map);
        ASSERT_NE(nullptr, map.m_pGlassLayer);

        pt::StartJournal();
        switch (c.action) {
        case Zoom:
            map.SetMapZoomLevel(c.zoom);
            break;
        case Centre:
            map.SetMapCenterPoint(CPoint(c.x, c.y));
            break;
        case Default:
            map.SetMapDefaultValue();
            break;
        }
        std::vector<pt::Call> calls = pt::Journal();
        pt::StopJournal();

        std::vector<pt::Call> invalidations = CallsOf(calls, "InvalidateRect");
        EXPECT_EQ(c.changes ? 1u : 0u, invalidations.size());
        if (c.changes && !invalidations.empty()) {
            EXPECT_EQ(static_cast<const void*>(map.GetSafeHwnd()), invalidations[0].object);
            EXPECT_NE(std::string::npos, invalidations[0].text.find("rect=null"))
                << invalidations[0].text;
        }
        EXPECT_EQ(c.changes, map.m_pGlassLayer == nullptr);
        EXPECT_EQ(c.changes, map.m_pCellLayer == nullptr);
        if (std::isnan(c.endZoom))
            EXPECT_TRUE(std::isnan(map.m_fZoomLevel));
        else
            EXPECT_EQ(c.endZoom, map.m_fZoomLevel);
        EXPECT_EQ(c.endX, map.m_ptMapCenter.x);
        EXPECT_EQ(c.endY, map.m_ptMapCenter.y);
        map.DestroyWindow();
    }
}

TEST_F(ViewTransformTest, ReleaseWithoutLayersStillInvalidates) {
    CHostWindow host;
    CTestMap map;
    ASSERT_TRUE(CreateControl(map, host, 300, 200));
    ::ValidateRect(map.GetSafeHwnd(), NULL);
    pt::StartJournal();
    map.ReleaseAllLayers();
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    EXPECT_EQ(1u, CallsOf(calls, "InvalidateRect").size());
    EXPECT_EQ(0u, CallsOf(calls, "Release").size());
    RECT update = {};
    EXPECT_TRUE(::GetUpdateRect(map.GetSafeHwnd(), &update, FALSE));
    EXPECT_EQ(300, update.right);
    EXPECT_EQ(200, update.bottom);
}

} // namespace
} // namespace gdm_test
