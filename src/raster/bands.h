// The bands of the defect layer: what each band of rows holds until it is drawn, so that a
// band's pixels are in the cache while its defects are drawn, and the blocks defects are
// placed in.
#pragma once

#include "raster/canvas.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace defect_raster {

// What a band holds until it is drawn: a point defect's mark, placed, or a sized defect.
struct BandItem {
    int32_t x0, y0; // a mark's top-left pixel; a sized defect's class slot in y0
    uint32_t nSlot; // the mark's class slot, or the sized defect's index
    uint32_t nWhat; // a mark's phases (py * kPhases + px), or kBoxItem
};
const uint32_t kBoxItem = 0x80000000u;
// Defects left out before they are placed.
const uint32_t kSkipped = ~uint32_t(0);

// A block of defects being placed: their centres and, for the point defects, where their
// marks go.
struct PlaceBlock {
    static constexpr size_t kDefects = 256;
    uint32_t nIndex[kDefects]; // the defect
    uint32_t nSlot[kDefects];  // its class slot, kBoxItem | it for a sized defect, or kSkipped
    float fX[kDefects], fY[kDefects];
    float fOffset[kDefects]; // the class's quarter offset
    int32_t nQx[kDefects];   // the mark's left edge in biased quarter pixels, or -1 off the client
    int32_t nQy[kDefects];
};
// Items kept for all bands together, 8 megabytes at most (about what the pixels hold at
// 1920 x 1080): a band is drawn when its bin is full, so that the defects still to come are
// tested against masks at most this far behind, and each drawing of a band costs reading
// its pixels back into the cache once.
const size_t kBandItemsTotal = 524288;
// Items a band keeps at the least, however tall the client.
const size_t kBandItemsLeast = 1024;

// The defects sorted into bands of Canvas::kBandRows rows as they come, from the last to
// the first: an item goes into each band its pixels reach, and a band is drawn when its
// bin is full, and at the end. Each pixel lies in one band and receives its defects in the
// order they came, so the picture is the one drawn defect by defect, while each band is
// drawn with its pixels in the cache.
// A worker drawing a window of the layer's rows keeps bins for the bands of its window
// alone, [nBand0, nBand1): the others hold nothing it draws.
class BandBins {
public:
    BandBins(int nBand0, int nBand1, size_t nCount)
        : m_nBand0(nBand0), m_nBand1(nBand1),
          m_nCapacity((
              std::max<size_t>)(1, (std::min)(nCount, (std::max)(kBandItemsLeast,
                                                                 kBandItemsTotal /
                                                                     static_cast<size_t>((std::max)(
                                                                         1, nBand1 - nBand0)))))),
          m_pItems(new BandItem[m_nCapacity * static_cast<size_t>((std::max)(0, nBand1 - nBand0))]),
          m_vecFill(static_cast<size_t>((std::max)(0, nBand1 - nBand0)), 0) {}

    // Adds the item to the bands of rows [y0, y1) (those of the window); draw(band, first,
    // last) draws a band whose bin is full.
    template <class Draw> void Add(const BandItem& item, int y0, int y1, Draw& draw) {
        const int b1 = (std::min)((y1 - 1) / Canvas::kBandRows, m_nBand1 - 1);
        for (int b = (std::max)(y0 / Canvas::kBandRows, m_nBand0); b <= b1; ++b) {
            BandItem* pBin = Bin(b);
            size_t& nFill = m_vecFill[static_cast<size_t>(b - m_nBand0)];
            pBin[nFill++] = item;
            if (nFill == m_nCapacity) {
                draw(b, pBin, pBin + nFill);
                nFill = 0;
            }
        }
    }
    // Draws what every band still holds.
    template <class Draw> void DrawAll(Draw& draw) {
        for (size_t k = 0; k < m_vecFill.size(); ++k)
            if (m_vecFill[k] != 0) {
                const int b = m_nBand0 + static_cast<int>(k);
                BandItem* pBin = Bin(b);
                draw(b, pBin, pBin + m_vecFill[k]);
                m_vecFill[k] = 0;
            }
    }

private:
    BandItem* Bin(int b) {
        return m_pItems.get() + static_cast<size_t>(b - m_nBand0) * m_nCapacity;
    }

    int m_nBand0, m_nBand1;
    size_t m_nCapacity;
    std::unique_ptr<BandItem[]> m_pItems;
    std::vector<size_t> m_vecFill;
};

} // namespace defect_raster
