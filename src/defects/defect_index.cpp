// The defects' grid: built once per SetDefects, read by every hit-test and query.
#include "defects/defect_index.h"
#include "defects/workers.h"

#include <algorithm>
#include <cmath>

using defect_threads::RunShared;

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
                              std::vector<std::pair<UINT, size_t>>& vecClassCount, int nThreads) {
    // The counts of the classes below kDenseClasses (any class beyond them is counted by
    // sorting, below), by chunks of a long list on threads of their own, added up after.
    struct ClassChunk {
        std::vector<size_t> vecDenseCount;
        size_t nUsable = 0;
        bool bSparseClasses = false;
    };
    const int nChunks = defect_threads::PassThreads(nCount, nThreads);
    std::vector<ClassChunk> vecChunk(static_cast<size_t>(nChunks));
    RunShared(nChunks, [&](int t) {
        ClassChunk& chunk = vecChunk[static_cast<size_t>(t)];
        const size_t i0 = nCount * static_cast<size_t>(t) / static_cast<size_t>(nChunks);
        const size_t i1 = nCount * static_cast<size_t>(t + 1) / static_cast<size_t>(nChunks);
        for (size_t i = i0; i < i1; ++i) {
            const CDrawData_Defect& d = pDefects[i];
            if (!IsUsableDefect(d))
                continue;
            const UINT c = d.m_nClass;
            if (c < kDenseClasses) {
                if (c >= chunk.vecDenseCount.size())
                    chunk.vecDenseCount.resize(static_cast<size_t>(c) + 1, 0);
                ++chunk.vecDenseCount[c];
            } else {
                chunk.bSparseClasses = true;
            }
            ++chunk.nUsable;
        }
    });
    bool bSparseClasses = false;
    std::vector<size_t> vecDenseCount;
    size_t nUsable = 0;
    for (const ClassChunk& chunk : vecChunk) {
        if (chunk.vecDenseCount.size() > vecDenseCount.size())
            vecDenseCount.resize(chunk.vecDenseCount.size(), 0);
        for (size_t c = 0; c < chunk.vecDenseCount.size(); ++c)
            vecDenseCount[c] += chunk.vecDenseCount[c];
        nUsable += chunk.nUsable;
        bSparseClasses = bSparseClasses || chunk.bSparseClasses;
    }
    std::vector<ClassChunk>().swap(vecChunk);
    m_nUsable = nUsable;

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
    if (nUsable != 0)
        BuildLevel(pDefects, nCount, NULL, 0, true, 0, 0, nThreads);
}

namespace {

// Defects sampled (evenly through the list) to find where nearly all the centres lie, and
// the share of the sample left out on each side (at least a few, at most a sixteenth): a
// centre more than that box's own span beyond it is far. Below kFarLeast candidates every
// centre counts.
const size_t kFarSample = 4096;
const double kFarQuantile = 0.05;
const size_t kFarLeast = 64;
// Fewer defects than this are kept in a list rather than an index of their own; and the
// indices nest at most this deep (sized defects that double in size at every level).
const size_t kListedDefects = 64;
const int kMaxDepth = 12;
// A list this long is sorted into the grid row of cells by row (SortByRows): the counts and
// placements of one cell after another at random would miss the cache at every defect.
const size_t kRowSortedLeast = size_t(1) << 21;

// The box that the centres of nearly all of the candidates lie in, grown by its own span on
// every side; false when there are too few to tell (the candidates' own box is used then).
bool NearBox(const CDrawData_Defect* pDefects, size_t nCount, const std::vector<uint32_t>* pSubset,
             size_t nCandidates, GlassBox& boxNear) {
    if (nCandidates < kFarLeast)
        return false;
    std::vector<float> vecX, vecY;
    vecX.reserve(kFarSample);
    vecY.reserve(kFarSample);
    // Every nStep-th of the list or the subset (the unusable ones left out): a few thousand
    // records read, not every one.
    const size_t nAll = pSubset ? pSubset->size() : nCount;
    const size_t nStep = (std::max<size_t>)(1, nAll / kFarSample);
    for (size_t n = 0; n < nAll && vecX.size() < kFarSample; n += nStep) {
        const CDrawData_Defect& d = pDefects[pSubset ? (*pSubset)[n] : n];
        if (!pSubset && !IsUsableDefect(d))
            continue;
        vecX.push_back(d.m_ptPos.x);
        vecY.push_back(d.m_ptPos.y);
    }
    if (vecX.size() < kFarLeast)
        return false;
    const size_t nLow =
        (std::max)(static_cast<size_t>(kFarQuantile * static_cast<double>(vecX.size())),
                   (std::min<size_t>)(8, vecX.size() / 16));
    const size_t nHigh = vecX.size() - 1 - nLow;
    const auto at = [](std::vector<float>& v, size_t n) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n), v.end());
        return static_cast<double>(v[n]);
    };
    const double x0 = at(vecX, nLow), x1 = at(vecX, nHigh);
    const double y0 = at(vecY, nLow), y1 = at(vecY, nHigh);
    const double sx = x1 - x0, sy = y1 - y0;
    boxNear.x0 = x0 - sx;
    boxNear.x1 = x1 + sx;
    boxNear.y0 = y0 - sy;
    boxNear.y1 = y1 + sy;
    return true;
}

} // namespace

void CGlassDefectIndex::BuildLevel(const CDrawData_Defect* pDefects, size_t nCount,
                                   const std::vector<uint32_t>* pSubset, int nDepth, bool bSplitFar,
                                   double fMinCellW, double fMinCellH, int nThreads) {
    // The candidates: the usable defects, or those of the subset (all usable).
    const auto forEach = [&](auto fn) {
        if (pSubset) {
            for (uint32_t i : *pSubset)
                fn(i);
        } else {
            for (size_t i = 0; i < nCount; ++i)
                if (IsUsableDefect(pDefects[i]))
                    fn(static_cast<uint32_t>(i));
        }
    };
    const size_t nCandidates = pSubset ? pSubset->size() : m_nUsable;

    // Centres far beyond where nearly all of them lie go to an index of their own.
    GlassBox boxNear = {0, 0, 0, 0};
    const bool bNear = bSplitFar && NearBox(pDefects, nCount, pSubset, nCandidates, boxNear);
    const auto isFar = [&](const CDrawData_Defect& d) {
        return bNear && !(d.m_ptPos.x >= boxNear.x0 && d.m_ptPos.x <= boxNear.x1 &&
                          d.m_ptPos.y >= boxNear.y0 && d.m_ptPos.y <= boxNear.y1);
    };

    // The box of the centres that stay, by chunks of a long list (not of a subset, which
    // is short) on threads of their own: the smallest and largest of all the chunks' are
    // those of the whole list.
    struct BoxChunk {
        float fMinX = 0, fMinY = 0, fMaxX = 0, fMaxY = 0;
        size_t nHere = 0, nFar = 0;
    };
    const int nBoxChunks = pSubset ? 1 : defect_threads::PassThreads(nCount, nThreads);
    std::vector<BoxChunk> vecBox(static_cast<size_t>(nBoxChunks));
    RunShared(nBoxChunks, [&](int t) {
        BoxChunk& b = vecBox[static_cast<size_t>(t)];
        const auto add = [&](uint32_t i) {
            const CDrawData_Defect& d = pDefects[i];
            if (isFar(d)) {
                ++b.nFar;
                return;
            }
            const float x = d.m_ptPos.x, y = d.m_ptPos.y;
            if (b.nHere == 0) {
                b.fMinX = b.fMaxX = x;
                b.fMinY = b.fMaxY = y;
            } else {
                b.fMinX = (std::min)(b.fMinX, x);
                b.fMaxX = (std::max)(b.fMaxX, x);
                b.fMinY = (std::min)(b.fMinY, y);
                b.fMaxY = (std::max)(b.fMaxY, y);
            }
            ++b.nHere;
        };
        if (pSubset) {
            forEach(add);
            return;
        }
        const size_t i0 = nCount * static_cast<size_t>(t) / static_cast<size_t>(nBoxChunks);
        const size_t i1 = nCount * static_cast<size_t>(t + 1) / static_cast<size_t>(nBoxChunks);
        for (size_t i = i0; i < i1; ++i)
            if (IsUsableDefect(pDefects[i]))
                add(static_cast<uint32_t>(i));
    });
    float fMinXf = 0, fMinYf = 0, fMaxXf = 0, fMaxYf = 0;
    size_t nHere = 0, nFar = 0;
    for (const BoxChunk& b : vecBox) {
        nFar += b.nFar;
        if (b.nHere == 0)
            continue;
        if (nHere == 0) {
            fMinXf = b.fMinX;
            fMaxXf = b.fMaxX;
            fMinYf = b.fMinY;
            fMaxYf = b.fMaxY;
        } else {
            fMinXf = (std::min)(fMinXf, b.fMinX);
            fMaxXf = (std::max)(fMaxXf, b.fMaxX);
            fMinYf = (std::min)(fMinYf, b.fMinY);
            fMaxYf = (std::max)(fMaxYf, b.fMaxY);
        }
        nHere += b.nHere;
    }
    const double fMinX = fMinXf, fMinY = fMinYf, fMaxX = fMaxXf, fMaxY = fMaxYf;

    // A grid of about nHere / kDefectsPerCell cells, shaped like the box.
    const double fSpanX = fMaxX - fMinX, fSpanY = fMaxY - fMinY;
    const double fCells = static_cast<double>((std::max<size_t>)(1, nHere / kDefectsPerCell));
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
    // Cells no smaller than asked (a nested index of large defects asks for cells that hold
    // at least half of them).
    if (fSpanX > 0 && fSpanX / fColumns < fMinCellW)
        fColumns = (std::max)(1.0, std::floor(fSpanX / fMinCellW));
    if (fSpanY > 0 && fSpanY / fRows < fMinCellH)
        fRows = (std::max)(1.0, std::floor(fSpanY / fMinCellH));
    m_nColumns = nHere != 0 ? static_cast<uint32_t>(fColumns) : 0;
    m_nRows = nHere != 0 ? static_cast<uint32_t>(fRows) : 0;
    m_fMinX = fMinX;
    m_fMinY = fMinY;
    m_fMaxX = fMaxX;
    m_fMaxY = fMaxY;
    m_fCellW = fSpanX > 0 ? fSpanX / fColumns : (std::max)(1.0, fMinCellW);
    m_fCellH = fSpanY > 0 ? fSpanY / fRows : (std::max)(1.0, fMinCellH);
    m_fPerCellW = 1.0 / m_fCellW;
    m_fPerCellH = 1.0 / m_fCellH;

    // Counting sort by cell: counts, their running sums as each cell's start, then the
    // defects placed in ascending order. A defect larger than a cell goes to the large ones,
    // so that every gridded defect reaches at most one cell beyond its own. Each candidate's
    // cell is kept from the counting pass for the placing one (four bytes a candidate, for
    // the length of the build).
    const size_t nCells = static_cast<size_t>(m_nColumns) * m_nRows;
    std::vector<uint32_t> vecLarge, vecFar;
    size_t nLarge = 0;
    if (nCandidates >= kRowSortedLeast && m_nColumns <= 0xFFFFu) {
        SortByRows(pDefects, nCount, pSubset, isFar, nFar, nLarge, vecLarge, vecFar, nThreads);
    } else {
        const uint32_t kFar = 0xFFFFFFFFu, kLarge = 0xFFFFFFFEu;
        std::vector<uint32_t> vecCell(nCandidates);
        m_vecCellStart.assign(nCells + 1, 0);
        size_t n = 0;
        double fHalfW = 0, fHalfH = 0;
        forEach([&](uint32_t i) {
            const CDrawData_Defect& d = pDefects[i];
            uint32_t& cell = vecCell[n++];
            if (isFar(d)) {
                cell = kFar;
                return;
            }
            const double hw = std::fabs(static_cast<double>(d.m_szSize.width)) * 0.5;
            const double hh = std::fabs(static_cast<double>(d.m_szSize.height)) * 0.5;
            if (hw > m_fCellW || hh > m_fCellH) {
                cell = kLarge;
                ++nLarge;
                return;
            }
            fHalfW = (std::max)(fHalfW, hw);
            fHalfH = (std::max)(fHalfH, hh);
            const uint32_t k = Row(d.m_ptPos.y) * m_nColumns + Column(d.m_ptPos.x);
            cell = k;
            ++m_vecCellStart[static_cast<size_t>(k) + 1];
        });
        m_fHalfW = fHalfW;
        m_fHalfH = fHalfH;
        for (size_t k = 1; k <= nCells; ++k)
            m_vecCellStart[k] += m_vecCellStart[k - 1];

        m_vecOrder.resize(nHere - nLarge);
        vecLarge.reserve(nLarge);
        vecFar.reserve(nFar);
        // Each placement advances its cell's entry, which ends at the cell's end...
        uint32_t* pNext = m_vecCellStart.data();
        uint32_t* pOrder = m_vecOrder.data();
        n = 0;
        forEach([&](uint32_t i) {
            const uint32_t k = vecCell[n++];
            if (k < kLarge)
                pOrder[pNext[k]++] = i;
            else if (k == kLarge)
                vecLarge.push_back(i);
            else
                vecFar.push_back(i);
        });
        // ...the start of the next cell: shifting the entries up by one restores the starts.
        for (size_t k = nCells; k > 0; --k)
            m_vecCellStart[k] = m_vecCellStart[k - 1];
        m_vecCellStart[0] = 0;
        std::vector<uint32_t>().swap(vecCell);
    }

    // The large defects in an index of their own, with cells as large as their count gives
    // and at least as large as the median of their half extents, so that at least half of
    // them fit in its grid and the rest, larger still, go one level further; unless they are
    // few, or all of this level's, or too deep.
    m_nOffGrid = nLarge + nFar;
    if (nLarge > kListedDefects && nLarge < nCandidates && nDepth < kMaxDepth) {
        // A defect fits a cell whose sides are at least its larger half extent.
        std::vector<float> vecHalf(nLarge);
        for (size_t k = 0; k < nLarge; ++k) {
            const CDrawData_Defect& d = pDefects[vecLarge[k]];
            vecHalf[k] =
                (std::max)(std::fabs(d.m_szSize.width), std::fabs(d.m_szSize.height)) * 0.5f;
        }
        std::nth_element(vecHalf.begin(), vecHalf.begin() + static_cast<std::ptrdiff_t>(nLarge / 2),
                         vecHalf.end());
        const double fHalf = vecHalf[nLarge / 2];
        std::vector<float>().swap(vecHalf);
        m_pLarge.reset(new CGlassDefectIndex);
        m_pLarge->BuildLevel(pDefects, nCount, &vecLarge, nDepth + 1, false,
                             (std::max)(fHalf, m_fCellW), (std::max)(fHalf, m_fCellH), 1);
    } else {
        m_vecLarge.swap(vecLarge);
    }
    std::vector<uint32_t>().swap(vecLarge);
    // The far ones in one of their own, where no query near the rest meets a cell.
    if (nFar != 0) {
        m_pFar.reset(new CGlassDefectIndex);
        m_pFar->BuildLevel(pDefects, nCount, &vecFar, nDepth + 1, nDepth + 1 < kMaxDepth, 0, 0, 1);
    }
}

template <class IsFar>
void CGlassDefectIndex::SortByRows(const CDrawData_Defect* pDefects, size_t nCount,
                                   const std::vector<uint32_t>* pSubset, const IsFar& isFar,
                                   size_t nFar, size_t& nLarge, std::vector<uint32_t>& vecLarge,
                                   std::vector<uint32_t>& vecFar, int nThreads) {
    // The candidates in nChunks chunks, each gone through by a thread of its own: the usable
    // defects of an index range, or a range of the subset; no more chunks than any other
    // pass over the list takes.
    const int nChunks = (std::max)(1, (std::min)(nThreads, defect_threads::kMostPassThreads));
    const size_t nAll = pSubset ? pSubset->size() : nCount;
    const auto eachIn = [&](int t, auto fn) {
        const size_t a = nAll * static_cast<size_t>(t) / static_cast<size_t>(nChunks);
        const size_t b = nAll * static_cast<size_t>(t + 1) / static_cast<size_t>(nChunks);
        for (size_t n = a; n < b; ++n) {
            const uint32_t i = pSubset ? (*pSubset)[n] : static_cast<uint32_t>(n);
            if (pSubset || IsUsableDefect(pDefects[i]))
                fn(i);
        }
    };
    // What each candidate is: far, large, or gridded.
    const auto kind = [&](const CDrawData_Defect& d, double& hw, double& hh) {
        if (isFar(d))
            return 0;
        hw = std::fabs(static_cast<double>(d.m_szSize.width)) * 0.5;
        hh = std::fabs(static_cast<double>(d.m_szSize.height)) * 0.5;
        return hw > m_fCellW || hh > m_fCellH ? 1 : 2;
    };
    struct Chunk {
        std::vector<uint32_t> vecRow; // per row of cells: its count, then its next place
        std::vector<uint32_t> vecLarge, vecFar;
        size_t nLarge = 0;
        double fHalfW = 0, fHalfH = 0;
    };
    std::vector<Chunk> vecChunk(static_cast<size_t>(nChunks));
    // The gridded defects counted by row of cells (a few thousand counts, in the cache).
    RunShared(nChunks, [&](int t) {
        Chunk& c = vecChunk[static_cast<size_t>(t)];
        c.vecRow.assign(m_nRows, 0);
        eachIn(t, [&](uint32_t i) {
            const CDrawData_Defect& d = pDefects[i];
            double hw = 0, hh = 0;
            const int k = kind(d, hw, hh);
            if (k == 1)
                ++c.nLarge;
            if (k != 2)
                return;
            c.fHalfW = (std::max)(c.fHalfW, hw);
            c.fHalfH = (std::max)(c.fHalfH, hh);
            ++c.vecRow[Row(d.m_ptPos.y)];
        });
    });
    // Each row's start, and within each row every chunk's first place, in chunk order: the
    // defects of a row, and of each of its cells, stay ascending.
    std::vector<uint32_t> vecRowStart(static_cast<size_t>(m_nRows) + 1, 0);
    uint32_t nPlace = 0;
    for (size_t r = 0; r < m_nRows; ++r) {
        vecRowStart[r] = nPlace;
        for (Chunk& c : vecChunk) {
            const uint32_t nHere = c.vecRow[r];
            c.vecRow[r] = nPlace;
            nPlace += nHere;
        }
    }
    vecRowStart[m_nRows] = nPlace;
    m_fHalfW = m_fHalfH = 0;
    nLarge = 0;
    for (const Chunk& c : vecChunk) {
        m_fHalfW = (std::max)(m_fHalfW, c.fHalfW);
        m_fHalfH = (std::max)(m_fHalfH, c.fHalfH);
        nLarge += c.nLarge;
    }
    // Each row's defects with their columns: a stream of writes per row.
    const size_t nGridded = nPlace;
    // (Not cleared first: the threads write every element.)
    defect_threads::UnclearedVector<uint32_t> vecByRow;
    defect_threads::UnclearedVector<uint16_t> vecColumn;
    vecByRow.resize(nGridded);
    vecColumn.resize(nGridded);
    RunShared(nChunks, [&](int t) {
        Chunk& c = vecChunk[static_cast<size_t>(t)];
        eachIn(t, [&](uint32_t i) {
            const CDrawData_Defect& d = pDefects[i];
            double hw = 0, hh = 0;
            const int k = kind(d, hw, hh);
            if (k == 0) {
                c.vecFar.push_back(i);
            } else if (k == 1) {
                c.vecLarge.push_back(i);
            } else {
                const uint32_t p = c.vecRow[Row(d.m_ptPos.y)]++;
                vecByRow[p] = i;
                vecColumn[p] = static_cast<uint16_t>(Column(d.m_ptPos.x));
            }
        });
        std::vector<uint32_t>().swap(c.vecRow);
    });
    vecLarge.reserve(nLarge);
    vecFar.reserve(nFar);
    for (const Chunk& c : vecChunk) {
        vecLarge.insert(vecLarge.end(), c.vecLarge.begin(), c.vecLarge.end());
        vecFar.insert(vecFar.end(), c.vecFar.begin(), c.vecFar.end());
    }
    std::vector<Chunk>().swap(vecChunk);
    // Rows in nChunks ranges, each on a thread of its own: a row's cells counted, then (once
    // every cell's start is known) its defects placed; both touch one row's counts and
    // places, which lie together and are no other row's.
    const size_t nCells = static_cast<size_t>(m_nColumns) * m_nRows;
    m_vecCellStart.assign(nCells + 1, 0);
    const auto rowsOf = [&](int t, size_t& r0, size_t& r1) {
        r0 = static_cast<size_t>(m_nRows) * static_cast<size_t>(t) / static_cast<size_t>(nChunks);
        r1 = static_cast<size_t>(m_nRows) * static_cast<size_t>(t + 1) /
             static_cast<size_t>(nChunks);
    };
    RunShared(nChunks, [&](int t) {
        size_t r0, r1;
        rowsOf(t, r0, r1);
        for (size_t r = r0; r < r1; ++r) {
            uint32_t* pCounts = m_vecCellStart.data() + r * m_nColumns + 1;
            for (size_t p = vecRowStart[r]; p < vecRowStart[r + 1]; ++p)
                ++pCounts[vecColumn[p]];
        }
    });
    for (size_t k = 1; k <= nCells; ++k)
        m_vecCellStart[k] += m_vecCellStart[k - 1];
    m_vecOrder.resize(nGridded);
    // Each placement advances its cell's entry, which ends at the cell's end...
    uint32_t* pOrder = m_vecOrder.data();
    RunShared(nChunks, [&](int t) {
        size_t r0, r1;
        rowsOf(t, r0, r1);
        for (size_t r = r0; r < r1; ++r) {
            uint32_t* pNext = m_vecCellStart.data() + r * m_nColumns;
            for (size_t p = vecRowStart[r]; p < vecRowStart[r + 1]; ++p)
                pOrder[pNext[vecColumn[p]]++] = vecByRow[p];
        }
    });
    // ...the start of the next cell: shifting the entries up by one restores the starts.
    for (size_t k = nCells; k > 0; --k)
        m_vecCellStart[k] = m_vecCellStart[k - 1];
    m_vecCellStart[0] = 0;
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
    // The centres lie in [min, max]; a box wholly beside that meets no cell. (The largest
    // centre is kept as it is: min + span, with a min of -1e30, would lose a max of 1500.)
    if (x1 < m_fMinX || y1 < m_fMinY || x0 > m_fMaxX || y0 > m_fMaxY)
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
    return (nAllCells == 0 ? 0 : nCells * m_vecOrder.size() / nAllCells) + m_vecLarge.size() +
           (m_pLarge ? m_pLarge->CandidateEstimate(box, fGrowX, fGrowY) : 0) +
           (m_pFar ? m_pFar->CandidateEstimate(box, fGrowX, fGrowY) : 0);
}

size_t CGlassDefectIndex::MemoryBytes() const {
    return sizeof(*this) + m_vecCellStart.capacity() * sizeof(uint32_t) +
           m_vecOrder.capacity() * sizeof(uint32_t) + m_vecLarge.capacity() * sizeof(uint32_t) +
           (m_pLarge ? m_pLarge->MemoryBytes() : 0) + (m_pFar ? m_pFar->MemoryBytes() : 0);
}
