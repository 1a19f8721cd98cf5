// The cell list a host hands over, the layers' visibility, and dropping one layer.
#include "control/control_private.h"

#include <new>

namespace {

// Floats are compared by bits, so 0.0 and -0.0 count as different, which costs a redrawn layer but
// never misses a change.
bool SameRecord(const CDrawData& a, const CDrawData& b) {
    return a.m_nID == b.m_nID && a.m_strName == b.m_strName && a.m_nLineColor == b.m_nLineColor &&
           a.m_nFillColor == b.m_nFillColor && SameFloatBits(a.m_fLineWidth, b.m_fLineWidth) &&
           SameFloatBits(a.m_fLineOpacity, b.m_fLineOpacity) &&
           SameFloatBits(a.m_fFillOpacity, b.m_fFillOpacity) &&
           SameFloatBits(a.m_rcDraw.left, b.m_rcDraw.left) &&
           SameFloatBits(a.m_rcDraw.top, b.m_rcDraw.top) &&
           SameFloatBits(a.m_rcDraw.right, b.m_rcDraw.right) &&
           SameFloatBits(a.m_rcDraw.bottom, b.m_rcDraw.bottom);
}

// Order counts: the same records in another order make a different list.
bool SameCells(const std::vector<CDrawData>& a, const std::vector<CDrawData>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameRecord(a[i], b[i]))
            return false;
    return true;
}

} // namespace

// Setting an equal list, or the very one GetCells returned, keeps the layer and asks for no
// repaint.
void CGlassDefectMap::SetCells(const std::vector<CDrawData>& vecCell) {
    if (&vecCell == &m_vecCell || SameCells(vecCell, m_vecCell))
        return;
    try {
        // Copied before anything is replaced: a list that does not fit leaves the old one.
        std::vector<CDrawData> vecCopy(vecCell);
        // The swap cannot fail; the old records leave with vecCopy at the end of the block.
        m_vecCell.swap(vecCopy);
    } catch (const std::bad_alloc&) {
        // The cell layer is kept too, as it still matches the old list.
        return;
    }
    // The bitmap shows the old records, so it is dropped once the new ones are in place; this also
    // requests the repaint.
    ReleaseLayer(GDM_LAYER_CELL);
}

// Refers to the control's own list, so its contents change with the next successful SetCells.
const std::vector<CDrawData>& CGlassDefectMap::GetCells() const {
    return m_vecCell;
}

void CGlassDefectMap::SetLayerVisible(int nLayer, BOOL bVisible) {
    BOOL* pShow = NULL;
    switch (nLayer) {
    case GDM_LAYER_GLASS:
        pShow = &m_bShowGlassLayer;
        break;
    case GDM_LAYER_CELL:
        pShow = &m_bShowCellLayer;
        break;
    case GDM_LAYER_DEFECT:
        pShow = &m_bShowDefectLayer;
        break;
    default:
        return;
    }
    const BOOL bShow = bVisible ? TRUE : FALSE;
    // Compared as truth values, so a repeated call causes no repaint.
    if ((*pShow != FALSE) == (bShow != FALSE))
        return;
    // A hidden layer keeps its bitmap, so that showing it again costs no rebuild.
    *pShow = bShow;
    if (m_hWnd != NULL)
        ::InvalidateRect(m_hWnd, NULL, FALSE);
}

void CGlassDefectMap::ReleaseLayer(int nLayer) {
    switch (nLayer) {
    case GDM_LAYER_GLASS:
        SafeRelease(&m_pGlassLayer);
        break;
    case GDM_LAYER_CELL:
        SafeRelease(&m_pCellLayer);
        break;
    case GDM_LAYER_DEFECT:
        // What the marks depend on changed: the next build draws them whole.
        m_pState->m_bDefectLayerMarks = FALSE;
        SafeRelease(&m_pState->m_pKeptDefectLayer);
        SafeRelease(&m_pDefectLayer);
        break;
    default:
        return;
    }
    SafeRelease(&m_pState->m_pFlatLayer);
    if (m_hWnd != NULL)
        ::InvalidateRect(m_hWnd, NULL, FALSE);
}
