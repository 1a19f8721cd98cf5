// The defects a host hands over: the list, the highlight, how they are shown, and the
// queries on them. The model itself is src/defects'; this is the public API's glue.
#include "control/control_private.h"
#include "raster/raster.h"

#include <new>

void CGlassDefectMap::SetDefects(const CDrawData_Defect* pDefects, size_t nCount) {
    if (nCount > GDM_MAX_DEFECTS || (pDefects == NULL && nCount != 0))
        return;
    CGlassDefectSet& defects = m_pState->m_defects;
    if (defects.Holds(pDefects, nCount))
        return;

    // A list that does not fit in memory leaves the previous one in place. The threads of
    // the index's build are counted here, on the control's thread.
    const int nThreads =
        m_pState->m_nWorkerThreads > 0 ? m_pState->m_nWorkerThreads : UsableProcessors();
    if (!defects.Replace(pDefects, nCount, nThreads))
        return;
    m_pState->m_nHighlightDefect = -1;
    // The indices of the old list name nothing in the new one.
    m_pState->m_interaction.ForgetDefects();
    ReleaseLayer(GDM_LAYER_DEFECT);
}

void CGlassDefectMap::ClearDefects() {
    SetDefects(NULL, 0);
}

size_t CGlassDefectMap::GetDefectCount() const {
    return m_pState->m_defects.Count();
}

const CDrawData_Defect* CGlassDefectMap::GetDefect(size_t nIndex) const {
    return m_pState->m_defects.At(nIndex);
}

size_t CGlassDefectMap::GetDefectsInRect(const D2D1_RECT_F& rcGlass,
                                         std::vector<size_t>& vecIndex) const {
    m_pState->m_defects.FindInRect(rcGlass, vecIndex);
    return vecIndex.size();
}

void CGlassDefectMap::SetHighlightDefect(int nIndex) {
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_pState->m_defects.Count())
        nIndex = -1;
    if (nIndex == m_pState->m_nHighlightDefect)
        return;
    // The ring is drawn over the cached layers at paint time: a repaint is all it needs.
    m_pState->m_nHighlightDefect = nIndex;
    if (m_hWnd != NULL)
        ::InvalidateRect(m_hWnd, NULL, FALSE);
}

void CGlassDefectMap::SetDefectViewMode(int nMode) {
    if (nMode != GDM_DEFECTS_MARKS && nMode != GDM_DEFECTS_DENSITY)
        return;
    if (nMode == m_pState->m_nDefectViewMode)
        return;
    m_pState->m_nDefectViewMode = nMode;
    ReleaseLayer(GDM_LAYER_DEFECT);
}

void CGlassDefectMap::SetLegendVisible(BOOL bVisible) {
    const BOOL bShow = bVisible ? TRUE : FALSE;
    if (bShow == m_pState->m_bShowLegend)
        return;
    m_pState->m_bShowLegend = bShow;
    if (m_hWnd != NULL)
        ::InvalidateRect(m_hWnd, NULL, FALSE);
}

int CGlassDefectMap::HitTestDefect(const CPoint& ptClient, int nTolerance) const {
    const CGlassDefectSet& defects = m_pState->m_defects;
    // Only what is drawn is hit: nothing in density mode or with the defect layer hidden.
    if (defects.Index() == NULL || !IsDefectLayerShown())
        return -1;
    D2D1_MATRIX_3X2_F m;
    D2D1_SIZE_F szScale, szTranslate;
    CalViewTransform(m, szScale, szTranslate);
    D2D1_POINT_2F ptGlass;
    if (!ClientPixelToGlass(m, szScale, ptClient, ptGlass))
        return -1;
    const float px = static_cast<float>(ptClient.x) + 0.5f;
    const float py = static_cast<float>(ptClient.y) + 0.5f;
    return static_cast<int>(defects.HitTest(m, szScale, ptGlass, px, py, nTolerance,
                                            m_pState->m_bMinimumMark != FALSE));
}

size_t CGlassDefectMap::GetDefectDensity(std::vector<UINT>& vecCount, UINT& nColumns,
                                         UINT& nRows) const {
    D2D1_MATRIX_3X2_F m;
    D2D1_SIZE_F szScale, szTranslate;
    CalViewTransform(m, szScale, szTranslate);
    const bool bDrawable = IsDrawableView(szScale, m);
    const CGlassDefectSet& defects = m_pState->m_defects;
    // The counts are shared by the worker threads as the density layer's are; the count is
    // found here, on the control's thread.
    const int nThreads =
        m_pState->m_nWorkerThreads > 0 ? m_pState->m_nWorkerThreads : UsableProcessors();
    const DefectRasterScene scene = {defects.Data(),
                                     bDrawable ? defects.Count() : 0,
                                     &defects.Classes(),
                                     &defects.ClassCounts(),
                                     m,
                                     m_szClientPixel.width,
                                     m_szClientPixel.height,
                                     defects.Index(),
                                     NULL,
                                     nThreads};
    try {
        return CountDefectDensity(scene, vecCount, nColumns, nRows);
    } catch (const std::bad_alloc&) {
        std::vector<UINT>().swap(vecCount);
        nColumns = nRows = 0;
        return 0;
    }
}

void CGlassDefectMap::SetWorkerThreads(int nThreads) {
    // Every count draws the same pixels: nothing to rebuild.
    m_pState->m_nWorkerThreads = (std::max)(0, nThreads);
}

int CGlassDefectMap::GetWorkerThreads() const {
    return m_pState->m_nWorkerThreads;
}
