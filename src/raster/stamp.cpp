// Stamping marks and boxes: whole tiles of small sprites at once, rows of larger ones from
// their masks, pixel by pixel where a mark crosses the client's side, and boxes by rows.
#include "raster/stamp.h"

namespace defect_raster {

namespace {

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
            const int nColumns = (std::min)(kChunk, n - c * kChunk);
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
    const int i0 = (std::max)(0, -place.x0), i1 = (std::min)(n, canvas.Width() - place.x0);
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

// Rows [y0, y1) of a sized defect: its rectangle, with the exact coverage of the pixels its
// edges cross.
void FillBoxRows(Canvas& canvas, const uint32_t* pColors, const BoxPixels& px, int y0, int y1) {
    const int ix0 = px.ix0, ix1 = px.ix1;
    const float fFirst = Overlap(px.x0, px.x1, ix0 + px.nOriginX),
                fLast = Overlap(px.x0, px.x1, ix1 - 1 + px.nOriginX);
    // The pixels still to draw come from the masks, kChunk at a time, so that a box under
    // opaque marks or boxes costs a few mask reads per kChunk pixels of it.
    for (int y = y0; y < y1; ++y) {
        const float fRow = Overlap(px.y0, px.y1, y + px.nOriginY);
        const unsigned nInner = static_cast<unsigned>(fRow * 255.0f + 0.5f);
        const unsigned nFirst = static_cast<unsigned>(fFirst * fRow * 255.0f + 0.5f);
        const unsigned nLast = static_cast<unsigned>(fLast * fRow * 255.0f + 0.5f);
        const uint32_t nColorInner = pColors[nInner], nColorFirst = pColors[nFirst],
                       nColorLast = pColors[nLast];
        uint32_t* pRow = canvas.Row(y);
        for (int x = ix0; x < ix1; x += kChunk) {
            const int n = (std::min)(kChunk, ix1 - x);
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

} // namespace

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

// Rows [y0, y1) of the sized defect, a band's.
void FillBox(Canvas& canvas, const uint32_t* pColors, const BoxPixels& px, int y0, int y1) {
    y0 = (std::max)(y0, px.iy0);
    y1 = (std::min)(y1, px.iy1);
    if (y0 < y1 && !canvas.BoxHidden(px.ix0, y0, px.ix1, y1))
        FillBoxRows(canvas, pColors, px, y0, y1);
}

} // namespace defect_raster
