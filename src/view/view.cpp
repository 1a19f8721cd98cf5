// The view computation: fitting, zoom, centring and mirroring of the plate.
#include "view/view.h"

#include <cmath>

namespace {

// The offsets that centre a plate of GW x GH glass units, drawn at scale (sx, sy), in the
// client area: half of what is left on each axis, (W - sx * GW) * 0.5.
D2D1_SIZE_F CentringOffset(FLOAT sx, FLOAT sy, const D2D1_SIZE_F& szClient, FLOAT GW, FLOAT GH) {
    FLOAT spanX = sx * GW;
    FLOAT spanY = sy * GH;
    FLOAT marginX = szClient.width - spanX;
    FLOAT marginY = szClient.height - spanY;
    FLOAT tx = marginX * 0.5f;
    FLOAT ty = marginY * 0.5f;
    return D2D1::SizeF(tx, ty);
}

// Scaling by (sx, sy) about the point c, then the translation (tx, ty), in Direct2D's
// row-vector convention.
D2D1_MATRIX_3X2_F ScaleThenTranslate(FLOAT sx, FLOAT sy, const D2D1_POINT_2F& c, FLOAT tx,
                                     FLOAT ty) {
    FLOAT scaledCx = sx * c.x;
    FLOAT scaledCy = sy * c.y;
    FLOAT offsetX = c.x - scaledCx;
    FLOAT offsetY = c.y - scaledCy;
    D2D1_MATRIX_3X2_F m;
    m._11 = sx;
    m._12 = 0.0f;
    m._21 = 0.0f;
    m._22 = sy;
    m._31 = offsetX + tx;
    m._32 = offsetY + ty;
    return m;
}

} // namespace

ViewTransform ComputeView(const ViewInputs& in) {
    const CDrawData_Glass& glass = *in.pGlass;
    const FLOAT W = in.szClient.width;
    const FLOAT H = in.szClient.height;
    const FLOAT GW = glass.m_fGlassWidth;
    const FLOAT GH = glass.m_fGlassHeight;
    const FLOAT a = W / GW;
    const FLOAT b = H / GH;

    // Zero sizes make these quotients infinite or NaN; they are used as they come, and
    // the layer builders refuse to draw under a scale that is not finite and non-zero.
    FLOAT fx = 1.0f;
    FLOAT fy = 1.0f;
    switch (in.nScaleMode) {
    case 0:
        // "Otherwise" includes equal and unordered (NaN) quotients.
        fx = (b > a) ? a : b;
        fy = fx;
        break;
    case 1:
        fx = a;
        fy = a;
        break;
    case 2:
        fx = b;
        fy = b;
        break;
    case 3:
        fx = a;
        fy = b;
        break;
    default:
        break;
    }

    FLOAT sx = in.fZoomLevel * fx;
    FLOAT sy = in.fZoomLevel * fy;

    ViewTransform view;
    view.matTransform = D2D1::Matrix3x2F::Identity();
    view.szScale = D2D1::SizeF(sx, sy);
    view.szTranslate = D2D1::SizeF(0.0f, 0.0f);

    // The centring offsets use the scales before mirroring.
    const D2D1_SIZE_F szCentre = CentringOffset(sx, sy, in.szClient, GW, GH);
    FLOAT tx = szCentre.width;
    FLOAT ty = szCentre.height;

    bool bFitted = true;
    switch (glass.m_nOriginCorner) {
    case 0:
        break;
    case 1:
        tx = W - tx;
        sx = sx * -1.0f;
        break;
    case 2:
        ty = H - ty;
        sy = sy * -1.0f;
        break;
    case 3:
        tx = W - tx;
        ty = H - ty;
        sx = sx * -1.0f;
        sy = sy * -1.0f;
        break;
    default:
        // No fitted origin: the identity stays, with the unmirrored scale stored above.
        bFitted = false;
        break;
    }

    // A view centre moves the plate, and the unmirrored corner transform with it. Without
    // one nothing is added, not even a zero.
    D2D1_SIZE_F szPan = D2D1::SizeF(0.0f, 0.0f);
    if (bFitted && in.pViewCenter != NULL) {
        szPan = ComputePanOffset(D2D1::SizeF(sx, sy), glass, *in.pViewCenter);
        tx = tx + szPan.width;
        ty = ty + szPan.height;
    }

    if (bFitted) {
        view.szTranslate = D2D1::SizeF(tx, ty);
        view.szScale = D2D1::SizeF(sx, sy);
        view.matTransform = ScaleThenTranslate(sx, sy, in.ptScaleCenter, tx, ty);
    }

    view.matCorner = ComputeCornerTransform(view.szScale, in.ptScaleCenter, in.szClient, glass);
    if (bFitted && in.pViewCenter != NULL) {
        view.matCorner._31 = view.matCorner._31 + szPan.width;
        view.matCorner._32 = view.matCorner._32 + szPan.height;
    }
    return view;
}

D2D1_SIZE_F ComputePanOffset(const D2D1_SIZE_F& szScale, const CDrawData_Glass& glass,
                             const D2D1_POINT_2F& ptViewCenter) {
    if (glass.m_nOriginCorner < 0 || glass.m_nOriginCorner > 3)
        return D2D1::SizeF(0.0f, 0.0f);
    FLOAT plateCx = glass.m_fGlassWidth * 0.5f;
    FLOAT plateCy = glass.m_fGlassHeight * 0.5f;
    FLOAT dx = plateCx - ptViewCenter.x;
    FLOAT dy = plateCy - ptViewCenter.y;
    FLOAT panX = szScale.width * dx;
    FLOAT panY = szScale.height * dy;
    return D2D1::SizeF(panX, panY);
}

D2D1_MATRIX_3X2_F ComputeCornerTransform(const D2D1_SIZE_F& szScale,
                                         const D2D1_POINT_2F& ptScaleCenter,
                                         const D2D1_SIZE_F& szClient,
                                         const CDrawData_Glass& glass) {
    const FLOAT ax = std::fabs(szScale.width);
    const FLOAT ay = std::fabs(szScale.height);
    const D2D1_SIZE_F szCentre =
        CentringOffset(ax, ay, szClient, glass.m_fGlassWidth, glass.m_fGlassHeight);
    return ScaleThenTranslate(ax, ay, ptScaleCenter, szCentre.width, szCentre.height);
}

bool WholePixelPan(const D2D1_MATRIX_3X2_F& matFrom, const D2D1_MATRIX_3X2_F& matTo, int& nDx,
                   int& nDy) {
    if (!(matFrom._11 == matTo._11 && matFrom._12 == matTo._12 && matFrom._21 == matTo._21 &&
          matFrom._22 == matTo._22))
        return false;
    const double dx = static_cast<double>(matTo._31) - matFrom._31;
    const double dy = static_cast<double>(matTo._32) - matFrom._32;
    const double kMost = 1048576.0;
    if (!(std::fabs(dx) <= kMost && std::fabs(dy) <= kMost))
        return false; // far, or not a number
    const double rx = std::floor(dx + 0.5), ry = std::floor(dy + 0.5);
    if (!(std::fabs(dx - rx) <= kPanPixelSlack && std::fabs(dy - ry) <= kPanPixelSlack))
        return false;
    nDx = static_cast<int>(rx);
    nDy = static_cast<int>(ry);
    return true;
}
