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
    // Also back to the centred view, when a view centre was set.
    if (m_fZoomLevel == 1.0f && m_ptMapCenter.x == 0 && m_ptMapCenter.y == 0 &&
        !m_pState->m_bViewCenter)
        return;

    m_fZoomLevel = 1.0f;
    m_ptMapCenter = CPoint(0, 0);
    m_pState->m_bViewCenter = FALSE;
    ReleaseAllLayers();
}

void CGlassDefectMap::CalTransformMatrix() {
    CalViewTransform(m_matTransform, m_szScale, m_szTranslate);
}

void CGlassDefectMap::CalViewTransform(D2D1_MATRIX_3X2_F& matTransform, D2D1_SIZE_F& szScale,
                                       D2D1_SIZE_F& szTranslate) const {
    ViewInputs in;
    in.nScaleMode = m_nScaleMode;
    in.fZoomLevel = m_fZoomLevel;
    in.szClient = m_szClient;
    in.ptScaleCenter = m_ptScaleCenter;
    in.pGlass = &m_drawGlass;
    in.pViewCenter = m_pState->m_bViewCenter ? &m_pState->m_ptViewCenter : NULL;
    const ViewTransform view = ComputeView(in);

    matTransform = view.matTransform;
    szScale = view.szScale;
    szTranslate = view.szTranslate;
}
