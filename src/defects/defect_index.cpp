// The defects' grid: built once per SetDefects, read by every hit-test and query.
#include "defects/defect_index.h"

#include <algorithm>
#include <cmath>

namespace {

// Usable defects per grid cell on average. A hit-test takes its candidates from the highest
// index down, merged across the cells near the point, and reads only the records above the
// first hit: cells of eight make few runs to merge (a few dozen for a hit-test) and half a
// byte of cell offsets per defect, and fewer sized defects too large for the grid.
const size_t kDefectsPerCell = 8;

// Class numbers below this are counted in a table; larger ones are sorted.
const UINT kDenseClasses = 65536;

} // namespace

void CGlassDefectIndex::Build(const CDrawData_Defect* pDefects, size_t nCount,
                              std::vector<std::pair<UINT, size_t>>& vecClassCount) {
    // The box of the usable centres, and the counts of the classes below kDenseClasses
    // (any class beyond them is counted by sorting, below).
    float fMinXf = 0, fMinYf = 0, fMaxXf = 0, fMaxYf = 0;
    bool bSparseClasses = false;
    std::vector<size_t> vecDenseCount;
    size_t nUsable = 0;
    for (size_t i = 0; i < nCount; ++i) {
        const CDrawData_Defect& d = pDefects[i];
        if (!IsUsableDefect(d))
            continue;
        const float x = d.m_ptPos.x, y = d.m_ptPos.y;
        if (nUsable == 0) {
            fMinXf = fMaxXf = x;
            fMinYf = fMaxYf = y;
        } else {
            fMinXf = (std::min)(fMinXf, x);
            fMaxXf = (std::max)(fMaxXf, x);
            fMinYf = (std::min)(fMinYf, y);
            fMaxYf = (std::max)(fMaxYf, y);
        }
        const UINT c = d.m_nClass;
        if (c < kDenseClasses) {
            if (c >= vecDenseCount.size())
                vecDenseCount.resize(static_cast<size_t>(c) + 1, 0);
            ++vecDenseCount[c];
        } else {
            bSparseClasses = true;
        }
        ++nUsable;
    }
    const double fMinX = fMinXf, fMinY = fMinYf, fMaxX = fMaxXf, fMaxY = fMaxYf;
    m_nUsable = nUsable;
    if (nUsable == 0)
        return;

    // A grid of about nUsable / kDefectsPerCell cells, shaped like the box.
    const double fSpanX = fMaxX - fMinX, fSpanY = fMaxY - fMinY;
    const double fCells = static_cast<double>((std::max<size_t>)(1, nUsable / kDefectsPerCell));
    double fColumns = 1, fRows = 1;
    if (fSpanX > 0 && fSpanY > 0) {
        fColumns =
            (std::min)(fCells, (std::max)(1.0, std::floor(std::sqrt(fCells * fSpanX / fSpanY))));
        fRows = (std::min)(fCells, (std::max)(1.0, std::floor(fCells / fColumns)));
    } else if (fSpanX > 0) {
        fColumns = fCells;
    } else if (fSpanY > 0) {
        fRows = fCells;
    }
    m_nColumns = static_cast<uint32_t>(fColumns);
    m_nRows = static_cast<uint32_t>(fRows);
    m_fMinX = fMinX;
    m_fMinY = fMinY;
    m_fCellW = fSpanX > 0 ? fSpanX / fColumns : 1.0;
    m_fCellH = fSpanY > 0 ? fSpanY / fRows : 1.0;
    m_fPerCellW = 1.0 / m_fCellW;
    m_fPerCellH = 1.0 / m_fCellH;

    // Counting sort by cell: counts, their running sums as each cell's start, then the
    // defects placed in ascending order. A defect larger than a cell goes to its own list,
    // so that every gridded defect reaches at most one cell beyond its own. Each defect's
    // cell is kept from the counting pass for the placing one (four bytes a defect, for the
    // length of the build).
    const size_t nCells = static_cast<size_t>(m_nColumns) * m_nRows;
    const uint32_t kUnusable = 0xFFFFFFFFu, kLarge = 0xFFFFFFFEu;
    std::vector<uint32_t> vecCell(nCount);
    m_vecCellStart.assign(nCells + 1, 0);
    size_t nLarge = 0;
    double fHalfW = 0, fHalfH = 0;
    for (size_t i = 0; i < nCount; ++i) {
        const CDrawData_Defect& d = pDefects[i];
        if (!IsUsableDefect(d)) {
            vecCell[i] = kUnusable;
            continue;
        }
        const double hw = std::fabs(static_cast<double>(d.m_szSize.width)) * 0.5;
        const double hh = std::fabs(static_cast<double>(d.m_szSize.height)) * 0.5;
        if (hw > m_fCellW || hh > m_fCellH) {
            vecCell[i] = kLarge;
            ++nLarge;
            continue;
        }
        fHalfW = (std::max)(fHalfW, hw);
        fHalfH = (std::max)(fHalfH, hh);
        const uint32_t k = Row(d.m_ptPos.y) * m_nColumns + Column(d.m_ptPos.x);
        vecCell[i] = k;
        ++m_vecCellStart[static_cast<size_t>(k) + 1];
    }
    m_fHalfW = fHalfW;
    m_fHalfH = fHalfH;
    for (size_t k = 1; k <= nCells; ++k)
        m_vecCellStart[k] += m_vecCellStart[k - 1];

    m_vecOrder.resize(nUsable - nLarge);
    m_vecLarge.clear();
    m_vecLarge.reserve(nLarge);
    // Each placement advances its cell's entry, which ends at the cell's end...
    uint32_t* pNext = m_vecCellStart.data();
    uint32_t* pOrder = m_vecOrder.data();
    for (size_t i = 0; i < nCount; ++i) {
        const uint32_t k = vecCell[i];
        if (k < kLarge)
            pOrder[pNext[k]++] = static_cast<uint32_t>(i);
        else if (k == kLarge)
            m_vecLarge.push_back(static_cast<uint32_t>(i));
    }
    // ...the start of the next cell: shifting the entries up by one restores the starts.
    for (size_t k = nCells; k > 0; --k)
        m_vecCellStart[k] = m_vecCellStart[k - 1];
    m_vecCellStart[0] = 0;

    // Counts by class, for the legend: the table, then any classes beyond it by sorting.
    vecClassCount.clear();
    for (size_t c = 0; c < vecDenseCount.size(); ++c)
        if (vecDenseCount[c] != 0)
            vecClassCount.push_back(std::make_pair(static_cast<UINT>(c), vecDenseCount[c]));
    if (bSparseClasses) {
        std::vector<UINT> vecClass;
        for (size_t i = 0; i < nCount; ++i)
            if (IsUsableDefect(pDefects[i]) && pDefects[i].m_nClass >= kDenseClasses)
                vecClass.push_back(pDefects[i].m_nClass);
        std::sort(vecClass.begin(), vecClass.end());
        for (size_t i = 0; i < vecClass.size();) {
            size_t j = i;
            while (j < vecClass.size() && vecClass[j] == vecClass[i])
                ++j;
            vecClassCount.push_back(std::make_pair(vecClass[i], j - i));
            i = j;
        }
    }
}

bool CGlassDefectIndex::CellsNear(const GlassBox& box, double fGrowX, double fGrowY,
                                  CellRange& range) const {
    if (m_nColumns == 0)
        return false;
    const double gx = fGrowX + m_fHalfW, gy = fGrowY + m_fHalfH;
    const double x0 = box.x0 - gx, x1 = box.x1 + gx, y0 = box.y0 - gy, y1 = box.y1 + gy;
    if (std::isnan(x0) || std::isnan(x1) || std::isnan(y0) || std::isnan(y1)) {
        range.c0 = range.r0 = 0;
        range.c1 = m_nColumns - 1;
        range.r1 = m_nRows - 1;
        return true;
    }
    // The centres lie in [min, min + span]; a box wholly beside that meets no cell.
    const double fMaxX = m_fMinX + m_fCellW * m_nColumns, fMaxY = m_fMinY + m_fCellH * m_nRows;
    if (x1 < m_fMinX || y1 < m_fMinY || x0 > fMaxX || y0 > fMaxY)
        return false;
    range.c0 = Column(x0);
    range.c1 = Column(x1);
    range.r0 = Row(y0);
    range.r1 = Row(y1);
    return true;
}

size_t CGlassDefectIndex::CandidateEstimate(const GlassBox& box, double fGrowX,
                                            double fGrowY) const {
    CellRange range;
    size_t nCells = 0;
    if (CellsNear(box, fGrowX, fGrowY, range))
        nCells = static_cast<size_t>(range.c1 - range.c0 + 1) * (range.r1 - range.r0 + 1);
    const size_t nAllCells = static_cast<size_t>(m_nColumns) * m_nRows;
    return (nAllCells == 0 ? 0 : nCells * m_vecOrder.size() / nAllCells) + m_vecLarge.size();
}

size_t CGlassDefectIndex::MemoryBytes() const {
    return sizeof(*this) + m_vecCellStart.capacity() * sizeof(uint32_t) +
           m_vecOrder.capacity() * sizeof(uint32_t) + m_vecLarge.capacity() * sizeof(uint32_t);
}
