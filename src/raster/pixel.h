// The arithmetic of the defect layer's pixels: premultiplied colours scaled and put under
// one another, the tile and chunk sizes the masks are kept in, and bit scanning.
#pragma once

#include "raster/raster.h"

#include <cstdint>
#include <cstring>

namespace defect_raster {

// Sub-pixel positions of a mark: its edges are placed to a quarter of a pixel.
const int kPhases = 4;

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

} // namespace defect_raster
