// The defects a host hands over: the list with its index, the highlight, how they are shown,
// and the queries on them.
#include "control/control_private.h"
#include "control/defect_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Whether the defect's extent meets the box, edges included.
bool Meets(const CDrawData_Defect& d, const GlassBox& box) {
    const double hw = std::fabs(static_cast<double>(d.m_szSize.width)) * 0.5;
    const double hh = std::fabs(static_cast<double>(d.m_szSize.height)) * 0.5;
    const double x = d.m_ptPos.x, y = d.m_ptPos.y;
    return x - hw <= box.x1 && x + hw >= box.x0 && y - hh <= box.y1 && y + hh >= box.y0;
}

} // namespace

void CGlassDefectMap::SetDefects(const CDrawData_Defect* pDefects, size_t nCount) {
    if (nCount > GDM_MAX_DEFECTS || (pDefects == NULL && nCount != 0))
        return;
    // The records are plain and without padding, so equal bytes are the same list.
    if (nCount == m_vecDefect.size() &&
        (nCount == 0 || std::memcmp(pDefects, m_vecDefect.data(), nCount * sizeof(*pDefects)) == 0))
        return;

    // Both the copy and its index are made before anything is replaced, so that a list
    // that does not fit in memory leaves the previous one in place.
    try {
        std::vector<CDrawData_Defect> vecDefect(pDefects, pDefects + nCount);
        std::vector<std::pair<UINT, size_t>> vecClassCount;
        std::unique_ptr<CGlassDefectIndex> pIndex;
        if (nCount != 0) {
            pIndex.reset(new CGlassDefectIndex);
            pIndex->Build(vecDefect.data(), vecDefect.size(), vecClassCount);
        }
        m_vecDefect.swap(vecDefect);
        m_vecDefectClassCount.swap(vecClassCount);
        delete m_pDefectIndex;
        m_pDefectIndex = pIndex.release();
    } catch (const std::bad_alloc&) {
        return;
    }
    m_nHighlightDefect = -1;
    ReleaseLayer(GDM_LAYER_DEFECT);
}

void CGlassDefectMap::ClearDefects() {
    SetDefects(NULL, 0);
}

size_t CGlassDefectMap::GetDefectCount() const {
    return m_vecDefect.size();
}

const CDrawData_Defect* CGlassDefectMap::GetDefect(size_t nIndex) const {
    return nIndex < m_vecDefect.size() ? &m_vecDefect[nIndex] : NULL;
}

size_t CGlassDefectMap::GetDefectsInRect(const D2D1_RECT_F& rcGlass,
                                         std::vector<size_t>& vecIndex) const {
    vecIndex.clear();
    const GlassBox box = {std::min<double>(rcGlass.left, rcGlass.right),
                          std::min<double>(rcGlass.top, rcGlass.bottom),
                          std::max<double>(rcGlass.left, rcGlass.right),
                          std::max<double>(rcGlass.top, rcGlass.bottom)};
    if (m_pDefectIndex == NULL || std::isnan(rcGlass.left) || std::isnan(rcGlass.top) ||
        std::isnan(rcGlass.right) || std::isnan(rcGlass.bottom))
        return 0;

    try {
        // A rectangle over much of the plate is answered faster by one pass in order than
        // by gathering the cells and sorting what they hold.
        if (m_pDefectIndex->CandidateEstimate(box, 0, 0) > m_vecDefect.size() / 8) {
            for (size_t i = 0; i < m_vecDefect.size(); ++i)
                if (IsUsableDefect(m_vecDefect[i]) && Meets(m_vecDefect[i], box))
                    vecIndex.push_back(i);
        } else {
            const CDrawData_Defect* pDefects = m_vecDefect.data();
            m_pDefectIndex->VisitNear(box, 0, 0, [&](const uint32_t* p, const uint32_t* pEnd) {
                for (; p != pEnd; ++p)
                    if (Meets(pDefects[*p], box))
                        vecIndex.push_back(*p);
            });
            std::sort(vecIndex.begin(), vecIndex.end());
        }
    } catch (const std::bad_alloc&) {
        std::vector<size_t>().swap(vecIndex);
        return 0;
    }
    return vecIndex.size();
}

void CGlassDefectMap::SetHighlightDefect(int nIndex) {
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_vecDefect.size())
        nIndex = -1;
    if (nIndex == m_nHighlightDefect)
        return;
    // The ring is drawn over the cached layers at paint time: a repaint is all it needs.
    m_nHighlightDefect = nIndex;
    if (m_hWnd != NULL)
        ::InvalidateRect(m_hWnd, NULL, FALSE);
}

void CGlassDefectMap::SetDefectViewMode(int nMode) {
    if (nMode != GDM_DEFECTS_MARKS && nMode != GDM_DEFECTS_DENSITY)
        return;
    if (nMode == m_nDefectViewMode)
        return;
    m_nDefectViewMode = nMode;
    ReleaseLayer(GDM_LAYER_DEFECT);
}

void CGlassDefectMap::SetLegendVisible(BOOL bVisible) {
    const BOOL bShow = bVisible ? TRUE : FALSE;
    if (bShow == m_bShowLegend)
        return;
    m_bShowLegend = bShow;
    if (m_hWnd != NULL)
        ::InvalidateRect(m_hWnd, NULL, FALSE);
}
