// Defect classes: the styles a host gives them.
#include "control/control_private.h"

#include <new>

namespace {

bool SameStyle(const CDrawData_DefectClass& a, const CDrawData_DefectClass& b) {
    return a.m_strName == b.m_strName && a.m_nColor == b.m_nColor &&
           SameFloatBits(a.m_fOpacity, b.m_fOpacity) && a.m_nShape == b.m_nShape &&
           SameFloatBits(a.m_fMarkSize, b.m_fMarkSize) && a.m_bVisible == b.m_bVisible;
}

// Whether the two styles draw alike: the name shows only in the legend.
bool SameDrawing(const DefectStyle& a, const DefectStyle& b) {
    return a.nColor == b.nColor && a.fOpacity == b.fOpacity && a.nShape == b.nShape &&
           a.fMarkSize == b.fMarkSize && a.bVisible == b.bVisible;
}

} // namespace

void CGlassDefectMap::SetDefectClass(UINT nClass, const CDrawData_DefectClass& style) {
    CGlassDefectSet& defects = m_pState->m_defects;
    const CDrawData_DefectClass* pOld = FindDefectClass(defects.Classes(), nClass);
    if (pOld != NULL && SameStyle(*pOld, style))
        return;

    const DefectStyle before = ResolveDefectStyle(defects.Classes(), nClass);
    // Out of memory, the class keeps the style it had.
    if (!defects.SetClass(nClass, style))
        return;
    // The legend converts the name once, here, not at every paint. Out of memory it shows
    // the text the class had.
    m_pState->m_legendNames.Set(nClass, style.m_strName);

    // A new name shows only in the legend, drawn at paint time; anything else is in the
    // defect layer.
    if (SameDrawing(before, ResolveDefectStyle(defects.Classes(), nClass))) {
        if (m_hWnd != NULL)
            ::InvalidateRect(m_hWnd, NULL, FALSE);
        return;
    }
    ReleaseLayer(GDM_LAYER_DEFECT);
}

BOOL CGlassDefectMap::GetDefectClass(UINT nClass, CDrawData_DefectClass& style) const {
    try {
        const CGlassDefectSet& defects = m_pState->m_defects;
        const CDrawData_DefectClass* pStyle = FindDefectClass(defects.Classes(), nClass);
        style = pStyle != NULL ? *pStyle : DefaultDefectClass(nClass);
        // The values drawn, each brought into its range, as the header promises.
        const DefectStyle drawn = ResolveDefectStyle(defects.Classes(), nClass);
        style.m_nColor = drawn.nColor;
        style.m_fOpacity = drawn.fOpacity;
        style.m_nShape = drawn.nShape;
        style.m_fMarkSize = drawn.fMarkSize;
        style.m_bVisible = drawn.bVisible ? TRUE : FALSE;
        return pStyle != NULL;
    } catch (const std::bad_alloc&) {
        // Copying the name failed.
        return FALSE;
    }
}
