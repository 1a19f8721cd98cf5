// The marks view: every defect drawn, from the last to the first, each under the ones
// after it, into the canvas by bands.
#include "raster/grid_skip.h"
#include "raster/stamp.h"
#include "defects/workers.h"

#include <functional>
#include <limits>

namespace defect_raster {
namespace {

// One build of the marks view. The defects are placed a block at a time: each block's
// records are read, the point defects' centres go through the view and to the quarter pixel
// in one loop over the block that the compiler can vectorise, and each defect is then
// tested against the masks (what they show hidden is left out) and sorted into its bands,
// in order.
class MarkRasteriser {
public:
    // Draws rows [nRow0, nRow1) of the layer (whole bands, or to the last row), with a copy
    // of the build's class table.
    MarkRasteriser(const DefectRasterScene& scene, const ClassTable& table, uint32_t* pPixels,
                   int nRow0, int nRow1)
        : m_scene(scene), m_table(table),
          m_canvas(pPixels, scene.nWidth, scene.nHeight, nRow0, nRow1),
          m_bins(nRow0 / Canvas::kBandRows, (nRow1 + Canvas::kBandRows - 1) / Canvas::kBandRows,
                 scene.nCount),
          m_nWidth(m_canvas.Width()), m_nHeight(m_canvas.Height()),
          m_matView(scene.matView), m_draw{*this}, m_place{*this} {}

    // Places and draws the defects.
    void Run();

private:
    // What the bands call to draw a band's items, and the grid to place a block.
    struct BandDrawer {
        MarkRasteriser& r;
        void operator()(int nBand, const BandItem* p, const BandItem* pEnd) {
            r.DrawBand(nBand, p, pEnd);
        }
    };
    struct BlockPlacer {
        MarkRasteriser& r;
        void operator()(size_t nBlock) { r.Place(nBlock); }
    };

    void DrawBand(int nBand, const BandItem* p, const BandItem* pEnd);
    void Place(size_t nBlock);
    void ReadBlock(size_t nBlock);
    void ViewBlock(size_t nBlock);
    void SortBlock(size_t nBlock);
    void AddBox(size_t n, uint32_t nSlot);
    // The least side of a sized defect's box in the class of slot nSlot, in pixels.
    float BoxLeastSide(uint32_t nSlot) const {
        return m_scene.bMinimumMark ? (std::max)(1.0f, m_table.At(nSlot).fSize) : 1.0f;
    }

    const DefectRasterScene& m_scene;
    ClassTable m_table;
    Canvas m_canvas;
    BandBins m_bins;
    const int m_nWidth, m_nHeight;
    const D2D1_MATRIX_3X2_F m_matView;
    PlaceBlock m_block;
    BandDrawer m_draw;
    BlockPlacer m_place;
};

// A band's items, in the order they came, clipped to its rows.
void MarkRasteriser::DrawBand(int nBand, const BandItem* p, const BandItem* pEnd) {
    const int y0 = nBand * Canvas::kBandRows;
    const int y1 = (std::min)(m_nHeight, y0 + Canvas::kBandRows);
    for (; p != pEnd; ++p) {
        if (p->nWhat == kBoxItem) {
            BoxPixels px;
            if (ClipBox(SizedDefectBox(m_scene.pDefects[p->nSlot], m_matView,
                                       BoxLeastSide(static_cast<uint32_t>(p->y0))),
                        m_scene.nOriginX, m_scene.nOriginY, m_nWidth, m_nHeight, px))
                FillBox(m_canvas, m_table.ColorTable(static_cast<uint32_t>(p->y0)), px, y0, y1);
            continue;
        }
        const uint32_t* pColors = m_table.ColorTable(p->nSlot);
        const ClassSlot& slot = m_table.At(p->nSlot);
        const MarkPlace place = {p->x0, p->y0, static_cast<int>(p->nWhat % kPhases),
                                 static_cast<int>(p->nWhat / kPhases)};
        const int n = slot.pSprites->nSide;
        StampMark(m_canvas, slot, pColors, place, (std::max)(y0, place.y0),
                  (std::min)(y1, place.y0 + n));
    }
}

// A sized defect (usable, of a class that is drawn) goes to the bands of its rows; the item
// names the defect and its class, and the band finds its box again.
void MarkRasteriser::AddBox(size_t n, uint32_t nSlot) {
    BoxPixels px;
    if (!ClipBox(SizedDefectBox(m_scene.pDefects[n], m_matView, BoxLeastSide(nSlot)),
                 m_scene.nOriginX, m_scene.nOriginY, m_nWidth, m_nHeight, px) ||
        m_canvas.BoxHidden(px.ix0, px.iy0, px.ix1, px.iy1))
        return;
    const BandItem item = {0, static_cast<int32_t>(nSlot), static_cast<uint32_t>(n), kBoxItem};
    m_bins.Add(item, px.iy0, px.iy1, m_draw);
}

void MarkRasteriser::Place(size_t nBlock) {
    ReadBlock(nBlock);
    ViewBlock(nBlock);
    SortBlock(nBlock);
}

// The block's records: each defect's class slot, centre and quarter offset.
void MarkRasteriser::ReadBlock(size_t nBlock) {
    const float* pPlaceOffsets = m_table.PlaceOffsets();
    const float kNotPlaced = std::numeric_limits<float>::quiet_NaN();
    PlaceBlock& block = m_block;
    for (size_t k = 0; k < nBlock; ++k) {
        const CDrawData_Defect& d = m_scene.pDefects[block.nIndex[k]];
        // A point defect's size is finite, and a centre that is not is never placed; a sized
        // defect is placed below, when it is usable and of a class that is drawn.
        uint32_t nSlot = m_table.AnySlot(d.m_nClass);
        float fOffset = pPlaceOffsets[nSlot];
        // With the minimum mark a sized defect smaller than its class's mark is placed as
        // one (the test is out of line, and made only then).
        if (!IsPointDefect(d) &&
            !(m_scene.bMinimumMark &&
              DrawnAsMark(d, m_matView, true, m_table.At(nSlot).fSize))) {
            fOffset = kNotPlaced;
            nSlot = IsUsableDefect(d) && m_table.At(nSlot).bVisible ? kBoxItem | nSlot : kSkipped;
        }
        block.nSlot[k] = nSlot;
        block.fX[k] = d.m_ptPos.x;
        block.fY[k] = d.m_ptPos.y;
        block.fOffset[k] = fOffset;
    }
}

// The view and the quarter-pixel placement: a mark is placed when its biased edges lie
// within the canvas's (a centre that is not finite is not); one just beside the canvas may
// still be placed, and then draws nothing. The quarters are the layer's, those of the
// view, and become the canvas's by whole pixels, so that a mark is placed alike wherever
// the canvas lies.
void MarkRasteriser::ViewBlock(size_t nBlock) {
    const D2D1_MATRIX_3X2_F matView = m_matView;
    const int32_t nFirstX = kPhases * m_scene.nOriginX, nFirstY = kPhases * m_scene.nOriginY;
    const float fFirstX = static_cast<float>(nFirstX), fFirstY = static_cast<float>(nFirstY);
    const float fLimitX = static_cast<float>(nFirstX + kPhases * m_nWidth + kQuarterBias);
    const float fLimitY = static_cast<float>(nFirstY + kPhases * m_nHeight + kQuarterBias);
    PlaceBlock& block = m_block;
    for (size_t k = 0; k < nBlock; ++k) {
        const float x = block.fX[k], y = block.fY[k];
        const float fx =
            (x * matView._11 + y * matView._21 + matView._31) * kPhases + block.fOffset[k];
        const float fy =
            (x * matView._12 + y * matView._22 + matView._32) * kPhases + block.fOffset[k];
        // Without branches, so that the loop vectorises; only a placed centre is converted,
        // rounded down (a canvas left of or above the layer's first pixel has negative
        // quarters, which the conversion alone would round towards zero).
        const bool bPlaced =
            (fx >= fFirstX) & (fy >= fFirstY) & (fx < fLimitX) & (fy < fLimitY);
        const int32_t nPlaced = -static_cast<int32_t>(bPlaced);
        const float fPlacedX = bPlaced ? fx : fFirstX, fPlacedY = bPlaced ? fy : fFirstY;
        int32_t nQx = static_cast<int32_t>(fPlacedX), nQy = static_cast<int32_t>(fPlacedY);
        nQx -= static_cast<int32_t>(static_cast<float>(nQx) > fPlacedX);
        nQy -= static_cast<int32_t>(static_cast<float>(nQy) > fPlacedY);
        block.nQx[k] = ((nQx - nFirstX) & nPlaced) | ~nPlaced;
        block.nQy[k] = nQy - nFirstY;
    }
}

// Each defect of the block tested against the masks and sorted into its bands.
void MarkRasteriser::SortBlock(size_t nBlock) {
    const PlaceBlock& block = m_block;
    for (size_t k = 0; k < nBlock; ++k) {
        const uint32_t nSlot = block.nSlot[k];
        if (block.nQx[k] < 0) {
            if (nSlot != kSkipped && (nSlot & kBoxItem) != 0)
                AddBox(block.nIndex[k], nSlot & ~kBoxItem);
            continue;
        }
        const unsigned qx = static_cast<unsigned>(block.nQx[k]);
        const unsigned qy = static_cast<unsigned>(block.nQy[k]);
        MarkPlace at;
        at.x0 = static_cast<int>(qx / kPhases) - kQuarterBias / kPhases;
        at.y0 = static_cast<int>(qy / kPhases) - kQuarterBias / kPhases;
        at.px = static_cast<int>(qx % kPhases);
        at.py = static_cast<int>(qy % kPhases);
        const ClassSlot& slot = m_table.At(nSlot);
        const int nSide = slot.nSide;
        int y0, y1;
        if (slot.bTileSprite && at.x0 >= 0 && at.y0 >= 0) {
            // Within the client (a placed mark starts in it). The bits of whole tiles, in the
            // cache, tell first; the pixels of its tiles then.
            y0 = at.y0;
            y1 = (std::min)(at.y0 + nSide, m_nHeight);
            if (m_canvas.Hidden(at.x0, y0, (std::min)(at.x0 + nSide, m_nWidth), y1) ||
                TilesHidden(m_canvas, *slot.pSprites, at))
                continue;
        } else {
            const int x0 = (std::max)(at.x0, 0), x1 = (std::min)(at.x0 + nSide, m_nWidth);
            y0 = (std::max)(at.y0, 0);
            y1 = (std::min)(at.y0 + nSide, m_nHeight);
            if (x0 >= x1 || y0 >= y1 || m_canvas.Hidden(x0, y0, x1, y1))
                continue;
        }
        const BandItem item = {at.x0, at.y0, nSlot, static_cast<uint32_t>(at.py * kPhases + at.px)};
        m_bins.Add(item, y0, y1, m_draw);
    }
}

void MarkRasteriser::Run() {
    if (m_table.Empty()) {
        // No usable defect at all.
        m_canvas.ClearUntouched();
        return;
    }
    // From the last defect to the first: each goes under the ones after it. Once many marks
    // are drawn, the defects still to come are looked at through the grid now and then:
    // those of a group of cells whose marks can reach only opaque pixels are left out whole,
    // whatever their order, and the others placed as before (the grid's defects below the
    // next one to place; in a window of rows, the groups that reach only the other rows are
    // hidden, those rows being opaque).
    GridSkip skip(m_scene, m_table, m_canvas);
    const size_t nCount = m_scene.nCount;
    size_t nNext = nCount; // the defects from nNext on are placed
    size_t nLook = (std::max)(kFirstGridLook, nCount / 16);
    while (nNext > 0) {
        // (A copy: binding the class constant to min's reference would make it a symbol of
        // the library's own, which would keep it from ever being unloaded.)
        const size_t nBlockDefects = PlaceBlock::kDefects;
        const size_t nBlock = (std::min)(nBlockDefects, nNext);
        for (size_t k = 0; k < nBlock; ++k)
            m_block.nIndex[k] = static_cast<uint32_t>(nNext - 1 - k);
        Place(nBlock);
        nNext -= nBlock;
        if (nNext != 0 && nCount - nNext >= nLook) {
            nLook *= 2;
            // The masks must show every defect placed so far.
            m_bins.DrawAll(m_draw);
            const size_t nBelow = nNext; // the defects below it are still to come
            if (skip.Worthwhile(nBelow)) {
                skip.PlaceDrawn(nBelow, m_block, m_place);
                break;
            }
        }
    }
    m_bins.DrawAll(m_draw);
    m_canvas.ClearUntouched();
}

} // namespace
} // namespace defect_raster

namespace defect_raster {
namespace {

using defect_threads::RunShared;

// Defects sampled to share the rows out (an even sample of at most about this many).
const size_t kWindowSamples = 65536;

// The first row of each of nWindows windows of whole bands, and the client's height after
// the last, so that each holds about as much work. A band's work is taken to be its
// defects and its pixels between the leftmost and the rightmost defect, one for one (the
// threads' times on glassmap's generated plate fit that): both found from an even sample
// of the list's centres. On a plate whose defects pile up in clusters, bands of even
// height would leave the threads of the clusters' rows working long after the others.
std::vector<int> WindowRows(const DefectRasterScene& scene, int nBands, int nWindows) {
    const int nHeight = static_cast<int>(scene.nHeight);
    const D2D1_MATRIX_3X2_F m = scene.matView;
    const size_t nStep = (std::max)(size_t(1), scene.nCount / kWindowSamples);
    std::vector<double> vecWork(static_cast<size_t>(nBands), 0.0);
    std::vector<float> vecLeft(static_cast<size_t>(nBands), HUGE_VALF);
    std::vector<float> vecRight(static_cast<size_t>(nBands), -HUGE_VALF);
    const float fWidth = static_cast<float>(scene.nWidth);
    const float fHeight = static_cast<float>(nHeight);
    // (The centres in the canvas's pixels: the layer's, less the canvas's first.)
    const float fLeft = static_cast<float>(scene.nOriginX), fTop = static_cast<float>(scene.nOriginY);
    for (size_t i = 0; i < scene.nCount; i += nStep) {
        const CDrawData_Defect& d = scene.pDefects[i];
        const float cx = d.m_ptPos.x * m._11 + d.m_ptPos.y * m._21 + m._31 - fLeft;
        const float cy = d.m_ptPos.x * m._12 + d.m_ptPos.y * m._22 + m._32 - fTop;
        if (!(cy >= 0.0f && cy < fHeight && cx >= 0.0f && cx < fWidth))
            continue; // beside the canvas, or not a number
        const size_t b = static_cast<size_t>(static_cast<int>(cy) / Canvas::kBandRows);
        vecWork[b] += static_cast<double>(nStep);
        vecLeft[b] = (std::min)(vecLeft[b], cx);
        vecRight[b] = (std::max)(vecRight[b], cx);
    }
    double fTotal = 0.0;
    for (int b = 0; b < nBands; ++b) {
        const size_t k = static_cast<size_t>(b);
        // (A copy: binding the class constant to min's reference would make it a symbol of
        // the library's own, which would keep it from ever being unloaded.)
        const int nBandRows = Canvas::kBandRows;
        const int nRows = (std::min)(nBandRows, nHeight - b * nBandRows);
        if (vecLeft[k] <= vecRight[k])
            vecWork[k] += static_cast<double>(nRows) * (vecRight[k] - vecLeft[k] + 1.0f);
        fTotal += vecWork[k];
    }
    // Window k ends at the first band whose work up to it reaches k + 1 shares, leaving a
    // band at least to each window before and after it.
    std::vector<int> vecRow(static_cast<size_t>(nWindows) + 1, 0);
    double fSoFar = 0.0;
    int nBand = 0;
    for (int k = 1; k < nWindows; ++k) {
        const double fShare = fTotal * k / nWindows;
        while (nBand < nBands - (nWindows - k) && (nBand < k || fSoFar < fShare))
            fSoFar += vecWork[static_cast<size_t>(nBand++)];
        vecRow[static_cast<size_t>(k)] = nBand * Canvas::kBandRows;
    }
    vecRow[static_cast<size_t>(nWindows)] = nHeight;
    return vecRow;
}

} // namespace
} // namespace defect_raster

void RasteriseDefectMarks(const DefectRasterScene& scene, uint32_t* pPixels) {
    using namespace defect_raster;
    // The classes, and every sprite, made here on the calling thread; each window draws with
    // a copy of them.
    const ClassTable table(scene, true);
    const int nHeight = static_cast<int>(scene.nHeight);
    const int nBands = (nHeight + Canvas::kBandRows - 1) / Canvas::kBandRows;
    const int nThreads = (std::max)(1, (std::min)(scene.nThreads, nBands));
    if (nThreads <= 1 || table.Empty()) {
        MarkRasteriser rasteriser(scene, table, pPixels, 0, nHeight);
        rasteriser.Run();
        return;
    }
    // Windows of whole bands, of about even work; the first is the calling thread's. Each
    // goes through the list from the last defect as one thread does, its other rows opaque:
    // a defect that reaches only those is left out at its first look at the masks, and once
    // the grid is looked at, the groups of cells that reach only them are left out whole
    // (the defects are not shared out beforehand: on a plate of millions that pass read every
    // record, where the grid leaves most of them unread).
    const std::vector<int> vecRow = WindowRows(scene, nBands, nThreads);
    RunShared(nThreads, [&](int k) {
        MarkRasteriser rasteriser(scene, table, pPixels, vecRow[static_cast<size_t>(k)],
                                  vecRow[static_cast<size_t>(k) + 1]);
        rasteriser.Run();
    });
}
