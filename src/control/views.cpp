// The views for inspection data: the rulers' automatic pitch, the scale bar, the least size
// of sized defects, the legend's corner and the density view's cell in glass units.
#include "control/control_private.h"

#include <cmath>

void CGlassDefectMap::SetRulerPitchMode(int nMode) {
    if (nMode != GDM_PITCH_FIXED && nMode != GDM_PITCH_AUTO)
        return;
    if (m_pState->m_nRulerPitchMode == nMode)
        return;
    m_pState->m_nRulerPitchMode = nMode;
    // Only the readable rulers follow the mode: the classic ones need no rebuild.
    if (m_pState->m_nRulerStyle == GDM_RULERS_READABLE)
        ReleaseAllLayers();
}

int CGlassDefectMap::GetRulerPitchMode() const {
    return m_pState->m_nRulerPitchMode;
}

void CGlassDefectMap::SetScaleBarVisible(BOOL bVisible) {
    const BOOL bShow = bVisible ? TRUE : FALSE;
    if (bShow == m_pState->m_bScaleBar)
        return;
    m_pState->m_bScaleBar = bShow;
    // Drawn at paint time over the layers.
    if (m_hWnd != NULL)
        ::InvalidateRect(m_hWnd, NULL, FALSE);
}

void CGlassDefectMap::SetDefectMinimumMark(BOOL bMinimum) {
    const BOOL bOn = bMinimum ? TRUE : FALSE;
    if (bOn == m_pState->m_bMinimumMark)
        return;
    m_pState->m_bMinimumMark = bOn;
    ReleaseLayer(GDM_LAYER_DEFECT);
}

void CGlassDefectMap::SetLegendPosition(int nCorner) {
    if ((nCorner < 0 || nCorner > 3) && nCorner != GDM_LEGEND_AUTO)
        return;
    if (nCorner == m_pState->m_nLegendCorner)
        return;
    m_pState->m_nLegendCorner = nCorner;
    if (m_pState->m_bShowLegend && m_hWnd != NULL)
        ::InvalidateRect(m_hWnd, NULL, FALSE);
}

void CGlassDefectMap::SetDensityCellSize(float fGlass) {
    if (!std::isfinite(fGlass) || fGlass < 0.0f)
        return;
    if (fGlass == m_pState->m_fDensityCell)
        return;
    m_pState->m_fDensityCell = fGlass;
    if (m_pState->m_nDefectViewMode == GDM_DEFECTS_DENSITY)
        ReleaseLayer(GDM_LAYER_DEFECT);
}
