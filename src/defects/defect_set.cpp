// The defect model: replacing the list with its index, the class styles, and the two
// queries (the defects in a rectangle, the defect under a client point).
#include "defects/defect_set.h"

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

bool CGlassDefectSet::Holds(const CDrawData_Defect* pDefects, size_t nCount) const {
    // The records are plain and without padding, so equal bytes are the same list.
    return nCount == m_vecDefect.size() &&
           (nCount == 0 ||
            std::memcmp(pDefects, m_vecDefect.data(), nCount * sizeof(*pDefects)) == 0);
}

bool CGlassDefectSet::Replace(const CDrawData_Defect* pDefects, size_t nCount, int nThreads) {
    try {
        // The copy of a long list is shared by the threads, into storage not cleared first.
        defect_threads::UnclearedVector<CDrawData_Defect> vecDefect;
        vecDefect.resize(nCount);
        defect_threads::CopyShared(pDefects, nCount, vecDefect.data(), nThreads);
        DefectClassCountList vecClassCount;
        std::unique_ptr<CGlassDefectIndex> pIndex;
        if (nCount != 0) {
            pIndex.reset(new CGlassDefectIndex);
            pIndex->Build(vecDefect.data(), vecDefect.size(), vecClassCount, nThreads);
        }
        m_vecDefect.swap(vecDefect);
        m_vecClassCount.swap(vecClassCount);
        delete m_pIndex;
        m_pIndex = pIndex.release();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CGlassDefectSet::SetClass(UINT nClass, const CDrawData_DefectClass& style) {
    try {
        DefectClassList::iterator it = m_vecClass.find(nClass);
        if (it != m_vecClass.end())
            it->second = style;
        else
            m_vecClass.emplace(nClass, style);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CGlassDefectSet::FindInRect(const D2D1_RECT_F& rcGlass, std::vector<size_t>& vecIndex) const {
    vecIndex.clear();
    const GlassBox box = {(std::min<double>)(rcGlass.left, rcGlass.right),
                          (std::min<double>)(rcGlass.top, rcGlass.bottom),
                          (std::max<double>)(rcGlass.left, rcGlass.right),
                          (std::max<double>)(rcGlass.top, rcGlass.bottom)};
    if (m_pIndex == NULL || std::isnan(rcGlass.left) || std::isnan(rcGlass.top) ||
        std::isnan(rcGlass.right) || std::isnan(rcGlass.bottom))
        return;

    try {
        // A rectangle over much of the plate is answered faster by one pass in order than
        // by gathering the cells and sorting what they hold.
        if (m_pIndex->CandidateEstimate(box, 0, 0) > m_vecDefect.size() / 8) {
            for (size_t i = 0; i < m_vecDefect.size(); ++i)
                if (IsUsableDefect(m_vecDefect[i]) && Meets(m_vecDefect[i], box))
                    vecIndex.push_back(i);
        } else {
            const CDrawData_Defect* pDefects = m_vecDefect.data();
            m_pIndex->VisitNear(box, 0, 0, [&](const uint32_t* p, const uint32_t* pEnd) {
                for (; p != pEnd; ++p)
                    if (Meets(pDefects[*p], box))
                        vecIndex.push_back(*p);
            });
            std::sort(vecIndex.begin(), vecIndex.end());
        }
    } catch (const std::bad_alloc&) {
        std::vector<size_t>().swap(vecIndex);
    }
}

long CGlassDefectSet::HitTest(const D2D1_MATRIX_3X2_F& m, const D2D1_SIZE_F& szScale,
                              const D2D1_POINT_2F& ptGlass, float px, float py,
                              int nTolerance, bool bMinimumMark) const {
    if (m_pIndex == NULL)
        return -1;
    const float fTolerance =
        static_cast<float>((std::min)(kMaxTolerance, (std::max)(0, nTolerance)));

    // How far from the point, in pixels, a point mark that contains it can be centred: half
    // the largest mark and the tolerance. A sized defect reaches at least half a pixel
    // beyond its centre, and the index adds its extent.
    float fLargestMark = static_cast<float>(GDM_MAX_MARK_SIZE);
    if (m_vecClassCount.size() <= kClassesMeasured) {
        fLargestMark = 1.0f;
        for (size_t k = 0; k < m_vecClassCount.size(); ++k)
            fLargestMark = (std::max)(
                fLargestMark, ResolveDefectStyle(m_vecClass, m_vecClassCount[k].first).fMarkSize);
    }
    const float fPointReach = fLargestMark * 0.5f + fTolerance;
    // With the minimum mark a sized defect reaches as far as a mark does, beyond its extent.
    const double fReach = (std::max)(fPointReach, 0.5f + fTolerance);
    const float fSizedReach = bMinimumMark ? fPointReach : 0.0f;
    const GlassBox box = {ptGlass.x, ptGlass.y, ptGlass.x, ptGlass.y};

    const CDrawData_Defect* pDefects = m_vecDefect.data();
    const DefectClassList& classes = m_vecClass;
    // The topmost first: the first candidate whose mark holds the point is the answer.
    return m_pIndex->HighestNear(
        box, fReach / std::fabs(szScale.width), fReach / std::fabs(szScale.height),
        [&](uint32_t nIndex) {
            const CDrawData_Defect& d = pDefects[nIndex];
            // The geometry first: nearly every candidate that is too far for any mark is
            // left before its style is looked up.
            D2D1_POINT_2F c = {0.0f, 0.0f};
            ClientBox rc = {0.0f, 0.0f, 0.0f, 0.0f};
            bool bPoint = IsPointDefect(d);
            if (bPoint) {
                c = ViewPoint(m, d.m_ptPos.x, d.m_ptPos.y);
                if (std::fabs(px - c.x) > fPointReach || std::fabs(py - c.y) > fPointReach)
                    return false;
            } else {
                rc = SizedDefectBox(d, m);
                if (BoxDistance(rc.x0, rc.y0, rc.x1, rc.y1, px, py) > fTolerance + fSizedReach)
                    return false;
            }
            const DefectStyle style = ResolveDefectStyle(classes, d.m_nClass);
            if (!style.bVisible || style.fOpacity <= 0.0f)
                return false;
            if (!bPoint && bMinimumMark) {
                // Measured as drawn: as the class's mark, or as the box grown to its size.
                bPoint = DrawnAsMark(d, m, true, style.fMarkSize);
                if (bPoint)
                    c = ViewPoint(m, d.m_ptPos.x, d.m_ptPos.y);
                else
                    rc = SizedDefectBox(d, m, style.fMarkSize);
            }
            const float fDistance =
                bPoint ? MarkDistance(style.nShape, style.fMarkSize, px - c.x, py - c.y)
                       : BoxDistance(rc.x0, rc.y0, rc.x1, rc.y1, px, py);
            return fDistance <= fTolerance;
        });
}
