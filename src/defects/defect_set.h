// The defect model as the control holds it: the list a host handed over, its grid index,
// the host's class styles and the number of usable defects per class, with the queries on
// them. Portable and without windows: it knows glass units, and the view only as a matrix.
#pragma once

#include "defects/defect_index.h"
#include "defects/workers.h"

#include <cstddef>
#include <vector>

class CGlassDefectSet {
public:
    CGlassDefectSet() : m_pIndex(NULL) {}
    ~CGlassDefectSet() { delete m_pIndex; }
    CGlassDefectSet(const CGlassDefectSet&) = delete;
    CGlassDefectSet& operator=(const CGlassDefectSet&) = delete;

    // Whether the list holds exactly these records.
    bool Holds(const CDrawData_Defect* pDefects, size_t nCount) const;
    // Replaces the list by a copy of pDefects[0, nCount), with its index and class counts.
    // Everything is made before anything is replaced: false, with the list as it was, when
    // memory runs out.
    // Up to nThreads threads (the calling one among them) share the index's build.
    bool Replace(const CDrawData_Defect* pDefects, size_t nCount, int nThreads = 1);

    size_t Count() const { return m_vecDefect.size(); }
    const CDrawData_Defect* Data() const { return m_vecDefect.data(); }
    const CDrawData_Defect* At(size_t nIndex) const {
        return nIndex < m_vecDefect.size() ? &m_vecDefect[nIndex] : NULL;
    }
    // The grid over the list; null when the list is empty.
    const CGlassDefectIndex* Index() const { return m_pIndex; }
    const DefectClassList& Classes() const { return m_vecClass; }
    const DefectClassCountList& ClassCounts() const { return m_vecClassCount; }

    // Gives the class the host's style; false, with the style it had, when memory runs out.
    bool SetClass(UINT nClass, const CDrawData_DefectClass& style);

    // Every usable defect whose extent meets the glass rectangle (any corner order) into
    // vecIndex, ascending; an empty list when memory runs out or a corner is not a number.
    void FindInRect(const D2D1_RECT_F& rcGlass, std::vector<size_t>& vecIndex) const;

    // The topmost (last drawn) visible defect whose mark as drawn under the view m, grown by
    // nTolerance pixels, contains the client point (px, py), which lies at ptGlass on the
    // plate; -1 if none.
    // With bMinimumMark, sized defects are measured as drawn no smaller than their mark.
    long HitTest(const D2D1_MATRIX_3X2_F& m, const D2D1_SIZE_F& szScale,
                 const D2D1_POINT_2F& ptGlass, float px, float py, int nTolerance,
                 bool bMinimumMark = false) const;

private:
    defect_threads::UnclearedVector<CDrawData_Defect> m_vecDefect; // drawn first to last
    CGlassDefectIndex* m_pIndex;               // owned
    DefectClassList m_vecClass;                // the host's styles, by class number
    DefectClassCountList m_vecClassCount;
};
