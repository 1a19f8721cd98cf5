// The view transform and the setters that change it.
#include "support/map.h"

#include <cstdio>
#include <limits>

namespace gdm_test {
namespace {

using ViewTransformTest = MapTest;

// A NaN compares unequal to every value, itself included. The setter table relies on this: storing
// a NaN zoom over a NaN zoom still counts as a change.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A float as the documentation writes it: seven significant digits.
std::string Documented(float f) {
    // Seven significant digits with sign, point and exponent need at most 13 characters, as in
    // -1.234567e-38, so 32 bytes leave room for the terminating zero.
    char text[32];
    // %g drops trailing zeros and a bare decimal point, so 380.0f gives "380" and 0.4f gives
    // "0.4", while 19.9999847f gives "19.99998". The strings in the case table are written in that
    // form.
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(f));
    return text;
}

// A control whose client size is set as its window creation would set it.
void SetClient(CTestMap& map, float w, float h) {
    // Only m_szClient is set. No window, render target or layer exists, so the transform tests run
    // on arithmetic alone; the pixel sizes and the client rectangle keep what the constructor gave
    // them.
    map.m_szClient = D2D1::SizeF(w, h);
}

// The view transform, its scale and translation parts and the corner transform, as exact
// float results of the single-precision steps in their order. The values are written with
// nine significant digits, which identify a float exactly; where the documentation gives a
// case (600 x 400, the default plate), its seven-digit figures are checked as well.
TEST_F(ViewTransformTest, TransformBitPatterns) {
    // For the first case the width fit is 600 / 1500 = 0.4 and the height fit 400 / 1300 = 0.3077.
    // Mode 0 takes the smaller and multiplies it by the zoom: 0.3077 * 0.9 = 0.2769. The
    // translation puts the plate's middle on the client's middle: 300 - 0.2769 * 750 = 92.31 and
    // 200 - 0.2769 * 650 = 20.
    static const struct {
        // Mode 1 takes the width fit for both axes, mode 2 the height fit, and mode 3 fits each
        // axis on its own. Mode 4 and the out-of-range -7 give a scale of 1 at zoom 1, so the 1500
        // wide plate starts at 300 - 750 = -450.
        int mode;
        float zoom;
        float w, h;
        // Origin 1 negates the x scale, 2 the y scale and 3 both. A negated axis has its
        // translation on the far side: 300 + 0.2769 * 750 = 507.69 for x, 200 + 180 = 380 for y.
        // The values 4 and -1 name no corner and leave the translation at 0.
        int origin;
        float gw, gh;
        float sx, sy, tx, ty;
        // Even then the scale members hold the fitted, unsigned scale; only the matrix and the
        // translation show that no origin was fitted.
        bool identity;            // the matrix stays the identity (no fitted origin)
        // The corner transform does not depend on the origin: the first six cases differ only in
        // origin and share one set of values, that of origin 0.
        float c11, c22, c31, c32; // the corner transform (its _12 and _21 are 0)
        const char* documented;   // "sx sy tx ty" to seven digits, where documented
    } cases[] = {
        {0, 0.9f, 600, 400, 0, 1500, 1300, 0.27692309f, 0.27692309f, 92.3076782f, 19.9999847f,
         false, 0.27692309f, 0.27692309f, 92.3076782f, 19.9999847f,
         "0.2769231 0.2769231 92.30768 19.99998"},
        {0, 0.9f, 600, 400, 1, 1500, 1300, -0.27692309f, 0.27692309f, 507.692322f, 19.9999847f,
         false, 0.27692309f, 0.27692309f, 92.3076782f, 19.9999847f,
         "-0.2769231 0.2769231 507.6923 19.99998"},
        {0, 0.9f, 600, 400, 2, 1500, 1300, 0.27692309f, -0.27692309f, 92.3076782f, 380.0f, false,
         0.27692309f, 0.27692309f, 92.3076782f, 19.9999847f, "0.2769231 -0.2769231 92.30768 380"},
        {0, 0.9f, 600, 400, 3, 1500, 1300, -0.27692309f, -0.27692309f, 507.692322f, 380.0f, false,
         0.27692309f, 0.27692309f, 92.3076782f, 19.9999847f, "-0.2769231 -0.2769231 507.6923 380"},
        {0, 0.9f, 600, 400, 4, 1500, 1300, 0.27692309f, 0.27692309f, 0.0f, 0.0f, true, 0.27692309f,
         0.27692309f, 92.3076782f, 19.9999847f, "0.2769231 0.2769231 0 0"},
        {0, 0.9f, 600, 400, -1, 1500, 1300, 0.27692309f, 0.27692309f, 0.0f, 0.0f, true, 0.27692309f,
         0.27692309f, 92.3076782f, 19.9999847f, "0.2769231 0.2769231 0 0"},
        {3, 1.0f, 600, 400, 0, 1500, 1300, 0.400000006f, 0.307692319f, 0.0f, 0.0f, false,
         0.400000006f, 0.307692319f, 0.0f, 0.0f, "0.4 0.3076923 0 0"},
        {1, 1.0f, 600, 400, 0, 1500, 1300, 0.400000006f, 0.400000006f, 0.0f, -60.0f, false,
         0.400000006f, 0.400000006f, 0.0f, -60.0f, "0.4 0.4 0 -60"},
        {2, 1.0f, 600, 400, 0, 1500, 1300, 0.307692319f, 0.307692319f, 69.2307587f, 0.0f, false,
         0.307692319f, 0.307692319f, 69.2307587f, 0.0f, nullptr},
        {4, 1.0f, 600, 400, 0, 1500, 1300, 1.0f, 1.0f, -450.0f, -450.0f, false, 1.0f, 1.0f, -450.0f,
         -450.0f, "1 1 -450 -450"},
        {-7, 1.0f, 600, 400, 0, 1500, 1300, 1.0f, 1.0f, -450.0f, -450.0f, false, 1.0f, 1.0f,
         -450.0f, -450.0f, nullptr},
        // Zoom 0 maps every glass point to the client centre.
        {0, 0.0f, 600, 400, 0, 1500, 1300, 0.0f, 0.0f, 300.0f, 200.0f, false, 0.0f, 0.0f, 300.0f,
         200.0f, nullptr},
        // A negative zoom reverses both axes about the client centre; the corner transform
        // takes the magnitudes, so it centres the plate as a positive zoom would.
        {0, -1.0f, 600, 400, 0, 1500, 1300, -0.307692319f, -0.307692319f, 530.769226f, 400.0f,
         false, 0.307692319f, 0.307692319f, 69.2307587f, 0.0f, nullptr},
        {0, -0.5f, 600, 400, 1, 1500, 1300, 0.15384616f, -0.15384616f, 184.615387f, 300.0f, false,
         0.15384616f, 0.15384616f, 184.615387f, 100.0f, nullptr},
        // Other zooms: the plate overflows the client, or shrinks within it.
        {0, 1.25f, 600, 400, 3, 1500, 1300, -0.384615391f, -0.384615391f, 588.461548f, 450.0f,
         false, 0.384615391f, 0.384615391f, 11.5384521f, -50.0f, nullptr},
        {0, 2.5f, 600, 400, 1, 1500, 1300, -0.769230783f, 0.769230783f, 876.923096f, -300.0f, false,
         0.769230783f, 0.769230783f, -276.923096f, -300.0f, nullptr},
        {0, 0.1f, 600, 400, 2, 1500, 1300, 0.0307692327f, -0.0307692327f, 276.923065f, 220.0f,
         false, 0.0307692327f, 0.0307692327f, 276.923065f, 180.0f, nullptr},
        // Other client sizes and plates.
        {0, 0.9f, 300, 200, 0, 1500, 1300, 0.138461545f, 0.138461545f, 46.1538391f, 9.99999237f,
         false, 0.138461545f, 0.138461545f, 46.1538391f, 9.99999237f, nullptr},
        {0, 0.9f, 1920, 1080, 3, 1500, 1300, -0.747692287f, -0.747692287f, 1520.76929f, 1026.0f,
         false, 0.747692287f, 0.747692287f, 399.230774f, 54.0f, nullptr},
        {0, 0.9f, 777, 333, 1, 1500, 1300, -0.230538458f, 0.230538458f, 561.403809f, 16.6500092f,
         false, 0.230538458f, 0.230538458f, 215.596161f, 16.6500092f, nullptr},
        {0, 0.9f, 1, 1, 0, 1500, 1300, 0.00059999997f, 0.00059999997f, 0.0500000119f, 0.110000014f,
         false, 0.00059999997f, 0.00059999997f, 0.0500000119f, 0.110000014f, nullptr},
        {0, 0.9f, 600, 400, 2, 1000, 3000, 0.120000005f, -0.120000005f, 240.0f, 380.0f, false,
         0.120000005f, 0.120000005f, 240.0f, 20.0f, nullptr},
        {3, 0.75f, 800, 600, 3, 1000, 3000, -0.600000024f, -0.150000006f, 700.0f, 525.0f, false,
         0.600000024f, 0.150000006f, 100.0f, 74.9999847f, nullptr},
    };
    // An index rather than a range loop, because the trace below names the case by its number.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(::testing::Message()
                     << "case " << i << ": mode " << c.mode << " zoom " << c.zoom << " client "
                     << c.w << " x " << c.h << " origin " << c.origin << " plate " << c.gw << " x "
                     << c.gh);
        // A new control for each case, so no member set by an earlier case can carry over into the
        // next.
        CTestMap map;
        SetClient(map, c.w, c.h);
        // The members are written directly instead of through the setters, which would also
        // release layers and invalidate a window that does not exist here. They must all be in
        // place before CalTransformMatrix, which computes from what it finds at the call.
        map.m_nScaleMode = c.mode;
        map.m_fZoomLevel = c.zoom;
        map.m_drawGlass.m_nOriginCorner = c.origin;
        map.m_drawGlass.m_fGlassWidth = c.gw;
        map.m_drawGlass.m_fGlassHeight = c.gh;
        map.CalTransformMatrix();

        ExpectSameBits(c.sx, map.m_szScale.width, "scale x");
        ExpectSameBits(c.sy, map.m_szScale.height, "scale y");
        ExpectSameBits(c.tx, map.m_szTranslate.width, "translate x");
        ExpectSameBits(c.ty, map.m_szTranslate.height, "translate y");

        // With the scale centre at (0, 0) the matrix holds the scale and the translation.
        const D2D1_MATRIX_3X2_F& m = map.m_matTransform;
        // With an origin outside 0 to 3 the matrix must be the identity although m_szScale holds
        // 0.2769, so the matrix is checked apart from the scale members.
        ExpectSameBits(c.identity ? 1.0f : c.sx, m._11, "matrix _11");
        ExpectSameBits(0.0f, m._12, "matrix _12");
        ExpectSameBits(0.0f, m._21, "matrix _21");
        ExpectSameBits(c.identity ? 1.0f : c.sy, m._22, "matrix _22");
        ExpectSameBits(c.identity ? 0.0f : c.tx, m._31, "matrix _31");
        ExpectSameBits(c.identity ? 0.0f : c.ty, m._32, "matrix _32");

        D2D1_MATRIX_3X2_F corner = {};
        // This call takes the translation and scale that CalTransformMatrix has just stored, so it
        // has to follow it. With origin 3 it is handed 507.69 and 380 and must still give 92.31
        // and 20, the offsets of an unmirrored plate.
        map.CalCornerTransformMatrix(map.m_szTranslate, map.m_szScale, map.m_ptScaleCenter,
                                     map.m_szClient, &map.m_drawGlass, corner);
        ExpectSameBits(c.c11, corner._11, "corner _11");
        ExpectSameBits(0.0f, corner._12, "corner _12");
        ExpectSameBits(0.0f, corner._21, "corner _21");
        ExpectSameBits(c.c22, corner._22, "corner _22");
        ExpectSameBits(c.c31, corner._31, "corner _31");
        ExpectSameBits(c.c32, corner._32, "corner _32");

        if (c.documented != nullptr) {
            // The right side is a std::string, so the comparison is of the text and not of
            // pointers.
            EXPECT_EQ(c.documented, Documented(map.m_szScale.width) + " " +
                                        Documented(map.m_szScale.height) + " " +
                                        Documented(map.m_szTranslate.width) + " " +
                                        Documented(map.m_szTranslate.height));
        }
    }
}

// A scale centre away from (0, 0) enters the matrix as (c - s * c) + t; the corner
// transform takes it about the same point. The control never moves its scale centre, but
// a derived class may.
TEST_F(ViewTransformTest, ScaleCentreBitPatterns) {
    // Worked for origin 0 with the centre at (10, 20): 10 - 0.2769 * 10 + 92.31 = 99.54 and 20 -
    // 0.2769 * 20 + 20 = 34.46. With origin 1 the x scale is negative, so the centre's part grows
    // instead: 10 + 2.77 + 507.69 = 520.46.
    static const struct {
        int origin;
        float m11, m22, m31, m32;
    } cases[] = {
        {0, 0.27692309f, 0.27692309f, 99.5384445f, 34.461525f},
        {1, -0.27692309f, 0.27692309f, 520.461548f, 34.461525f},
        {2, 0.27692309f, -0.27692309f, 99.5384445f, 405.538452f},
        {3, -0.27692309f, -0.27692309f, 520.461548f, 405.538452f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "origin " << c.origin);
        CTestMap map;
        SetClient(map, 600, 400);
        // Zoom, scale mode and plate keep their constructor values here, and the expected figures
        // depend on them: zoom 0.9, the smaller fit, 1500 x 1300.
        map.m_ptScaleCenter = D2D1::Point2F(10.0f, 20.0f);
        map.m_drawGlass.m_nOriginCorner = c.origin;
        map.CalTransformMatrix();
        const D2D1_MATRIX_3X2_F& m = map.m_matTransform;
        ExpectSameBits(c.m11, m._11, "matrix _11");
        ExpectSameBits(c.m22, m._22, "matrix _22");
        ExpectSameBits(c.m31, m._31, "matrix _31");
        ExpectSameBits(c.m32, m._32, "matrix _32");

        D2D1_MATRIX_3X2_F corner = {};
        map.CalCornerTransformMatrix(map.m_szTranslate, map.m_szScale, map.m_ptScaleCenter,
                                     map.m_szClient, &map.m_drawGlass, corner);
        // One set of values serves all four origins, since the corner transform uses the scale's
        // magnitude and an unmirrored offset about the same centre.
        ExpectSameBits(0.27692309f, corner._11, "corner _11");
        ExpectSameBits(0.27692309f, corner._22, "corner _22");
        ExpectSameBits(99.5384445f, corner._31, "corner _31");
        ExpectSameBits(34.461525f, corner._32, "corner _32");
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
        // The table is rounded to two decimals, so 92.3077 against 92.31 is off by 0.0023; the
        // tolerance of 0.01 covers that and nothing near a pixel.
        EXPECT_NEAR(c.x0, m._31, 0.01f);
        EXPECT_NEAR(c.y0, m._32, 0.01f);
        // The matrix has no rotation or shear, so each axis maps alone: 1500 * 0.2769 + 92.31 =
        // 507.69, and 1300 * 0.2769 + 20 = 380.
        EXPECT_NEAR(c.x1, 1500 * m._11 + m._31, 0.01f);
        EXPECT_NEAR(c.y1, 1300 * m._22 + m._32, 0.01f);
    }
}

// Values without meaning give what the formulas give, and never trap.
TEST_F(ViewTransformTest, MeaninglessValuesGiveTheFormulasResults) {
    // Float division by zero gives infinity instead of trapping. A plate of 0 x 0 makes both fits
    // infinite, so the scale is too; with only the width 0, the height fit of 0.3077 is the
    // smaller and the scale stays finite. An empty client gives a scale of 0, and a negative plate
    // a negative but finite one.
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
        // Only the scale is judged, and both axes must be finite for the case to count as finite.
        // The translation may be anything.
        EXPECT_EQ(c.scaleFinite,
                  std::isfinite(map.m_szScale.width) && std::isfinite(map.m_szScale.height));
    }
}

TEST_F(ViewTransformTest, EqualFitsTakeThatValue) {
    // A client of the plate's own proportions: a = b = 0.4.
    CTestMap map;
    // 600 / 1500 and 520 / 1300 are both 0.4, so neither fit is the smaller. At zoom 1 the plate
    // fills the client exactly, which leaves a translation of 300 - 0.4 * 750 = 0 and 260 - 0.4 *
    // 650 = 0.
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
    // The matrix is computed again after the setter; without this the comparison would only see
    // the old matrix.
    map.CalTransformMatrix();
    EXPECT_EQ(before._31, map.m_matTransform._31);
    EXPECT_EQ(before._32, map.m_matTransform._32);
    EXPECT_EQ(before._11, map.m_matTransform._11);
}

// Each setter compares, stores and releases only on a change: seen as the layers dropped
// and as one InvalidateRect of the whole window without erase.
TEST_F(ViewTransformTest, SettersReleaseAndInvalidateOnlyOnChange) {
    enum Action { Zoom, Centre, Default };
    // The zoom, x and y in the middle are the arguments of the action, and an action ignores those
    // it does not take. A new control has zoom 0.9 while SetMapDefaultValue sets 1.0, so the
    // default is a change on a new control but not when repeated.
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
        // Written past the setters, so that the start state itself releases and invalidates
        // nothing. Paint then builds the layers that a change must drop.
        map.m_fZoomLevel = c.startZoom;
        map.m_ptMapCenter = CPoint(c.startX, c.startY);
        Paint(map);
        // Without a layer at this point, the later check that a change leaves none would hold
        // whatever the setter did.
        ASSERT_NE(nullptr, map.m_pGlassLayer);

        // Started after the paint, so the journal holds the setter's calls and not those of
        // creation or painting.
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
            // The host window may be invalidated too in principle, so the call is checked to name
            // the control's own window.
            EXPECT_EQ(static_cast<const void*>(map.GetSafeHwnd()), invalidations[0].object);
            EXPECT_NE(std::string::npos, invalidations[0].text.find("rect=null"))
                << invalidations[0].text;
        }
        // This works both ways: after a change both layers must be gone, and without one both must
        // still be there.
        EXPECT_EQ(c.changes, map.m_pGlassLayer == nullptr);
        EXPECT_EQ(c.changes, map.m_pCellLayer == nullptr);
        // EXPECT_EQ would fail on two NaNs, so an expected NaN is tested with isnan.
        if (std::isnan(c.endZoom))
            EXPECT_TRUE(std::isnan(map.m_fZoomLevel));
        else
            EXPECT_EQ(c.endZoom, map.m_fZoomLevel);
        EXPECT_EQ(c.endX, map.m_ptMapCenter.x);
        EXPECT_EQ(c.endY, map.m_ptMapCenter.y);
        // The host is shared by all cases, so each control's window is removed before the next
        // case creates its own in it.
        map.DestroyWindow();
    }
}

// The control is never painted, so it has no layers to release. The repaint request must not
// depend on having dropped something.
TEST_F(ViewTransformTest, ReleaseWithoutLayersStillInvalidates) {
    CHostWindow host;
    CTestMap map;
    ASSERT_TRUE(CreateControl(map, host, 300, 200));
    ::ValidateRect(map.GetSafeHwnd(), NULL);
    // The update region was emptied just before, so what GetUpdateRect reports below comes from
    // ReleaseAllLayers and is not left over from creation.
    pt::StartJournal();
    map.ReleaseAllLayers();
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    EXPECT_EQ(1u, CallsOf(calls, "InvalidateRect").size());
    EXPECT_EQ(0u, CallsOf(calls, "Release").size());
    RECT update = {};
    // FALSE asks for the region without sending an erase message. The rectangle is in client
    // coordinates, so right and bottom of 300 and 200 mean the invalid area reaches the far corner
    // of the client.
    EXPECT_TRUE(::GetUpdateRect(map.GetSafeHwnd(), &update, FALSE));
    EXPECT_EQ(300, update.right);
    EXPECT_EQ(200, update.bottom);
}

} // namespace
} // namespace gdm_test
