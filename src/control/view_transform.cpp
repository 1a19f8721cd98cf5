// The view transform from glass units to the client area, and the setters that change it.
#include "control/control_private.h"

void CGlassDefectMap::SetMapZoomLevel(float fZoomLevel) {
    // A NaN never compares equal, so setting NaN always releases and repaints.
    if (m_fZoomLevel == fZoomLevel)
        return;

    m_fZoomLevel = fZoomLevel;
    ReleaseAllLayers();
}

void CGlassDefectMap::SetMapCenterPoint(const CPoint& ptCenter) {
    if (m_ptMapCenter.x == ptCenter.x && m_ptMapCenter.y == ptCenter.y)
        return;

    // The centre point takes no part in the transform; a new one only forces a rebuild.
    m_ptMapCenter = ptCenter;
    ReleaseAllLayers();
}

void CGlassDefectMap::SetMapDefaultValue() {
    if (m_fZoomLevel == 1.0f && m_ptMapCenter.x == 0 && m_ptMapCenter.y == 0)
        return;

    m_fZoomLevel = 1.0f;
    m_ptMapCenter = CPoint(0, 0);
    ReleaseAllLayers();
}

void CGlassDefectMap::CalTransformMatrix() {
    m_szTranslate = D2D1::SizeF(0.0f, 0.0f);
    m_matTransform = D2D1::Matrix3x2F::Identity();

    const FLOAT W = m_szClient.width;
    const FLOAT H = m_szClient.height;
    const FLOAT GW = m_drawGlass.m_fGlassWidth;
    const FLOAT GH = m_drawGlass.m_fGlassHeight;
    const FLOAT a = W / GW;
    const FLOAT b = H / GH;

    // Zero sizes make these quotients infinite or NaN; they are used as they come, and
    // the layer builders refuse to draw under a scale that is not finite and non-zero.
    FLOAT fx = 1.0f;
    FLOAT fy = 1.0f;
    switch (m_nScaleMode) {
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

    FLOAT sx = m_fZoomLevel * fx;
    FLOAT sy = m_fZoomLevel * fy;
    m_szScale = D2D1::SizeF(sx, sy);

    // The centring offsets use the scales before mirroring. Each step is its own float
    // operation so that the results are the same on every compiler.
    FLOAT spanX = sx * GW;
    FLOAT spanY = sy * GH;
    FLOAT marginX = W - spanX;
    FLOAT marginY = H - spanY;
    FLOAT tx = marginX * 0.5f;
    FLOAT ty = marginY * 0.5f;

    switch (m_drawGlass.m_nOriginCorner) {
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
        return;
    }

    m_szTranslate = D2D1::SizeF(tx, ty);
    m_szScale = D2D1::SizeF(sx, sy);

    // Scaling about the scale centre, then the translation (row-vector convention).
    const FLOAT cx = m_ptScaleCenter.x;
    const FLOAT cy = m_ptScaleCenter.y;
    FLOAT scaledCx = sx * cx;
    FLOAT scaledCy = sy * cy;
    FLOAT offsetX = cx - scaledCx;
    FLOAT offsetY = cy - scaledCy;
    m_matTransform._11 = sx;
    m_matTransform._12 = 0.0f;
    m_matTransform._21 = 0.0f;
    m_matTransform._22 = sy;
    m_matTransform._31 = offsetX + tx;
    m_matTransform._32 = offsetY + ty;
}
