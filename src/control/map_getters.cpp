// What a host reads back of the control's settings and view, the zoom limits and the
// refresh.
#include "control/control_private.h"
#include "control/interaction.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The default largest zoom puts the plate's farthest coordinate (or its size, if larger)
// at this many pixels: float positions there are exact to about 1/16 of a pixel, so that a
// wheel step keeps the point under the pointer within a small part of a pixel. Beyond it
// the view's floats run out of precision.
const double kMaxPlatePixels = 4194304.0; // 2^22
// The default smallest zoom: the plate at a hundredth of its fitted size.
const float kDefaultZoomMin = 0.01f;

} // namespace

float CGlassDefectMap::GetMapZoomLevel() const {
    return m_fZoomLevel;
}

UINT CGlassDefectMap::GetMapBackColor() const {
    return m_nMapBackColor;
}

const CDrawData_Glass& CGlassDefectMap::GetDrawData_Glass() const {
    return m_drawGlass;
}

int CGlassDefectMap::GetRulerStyle() const {
    return m_pState->m_nRulerStyle;
}

float CGlassDefectMap::GetRulerFontSize() const {
    return m_pState->m_fRulerFontSize;
}

int CGlassDefectMap::GetDefectViewMode() const {
    return m_pState->m_nDefectViewMode;
}

BOOL CGlassDefectMap::IsLegendVisible() const {
    return m_pState->m_bShowLegend;
}

BOOL CGlassDefectMap::IsLayerVisible(int nLayer) const {
    switch (nLayer) {
    case GDM_LAYER_GLASS:
        return m_bShowGlassLayer;
    case GDM_LAYER_CELL:
        return m_bShowCellLayer;
    case GDM_LAYER_DEFECT:
        return m_bShowDefectLayer;
    default:
        return FALSE;
    }
}

int CGlassDefectMap::GetHighlightDefect() const {
    return m_pState->m_nHighlightDefect;
}

BOOL CGlassDefectMap::GetVisibleGlassRect(D2D1_RECT_F& rcGlass) const {
    if (m_szClientPixel.width == 0 || m_szClientPixel.height == 0)
        return FALSE;
    D2D1_MATRIX_3X2_F m;
    D2D1_SIZE_F szScale, szTranslate;
    CalViewTransform(m, szScale, szTranslate);
    if (!IsDrawableView(szScale, m))
        return FALSE;
    // The client's four corners taken back through the view, which may mirror each axis.
    const double det = static_cast<double>(m._11) * m._22 - static_cast<double>(m._12) * m._21;
    if (!(det != 0.0))
        return FALSE;
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    const double corners[4][2] = {{0.0, 0.0},
                                  {m_szClient.width, 0.0},
                                  {0.0, m_szClient.height},
                                  {m_szClient.width, m_szClient.height}};
    for (const auto& c : corners) {
        const double u = c[0] - m._31, v = c[1] - m._32;
        const double gx = (u * m._22 - v * m._21) / det;
        const double gy = (v * m._11 - u * m._12) / det;
        x0 = (std::min)(x0, gx);
        y0 = (std::min)(y0, gy);
        x1 = (std::max)(x1, gx);
        y1 = (std::max)(y1, gy);
    }
    const D2D1_RECT_F rc = D2D1::RectF(static_cast<FLOAT>(x0), static_cast<FLOAT>(y0),
                                       static_cast<FLOAT>(x1), static_cast<FLOAT>(y1));
    if (!std::isfinite(rc.left) || !std::isfinite(rc.top) || !std::isfinite(rc.right) ||
        !std::isfinite(rc.bottom))
        return FALSE;
    rcGlass = rc;
    return TRUE;
}

void CGlassDefectMap::SetZoomLimits(float fMin, float fMax) {
    if (!std::isfinite(fMin) || !std::isfinite(fMax) || !(fMin > 0.0f) || !(fMin <= fMax))
        return;
    CGlassInteraction& in = m_pState->m_interaction;
    in.bZoomLimits = true;
    in.fZoomMin = fMin;
    in.fZoomMax = fMax;
}

void CGlassDefectMap::GetZoomLimits(float& fMin, float& fMax) const {
    const CGlassInteraction& in = m_pState->m_interaction;
    if (in.bZoomLimits) {
        fMin = in.fZoomMin;
        fMax = in.fZoomMax;
        return;
    }
    fMin = kDefaultZoomMin;
    fMax = FLT_MAX;
    // The fitted scale at zoom 1, and how far the plate reaches from the glass origin.
    ViewInputs inputs = {m_nScaleMode, 1.0f, m_szClient, m_ptScaleCenter, &m_drawGlass, NULL};
    const ViewTransform fitted = ComputeView(inputs);
    const double fScale = (std::max)(std::fabs(static_cast<double>(fitted.szScale.width)),
                                     std::fabs(static_cast<double>(fitted.szScale.height)));
    const D2D1_RECT_F& rc = m_drawGlass.m_rcDraw;
    double fReach = 0.0;
    const double values[] = {rc.left,
                             rc.top,
                             rc.right,
                             rc.bottom,
                             m_drawGlass.m_fGlassWidth,
                             m_drawGlass.m_fGlassHeight};
    for (double v : values)
        if (std::isfinite(v))
            fReach = (std::max)(fReach, std::fabs(v));
    const double fZoom = kMaxPlatePixels / (fReach * fScale);
    if (std::isfinite(fZoom) && fZoom > fMin && fZoom < FLT_MAX)
        fMax = static_cast<float>(fZoom);
}

void CGlassDefectMap::RefreshMap() {
    ReleaseAllLayers();
    if (m_hWnd != NULL)
        ::InvalidateRect(m_hWnd, NULL, FALSE);
}
