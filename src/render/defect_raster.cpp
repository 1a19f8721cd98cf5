// The defect rasteriser: mark sprites stamped at quarter-pixel phases, sized defects as
// spans with exact edge coverage, and the density grid with its colour ramp.
#include "render/defect_raster.h"

#include "render/defect_marks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <cstring>
#include <map>
#include <memory>

namespace {

// Sub-pixel positions of a mark: its edges are placed to a quarter of a pixel.
const int kPhases = 4;
// Samples per pixel side where a mark's edge crosses the pixel.
const int kSamples = 16;
// A pixel whose centre lies farther than this from a mark (half the pixel's diagonal)
// holds none of it.
const float kHalfDiagonal = 0.70711f;
// Class numbers below this find their style through a table, larger ones by a search.
const UINT kDenseClasses = 65536;
// Opacity of the density ramp, so that the plate still shows through faintly.
const unsigned kDensityAlpha = 230;

// Each byte of p times a / 255, rounded; the four bytes are independent, so the result
// does not depend on the byte order.
inline uint32_t ScalePixel(uint32_t p, unsigned a) {
    uint32_t rb = (p & 0x00FF00FFu) * a + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((p >> 8) & 0x00FF00FFu) * a + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

// One shape at one size: a coverage square per phase pair, kPhases x kPhases of them.
// Columns of a sprite row taken at a time: bit masks of up to this many pixels are read
// from any bit position of the canvas's opaque mask with one 64-bit word.
const int kChunk = 56;

struct SpriteSet {
    int nSide;   // pixels per sprite side
    int nChunks; // kChunk-column pieces of a row
    std::vector<uint8_t> vecCoverage;
    // Per phase pair and row, one bit per pixel of each chunk that the mark touches.
    std::vector<uint64_t> vecRowMask;
    const uint8_t* Sprite(int px, int py) const {
        return vecCoverage.data() + static_cast<size_t>(py * kPhases + px) * nSide * nSide;
    }
    const uint64_t* RowMasks(int px, int py) const {
        return vecRowMask.data() + static_cast<size_t>(py * kPhases + px) * nSide * nChunks;
    }
};

uint8_t PixelCoverage(int nShape, float fSize, float cx, float cy, int i, int j) {
    const float dx = static_cast<float>(i) + 0.5f - cx;
    const float dy = static_cast<float>(j) + 0.5f - cy;
    if (MarkDistance(nShape, fSize, dx, dy) > kHalfDiagonal)
        return 0;
    // Every shape is convex or, the cross, a union of two upright bars: a pixel whose four
    // corners lie inside is covered whole.
    if (MarkContains(nShape, fSize, dx - 0.5f, dy - 0.5f) &&
        MarkContains(nShape, fSize, dx + 0.5f, dy - 0.5f) &&
        MarkContains(nShape, fSize, dx - 0.5f, dy + 0.5f) &&
        MarkContains(nShape, fSize, dx + 0.5f, dy + 0.5f))
        return 255;
    int nInside = 0;
    for (int b = 0; b < kSamples; ++b)
        for (int a = 0; a < kSamples; ++a)
            if (MarkContains(nShape, fSize, dx - 0.5f + (a + 0.5f) / kSamples,
                             dy - 0.5f + (b + 0.5f) / kSamples))
                ++nInside;
    return static_cast<uint8_t>((nInside * 255 + kSamples * kSamples / 2) / (kSamples * kSamples));
}

void BuildSpriteSet(int nShape, float fSize, SpriteSet& set) {
    // A mark whose left edge lies up to three quarters into its first pixel reaches this far.
    set.nSide = static_cast<int>(std::ceil(fSize + 0.75f));
    set.vecCoverage.assign(static_cast<size_t>(kPhases * kPhases) * set.nSide * set.nSide, 0);
    for (int py = 0; py < kPhases; ++py)
        for (int px = 0; px < kPhases; ++px) {
            uint8_t* pCov = const_cast<uint8_t*>(set.Sprite(px, py));
            const float cx = static_cast<float>(px) / kPhases + fSize * 0.5f;
            const float cy = static_cast<float>(py) / kPhases + fSize * 0.5f;
            for (int j = 0; j < set.nSide; ++j)
                for (int i = 0; i < set.nSide; ++i)
                    pCov[j * set.nSide + i] = PixelCoverage(nShape, fSize, cx, cy, i, j);
        }
    set.nChunks = (set.nSide + kChunk - 1) / kChunk;
    set.vecRowMask.assign(static_cast<size_t>(kPhases * kPhases) * set.nSide * set.nChunks, 0);
    for (int py = 0; py < kPhases; ++py)
        for (int px = 0; px < kPhases; ++px) {
            const uint8_t* pCov = set.Sprite(px, py);
            uint64_t* pMask = const_cast<uint64_t*>(set.RowMasks(px, py));
            for (int j = 0; j < set.nSide; ++j)
                for (int i = 0; i < set.nSide; ++i)
                    if (pCov[j * set.nSide + i] != 0)
                        pMask[j * set.nChunks + i / kChunk] |= uint64_t(1) << (i % kChunk);
        }
}

// Whether the first byte of a word in memory is its lowest (a constant the compiler folds).
inline bool IsLittleEndian() {
    const uint16_t nProbe = 1;
    uint8_t nFirst;
    std::memcpy(&nFirst, &nProbe, 1);
    return nFirst == 1;
}

// The index of the lowest set bit of a non-zero word, by de Bruijn multiplication.
struct LowestBitTable {
    static const uint64_t kDeBruijn = 0x03F79D71B4CB0A89ull;
    int index[64];
    constexpr LowestBitTable() : index() {
        for (int i = 0; i < 64; ++i)
            index[((uint64_t(1) << i) * kDeBruijn) >> 58] = i;
    }
};
constexpr LowestBitTable kLowestBit;

inline int LowestBit(uint64_t v) {
    return kLowestBit.index[((v & (~v + 1)) * LowestBitTable::kDeBruijn) >> 58];
}

// Quarter pixels added to every mark's edge, so that the edges of a mark that can reach
// the client are positive and the conversions and divisions below round down.
const int kQuarterBias = kPhases * (GDM_MAX_MARK_SIZE + 2);

// The offset from a mark's centre, in quarter pixels, to its left or top edge, rounded to
// the nearest quarter and biased.
float QuarterOffset(float fSize) {
    return 0.5f + static_cast<float>(kQuarterBias) - fSize * 0.5f * kPhases;
}

// How one class is drawn in this build.
struct ClassSlot {
    bool bVisible;
    float fSize;
    float fQuarterOffset; // what PlaceMark adds to a centre in quarter pixels
    uint32_t nOpaque;     // the colour at full alpha, premultiplied
    unsigned nOpacity;    // 0 to 255
    const SpriteSet* pSprites;
};

// The styles of the classes present, found by class number.
class ClassTable {
public:
    ClassTable(const DefectRasterScene& scene, bool bWithSprites) {
        const std::vector<std::pair<UINT, size_t>>& counts = *scene.pClassCounts;
        m_vecClass.reserve(counts.size());
        m_vecSlot.reserve(counts.size());
        for (size_t k = 0; k < counts.size(); ++k) {
            const DefectStyle style = ResolveDefectStyle(*scene.pClasses, counts[k].first);
            ClassSlot slot;
            slot.bVisible = style.bVisible && style.fOpacity > 0.0f;
            slot.fSize = style.fMarkSize;
            slot.fQuarterOffset = QuarterOffset(style.fMarkSize);
            slot.nOpaque = PremultipliedPixel(style.nColor, 255);
            slot.nOpacity = static_cast<unsigned>(style.fOpacity * 255.0f + 0.5f);
            slot.pSprites = bWithSprites && slot.bVisible ? Sprites(style) : NULL;
            m_vecClass.push_back(counts[k].first);
            m_vecSlot.push_back(slot);
        }
        if (!m_vecClass.empty() && m_vecClass.back() < kDenseClasses) {
            m_vecDense.assign(static_cast<size_t>(m_vecClass.back()) + 1, 0);
            for (size_t k = 0; k < m_vecClass.size(); ++k)
                m_vecDense[m_vecClass[k]] = static_cast<uint32_t>(k);
        }
    }

    // The slot of a class that the index counted (every usable defect's class). Beyond the
    // table, the class of the last defect is tried first: neighbours in a list often share
    // one.
    const ClassSlot& Slot(UINT nClass) {
        if (!m_vecDense.empty())
            return m_vecSlot[m_vecDense[nClass]];
        if (m_nLast >= m_vecClass.size() || m_vecClass[m_nLast] != nClass)
            m_nLast =
                static_cast<size_t>(std::lower_bound(m_vecClass.begin(), m_vecClass.end(), nClass) -
                                    m_vecClass.begin());
        return m_vecSlot[m_nLast];
    }

private:
    // Sprites are shared by every class of one shape and size.
    const SpriteSet* Sprites(const DefectStyle& style) {
        const std::pair<int, float> key(style.nShape, style.fMarkSize);
        std::unique_ptr<SpriteSet>& pSet = m_mapSprites[key];
        if (!pSet) {
            pSet.reset(new SpriteSet);
            BuildSpriteSet(style.nShape, style.fMarkSize, *pSet);
        }
        return pSet.get();
    }

    std::vector<UINT> m_vecClass;
    std::vector<ClassSlot> m_vecSlot;
    std::vector<uint32_t> m_vecDense;
    size_t m_nLast = 0;
    std::map<std::pair<int, float>, std::unique_ptr<SpriteSet>> m_mapSprites;
};

// The layer's pixels, one bit per pixel that says whether it is opaque yet, and one bit
// per block of 8 x 8 pixels that says whether all of them are.
//
// The defects are drawn front to back, the last first, each under what is already there:
// premultiplied "under" gives the same picture as drawing them in order, each over the
// ones before, but an opaque pixel needs no more work. The masks, an eighth of a byte per
// pixel and less, stay in the cache, so that a mark hidden by later ones costs a test of
// its blocks and no pixel is read for it at all: on a plate where marks pile up most of
// them are.
class Canvas {
public:
    Canvas(uint32_t* pPixels, UINT nWidth, UINT nHeight)
        : m_pPixels(pPixels), m_nWidth(static_cast<int>(nWidth)),
          m_nHeight(static_cast<int>(nHeight)), m_nMaskStride(MaskBytes(m_nWidth)),
          m_nBlockColumns((m_nWidth + kBlock - 1) / kBlock),
          m_nBlockRows((m_nHeight + kBlock - 1) / kBlock),
          m_nBlockStride(MaskBytes(m_nBlockColumns)),
          m_vecOpaque(static_cast<size_t>(m_nMaskStride) * m_nHeight, 0),
          m_vecBlockCount(static_cast<size_t>(m_nBlockColumns) * m_nBlockRows, 0),
          m_vecBlockFull(static_cast<size_t>(m_nBlockStride) * m_nBlockRows, 0) {
        // Pixels of the last blocks that lie beyond the client count as opaque from the start.
        for (int by = 0; by < m_nBlockRows; ++by)
            for (int bx = 0; bx < m_nBlockColumns; ++bx) {
                const int w = std::min(kBlock, m_nWidth - bx * kBlock);
                const int h = std::min(kBlock, m_nHeight - by * kBlock);
                m_vecBlockCount[static_cast<size_t>(by) * m_nBlockColumns + bx] =
                    static_cast<uint8_t>(kBlock * kBlock - w * h);
            }
    }

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }

    uint32_t* Row(int y) const { return m_pPixels + static_cast<size_t>(y) * m_nWidth; }
    // The mask row of pixel row y, and its bytes per row.
    const uint8_t* MaskRow(int y) const {
        return m_vecOpaque.data() + static_cast<size_t>(y) * m_nMaskStride;
    }
    int MaskStride() const { return m_nMaskStride; }

    // Whether every pixel of columns [x0, x1) and rows [y0, y1) (within the client, at most
    // kChunk blocks wide) is opaque, as far as whole blocks tell: a mark hidden by later ones
    // costs this test alone.
    bool Hidden(int x0, int y0, int x1, int y1) const {
        // Unsigned: the shifts below are then plain shifts.
        const unsigned bx0 = static_cast<unsigned>(x0) / kBlock;
        const unsigned bx1 = static_cast<unsigned>(x1 - 1) / kBlock;
        const unsigned by1 = static_cast<unsigned>(y1 - 1) / kBlock;
        const uint64_t need = (uint64_t(2) << (bx1 - bx0)) - 1;
        const uint8_t* p = m_vecBlockFull.data() + bx0 / 8;
        for (unsigned by = static_cast<unsigned>(y0) / kBlock; by <= by1; ++by)
            if (((MaskWord(p + static_cast<size_t>(by) * m_nBlockStride) >> (bx0 % 8)) & need) !=
                need)
                return false;
        return true;
    }

    // The 64 bits of a mask from byte p on: bit k is the pixel (or block) k columns on from
    // the first of that byte.
    static uint64_t MaskWord(const uint8_t* p) {
        uint64_t v;
        if (IsLittleEndian()) {
            std::memcpy(&v, p, sizeof(v));
        } else {
            v = 0;
            for (int k = 0; k < 8; ++k)
                v |= static_cast<uint64_t>(p[k]) << (8 * k);
        }
        return v;
    }

    // One pixel of row pRow (row y) of the class at the given coverage, under what the pixel
    // holds.
    void Put(uint32_t* pRow, int x, int y, const ClassSlot& slot, unsigned nCoverage) {
        uint32_t& dst = pRow[x];
        const unsigned nDstAlpha = Alpha(dst);
        if (nDstAlpha == 255u)
            return;
        const unsigned a =
            slot.nOpacity == 255u ? nCoverage : (nCoverage * slot.nOpacity + 127u) / 255u;
        if (a == 255u) {
            // Covered whole by an opaque class: the commonest case, the pixel's final value.
            dst = nDstAlpha == 0u ? slot.nOpaque : dst + ScalePixel(slot.nOpaque, 255u - nDstAlpha);
        } else {
            if (a == 0u)
                return;
            const uint32_t src = ScalePixel(slot.nOpaque, a);
            dst = nDstAlpha == 0u ? src : dst + ScalePixel(src, 255u - nDstAlpha);
        }
        if (Alpha(dst) == 255u)
            BecameOpaque(x, y);
    }

private:
    // Blocks of kBlock x kBlock pixels: a 5-pixel mark meets one to four of them.
    static constexpr int kBlock = 8;

    // Bytes per mask row of n bits, with room for a word read from its last byte.
    static int MaskBytes(int n) { return (n + 7) / 8 + 8; }

    // The alpha byte is the fourth in memory, whatever the machine's byte order.
    static unsigned Alpha(const uint32_t& pixel) {
        return reinterpret_cast<const uint8_t*>(&pixel)[3];
    }

    // A pixel became opaque: its bit, and its block's count (and bit, when it is full).
    // Rare beside the tests, and kept out of line so that Put stays small.
    void BecameOpaque(int x, int y);

    uint32_t* m_pPixels;
    int m_nWidth, m_nHeight;
    int m_nMaskStride;
    int m_nBlockColumns, m_nBlockRows, m_nBlockStride;
    std::vector<uint8_t> m_vecOpaque;     // one bit per pixel
    std::vector<uint8_t> m_vecBlockCount; // opaque pixels per block
    std::vector<uint8_t> m_vecBlockFull;  // one bit per block whose pixels are all opaque
};

void Canvas::BecameOpaque(int x, int y) {
    m_vecOpaque[static_cast<size_t>(y) * m_nMaskStride + x / 8] |=
        static_cast<uint8_t>(1u << (x % 8));
    const int bx = x / kBlock, by = y / kBlock;
    if (++m_vecBlockCount[static_cast<size_t>(by) * m_nBlockColumns + bx] == kBlock * kBlock)
        m_vecBlockFull[static_cast<size_t>(by) * m_nBlockStride + bx / 8] |=
            static_cast<uint8_t>(1u << (bx % 8));
}

// Where a point defect's sprite goes: its top-left pixel and its phases.
struct MarkPlace {
    int x0, y0;
    int px, py;
};

// False when the mark lies outside the client (or its position is not a number); a mark
// just beside it may still be placed, and then draws nothing.
bool PlaceMark(const ClassSlot& slot, D2D1_POINT_2F ptCentre, int nWidth, int nHeight,
               MarkPlace& place) {
    const float fx = ptCentre.x * kPhases + slot.fQuarterOffset;
    const float fy = ptCentre.y * kPhases + slot.fQuarterOffset;
    if (!(fx >= 0.0f && fy >= 0.0f && fx < static_cast<float>(kPhases * nWidth + kQuarterBias) &&
          fy < static_cast<float>(kPhases * nHeight + kQuarterBias)))
        return false;
    const unsigned qx = static_cast<unsigned>(fx), qy = static_cast<unsigned>(fy);
    place.x0 = static_cast<int>(qx / kPhases) - kQuarterBias / kPhases;
    place.y0 = static_cast<int>(qy / kPhases) - kQuarterBias / kPhases;
    place.px = static_cast<int>(qx % kPhases);
    place.py = static_cast<int>(qy % kPhases);
    return true;
}

// Stamps the sprite, clipped to the client. A mark wholly inside the client's width finds
// the pixels it still has to draw from the masks; one across its left or right edge (rare)
// goes pixel by pixel.
void StampMark(Canvas& canvas, const ClassSlot& slot, const MarkPlace& place) {
    const SpriteSet& set = *slot.pSprites;
    const int n = set.nSide;
    const int x0 = place.x0, y0 = place.y0;
    if (x0 >= 0 && y0 >= 0 && x0 + n <= canvas.Width() && y0 + n <= canvas.Height()) {
        // Wholly inside the client, nearly every mark: a hidden one ends at the block test.
        if (canvas.Hidden(x0, y0, x0 + n, y0 + n))
            return;
        // Mask bits from the mark's first column on: the word at its byte, shifted. Every
        // value the loop needs is a local: the pixel and mask writes could alias members.
        const uint8_t* pSprite = set.Sprite(place.px, place.py);
        const int nShift = x0 % 8;
        const int nStride = canvas.MaskStride();
        const int nChunks = set.nChunks;
        const uint64_t* pMasks = set.RowMasks(place.px, place.py);
        const uint8_t* pMaskRow = canvas.MaskRow(y0) + x0 / 8;
        for (int j = 0; j < n; ++j, pMaskRow += nStride, pMasks += nChunks) {
            for (int c = 0; c < nChunks; ++c) {
                uint64_t bits =
                    pMasks[c] & ~(Canvas::MaskWord(pMaskRow + c * (kChunk / 8)) >> nShift);
                if (bits == 0)
                    continue;
                uint32_t* pRow = canvas.Row(y0 + j);
                const uint8_t* pCov = pSprite + j * n;
                do {
                    const int i = c * kChunk + LowestBit(bits);
                    canvas.Put(pRow, x0 + i, y0 + j, slot, pCov[i]);
                    bits &= bits - 1;
                } while (bits != 0);
            }
        }
        return;
    }
    // Across an edge of the client: pixel by pixel, clipped.
    const uint8_t* pSprite = set.Sprite(place.px, place.py);
    const int i0 = std::max(0, -x0), i1 = std::min(n, canvas.Width() - x0);
    const int j0 = std::max(0, -y0), j1 = std::min(n, canvas.Height() - y0);
    for (int j = j0; j < j1; ++j) {
        uint32_t* pRow = canvas.Row(y0 + j);
        const uint8_t* pCov = pSprite + j * n;
        for (int i = i0; i < i1; ++i)
            if (pCov[i] != 0)
                canvas.Put(pRow, x0 + i, y0 + j, slot, pCov[i]);
    }
}

// How much of the pixel span [p, p + 1) the interval [a, b] covers.
inline float Overlap(float a, float b, int p) {
    return std::min(b, static_cast<float>(p + 1)) - std::max(a, static_cast<float>(p));
}

// A sized defect: its rectangle, with the exact coverage of the pixels its edges cross.
void FillBox(Canvas& canvas, const ClassSlot& slot, const ClientBox& box) {
    const float x0 = std::max(box.x0, 0.0f),
                x1 = std::min(box.x1, static_cast<float>(canvas.Width()));
    const float y0 = std::max(box.y0, 0.0f),
                y1 = std::min(box.y1, static_cast<float>(canvas.Height()));
    if (!(x0 < x1 && y0 < y1))
        return;
    const int ix0 = static_cast<int>(std::floor(x0)), ix1 = static_cast<int>(std::ceil(x1));
    const int iy0 = static_cast<int>(std::floor(y0)), iy1 = static_cast<int>(std::ceil(y1));
    const float fFirst = Overlap(x0, x1, ix0), fLast = Overlap(x0, x1, ix1 - 1);
    // The pixels still to draw come from the mask, kChunk at a time, so that a box under
    // opaque marks or boxes costs a mask read per kChunk pixels of it.
    for (int y = iy0; y < iy1; ++y) {
        const float fRow = Overlap(y0, y1, y);
        const unsigned nInner = static_cast<unsigned>(fRow * 255.0f + 0.5f);
        const unsigned nFirst = static_cast<unsigned>(fFirst * fRow * 255.0f + 0.5f);
        const unsigned nLast = static_cast<unsigned>(fLast * fRow * 255.0f + 0.5f);
        uint32_t* pRow = canvas.Row(y);
        const uint8_t* pMaskRow = canvas.MaskRow(y);
        for (int x = ix0; x < ix1; x += kChunk) {
            const int n = std::min(kChunk, ix1 - x);
            uint64_t bits =
                ~(Canvas::MaskWord(pMaskRow + x / 8) >> (x % 8)) & ((uint64_t(1) << n) - 1);
            while (bits != 0) {
                const int i = x + LowestBit(bits);
                canvas.Put(pRow, i, y, slot, i == ix0 ? nFirst : i == ix1 - 1 ? nLast : nInner);
                bits &= bits - 1;
            }
        }
    }
}

} // namespace

uint32_t PremultipliedPixel(UINT nColor, unsigned nAlpha) {
    const unsigned r = (nColor >> 16) & 0xFF, g = (nColor >> 8) & 0xFF, b = nColor & 0xFF;
    const uint8_t bytes[4] = {static_cast<uint8_t>((b * nAlpha + 127) / 255),
                              static_cast<uint8_t>((g * nAlpha + 127) / 255),
                              static_cast<uint8_t>((r * nAlpha + 127) / 255),
                              static_cast<uint8_t>(nAlpha)};
    uint32_t nPixel;
    std::memcpy(&nPixel, bytes, sizeof(nPixel));
    return nPixel;
}

void RasteriseDefectMarks(const DefectRasterScene& scene, uint32_t* pPixels) {
    ClassTable table(scene, true);
    Canvas canvas(pPixels, scene.nWidth, scene.nHeight);
    for (size_t n = scene.nCount; n-- > 0;) {
        const CDrawData_Defect& d = scene.pDefects[n];
        // Point defects first: their size is finite, so only the position needs testing.
        const bool bPoint = IsPointDefect(d);
        if (bPoint ? !(std::isfinite(d.m_ptPos.x) && std::isfinite(d.m_ptPos.y))
                   : !IsUsableDefect(d))
            continue;
        const ClassSlot& slot = table.Slot(d.m_nClass);
        if (!slot.bVisible)
            continue;
        if (bPoint) {
            MarkPlace place;
            if (PlaceMark(slot, ViewPoint(scene.matView, d.m_ptPos.x, d.m_ptPos.y), canvas.Width(),
                          canvas.Height(), place))
                StampMark(canvas, slot, place);
        } else {
            FillBox(canvas, slot, SizedDefectBox(d, scene.matView));
        }
    }
}

size_t CountDefectDensity(const DefectRasterScene& scene, std::vector<UINT>& vecCount,
                          UINT& nColumns, UINT& nRows) {
    nColumns = (scene.nWidth + GDM_DENSITY_CELL - 1) / GDM_DENSITY_CELL;
    nRows = (scene.nHeight + GDM_DENSITY_CELL - 1) / GDM_DENSITY_CELL;
    vecCount.assign(static_cast<size_t>(nColumns) * nRows, 0);
    ClassTable table(scene, false);
    const float fWidth = static_cast<float>(scene.nWidth);
    const float fHeight = static_cast<float>(scene.nHeight);
    size_t nCounted = 0;
    for (size_t i = 0; i < scene.nCount; ++i) {
        const CDrawData_Defect& d = scene.pDefects[i];
        if (!IsUsableDefect(d) || !table.Slot(d.m_nClass).bVisible)
            continue;
        const D2D1_POINT_2F c = ViewPoint(scene.matView, d.m_ptPos.x, d.m_ptPos.y);
        if (!(c.x >= 0.0f && c.x < fWidth && c.y >= 0.0f && c.y < fHeight))
            continue;
        const UINT col = static_cast<UINT>(c.x) / GDM_DENSITY_CELL;
        const UINT row = static_cast<UINT>(c.y) / GDM_DENSITY_CELL;
        ++vecCount[static_cast<size_t>(row) * nColumns + col];
        ++nCounted;
    }
    return nCounted;
}

UINT DensityRampColor(float t) {
    // Five stops of a perceptually even ramp from dark violet to yellow.
    static const unsigned kStops[5][3] = {
        {68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};
    t = std::min(1.0f, std::max(0.0f, t)) * 4.0f;
    const int k = std::min(3, static_cast<int>(t));
    const float f = t - static_cast<float>(k);
    UINT nColor = 0;
    for (int c = 0; c < 3; ++c) {
        const float v = kStops[k][c] + (static_cast<float>(kStops[k + 1][c]) - kStops[k][c]) * f;
        nColor = (nColor << 8) | static_cast<UINT>(v + 0.5f);
    }
    return nColor;
}

UINT RasteriseDensity(const std::vector<UINT>& vecCount, UINT nColumns, UINT nRows, UINT nWidth,
                      UINT nHeight, uint32_t* pPixels) {
    UINT nMax = 0;
    for (size_t k = 0; k < vecCount.size(); ++k)
        nMax = std::max(nMax, vecCount[k]);
    if (nMax == 0)
        return 0;
    const double fLogMax = std::log1p(static_cast<double>(nMax));
    for (UINT row = 0; row < nRows; ++row)
        for (UINT col = 0; col < nColumns; ++col) {
            const UINT n = vecCount[static_cast<size_t>(row) * nColumns + col];
            if (n == 0)
                continue;
            const float t = static_cast<float>(std::log1p(static_cast<double>(n)) / fLogMax);
            const uint32_t nPixel = PremultipliedPixel(DensityRampColor(t), kDensityAlpha);
            const UINT x0 = col * GDM_DENSITY_CELL, y0 = row * GDM_DENSITY_CELL;
            const UINT x1 = std::min(nWidth, x0 + GDM_DENSITY_CELL);
            const UINT y1 = std::min(nHeight, y0 + GDM_DENSITY_CELL);
            for (UINT y = y0; y < y1; ++y)
                std::fill(pPixels + static_cast<size_t>(y) * nWidth + x0,
                          pPixels + static_cast<size_t>(y) * nWidth + x1, nPixel);
        }
    return nMax;
}
