// The selection: the defects the host or the user picked, drawn over the cached layers.
#include "control/control_private.h"
#include "control/interaction.h"

#include <algorithm>

// Reduces a requested set of defect indices to a sorted, duplicate-free list and keeps it as the
// selection. Setting and clearing both go through ApplySelection, so a request that leaves the set
// unchanged neither repaints nor notifies.
BOOL CGlassDefectMap::ApplySelection(std::vector<size_t>& vecIndex) {
    CGlassInteraction& in = m_pState->m_interaction;
    std::sort(vecIndex.begin(), vecIndex.end());
    vecIndex.erase(std::unique(vecIndex.begin(), vecIndex.end()), vecIndex.end());
    // Relies on the sort above: with 5 defects, {2, 4, 5, 9} is cut to {2, 4}.
    vecIndex.erase(std::lower_bound(vecIndex.begin(), vecIndex.end(), m_pState->m_defects.Count()),
                   vecIndex.end());
    if (vecIndex == in.vecSelected)
        return TRUE;
    // The caller's vector is left holding the previous selection, so SetSelectedDefects passes a
    // copy.
    in.vecSelected.swap(vecIndex);
    in.bSelectionStale = true;
    if (m_hWnd != NULL)
        ::InvalidateRect(m_hWnd, NULL, FALSE);
    return SendMapNotify(GDMN_SELCHANGE, -1, in.ptPointer, 0);
}

void CGlassDefectMap::SetSelectedDefects(const std::vector<size_t>& vecIndex) {
    std::vector<size_t> vecCopy(vecIndex);
    ApplySelection(vecCopy);
}

size_t CGlassDefectMap::GetSelectedDefects(std::vector<size_t>& vecIndex) const {
    vecIndex = m_pState->m_interaction.vecSelected;
    return vecIndex.size();
}

void CGlassDefectMap::ClearSelection() {
    std::vector<size_t> vecNone;
    ApplySelection(vecNone);
}

// False in any view mode but marks, even while OnPaint draws the defect layer.
BOOL CGlassDefectMap::IsDefectLayerShown() const {
    return m_bShowDefectLayer && m_pState->m_nDefectViewMode == GDM_DEFECTS_MARKS;
}
