// The canvas of the defect layer: its pixels and the masks of which of them are opaque and
// which were written, read before any pixel so that hidden marks cost no pixel reads.
#pragma once

#include "raster/pixel.h"

#include <vector>

namespace defect_raster {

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

    // With a row window [nRow0, nRow1) (whole tile rows), only those rows are drawn: the
    // others count as opaque and written from the start, so that nothing is drawn there,
    // nothing that reaches only them is placed, and nothing clears them.
    Canvas(uint32_t* pPixels, UINT nWidth, UINT nHeight, int nRow0 = 0, int nRow1 = -1)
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
                const int w = (std::max)(0, (std::min)(kTile, m_nWidth - tx * kTile));
                const int h = (std::max)(0, (std::min)(kTile, m_nHeight - ty * kTile));
                const uint64_t nRow = w == kTile ? 0xFFu : (1u << w) - 1;
                uint64_t nInside = 0;
                for (int j = 0; j < h; ++j)
                    nInside |= nRow << (j * kTile);
                if (nInside != ~uint64_t(0)) {
                    AddOpaque(tx, ty, ~nInside);
                    Touch(tx, ty, ~nInside);
                }
                const bool bOutside = ty * kTile < nRow0 || (nRow1 >= 0 && ty * kTile >= nRow1);
                if (bOutside && ty < m_nTileRows) {
                    AddOpaque(tx, ty, ~uint64_t(0));
                    Touch(tx, ty, ~uint64_t(0));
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
            if (!Hidden(x, y0, (std::min)(x1, x + kChunk * kTile), y1))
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
                    x1 = (std::min)(x1, m_nWidth);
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

} // namespace defect_raster
