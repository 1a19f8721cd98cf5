// Mark sprites: the coverage of one shape at one size, at every quarter-pixel phase, with
// the bit masks that the stamping reads instead of the coverage where it can.
#pragma once

#include "raster/pixel.h"

#include <vector>

namespace defect_raster {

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

// Makes the sprites of a mark of the given shape and size (1 to GDM_MAX_MARK_SIZE pixels).
void BuildSpriteSet(int nShape, float fSize, SpriteSet& set);

} // namespace defect_raster
