// The ruler style and the size of the readable labels.
#include "control/control_private.h"

#include <cmath>

void CGlassDefectMap::SetRulerStyle(int nStyle) {
    if (nStyle != GDM_RULERS_CLASSIC && nStyle != GDM_RULERS_READABLE)
        return;
    if (m_pState->m_nRulerStyle == nStyle)
        return;

    m_pState->m_nRulerStyle = nStyle;
    ReleaseAllLayers();
}

void CGlassDefectMap::SetRulerFontSize(float fDips) {
    // Only a size that a label can have is stored; NaN, infinities, zero and negative
    // sizes leave the labels as they are.
    if (!std::isfinite(fDips) || fDips <= 0.0f)
        return;
    if (m_pState->m_fRulerFontSize == fDips)
        return;

    m_pState->m_fRulerFontSize = fDips;
    // Only the readable labels use the size; the classic ones need no rebuild.
    if (m_pState->m_nRulerStyle == GDM_RULERS_READABLE)
        ReleaseAllLayers();
}
