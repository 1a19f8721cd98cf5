// The spatial index of the defects: a uniform grid over the box of their centres, built in
// linear time by a counting sort, so that hit-tests and rectangle queries look only at the
// cells near what they ask about. Two kinds of defect would spoil such a grid, and each has
// an index of its own, built the same way: centres far beyond where nearly all the others
// lie (one record at 1e30 would stretch the grid until every defect shared a cell), and
// sized defects larger than a cell (which no cell could hold), whose index has cells as
// large as their count gives and keeps those larger still in one of its own, and so on.
#pragma once

#include "defects/defect_marks.h"
#include "defects/workers.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// A box in glass units, x0 <= x1 and y0 <= y1.
struct GlassBox {
    double x0, y0, x1, y1;
};

class CGlassDefectIndex {
public:
    // Builds the index of defects[0, nCount), and counts the usable defects of each class
    // into vecClassCount by class number. Throws std::bad_alloc when memory runs out; the
    // object is then unusable and is thrown away by the caller.
    // Up to nThreads threads (the calling one among them) share the sort of a long list.
    void Build(const CDrawData_Defect* pDefects, size_t nCount,
               std::vector<std::pair<UINT, size_t>>& vecClassCount, int nThreads = 1);

    size_t UsableCount() const { return m_nUsable; }

    // Calls visit(first, last) for runs of defect indices, each run ascending, that together
    // hold every usable defect whose extent grown by (fGrowX, fGrowY) glass units on each
    // side may meet the box (and possibly others near it). The runs are the grid cells that
    // box meets, then those of the far and the large defects' indices. A box that is not
    // finite visits every usable defect.
    template <class Visit>
    void VisitNear(const GlassBox& box, double fGrowX, double fGrowY, Visit visit) const;

    // The highest index above nAbove among the defects VisitNear would hand out for the box
    // for which is(index) holds, or nAbove. The candidates are tried from the highest index
    // down, so that the first that holds is the answer and the ones below it are never
    // looked at.
    template <class Is>
    long HighestNear(const GlassBox& box, double fGrowX, double fGrowY, Is is,
                     long nAbove = -1) const;

    // The grid as a caller that walks it sees it: its columns and rows (none when nothing is
    // indexed); the box that the extents of the defects of cells [c0, c1] x [r0, r1] lie in
    // (their centres' box grown by the largest half extent of a gridded defect); the defects
    // of row r's cells [c0, c1], one range of ascending runs (the cells of a row follow each
    // other); and the defects too large for the grid, ascending.
    uint32_t Columns() const { return m_nColumns; }
    uint32_t Rows() const { return m_nRows; }
    double CellWidth() const { return m_fCellW; }
    double CellHeight() const { return m_fCellH; }
    GlassBox CellsExtent(uint32_t c0, uint32_t r0, uint32_t c1, uint32_t r1) const {
        const GlassBox box = {
            m_fMinX + m_fCellW * c0 - m_fHalfW, m_fMinY + m_fCellH * r0 - m_fHalfH,
            m_fMinX + m_fCellW * (c1 + 1) + m_fHalfW, m_fMinY + m_fCellH * (r1 + 1) + m_fHalfH};
        return box;
    }
    void RowRange(uint32_t r, uint32_t c0, uint32_t c1, const uint32_t*& pFirst,
                  const uint32_t*& pEnd) const {
        const uint32_t* pStart = &m_vecCellStart[static_cast<size_t>(r) * m_nColumns];
        pFirst = m_vecOrder.data() + pStart[c0];
        pEnd = m_vecOrder.data() + pStart[c1 + 1];
    }
    size_t OffGridCount() const { return m_nOffGrid; }
    template <class Fn> void VisitOffGrid(Fn fn) const;
    // The cells whose defects' extents may meet the box: columns [c0, c1], rows [r0, r1];
    // false when none may. A box that is not finite meets every cell.
    bool CellsMeeting(const GlassBox& box, uint32_t& c0, uint32_t& r0, uint32_t& c1,
                      uint32_t& r1) const {
        CellRange range;
        if (!CellsNear(box, 0, 0, range))
            return false;
        c0 = range.c0;
        r0 = range.r0;
        c1 = range.c1;
        r1 = range.r1;
        return true;
    }

    // An estimate of how many defects VisitNear would hand out for the box.
    size_t CandidateEstimate(const GlassBox& box, double fGrowX, double fGrowY) const;

    // Bytes held by the index (not counting the defect records).
    size_t MemoryBytes() const;

private:
    struct CellRange {
        uint32_t c0, r0, c1, r1;
    };
    // Builds the grid of the usable defects among pDefects[0, nCount) or, with pSubset, of
    // those it lists (ascending), at depth nDepth of the nested indices; with bSplitFar the
    // centres far beyond the rest go to an index of their own.
    // Its cells are at least fMinCellW x fMinCellH.
    void BuildLevel(const CDrawData_Defect* pDefects, size_t nCount,
                    const std::vector<uint32_t>* pSubset, int nDepth, bool bSplitFar,
                    double fMinCellW, double fMinCellH, int nThreads);
    // The counting sort of the candidates into the grid by rows of cells, shared by up to
    // nThreads threads: the far and the large ones, ascending, into vecFar and vecLarge
    // (nLarge of them).
    template <class IsFar>
    void SortByRows(const CDrawData_Defect* pDefects, size_t nCount,
                    const std::vector<uint32_t>* pSubset, const IsFar& isFar, size_t nFar,
                    size_t& nLarge, std::vector<uint32_t>& vecLarge, std::vector<uint32_t>& vecFar,
                    int nThreads);
    // Calls visit(first, last) for every defect of this index, in runs.
    template <class Visit> void VisitAll(Visit visit) const;
    // Calls visit(first, last) for the defects of this index that are off its grid, in runs.
    template <class Visit> void VisitOffGridRuns(Visit visit) const;
    bool CellsNear(const GlassBox& box, double fGrowX, double fGrowY, CellRange& range) const;
    uint32_t Column(double x) const;
    uint32_t Row(double y) const;

    double m_fMinX = 0, m_fMinY = 0;         // the box of the grid
    double m_fMaxX = 0, m_fMaxY = 0;         // (its far corner, the largest centre, as it is)
    double m_fCellW = 1, m_fCellH = 1;       // size of one cell
    double m_fPerCellW = 1, m_fPerCellH = 1; // their inverses
    uint32_t m_nColumns = 0, m_nRows = 0;    // grid size; 0 when nothing is indexed
    double m_fHalfW = 0, m_fHalfH = 0;       // largest half extent of a gridded defect
    std::vector<uint32_t> m_vecCellStart;    // cell k holds m_vecOrder[start[k], start[k + 1])
    defect_threads::UnclearedVector<uint32_t> m_vecOrder; // gridded defects, by cell, ascending in each
    std::vector<uint32_t> m_vecLarge;        // defects larger than a cell left in a list, ascending
    std::unique_ptr<CGlassDefectIndex> m_pLarge; // or those defects indexed with larger cells
    std::unique_ptr<CGlassDefectIndex> m_pFar;   // centres far beyond the others' box
    size_t m_nOffGrid = 0;                       // defects in m_vecLarge, m_pLarge and m_pFar
    size_t m_nUsable = 0;
};

template <class Visit>
void CGlassDefectIndex::VisitNear(const GlassBox& box, double fGrowX, double fGrowY,
                                  Visit visit) const {
    CellRange range;
    if (CellsNear(box, fGrowX, fGrowY, range)) {
        for (uint32_t r = range.r0; r <= range.r1; ++r) {
            const uint32_t* pStart = &m_vecCellStart[static_cast<size_t>(r) * m_nColumns];
            // Each cell's run is ascending on its own, not across cells.
            for (uint32_t c = range.c0; c <= range.c1; ++c) {
                const uint32_t a = pStart[c], b = pStart[c + 1];
                if (a != b)
                    visit(m_vecOrder.data() + a, m_vecOrder.data() + b);
            }
        }
    }
    if (!m_vecLarge.empty())
        visit(m_vecLarge.data(), m_vecLarge.data() + m_vecLarge.size());
    if (m_pLarge)
        m_pLarge->VisitNear(box, fGrowX, fGrowY, visit);
    if (m_pFar)
        m_pFar->VisitNear(box, fGrowX, fGrowY, visit);
}

template <class Visit> void CGlassDefectIndex::VisitAll(Visit visit) const {
    if (!m_vecOrder.empty())
        visit(m_vecOrder.data(), m_vecOrder.data() + m_vecOrder.size());
    VisitOffGridRuns(visit);
}

template <class Visit> void CGlassDefectIndex::VisitOffGridRuns(Visit visit) const {
    if (!m_vecLarge.empty())
        visit(m_vecLarge.data(), m_vecLarge.data() + m_vecLarge.size());
    if (m_pLarge)
        m_pLarge->VisitAll(visit);
    if (m_pFar)
        m_pFar->VisitAll(visit);
}

template <class Fn> void CGlassDefectIndex::VisitOffGrid(Fn fn) const {
    VisitOffGridRuns([&](const uint32_t* p, const uint32_t* pEnd) {
        for (; p != pEnd; ++p)
            fn(*p);
    });
}

template <class Is>
long CGlassDefectIndex::HighestNear(const GlassBox& box, double fGrowX, double fGrowY, Is is,
                                    long nAbove) const {
    // The runs of the cells near the box (a few dozen for a hit-test), each ascending, are
    // merged from their ends down through a heap of them ordered by their last entries.
    struct Run {
        uint32_t nLast; // the run's highest index not yet tried
        const uint32_t* pFirst;
        const uint32_t* pEnd; // just past it
    };
    const size_t kMergedRuns = 256;
    Run runs[kMergedRuns];
    size_t nRuns = 0;
    long nBest = nAbove;
    CellRange range;
    if (CellsNear(box, fGrowX, fGrowY, range)) {
        const size_t nCells =
            static_cast<size_t>(range.c1 - range.c0 + 1) * (range.r1 - range.r0 + 1);
        for (uint32_t r = range.r0; r <= range.r1 && nCells <= kMergedRuns; ++r) {
            const uint32_t* pStart = &m_vecCellStart[static_cast<size_t>(r) * m_nColumns];
            for (uint32_t c = range.c0; c <= range.c1; ++c)
                if (pStart[c] != pStart[c + 1])
                    runs[nRuns++] =
                        Run{m_vecOrder[pStart[c + 1] - 1], m_vecOrder.data() + pStart[c],
                            m_vecOrder.data() + pStart[c + 1] - 1};
        }
        if (nCells <= kMergedRuns) {
            const auto lower = [](const Run& a, const Run& b) { return a.nLast < b.nLast; };
            std::make_heap(runs, runs + nRuns, lower);
            while (nRuns != 0) {
                std::pop_heap(runs, runs + nRuns, lower);
                Run& run = runs[nRuns - 1];
                // Every candidate left is at most this one, and none above nAbove held.
                if (static_cast<long>(run.nLast) <= nAbove)
                    break;
                if (is(run.nLast)) {
                    nBest = static_cast<long>(run.nLast);
                    break;
                }
                if (run.pEnd == run.pFirst) {
                    --nRuns;
                } else {
                    run.nLast = *--run.pEnd;
                    std::push_heap(runs, runs + nRuns, lower);
                }
            }
        } else {
            // A box over very many cells: each run walked backwards, down to the best so far.
            for (uint32_t r = range.r0; r <= range.r1; ++r) {
                const uint32_t* pStart = &m_vecCellStart[static_cast<size_t>(r) * m_nColumns];
                for (uint32_t c = range.c0; c <= range.c1; ++c)
                    for (uint32_t k = pStart[c + 1]; k != pStart[c];) {
                        const uint32_t nIndex = m_vecOrder[--k];
                        if (static_cast<long>(nIndex) <= nBest)
                            break;
                        if (is(nIndex)) {
                            nBest = static_cast<long>(nIndex);
                            break;
                        }
                    }
            }
        }
    }
    // The defects too large for the grid, and those of the nested indices, above the best
    // of the cells.
    for (size_t k = m_vecLarge.size(); k-- > 0;) {
        const uint32_t nIndex = m_vecLarge[k];
        if (static_cast<long>(nIndex) <= nBest)
            break;
        if (is(nIndex)) {
            nBest = static_cast<long>(nIndex);
            break;
        }
    }
    if (m_pLarge)
        nBest = m_pLarge->HighestNear(box, fGrowX, fGrowY, is, nBest);
    if (m_pFar)
        nBest = m_pFar->HighestNear(box, fGrowX, fGrowY, is, nBest);
    return nBest;
}

inline uint32_t CGlassDefectIndex::Column(double x) const {
    // Truncation is flooring here: a smaller t gives cell 0 in any case.
    const double t = (x - m_fMinX) * m_fPerCellW;
    if (!(t > 0))
        return 0;
    if (t >= m_nColumns)
        return m_nColumns - 1;
    return static_cast<uint32_t>(t);
}

inline uint32_t CGlassDefectIndex::Row(double y) const {
    const double t = (y - m_fMinY) * m_fPerCellH;
    if (!(t > 0))
        return 0;
    if (t >= m_nRows)
        return m_nRows - 1;
    return static_cast<uint32_t>(t);
}
