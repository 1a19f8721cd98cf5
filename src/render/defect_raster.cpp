// The defect rasteriser: mark sprites stamped at quarter-pixel phases, sized defects as
// spans with exact edge coverage, and the density grid with its colour ramp.
#include "render/defect_raster.h"

#include "control/defect_index.h"
#include "render/defect_marks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <cstring>
#include <limits>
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
// does not depend on the byte order. The bytes are spread into the 16-bit lanes of a 64-bit
// word (the first and third low, the second and fourth high), where each product and its
// rounding fit without touching the next lane.
inline uint32_t ScalePixel(uint32_t p, unsigned a) {
    const uint64_t kLanes = 0x00FF00FF00FF00FFull;
    uint64_t v = ((static_cast<uint64_t>(p & 0xFF00FF00u) << 24) | (p & 0x00FF00FFu)) * a +
                 0x0080008000800080ull;
    v = ((v + ((v >> 8) & kLanes)) >> 8) & kLanes;
    return static_cast<uint32_t>(v | (v >> 24));
}

// The canvas keeps which pixels are opaque in tiles of kTile x kTile pixels, one 64-bit
// word each (bit kTile * row + column).
const int kTile = 8;
// Columns of a row taken at a time: bit masks of up to this many pixels, from any column,
// fit in a 64-bit word with the bits before them in their first tile.
const int kChunk = 56;
// Sprites up to this many pixels a side are stamped a tile at a time: wherever they lie in
// their first tile, they reach at most two tiles each way.
const int kTileSprite = kTile + 1;

// One shape at one size: a coverage square per phase pair, kPhases x kPhases of them.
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
    // For sprites of at most kTileSprite pixels a side: per phase pair and place (ox, oy) of
    // the sprite's first pixel in its tile, the pixels it covers in each of the 2 x 2 tiles
    // it reaches, left to right and top to bottom; and the coverage per phase pair in rows
    // of kTileRow bytes, so that a tile's bit b = 8 * row + column is at b + (b & ~7) from
    // the tile's first pixel.
    static constexpr int kTileRow = 2 * kTile;
    std::vector<uint64_t> vecTileMask;
    std::vector<uint64_t> vecTileWhole; // the same for the pixels it covers whole
    std::vector<uint8_t> vecTileCoverage;
    const uint8_t* TileCoverage(int px, int py) const {
        return vecTileCoverage.data() +
               static_cast<size_t>(py * kPhases + px) * kTileRow * kTileRow;
    }
    size_t TilePlace(int px, int py, int ox, int oy) const {
        return ((static_cast<size_t>(py * kPhases + px) * kTile + oy) * kTile + ox) * 4;
    }
    const uint64_t* TileMasks(int px, int py, int ox, int oy) const {
        return vecTileMask.data() + TilePlace(px, py, ox, oy);
    }
    const uint64_t* TileWholeMasks(int px, int py, int ox, int oy) const {
        return vecTileWhole.data() + TilePlace(px, py, ox, oy);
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
    if (set.nSide > kTileSprite)
        return;
    set.vecTileCoverage.assign(
        static_cast<size_t>(kPhases * kPhases) * SpriteSet::kTileRow * SpriteSet::kTileRow, 0);
    for (int py = 0; py < kPhases; ++py)
        for (int px = 0; px < kPhases; ++px)
            for (int j = 0; j < set.nSide; ++j)
                std::memcpy(const_cast<uint8_t*>(set.TileCoverage(px, py)) +
                                j * SpriteSet::kTileRow,
                            set.Sprite(px, py) + j * set.nSide, static_cast<size_t>(set.nSide));
    set.vecTileMask.assign(static_cast<size_t>(kPhases * kPhases) * kTile * kTile * 4, 0);
    set.vecTileWhole.assign(set.vecTileMask.size(), 0);
    for (int py = 0; py < kPhases; ++py)
        for (int px = 0; px < kPhases; ++px) {
            const uint8_t* pCov = set.Sprite(px, py);
            for (int oy = 0; oy < kTile; ++oy)
                for (int ox = 0; ox < kTile; ++ox) {
                    uint64_t* pTiles = &set.vecTileMask[set.TilePlace(px, py, ox, oy)];
                    uint64_t* pWhole = &set.vecTileWhole[set.TilePlace(px, py, ox, oy)];
                    for (int j = 0; j < set.nSide; ++j)
                        for (int i = 0; i < set.nSide; ++i)
                            if (pCov[j * set.nSide + i] != 0) {
                                const int x = ox + i, y = oy + j;
                                const uint64_t nBit = uint64_t(1)
                                                      << (y % kTile * kTile + x % kTile);
                                pTiles[(y / kTile) * 2 + x / kTile] |= nBit;
                                if (pCov[j * set.nSide + i] == 255)
                                    pWhole[(y / kTile) * 2 + x / kTile] |= nBit;
                            }
                }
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
    float fQuarterOffset; // what placing adds to a centre in quarter pixels
    uint32_t nOpaque;     // the colour at full alpha, premultiplied
    unsigned nOpacity;    // 0 to 255
    const SpriteSet* pSprites;
    int nSide;        // its sprites' side in pixels
    bool bTileSprite; // whether its sprites are stamped a tile at a time
    size_t nColors;   // its colour table in ClassTable, or kNoColors
};

// Colour tables made for one build at the most (a kilobyte each): distinct colours and
// opacities beyond them share one table, made again for each mark that needs it.
const size_t kColorTables = 4096;
const size_t kNoColors = ~size_t(0);

// A class's colour at each coverage from 0 to 255, premultiplied: what a pixel of that
// coverage takes.
void FillColors(const ClassSlot& slot, uint32_t* pColors) {
    for (unsigned c = 0; c < 256; ++c)
        pColors[c] =
            ScalePixel(slot.nOpaque, slot.nOpacity == 255u ? c : (c * slot.nOpacity + 127u) / 255u);
}

// The styles of the classes present, found by class number.
class ClassTable {
public:
    ClassTable(const DefectRasterScene& scene, bool bWithSprites) {
        const std::vector<std::pair<UINT, size_t>>& counts = *scene.pClassCounts;
        m_vecClass.reserve(counts.size());
        m_vecSlot.reserve(counts.size());
        m_vecPlaceOffset.reserve(counts.size());
        for (size_t k = 0; k < counts.size(); ++k) {
            const DefectStyle style = ResolveDefectStyle(*scene.pClasses, counts[k].first);
            ClassSlot slot;
            slot.bVisible = style.bVisible && style.fOpacity > 0.0f;
            slot.fSize = style.fMarkSize;
            slot.fQuarterOffset = QuarterOffset(style.fMarkSize);
            slot.nOpaque = PremultipliedPixel(style.nColor, 255);
            slot.nOpacity = static_cast<unsigned>(style.fOpacity * 255.0f + 0.5f);
            slot.pSprites = bWithSprites && slot.bVisible ? Sprites(style) : NULL;
            slot.nSide = slot.pSprites != NULL ? slot.pSprites->nSide : 0;
            slot.bTileSprite = slot.pSprites != NULL && slot.nSide <= kTileSprite;
            slot.nColors = bWithSprites && slot.bVisible ? Colors(slot) : kNoColors;
            m_vecClass.push_back(counts[k].first);
            m_vecSlot.push_back(slot);
            m_vecPlaceOffset.push_back(slot.bVisible ? slot.fQuarterOffset
                                                     : std::numeric_limits<float>::quiet_NaN());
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
    uint32_t SlotIndex(UINT nClass) {
        if (!m_vecDense.empty())
            return m_vecDense[nClass];
        if (m_nLast >= m_vecClass.size() || m_vecClass[m_nLast] != nClass)
            m_nLast =
                static_cast<size_t>(std::lower_bound(m_vecClass.begin(), m_vecClass.end(), nClass) -
                                    m_vecClass.begin());
        return static_cast<uint32_t>(m_nLast);
    }
    // A slot for any class, in a table that is not empty: its own for a class the index
    // counted, some other for one it did not (only an unusable defect has such a class, and
    // a point defect's centre that is not finite is never placed).
    uint32_t AnySlot(UINT nClass) {
        if (nClass < m_vecDense.size())
            return m_vecDense[nClass];
        if (!m_vecDense.empty())
            return 0;
        const uint32_t nSlot = SlotIndex(nClass);
        return nSlot < m_vecSlot.size() ? nSlot : static_cast<uint32_t>(m_vecSlot.size() - 1);
    }
    bool Empty() const { return m_vecSlot.empty(); }
    uint32_t Size() const { return static_cast<uint32_t>(m_vecSlot.size()); }
    // Per slot, what placing adds to a centre in quarter pixels; not a number for a class
    // that is not drawn, so that its defects are never placed.
    const float* PlaceOffsets() const { return m_vecPlaceOffset.data(); }
    const ClassSlot& Slot(UINT nClass) { return m_vecSlot[SlotIndex(nClass)]; }
    const ClassSlot& At(uint32_t nSlot) const { return m_vecSlot[nSlot]; }
    // The colour table of a visible class, for the marks.
    const uint32_t* ColorTable(uint32_t nSlot) {
        const ClassSlot& slot = m_vecSlot[nSlot];
        if (slot.nColors != kNoColors)
            return &m_vecColors[slot.nColors * 256];
        if (m_nSharedSlot != nSlot) {
            FillColors(slot, m_aShared);
            m_nSharedSlot = nSlot;
        }
        return m_aShared;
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
    // Colour tables are shared by every class of one colour and opacity.
    size_t Colors(const ClassSlot& slot) {
        const std::pair<uint32_t, unsigned> key(slot.nOpaque, slot.nOpacity);
        std::map<std::pair<uint32_t, unsigned>, size_t>::const_iterator it = m_mapColors.find(key);
        if (it != m_mapColors.end())
            return it->second;
        if (m_mapColors.size() == kColorTables)
            return kNoColors;
        const size_t nTable = m_mapColors.size();
        m_vecColors.resize((nTable + 1) * 256);
        FillColors(slot, &m_vecColors[nTable * 256]);
        m_mapColors[key] = nTable;
        return nTable;
    }

    std::vector<UINT> m_vecClass;
    std::vector<ClassSlot> m_vecSlot;
    std::vector<float> m_vecPlaceOffset;
    std::vector<uint32_t> m_vecDense;
    size_t m_nLast = 0;
    std::map<std::pair<int, float>, std::unique_ptr<SpriteSet>> m_mapSprites;
    std::vector<uint32_t> m_vecColors; // 256 entries a table
    std::map<std::pair<uint32_t, unsigned>, size_t> m_mapColors;
    uint32_t m_aShared[256];               // the table of a class beyond kColorTables
    uint32_t m_nSharedSlot = ~uint32_t(0); // whose it is
};

// The alpha byte is the fourth in memory, whatever the machine's byte order.
inline unsigned AlphaOf(uint32_t nPixel) {
    return IsLittleEndian() ? nPixel >> 24 : nPixel & 0xFFu;
}

// The colour src (premultiplied) put under the pixel dst; true when the pixel became
// opaque. Premultiplied "under" gives the same picture as drawing in order, each over the
// ones before. Without branches: an untouched pixel is 0, which takes the colour whole, and
// a transparent colour or an opaque pixel changes nothing.
inline bool BlendUnder(uint32_t& dst, uint32_t src) {
    const uint32_t nDst = dst;
    const uint32_t nOut = nDst + ScalePixel(src, 255u - AlphaOf(nDst));
    dst = nOut;
    return AlphaOf(nOut) == 255u;
}

// The layer's pixels, which of them are opaque, in tiles of kTile x kTile pixels, one word
// each, and one bit per tile that says whether all of its pixels are.
//
// The defects are drawn front to back, the last first, each under what is already there:
// an opaque pixel needs no more work. The masks, an eighth of a byte per pixel and less,
// stay in the cache, so that a mark hidden by later ones costs a test of its tiles and no
// pixel is read for it at all: on a plate where marks pile up most of them are.
//
// The layer is drawn in bands of kBandRows rows (see BandBins), so that a band's pixels are
// in the cache while it is drawn. The buffer need not be transparent beforehand: a second
// mask keeps which pixels were written, a pixel's first colour is stored without reading
// it, and the pixels nothing was written to are cleared at the end.
class Canvas {
public:
    // Rows of one band: whole tiles.
    static constexpr int kBandRows = 4 * kTile;

    Canvas(uint32_t* pPixels, UINT nWidth, UINT nHeight)
        : m_pPixels(pPixels), m_nWidth(static_cast<int>(nWidth)),
          m_nHeight(static_cast<int>(nHeight)), m_nTileColumns((m_nWidth + kTile - 1) / kTile),
          m_nTileRows((m_nHeight + kTile - 1) / kTile), m_nTileStride(m_nTileColumns + 1),
          m_nFullStride((m_nTileStride + 7) / 8 + 8),
          m_vecTile(static_cast<size_t>(m_nTileStride) * (m_nTileRows + 1), 0),
          m_vecFull(static_cast<size_t>(m_nFullStride) * (m_nTileRows + 1), 0),
          m_vecTouched(m_vecTile.size(), 0) {
        for (int b = 0; b < kTile * kTile; ++b)
            m_aTileOffset[b] = static_cast<size_t>(b / kTile) * m_nWidth + b % kTile;
        // Pixels beyond the client, in its last tiles and in the column and row of tiles past
        // them (which a tile-sized sprite at the edge may reach), count as opaque from the
        // start.
        for (int ty = 0; ty <= m_nTileRows; ++ty)
            for (int tx = 0; tx <= m_nTileColumns; ++tx) {
                const int w = std::max(0, std::min(kTile, m_nWidth - tx * kTile));
                const int h = std::max(0, std::min(kTile, m_nHeight - ty * kTile));
                const uint64_t nRow = w == kTile ? 0xFFu : (1u << w) - 1;
                uint64_t nInside = 0;
                for (int j = 0; j < h; ++j)
                    nInside |= nRow << (j * kTile);
                if (nInside != ~uint64_t(0)) {
                    AddOpaque(tx, ty, ~nInside);
                    Touch(tx, ty, ~nInside);
                }
            }
    }

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    int Bands() const { return (m_nHeight + kBandRows - 1) / kBandRows; }

    uint32_t* Row(int y) const { return m_pPixels + static_cast<size_t>(y) * m_nWidth; }
    // Bit b = 8 * row + column of a tile: the pixel's offset from the tile's first pixel.
    const size_t* TileOffsets() const { return m_aTileOffset; }
    // The opaque pixels of a tile (within the client or one past its last column or row).
    uint64_t Tile(int tx, int ty) const {
        return m_vecTile[static_cast<size_t>(ty) * m_nTileStride + tx];
    }

    // Whether every pixel of columns [x0, x1) and rows [y0, y1), a non-empty box within the
    // client at most kChunk tiles wide (a mark meets at most ten), is opaque, as far as
    // whole tiles tell.
    bool Hidden(int x0, int y0, int x1, int y1) const {
        // Unsigned: the shifts and divisions below are then plain shifts.
        const unsigned tx0 = static_cast<unsigned>(x0) / kTile;
        const unsigned tx1 = static_cast<unsigned>(x1 - 1) / kTile;
        const unsigned ty0 = static_cast<unsigned>(y0) / kTile;
        const unsigned ty1 = static_cast<unsigned>(y1 - 1) / kTile;
        const uint64_t need = (uint64_t(2) << (tx1 - tx0)) - 1;
        const unsigned nShift = tx0 % 8;
        const uint8_t* p = m_vecFull.data() + static_cast<size_t>(ty0) * m_nFullStride + tx0 / 8;
        for (unsigned ty = ty0; ty <= ty1; ++ty, p += m_nFullStride)
            if (((LoadWord(p) >> nShift) & need) != need)
                return false;
        return true;
    }
    // The same for a box of any width.
    bool BoxHidden(int x0, int y0, int x1, int y1) const {
        for (int x = x0; x < x1; x += kChunk * kTile)
            if (!Hidden(x, y0, std::min(x1, x + kChunk * kTile), y1))
                return false;
        return true;
    }

    // Bit k: whether pixel (x + k, y) is opaque, for k below n (at most kChunk, within the
    // client's tiles); the bits above are undefined.
    uint64_t RowBits(int x, int y, int n) const { return RowMask(m_vecTile, x, y, n); }

    // The written pixels of a tile, and pixels of it written.
    uint64_t Touched(int tx, int ty) const {
        return m_vecTouched[static_cast<size_t>(ty) * m_nTileStride + tx];
    }
    void Touch(int tx, int ty, uint64_t nBits) {
        m_vecTouched[static_cast<size_t>(ty) * m_nTileStride + tx] |= nBits;
    }
    // Of the pixels (x + k, y) for each bit k of nBits (k below n, at most kChunk, within
    // the client), those not written yet, which are now cleared and counted as written.
    uint64_t TouchRow(int x, int y, int n, uint64_t nBits) {
        const uint64_t nFresh = nBits & ~RowMask(m_vecTouched, x, y, n);
        uint32_t* pRow = Row(y) + x;
        for (uint64_t v = nFresh; v != 0; v &= v - 1)
            pRow[LowestBit(v)] = 0;
        ForRowTiles(x, y, nFresh,
                    [this](int tx, int ty, uint64_t nTileBits) { Touch(tx, ty, nTileBits); });
        return nFresh;
    }
    // Clears every pixel that nothing was written to.
    void ClearUntouched() {
        for (int y = 0; y < m_nHeight; ++y) {
            const uint64_t* pTiles =
                m_vecTouched.data() + static_cast<size_t>(y / kTile) * m_nTileStride;
            const unsigned nShift = static_cast<unsigned>(y % kTile) * kTile;
            uint32_t* pRow = Row(y);
            for (int x = 0; x < m_nWidth;) {
                const unsigned nByte = static_cast<unsigned>(pTiles[x / kTile] >> nShift) & 0xFFu;
                if (nByte == 0xFFu) {
                    x += kTile;
                } else if (nByte == 0u) {
                    // A run of tiles with nothing written in this row (all within the client).
                    int x1 = x + kTile;
                    while (x1 < m_nWidth && ((pTiles[x1 / kTile] >> nShift) & 0xFFu) == 0u)
                        x1 += kTile;
                    x1 = std::min(x1, m_nWidth);
                    std::memset(pRow + x, 0, static_cast<size_t>(x1 - x) * sizeof(uint32_t));
                    x = x1;
                } else {
                    for (int i = 0; i < kTile && x + i < m_nWidth; ++i)
                        if (((nByte >> i) & 1u) == 0u)
                            pRow[x + i] = 0;
                    x += kTile;
                }
            }
        }
    }

    // Pixels of tile (tx, ty) became opaque, and maybe the tile whole.
    void AddOpaque(int tx, int ty, uint64_t nBits) {
        uint64_t& nTile = m_vecTile[static_cast<size_t>(ty) * m_nTileStride + tx];
        nTile |= nBits;
        if (nTile == ~uint64_t(0))
            m_vecFull[static_cast<size_t>(ty) * m_nFullStride + tx / 8] |=
                static_cast<uint8_t>(1u << (tx % 8));
    }
    // Pixels (x + k, y) became opaque for each bit k of nBits (at most kChunk of them).
    void AddOpaqueRow(int x, int y, uint64_t nBits) {
        ForRowTiles(x, y, nBits,
                    [this](int tx, int ty, uint64_t nTileBits) { AddOpaque(tx, ty, nTileBits); });
    }

    // The 64 bits from byte p on, the first byte lowest.
    static uint64_t LoadWord(const uint8_t* p) {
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

private:
    // Bit k: the mask's bit of pixel (x + k, y), for k below n (as RowBits).
    uint64_t RowMask(const std::vector<uint64_t>& vecMask, int x, int y, int n) const {
        const uint64_t* p =
            vecMask.data() + static_cast<size_t>(y / kTile) * m_nTileStride + x / kTile;
        const unsigned nShift = static_cast<unsigned>(y % kTile) * kTile;
        const int nTiles = (x % kTile + n + kTile - 1) / kTile;
        uint64_t v = 0;
        for (int k = 0; k < nTiles; ++k)
            v |= ((p[k] >> nShift) & 0xFFu) << (kTile * k);
        return v >> (x % kTile);
    }
    // Calls tile(tx, ty, bits) with each tile's share of the pixels (x + k, y), bit k of
    // nBits (at most kChunk of them).
    template <class Tile> static void ForRowTiles(int x, int y, uint64_t nBits, Tile tile) {
        const uint64_t nShifted = nBits << (x % kTile);
        const int nShift = y % kTile * kTile;
        for (uint64_t v = nShifted; v != 0;) {
            const int k = LowestBit(v) / kTile;
            tile(x / kTile + k, y / kTile, ((v >> (kTile * k)) & 0xFFu) << nShift);
            v &= ~(uint64_t(0xFF) << (kTile * k));
        }
    }

    uint32_t* m_pPixels;
    int m_nWidth, m_nHeight;
    int m_nTileColumns, m_nTileRows;
    int m_nTileStride;                  // tiles per row of them, one past the client's
    int m_nFullStride;                  // bytes per row of m_vecFull
    std::vector<uint64_t> m_vecTile;    // the opaque pixels of each tile
    std::vector<uint8_t> m_vecFull;     // one bit per tile whose pixels are all opaque
    std::vector<uint64_t> m_vecTouched; // the written pixels of each tile
    size_t m_aTileOffset[kTile * kTile];
};

// Where a point defect's sprite goes: its top-left pixel and its phases.
struct MarkPlace {
    int x0, y0;
    int px, py;
};

// Whether a mark of at most kTileSprite pixels a side, at x0, y0 >= 0, has nothing left to
// draw: each of its tiles' pixels that it covers is opaque.
bool TilesHidden(const Canvas& canvas, const SpriteSet& set, const MarkPlace& place) {
    const int tx = place.x0 / kTile, ty = place.y0 / kTile;
    const uint64_t* pMasks = set.TileMasks(place.px, place.py, place.x0 % kTile, place.y0 % kTile);
    return (pMasks[0] & ~canvas.Tile(tx, ty)) == 0 && (pMasks[1] & ~canvas.Tile(tx + 1, ty)) == 0 &&
           (pMasks[2] & ~canvas.Tile(tx, ty + 1)) == 0 &&
           (pMasks[3] & ~canvas.Tile(tx + 1, ty + 1)) == 0;
}

// The pixels still to draw of one tile of a tile-sized mark: the mark's bits there, less
// the opaque ones. pTile is the tile's first pixel, nCoverage where that pixel's coverage
// would lie in the sprite's rows of kTileRow (only covered pixels are read). A pixel not
// written yet takes the colour as it is, and is opaque where the mark covers it whole
// (nWhole, for an opaque class); the others blend under what they hold.
inline void StampTile(Canvas& canvas, int tx, int ty, uint64_t nMask, uint64_t nWhole,
                      uint32_t* pTile, const uint8_t* pCoverage, int nCoverage,
                      const uint32_t* pColors, const size_t* pOffsets) {
    const uint64_t bits = nMask & ~canvas.Tile(tx, ty);
    if (bits == 0)
        return;
    const uint64_t nTouched = canvas.Touched(tx, ty);
    uint64_t nNewlyOpaque = bits & ~nTouched & nWhole;
    for (uint64_t v = bits & ~nTouched; v != 0; v &= v - 1) {
        const int b = LowestBit(v);
        pTile[pOffsets[b]] = pColors[pCoverage[nCoverage + b + (b & ~(kTile - 1))]];
    }
    for (uint64_t v = bits & nTouched; v != 0; v &= v - 1) {
        const int b = LowestBit(v);
        const uint32_t src = pColors[pCoverage[nCoverage + b + (b & ~(kTile - 1))]];
        nNewlyOpaque |= static_cast<uint64_t>(BlendUnder(pTile[pOffsets[b]], src)) << b;
    }
    canvas.Touch(tx, ty, bits);
    if (nNewlyOpaque != 0)
        canvas.AddOpaque(tx, ty, nNewlyOpaque);
}

// A mark of at most kTileSprite pixels a side at x0, y0 >= 0, in the tile rows from ty0 on
// and before ty1: the pixels still to draw of each of its 2 x 2 tiles, with one mask each.
void StampTiles(Canvas& canvas, const SpriteSet& set, const uint32_t* pColors, bool bOpaque,
                const MarkPlace& place, int ty0, int ty1) {
    const unsigned ux = static_cast<unsigned>(place.x0), uy = static_cast<unsigned>(place.y0);
    const int ox = static_cast<int>(ux % kTile), oy = static_cast<int>(uy % kTile);
    const int tx = static_cast<int>(ux / kTile), ty = static_cast<int>(uy / kTile);
    const uint8_t* pCoverage = set.TileCoverage(place.px, place.py);
    const uint64_t* pMasks = set.TileMasks(place.px, place.py, ox, oy);
    const uint64_t* pWhole = set.TileWholeMasks(place.px, place.py, ox, oy);
    const uint64_t nOpaque = bOpaque ? ~uint64_t(0) : 0;
    const size_t* pOffsets = canvas.TileOffsets();
    const int kRow = SpriteSet::kTileRow;
    uint32_t* pTile = canvas.Row(ty * kTile) + static_cast<size_t>(tx) * kTile;
    const int nCoverage = -oy * kRow - ox;
    // Its first row of tiles, unless the band starts below it, and its second, unless the
    // band ends before it.
    if (ty >= ty0) {
        StampTile(canvas, tx, ty, pMasks[0], pWhole[0] & nOpaque, pTile, pCoverage, nCoverage,
                  pColors, pOffsets);
        StampTile(canvas, tx + 1, ty, pMasks[1], pWhole[1] & nOpaque, pTile + kTile, pCoverage,
                  nCoverage + kTile, pColors, pOffsets);
    }
    if (ty + 1 < ty1) {
        uint32_t* pBelow = pTile + kTile * pOffsets[kTile]; // eight rows down
        StampTile(canvas, tx, ty + 1, pMasks[2], pWhole[2] & nOpaque, pBelow, pCoverage,
                  nCoverage + kTile * kRow, pColors, pOffsets);
        StampTile(canvas, tx + 1, ty + 1, pMasks[3], pWhole[3] & nOpaque, pBelow + kTile, pCoverage,
                  nCoverage + kTile * kRow + kTile, pColors, pOffsets);
    }
}

// Rows [y0, y1) of a larger mark wholly inside the client's width: the pixels still to draw
// come from the masks, a word a row.
void StampRows(Canvas& canvas, const SpriteSet& set, const uint32_t* pColors,
               const MarkPlace& place, int y0, int y1) {
    const int n = set.nSide, nChunks = set.nChunks;
    const int x0 = place.x0;
    const uint8_t* pCov = set.Sprite(place.px, place.py) + (y0 - place.y0) * n;
    const uint64_t* pMasks = set.RowMasks(place.px, place.py) + (y0 - place.y0) * nChunks;
    for (int y = y0; y < y1; ++y, pCov += n, pMasks += nChunks) {
        uint32_t* pRow = canvas.Row(y) + x0;
        for (int c = 0; c < nChunks; ++c) {
            const int nColumns = std::min(kChunk, n - c * kChunk);
            uint64_t bits = pMasks[c] & ~canvas.RowBits(x0 + c * kChunk, y, nColumns);
            if (bits == 0)
                continue;
            canvas.TouchRow(x0 + c * kChunk, y, nColumns, bits);
            uint64_t nNewlyOpaque = 0;
            do {
                const int b = LowestBit(bits);
                const int i = c * kChunk + b;
                nNewlyOpaque |= static_cast<uint64_t>(BlendUnder(pRow[i], pColors[pCov[i]])) << b;
                bits &= bits - 1;
            } while (bits != 0);
            if (nNewlyOpaque != 0)
                canvas.AddOpaqueRow(x0 + c * kChunk, y, nNewlyOpaque);
        }
    }
}

// Rows [y0, y1) of a mark across the client's left or right edge (rare): pixel by pixel,
// clipped.
void StampClipped(Canvas& canvas, const SpriteSet& set, const uint32_t* pColors,
                  const MarkPlace& place, int y0, int y1) {
    const int n = set.nSide;
    const uint8_t* pSprite = set.Sprite(place.px, place.py);
    const int i0 = std::max(0, -place.x0), i1 = std::min(n, canvas.Width() - place.x0);
    for (int y = y0; y < y1; ++y) {
        uint32_t* pRow = canvas.Row(y);
        const uint8_t* pCov = pSprite + (y - place.y0) * n;
        for (int i = i0; i < i1; ++i) {
            const int x = place.x0 + i;
            if (pCov[i] == 0 || (canvas.RowBits(x, y, 1) & 1u) != 0)
                continue;
            canvas.TouchRow(x, y, 1, 1);
            if (BlendUnder(pRow[x], pColors[pCov[i]]))
                canvas.AddOpaqueRow(x, y, 1);
        }
    }
}

// Rows [y0, y1) of the mark, a band's, within the client.
void StampMark(Canvas& canvas, const ClassSlot& slot, const uint32_t* pColors,
               const MarkPlace& place, int y0, int y1) {
    const SpriteSet& set = *slot.pSprites;
    const int n = set.nSide;
    if (slot.bTileSprite && place.x0 >= 0 && place.y0 >= 0) {
        // Bands are whole tiles: its rows are those of its tiles. Beyond the client's right
        // and bottom edges its tiles are opaque.
        StampTiles(canvas, set, pColors, slot.nOpacity == 255u, place, y0 / kTile,
                   (y1 + kTile - 1) / kTile);
    } else if (place.x0 < 0 || place.x0 + n > canvas.Width()) {
        StampClipped(canvas, set, pColors, place, y0, y1);
    } else if (!canvas.Hidden(place.x0, y0, place.x0 + n, y1)) {
        StampRows(canvas, set, pColors, place, y0, y1);
    }
}

// How much of the pixel span [p, p + 1) the interval [a, b] covers.
inline float Overlap(float a, float b, int p) {
    return std::min(b, static_cast<float>(p + 1)) - std::max(a, static_cast<float>(p));
}

// The pixels a sized defect's box reaches within the client: columns [ix0, ix1) and rows
// [iy0, iy1), with the box clipped to the client; false when it reaches none.
struct BoxPixels {
    float x0, y0, x1, y1;
    int ix0, iy0, ix1, iy1;
};
bool ClipBox(const ClientBox& box, int nWidth, int nHeight, BoxPixels& px) {
    px.x0 = std::max(box.x0, 0.0f);
    px.x1 = std::min(box.x1, static_cast<float>(nWidth));
    px.y0 = std::max(box.y0, 0.0f);
    px.y1 = std::min(box.y1, static_cast<float>(nHeight));
    if (!(px.x0 < px.x1 && px.y0 < px.y1))
        return false;
    px.ix0 = static_cast<int>(std::floor(px.x0));
    px.ix1 = static_cast<int>(std::ceil(px.x1));
    px.iy0 = static_cast<int>(std::floor(px.y0));
    px.iy1 = static_cast<int>(std::ceil(px.y1));
    return true;
}

// Rows [y0, y1) of a sized defect: its rectangle, with the exact coverage of the pixels its
// edges cross.
void FillBoxRows(Canvas& canvas, const uint32_t* pColors, const BoxPixels& px, int y0, int y1) {
    const int ix0 = px.ix0, ix1 = px.ix1;
    const float fFirst = Overlap(px.x0, px.x1, ix0), fLast = Overlap(px.x0, px.x1, ix1 - 1);
    // The pixels still to draw come from the masks, kChunk at a time, so that a box under
    // opaque marks or boxes costs a few mask reads per kChunk pixels of it.
    for (int y = y0; y < y1; ++y) {
        const float fRow = Overlap(px.y0, px.y1, y);
        const unsigned nInner = static_cast<unsigned>(fRow * 255.0f + 0.5f);
        const unsigned nFirst = static_cast<unsigned>(fFirst * fRow * 255.0f + 0.5f);
        const unsigned nLast = static_cast<unsigned>(fLast * fRow * 255.0f + 0.5f);
        const uint32_t nColorInner = pColors[nInner], nColorFirst = pColors[nFirst],
                       nColorLast = pColors[nLast];
        uint32_t* pRow = canvas.Row(y);
        for (int x = ix0; x < ix1; x += kChunk) {
            const int n = std::min(kChunk, ix1 - x);
            uint64_t bits = ~canvas.RowBits(x, y, n) & ((uint64_t(1) << n) - 1);
            canvas.TouchRow(x, y, n, bits);
            uint64_t nNewlyOpaque = 0;
            while (bits != 0) {
                const int b = LowestBit(bits);
                const int i = x + b;
                const uint32_t src = i == ix0       ? nColorFirst
                                     : i == ix1 - 1 ? nColorLast
                                                    : nColorInner;
                nNewlyOpaque |= static_cast<uint64_t>(BlendUnder(pRow[i], src)) << b;
                bits &= bits - 1;
            }
            if (nNewlyOpaque != 0)
                canvas.AddOpaqueRow(x, y, nNewlyOpaque);
        }
    }
}

// Rows [y0, y1) of the sized defect, a band's.
void FillBox(Canvas& canvas, const uint32_t* pColors, const BoxPixels& px, int y0, int y1) {
    y0 = std::max(y0, px.iy0);
    y1 = std::min(y1, px.iy1);
    if (y0 < y1 && !canvas.BoxHidden(px.ix0, y0, px.ix1, y1))
        FillBoxRows(canvas, pColors, px, y0, y1);
}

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
class BandBins {
public:
    BandBins(int nBands, size_t nCount)
        : m_nCapacity(std::max<size_t>(
              1, std::min(nCount, std::max(kBandItemsLeast,
                                           kBandItemsTotal / static_cast<size_t>(nBands))))),
          m_pItems(new BandItem[m_nCapacity * static_cast<size_t>(nBands)]),
          m_vecFill(static_cast<size_t>(nBands), 0) {}

    // Adds the item to the bands of rows [y0, y1); draw(band, first, last) draws a band
    // whose bin is full.
    template <class Draw> void Add(const BandItem& item, int y0, int y1, Draw& draw) {
        const int b1 = (y1 - 1) / Canvas::kBandRows;
        for (int b = y0 / Canvas::kBandRows; b <= b1; ++b) {
            BandItem* pBin = Bin(b);
            size_t& nFill = m_vecFill[static_cast<size_t>(b)];
            pBin[nFill++] = item;
            if (nFill == m_nCapacity) {
                draw(b, pBin, pBin + nFill);
                nFill = 0;
            }
        }
    }
    // Draws what every band still holds.
    template <class Draw> void DrawAll(Draw& draw) {
        for (size_t b = 0; b < m_vecFill.size(); ++b)
            if (m_vecFill[b] != 0) {
                BandItem* pBin = Bin(static_cast<int>(b));
                draw(static_cast<int>(b), pBin, pBin + m_vecFill[b]);
                m_vecFill[b] = 0;
            }
    }

private:
    BandItem* Bin(int b) { return m_pItems.get() + static_cast<size_t>(b) * m_nCapacity; }

    size_t m_nCapacity;
    std::unique_ptr<BandItem[]> m_pItems;
    std::vector<size_t> m_vecFill;
};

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
        : m_pIndex(scene.pIndex), m_matView(scene.matView), m_canvas(canvas) {
        // A mark reaches less than its sprite's side from its centre; a sized defect's box,
        // grown to a pixel and with its edge pixels, a pixel beyond its extent.
        int nSide = 0;
        for (uint32_t k = 0; k < table.Size(); ++k)
            if (table.At(k).bVisible)
                nSide = std::max(nSide, table.At(k).nSide);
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
        // Only the cells whose marks can reach the client are looked at: the client, grown
        // by the reach, back on the glass.
        const D2D1_MATRIX_3X2_F& m = m_matView;
        const double fDet = static_cast<double>(m._11) * m._22 - static_cast<double>(m._12) * m._21;
        GlassBox box = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (int k = 0; k < 4; ++k) {
            const double x = (k % 2 == 0 ? -m_fReach : canvas.Width() + m_fReach) - m._31;
            const double y = (k / 2 == 0 ? -m_fReach : canvas.Height() + m_fReach) - m._32;
            const double gx = (x * m._22 - y * m._21) / fDet, gy = (y * m._11 - x * m._12) / fDet;
            box.x0 = std::min(box.x0, gx);
            box.x1 = std::max(box.x1, gx);
            box.y0 = std::min(box.y0, gy);
            box.y1 = std::max(box.y1, gy);
        }
        if (!(std::isfinite(box.x0) && std::isfinite(box.x1) && std::isfinite(box.y0) &&
              std::isfinite(box.y1)))
            box.x0 = box.y0 = box.x1 = box.y1 = std::numeric_limits<double>::quiet_NaN();
        m_bClientCells = m_pIndex->CellsMeeting(box, m_nColumn0, m_nRow0, m_nColumn1, m_nRow1);
    }

    // Whether leaving out the hidden groups' defects below nNext is worth it: those of the
    // groups still to be drawn, and the defects too large for the grid, must be at most half
    // of them. Remembers which groups those are; the cells beyond the client's reach are
    // left out without a look.
    bool Worthwhile(size_t nNext) {
        if (m_nGroupColumns == 0)
            return false;
        size_t nDrawn = m_pIndex->Large().size();
        m_vecDrawn.clear();
        if (!m_bClientCells)
            return nDrawn <= nNext / 2;
        for (uint32_t r0 = m_nRow0; r0 <= m_nRow1; r0 += m_nGroupRows)
            for (uint32_t c0 = m_nColumn0; c0 <= m_nColumn1; c0 += m_nGroupColumns) {
                const uint32_t c1 = std::min(m_nColumn1 - c0, m_nGroupColumns - 1) + c0;
                const uint32_t r1 = std::min(m_nRow1 - r0, m_nGroupRows - 1) + r0;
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

    // Places the defects below nNext of the groups still to be drawn, and those too large
    // for the grid, from the last to the first.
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
        for (size_t k = 0; k < m_pIndex->Large().size(); ++k)
            mark(m_pIndex->Large()[k]);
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
        return static_cast<uint32_t>(std::max(
            1.0, std::min(static_cast<double>(nCells), std::floor(kGroupPixels / fCellPixels))));
    }

    // Whether the marks of cells [c0, c1] x [r0, r1] can reach only opaque pixels.
    bool Hidden(uint32_t c0, uint32_t r0, uint32_t c1, uint32_t r1) const {
        const GlassBox box = m_pIndex->CellsExtent(c0, r0, c1, r1);
        const D2D1_MATRIX_3X2_F& m = m_matView;
        double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
        for (int k = 0; k < 4; ++k) {
            const double gx = k % 2 == 0 ? box.x0 : box.x1, gy = k / 2 == 0 ? box.y0 : box.y1;
            const double x = gx * m._11 + gy * m._21 + m._31, y = gx * m._12 + gy * m._22 + m._32;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
        if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1)))
            return false;
        x0 = std::max(0.0, std::floor(x0 - m_fReach));
        y0 = std::max(0.0, std::floor(y0 - m_fReach));
        x1 = std::min(static_cast<double>(m_canvas.Width()), std::ceil(x1 + m_fReach));
        y1 = std::min(static_cast<double>(m_canvas.Height()), std::ceil(y1 + m_fReach));
        if (!(x0 < x1 && y0 < y1))
            return true;
        return m_canvas.BoxHidden(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
                                  static_cast<int>(y1));
    }

    const CGlassDefectIndex* m_pIndex;
    D2D1_MATRIX_3X2_F m_matView;
    const Canvas& m_canvas;
    double m_fReach = 0;          // pixels a mark reaches from its cell
    uint32_t m_nGroupColumns = 0; // cells per group each way; 0 without a grid
    uint32_t m_nGroupRows = 0;
    std::vector<Group> m_vecDrawn; // the groups still to be drawn, from the last look
    // The cells whose marks can reach the client, when there are any.
    bool m_bClientCells = false;
    uint32_t m_nColumn0 = 0, m_nRow0 = 0, m_nColumn1 = 0, m_nRow1 = 0;
};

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
    BandBins bins(canvas.Bands(), scene.nCount);
    const int nWidth = canvas.Width(), nHeight = canvas.Height();
    const D2D1_MATRIX_3X2_F matView = scene.matView;

    // A band's items, in the order they came, clipped to its rows.
    auto draw = [&](int nBand, const BandItem* p, const BandItem* pEnd) {
        const int y0 = nBand * Canvas::kBandRows;
        const int y1 = std::min(nHeight, y0 + Canvas::kBandRows);
        for (; p != pEnd; ++p) {
            if (p->nWhat == kBoxItem) {
                BoxPixels px;
                if (ClipBox(SizedDefectBox(scene.pDefects[p->nSlot], matView), nWidth, nHeight, px))
                    FillBox(canvas, table.ColorTable(static_cast<uint32_t>(p->y0)), px, y0, y1);
                continue;
            }
            const uint32_t* pColors = table.ColorTable(p->nSlot);
            const ClassSlot& slot = table.At(p->nSlot);
            const MarkPlace place = {p->x0, p->y0, static_cast<int>(p->nWhat % kPhases),
                                     static_cast<int>(p->nWhat / kPhases)};
            const int n = slot.pSprites->nSide;
            StampMark(canvas, slot, pColors, place, std::max(y0, place.y0),
                      std::min(y1, place.y0 + n));
        }
    };

    // A sized defect (usable, of a class that is drawn) goes to the bands of its rows; the
    // item names the defect and its class, and the band finds its box again.
    auto AddBox = [&](size_t n, uint32_t nSlot) {
        BoxPixels px;
        if (!ClipBox(SizedDefectBox(scene.pDefects[n], matView), nWidth, nHeight, px) ||
            canvas.BoxHidden(px.ix0, px.iy0, px.ix1, px.iy1))
            return;
        const BandItem item = {0, static_cast<int32_t>(nSlot), static_cast<uint32_t>(n), kBoxItem};
        bins.Add(item, px.iy0, px.iy1, draw);
    };
    if (table.Empty()) {
        // No usable defect at all.
        canvas.ClearUntouched();
        return;
    }
    const float* pPlaceOffsets = table.PlaceOffsets();
    const float kNotPlaced = std::numeric_limits<float>::quiet_NaN();
    const float fLimitX = static_cast<float>(kPhases * nWidth + kQuarterBias);
    const float fLimitY = static_cast<float>(kPhases * nHeight + kQuarterBias);
    // From the last defect to the first: each goes under the ones after it. They are placed
    // a block at a time: the point defects' centres go through the view and to the quarter
    // pixel in one loop over the block that the compiler can vectorise, and each defect is
    // then tested against the masks (what they show hidden is left out) and sorted into its
    // bands, in order.
    PlaceBlock block;
    auto place = [&](size_t nBlock) {
        for (size_t k = 0; k < nBlock; ++k) {
            const CDrawData_Defect& d = scene.pDefects[block.nIndex[k]];
            // A point defect's size is finite, and a centre that is not is never placed; a
            // sized defect is placed below, when it is usable and of a class that is drawn.
            uint32_t nSlot = table.AnySlot(d.m_nClass);
            float fOffset = pPlaceOffsets[nSlot];
            if (!IsPointDefect(d)) {
                fOffset = kNotPlaced;
                nSlot = IsUsableDefect(d) && table.At(nSlot).bVisible ? kBoxItem | nSlot : kSkipped;
            }
            block.nSlot[k] = nSlot;
            block.fX[k] = d.m_ptPos.x;
            block.fY[k] = d.m_ptPos.y;
            block.fOffset[k] = fOffset;
        }
        // The view and the quarter-pixel placement: a mark is placed when its biased edges
        // lie within the client's (a centre that is not finite is not); one just beside the
        // client may still be placed, and then draws nothing.
        for (size_t k = 0; k < nBlock; ++k) {
            const float x = block.fX[k], y = block.fY[k];
            const float fx =
                (x * matView._11 + y * matView._21 + matView._31) * kPhases + block.fOffset[k];
            const float fy =
                (x * matView._12 + y * matView._22 + matView._32) * kPhases + block.fOffset[k];
            // Without branches, so that the loop vectorises; only a placed centre is converted.
            const bool bPlaced = (fx >= 0.0f) & (fy >= 0.0f) & (fx < fLimitX) & (fy < fLimitY);
            const int32_t nPlaced = -static_cast<int32_t>(bPlaced);
            block.nQx[k] = (static_cast<int32_t>(bPlaced ? fx : 0.0f) & nPlaced) | ~nPlaced;
            block.nQy[k] = static_cast<int32_t>(bPlaced ? fy : 0.0f);
        }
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
            const ClassSlot& slot = table.At(nSlot);
            const int nSide = slot.nSide;
            int y0, y1;
            if (slot.bTileSprite && at.x0 >= 0 && at.y0 >= 0) {
                // Within the client (a placed mark starts in it). The bits of whole tiles, in
                // the cache, tell first; the pixels of its tiles then.
                y0 = at.y0;
                y1 = std::min(at.y0 + nSide, nHeight);
                if (canvas.Hidden(at.x0, y0, std::min(at.x0 + nSide, nWidth), y1) ||
                    TilesHidden(canvas, *slot.pSprites, at))
                    continue;
            } else {
                const int x0 = std::max(at.x0, 0), x1 = std::min(at.x0 + nSide, nWidth);
                y0 = std::max(at.y0, 0);
                y1 = std::min(at.y0 + nSide, nHeight);
                if (x0 >= x1 || y0 >= y1 || canvas.Hidden(x0, y0, x1, y1))
                    continue;
            }
            const BandItem item = {at.x0, at.y0, nSlot,
                                   static_cast<uint32_t>(at.py * kPhases + at.px)};
            bins.Add(item, y0, y1, draw);
        }
    };

    // Once many marks are drawn, the defects still to come are looked at through the grid
    // now and then: those of a group of cells whose marks can reach only opaque pixels are
    // left out whole, whatever their order, and the others placed as before.
    GridSkip skip(scene, table, canvas);
    size_t nNext = scene.nCount; // the defects from nNext on are placed
    size_t nLook = std::max(kFirstGridLook, scene.nCount / 16);
    while (nNext > 0) {
        const size_t nBlock = std::min(PlaceBlock::kDefects, nNext);
        for (size_t k = 0; k < nBlock; ++k)
            block.nIndex[k] = static_cast<uint32_t>(nNext - 1 - k);
        place(nBlock);
        nNext -= nBlock;
        if (nNext != 0 && scene.nCount - nNext >= nLook) {
            nLook *= 2;
            // The masks must show every defect placed so far.
            bins.DrawAll(draw);
            if (skip.Worthwhile(nNext)) {
                skip.PlaceDrawn(nNext, block, place);
                break;
            }
        }
    }
    bins.DrawAll(draw);
    canvas.ClearUntouched();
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
