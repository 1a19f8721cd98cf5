// Leaving out whole groups of grid cells whose defects could only be drawn under pixels
// that are opaque already.
#pragma once

#include "raster/bands.h"
#include "raster/class_table.h"

#include "defects/defect_index.h"

#include <vector>

namespace defect_raster {

// Marks placed before the grid is first looked at; the look is repeated at twice as many.
const size_t kFirstGridLook = 65536;
// About how many pixels of the client a group of grid cells spans each way.
const double kGroupPixels = 16.0;

// The defects still to come, looked at through the grid: a group of cells whose defects'
// marks, wherever in their cells they lie, can reach only pixels that are opaque already
// (or none of the client's) hides every defect it holds, in any order.
class GridSkip {
public:
    GridSkip(const DefectRasterScene& scene, const ClassTable& table, const Canvas& canvas)
        : m_pIndex(scene.pIndex), m_matView(scene.matView), m_canvas(canvas),
          m_nOriginX(scene.nOriginX), m_nOriginY(scene.nOriginY) {
        // A mark reaches less than its sprite's side from its centre; a sized defect's box,
        // grown to a pixel and with its edge pixels, a pixel beyond its extent.
        int nSide = 0;
        for (uint32_t k = 0; k < table.Size(); ++k)
            if (table.At(k).bVisible)
                nSide = (std::max)(nSide, table.At(k).nSide);
        m_fReach = nSide + 2.0;
        if (m_pIndex == NULL || m_pIndex->Columns() == 0)
            return;
        // Groups of cells about kGroupPixels wide and high on the client.
        const double fCellX = m_pIndex->CellWidth(), fCellY = m_pIndex->CellHeight();
        const double fPixelsX =
            std::fabs(m_matView._11) * fCellX + std::fabs(m_matView._21) * fCellY;
        const double fPixelsY =
            std::fabs(m_matView._12) * fCellX + std::fabs(m_matView._22) * fCellY;
        m_nGroupColumns = GroupSide(fPixelsX, m_pIndex->Columns());
        m_nGroupRows = GroupSide(fPixelsY, m_pIndex->Rows());
        // Only the cells whose marks can reach the canvas are looked at: the canvas, grown
        // by the reach, back on the glass.
        const D2D1_MATRIX_3X2_F& m = m_matView;
        const double fDet = static_cast<double>(m._11) * m._22 - static_cast<double>(m._12) * m._21;
        GlassBox box = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (int k = 0; k < 4; ++k) {
            const double x =
                m_nOriginX + (k % 2 == 0 ? -m_fReach : canvas.Width() + m_fReach) - m._31;
            const double y =
                m_nOriginY + (k / 2 == 0 ? -m_fReach : canvas.Height() + m_fReach) - m._32;
            const double gx = (x * m._22 - y * m._21) / fDet, gy = (y * m._11 - x * m._12) / fDet;
            box.x0 = (std::min)(box.x0, gx);
            box.x1 = (std::max)(box.x1, gx);
            box.y0 = (std::min)(box.y0, gy);
            box.y1 = (std::max)(box.y1, gy);
        }
        if (!(std::isfinite(box.x0) && std::isfinite(box.x1) && std::isfinite(box.y0) &&
              std::isfinite(box.y1)))
            box.x0 = box.y0 = box.x1 = box.y1 = std::numeric_limits<double>::quiet_NaN();
        m_bClientCells = m_pIndex->CellsMeeting(box, m_nColumn0, m_nRow0, m_nColumn1, m_nRow1);
    }

    // Whether leaving out the hidden groups' defects below nNext is worth it: those of the
    // groups still to be drawn, and the defects not in the grid (large or far), must be at
    // most half of them. Remembers which groups those are; the cells beyond the client's
    // reach are left out without a look.
    bool Worthwhile(size_t nNext) {
        if (m_nGroupColumns == 0)
            return false;
        size_t nDrawn = m_pIndex->OffGridCount();
        m_vecDrawn.clear();
        if (!m_bClientCells)
            return nDrawn <= nNext / 2;
        for (uint32_t r0 = m_nRow0; r0 <= m_nRow1; r0 += m_nGroupRows)
            for (uint32_t c0 = m_nColumn0; c0 <= m_nColumn1; c0 += m_nGroupColumns) {
                const uint32_t c1 = (std::min)(m_nColumn1 - c0, m_nGroupColumns - 1) + c0;
                const uint32_t r1 = (std::min)(m_nRow1 - r0, m_nGroupRows - 1) + r0;
                if (Hidden(c0, r0, c1, r1))
                    continue;
                const Group group = {c0, r0, c1, r1};
                m_vecDrawn.push_back(group);
                for (uint32_t r = r0; r <= r1; ++r) {
                    const uint32_t *pFirst, *pEnd;
                    m_pIndex->RowRange(r, c0, c1, pFirst, pEnd);
                    nDrawn += static_cast<size_t>(pEnd - pFirst);
                }
                if (nDrawn > nNext / 2)
                    return false;
            }
        return true;
    }

    // Places the defects below nNext of the groups still to be drawn, and those not in
    // the grid, from the last to the first.
    template <class Place> void PlaceDrawn(size_t nNext, PlaceBlock& block, Place& place) {
        std::vector<uint64_t> vecSet((nNext + 63) / 64, 0);
        const auto mark = [&](uint32_t n) {
            if (n < nNext)
                vecSet[n / 64] |= uint64_t(1) << (n % 64);
        };
        for (size_t g = 0; g < m_vecDrawn.size(); ++g) {
            const Group& group = m_vecDrawn[g];
            for (uint32_t r = group.r0; r <= group.r1; ++r) {
                const uint32_t *pFirst, *pEnd;
                m_pIndex->RowRange(r, group.c0, group.c1, pFirst, pEnd);
                for (; pFirst != pEnd; ++pFirst)
                    mark(*pFirst);
            }
        }
        m_pIndex->VisitOffGrid(mark);
        size_t nBlock = 0;
        for (size_t w = vecSet.size(); w-- > 0;) {
            // A word's defects, last first.
            uint32_t aBits[64];
            int nBits = 0;
            for (uint64_t bits = vecSet[w]; bits != 0; bits &= bits - 1)
                aBits[nBits++] = static_cast<uint32_t>(w * 64 + LowestBit(bits));
            while (nBits > 0) {
                block.nIndex[nBlock++] = aBits[--nBits];
                if (nBlock == PlaceBlock::kDefects) {
                    place(nBlock);
                    nBlock = 0;
                }
            }
        }
        if (nBlock != 0)
            place(nBlock);
    }

private:
    struct Group {
        uint32_t c0, r0, c1, r1;
    };

    static uint32_t GroupSide(double fCellPixels, uint32_t nCells) {
        if (!(fCellPixels > 0.0) || !std::isfinite(fCellPixels))
            return 0;
        return static_cast<uint32_t>((std::max)(
            1.0, (std::min)(static_cast<double>(nCells), std::floor(kGroupPixels / fCellPixels))));
    }

    // Whether the marks of cells [c0, c1] x [r0, r1] can reach only opaque pixels.
    bool Hidden(uint32_t c0, uint32_t r0, uint32_t c1, uint32_t r1) const {
        const GlassBox box = m_pIndex->CellsExtent(c0, r0, c1, r1);
        const D2D1_MATRIX_3X2_F& m = m_matView;
        double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
        for (int k = 0; k < 4; ++k) {
            const double gx = k % 2 == 0 ? box.x0 : box.x1, gy = k / 2 == 0 ? box.y0 : box.y1;
            const double x = gx * m._11 + gy * m._21 + m._31, y = gx * m._12 + gy * m._22 + m._32;
            x0 = (std::min)(x0, x);
            x1 = (std::max)(x1, x);
            y0 = (std::min)(y0, y);
            y1 = (std::max)(y1, y);
        }
        if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1)))
            return false;
        // In the canvas's pixels.
        x0 = (std::max)(0.0, std::floor(x0 - m_fReach) - m_nOriginX);
        y0 = (std::max)(0.0, std::floor(y0 - m_fReach) - m_nOriginY);
        x1 = (std::min)(static_cast<double>(m_canvas.Width()),
                        std::ceil(x1 + m_fReach) - m_nOriginX);
        y1 = (std::min)(static_cast<double>(m_canvas.Height()),
                        std::ceil(y1 + m_fReach) - m_nOriginY);
        if (!(x0 < x1 && y0 < y1))
            return true;
        return m_canvas.BoxHidden(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
                                  static_cast<int>(y1));
    }

    const CGlassDefectIndex* m_pIndex;
    D2D1_MATRIX_3X2_F m_matView;
    const Canvas& m_canvas;
    int m_nOriginX, m_nOriginY;   // the layer's pixel that is the canvas's first
    double m_fReach = 0;          // pixels a mark reaches from its cell
    uint32_t m_nGroupColumns = 0; // cells per group each way; 0 without a grid
    uint32_t m_nGroupRows = 0;
    std::vector<Group> m_vecDrawn; // the groups still to be drawn, from the last look
    // The cells whose marks can reach the client, when there are any.
    bool m_bClientCells = false;
    uint32_t m_nColumn0 = 0, m_nRow0 = 0, m_nColumn1 = 0, m_nRow1 = 0;
};

} // namespace defect_raster
