// The marks view: every defect drawn, from the last to the first, each under the ones
// after it, into the canvas by bands.
#include "raster/grid_skip.h"
#include "raster/stamp.h"
#include "defects/workers.h"

#include <functional>
#include <limits>
#include <memory>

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

    // Places and draws the defects, or only those pList lists (ascending: every defect that
    // may reach the rows drawn).
    void Run(const std::vector<uint32_t>* pList = NULL);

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

void MarkRasteriser::Run(const std::vector<uint32_t>* pList) {
    if (m_table.Empty()) {
        // No usable defect at all.
        m_canvas.ClearUntouched();
        return;
    }
    // From the last defect to the first: each goes under the ones after it. Once many marks
    // are drawn, the defects still to come are looked at through the grid now and then:
    // those of a group of cells whose marks can reach only opaque pixels are left out whole,
    // whatever their order, and the others placed as before (the grid's defects below the
    // next one to place: those another window's list holds are hidden here, its rows being
    // opaque).
    GridSkip skip(m_scene, m_table, m_canvas);
    const size_t nCount = pList ? pList->size() : m_scene.nCount;
    const auto indexAt = [&](size_t n) { return pList ? (*pList)[n] : static_cast<uint32_t>(n); };
    size_t nNext = nCount; // the defects (of the list) from nNext on are placed
    size_t nLook = (std::max)(kFirstGridLook, nCount / 16);
    while (nNext > 0) {
        // (A copy: binding the class constant to min's reference would make it a symbol of
        // the library's own, which would keep it from ever being unloaded.)
        const size_t nBlockDefects = PlaceBlock::kDefects;
        const size_t nBlock = (std::min)(nBlockDefects, nNext);
        for (size_t k = 0; k < nBlock; ++k)
            m_block.nIndex[k] = indexAt(nNext - 1 - k);
        Place(nBlock);
        nNext -= nBlock;
        if (nNext != 0 && nCount - nNext >= nLook) {
            nLook *= 2;
            // The masks must show every defect placed so far.
            m_bins.DrawAll(m_draw);
            const size_t nBelow = indexAt(nNext); // the defects below it are still to come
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

// Pixels beyond a point mark's sprite, or a sized defect's box, that its rows may still be
// reckoned to reach: the quarter-pixel placement and rounding, with room to spare. A defect
// listed for a window it does not reach costs a look at that window's masks and no more.
const float kWindowMargin = 3.0f;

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

// A list of defect indices written through a pointer, grown when full (rarely: it starts
// with room for its share of the chunk and more). Its room is not cleared beforehand.
class IndexList {
public:
    explicit IndexList(size_t nRoom)
        : m_nRoom((std::max)(nRoom, size_t(16))), m_pItems(new uint32_t[m_nRoom]), m_nUsed(0) {}
    void Add(uint32_t n) {
        if (m_nUsed == m_nRoom)
            Grow();
        m_pItems[m_nUsed++] = n;
    }
    const uint32_t* Begin() const { return m_pItems.get(); }
    const uint32_t* End() const { return m_pItems.get() + m_nUsed; }

private:
    void Grow() {
        std::unique_ptr<uint32_t[]> pMore(new uint32_t[m_nRoom * 2]);
        std::memcpy(pMore.get(), m_pItems.get(), m_nUsed * sizeof(uint32_t));
        m_pItems.swap(pMore);
        m_nRoom *= 2;
    }
    size_t m_nRoom;
    std::unique_ptr<uint32_t[]> m_pItems;
    size_t m_nUsed;
};

// Each window's defects: those whose pixels may lie in its rows, ascending. The list is cut
// into nChunks chunks, each gone through by a thread of its own with a copy of the table.
// A defect's windows are found through a table by band (the windows are whole bands), so
// that where it lies costs no branch: on a plate of clusters and sprinkle the window of
// the next defect is anybody's guess.
std::vector<std::vector<uint32_t>> WindowLists(const DefectRasterScene& scene,
                                               const ClassTable& table,
                                               const std::vector<int>& vecRow, int nChunks) {
    const int nWindows = static_cast<int>(vecRow.size()) - 1;
    // The rows in the layer's pixels (the canvas's first being the layer's nOriginY).
    const float fTop = static_cast<float>(scene.nOriginY);
    const float fBottom = static_cast<float>(scene.nOriginY + static_cast<int>(scene.nHeight));
    const float fLastRow = fBottom - 1.0f;
    const D2D1_MATRIX_3X2_F m = scene.matView;
    const int nBands =
        (static_cast<int>(scene.nHeight) + Canvas::kBandRows - 1) / Canvas::kBandRows;
    const int nLastBand = nBands - 1;
    std::vector<int> vecBandWindow(static_cast<size_t>(nBands));
    for (int w = 0; w < nWindows; ++w)
        for (int r = vecRow[static_cast<size_t>(w)]; r < vecRow[static_cast<size_t>(w) + 1];
             r += Canvas::kBandRows)
            vecBandWindow[static_cast<size_t>(r / Canvas::kBandRows)] = w;
    // lists[chunk][window]
    std::vector<std::vector<IndexList>> vecLists(static_cast<size_t>(nChunks));
    RunShared(nChunks, [&](int c) {
        ClassTable own(table);
        const size_t i0 = scene.nCount * static_cast<size_t>(c) / static_cast<size_t>(nChunks);
        const size_t i1 = scene.nCount * static_cast<size_t>(c + 1) / static_cast<size_t>(nChunks);
        std::vector<IndexList>& lists = vecLists[static_cast<size_t>(c)];
        lists.reserve(static_cast<size_t>(nWindows));
        for (int w = 0; w < nWindows; ++w)
            lists.emplace_back((i1 - i0) / static_cast<size_t>(nWindows) * 2);
        IndexList* const pLists = lists.data();
        const int* const pBandWindow = vecBandWindow.data();
        for (size_t i = i0; i < i1; ++i) {
            const CDrawData_Defect& d = scene.pDefects[i];
            if (!IsUsableDefect(d))
                continue;
            const ClassSlot& slot = own.At(own.AnySlot(d.m_nClass));
            if (!slot.bVisible)
                continue;
            float y0, y1;
            if (IsPointDefect(d)) {
                const float cy = d.m_ptPos.x * m._12 + d.m_ptPos.y * m._22 + m._32;
                const float fReach = static_cast<float>(slot.nSide) * 0.5f + kWindowMargin;
                y0 = cy - fReach;
                y1 = cy + fReach;
            } else {
                // With the minimum mark a sized defect reaches at least as far as its
                // class's mark (the box grown to the mark's size holds the mark too).
                const ClientBox box = SizedDefectBox(
                    d, m, scene.bMinimumMark ? (std::max)(1.0f, slot.fSize) : 1.0f);
                y0 = box.y0 - kWindowMargin;
                y1 = box.y1 + kWindowMargin;
            }
            if (!(y1 >= fTop && y0 < fBottom))
                continue; // beside the canvas, or not a number
            // The canvas's bands of the first and the last row it may reach.
            const int b0 = (std::min)(
                nLastBand,
                static_cast<int>((std::max)(fTop, y0) - fTop) / Canvas::kBandRows);
            const int b1 = (std::min)(
                nLastBand, static_cast<int>((std::min)(y1, fLastRow) - fTop) / Canvas::kBandRows);
            const int w0 = pBandWindow[b0], w1 = pBandWindow[b1];
            for (int w = w0; w <= w1; ++w)
                pLists[w].Add(static_cast<uint32_t>(i));
        }
    });
    std::vector<std::vector<uint32_t>> vecWindow(static_cast<size_t>(nWindows));
    for (int w = 0; w < nWindows; ++w) {
        size_t nTotal = 0;
        for (int c = 0; c < nChunks; ++c) {
            const IndexList& part = vecLists[static_cast<size_t>(c)][static_cast<size_t>(w)];
            nTotal += static_cast<size_t>(part.End() - part.Begin());
        }
        std::vector<uint32_t>& list = vecWindow[static_cast<size_t>(w)];
        list.reserve(nTotal);
        for (int c = 0; c < nChunks; ++c) {
            const IndexList& part = vecLists[static_cast<size_t>(c)][static_cast<size_t>(w)];
            list.insert(list.end(), part.Begin(), part.End());
        }
    }
    return vecWindow;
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
    // Windows of whole bands, of about even work; the first is the calling thread's. The
    // defects are shared out to them once, by chunks of the list on every thread, so that a
    // window places only those that may reach it.
    const std::vector<int> vecRow = WindowRows(scene, nBands, nThreads);
    const std::vector<std::vector<uint32_t>> vecLists = WindowLists(scene, table, vecRow, nThreads);
    RunShared(nThreads, [&](int k) {
        const std::vector<uint32_t>& list = vecLists[static_cast<size_t>(k)];
        MarkRasteriser rasteriser(scene, table, pPixels, vecRow[static_cast<size_t>(k)],
                                  vecRow[static_cast<size_t>(k) + 1]);
        rasteriser.Run(&list);
    });
}
