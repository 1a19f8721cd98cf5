// The defects a host hands over: the list with its index, the highlight, how they are shown,
// and the queries on them.
#include "control/control_private.h"
#include "control/defect_index.h"
#include "render/defect_raster.h"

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

// Beyond this many classes present, hit-tests reach as far as the largest mark there can
// be rather than look up every class's size.
const size_t kClassesMeasured = 64;

// The largest tolerance taken, in pixels: far beyond any use, and small enough that the
// reach stays an exact float.
const int kMaxTolerance = 4096;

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
    if (m_vecDefect.empty())
        std::vector<UINT32>().swap(m_vecDefectPixels);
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

int CGlassDefectMap::HitTestDefect(const CPoint& ptClient, int nTolerance) const {
    if (m_pDefectIndex == NULL)
        return -1;
    D2D1_MATRIX_3X2_F m;
    D2D1_SIZE_F szScale, szTranslate;
    CalViewTransform(m, szScale, szTranslate);
    D2D1_POINT_2F ptGlass;
    if (!ClientPixelToGlass(m, szScale, ptClient, ptGlass))
        return -1;
    const float fTolerance = static_cast<float>(std::min(kMaxTolerance, std::max(0, nTolerance)));
    const float px = static_cast<float>(ptClient.x) + 0.5f;
    const float py = static_cast<float>(ptClient.y) + 0.5f;

    // How far from the point, in pixels, a point mark that contains it can be centred: half
    // the largest mark and the tolerance. A sized defect reaches at least half a pixel
    // beyond its centre, and the index adds its extent.
    float fLargestMark = static_cast<float>(GDM_MAX_MARK_SIZE);
    if (m_vecDefectClassCount.size() <= kClassesMeasured) {
        fLargestMark = 1.0f;
        for (size_t k = 0; k < m_vecDefectClassCount.size(); ++k)
            fLargestMark = std::max(
                fLargestMark,
                ResolveDefectStyle(m_vecDefectClass, m_vecDefectClassCount[k].first).fMarkSize);
    }
    const float fPointReach = fLargestMark * 0.5f + fTolerance;
    const double fReach = std::max(fPointReach, 0.5f + fTolerance);
    const GlassBox box = {ptGlass.x, ptGlass.y, ptGlass.x, ptGlass.y};

    const CDrawData_Defect* pDefects = m_vecDefect.data();
    const DefectClassList& classes = m_vecDefectClass;
    // The topmost first: the first candidate whose mark holds the point is the answer.
    const long nBest = m_pDefectIndex->HighestNear(
        box, fReach / std::fabs(szScale.width), fReach / std::fabs(szScale.height),
        [&](uint32_t nIndex) {
            const CDrawData_Defect& d = pDefects[nIndex];
            // The geometry first: nearly every candidate that is too far for any mark is
            // left before its style is looked up.
            D2D1_POINT_2F c = {0.0f, 0.0f};
            ClientBox rc = {0.0f, 0.0f, 0.0f, 0.0f};
            const bool bPoint = IsPointDefect(d);
            if (bPoint) {
                c = ViewPoint(m, d.m_ptPos.x, d.m_ptPos.y);
                if (std::fabs(px - c.x) > fPointReach || std::fabs(py - c.y) > fPointReach)
                    return false;
            } else {
                rc = SizedDefectBox(d, m);
                if (BoxDistance(rc.x0, rc.y0, rc.x1, rc.y1, px, py) > fTolerance)
                    return false;
            }
            const DefectStyle style = ResolveDefectStyle(classes, d.m_nClass);
            if (!style.bVisible || style.fOpacity <= 0.0f)
                return false;
            const float fDistance =
                bPoint ? MarkDistance(style.nShape, style.fMarkSize, px - c.x, py - c.y)
                       : BoxDistance(rc.x0, rc.y0, rc.x1, rc.y1, px, py);
            return fDistance <= fTolerance;
        });
    return static_cast<int>(nBest);
}

size_t CGlassDefectMap::GetDefectDensity(std::vector<UINT>& vecCount, UINT& nColumns,
                                         UINT& nRows) const {
    D2D1_MATRIX_3X2_F m;
    D2D1_SIZE_F szScale, szTranslate;
    CalViewTransform(m, szScale, szTranslate);
    const bool bDrawable = IsDrawableView(szScale, m);
    const DefectRasterScene scene = {m_vecDefect.data(),
                                     bDrawable ? m_vecDefect.size() : 0,
                                     &m_vecDefectClass,
                                     &m_vecDefectClassCount,
                                     m,
                                     m_szClientPixel.width,
                                     m_szClientPixel.height,
                                     m_pDefectIndex};
    try {
        return CountDefectDensity(scene, vecCount, nColumns, nRows);
    } catch (const std::bad_alloc&) {
        std::vector<UINT>().swap(vecCount);
        nColumns = nRows = 0;
        return 0;
    }
}
