// Stamping onto the canvas: a point defect's sprite at its place, and a sized defect's
// rectangle with the exact coverage of its edge pixels, each for the rows of one band.
#pragma once

#include "raster/canvas.h"
#include "raster/class_table.h"

#include "defects/defect_marks.h"

#include <algorithm>
#include <cmath>

namespace defect_raster {

// Where a point defect's sprite goes: its top-left pixel and its phases.
struct MarkPlace {
    int x0, y0;
    int px, py;
};

// Whether a mark of at most kTileSprite pixels a side, at x0, y0 >= 0, has nothing left to
// draw: each of its tiles' pixels that it covers is opaque.
inline bool TilesHidden(const Canvas& canvas, const SpriteSet& set, const MarkPlace& place) {
    const int tx = place.x0 / kTile, ty = place.y0 / kTile;
    const uint64_t* pMasks = set.TileMasks(place.px, place.py, place.x0 % kTile, place.y0 % kTile);
    return (pMasks[0] & ~canvas.Tile(tx, ty)) == 0 && (pMasks[1] & ~canvas.Tile(tx + 1, ty)) == 0 &&
           (pMasks[2] & ~canvas.Tile(tx, ty + 1)) == 0 &&
           (pMasks[3] & ~canvas.Tile(tx + 1, ty + 1)) == 0;
}

// How much of the pixel span [p, p + 1) the interval [a, b] covers.
inline float Overlap(float a, float b, int p) {
    return (std::min)(b, static_cast<float>(p + 1)) - (std::max)(a, static_cast<float>(p));
}

// The pixels a sized defect's box reaches within the canvas: columns [ix0, ix1) and rows
// [iy0, iy1) of the canvas, with the box clipped to it; false when it reaches none. The box
// stays in the layer's pixels (those of the view, nOriginX and nOriginY being the canvas's
// first), so that its edge pixels' coverage is the same wherever the canvas lies.
struct BoxPixels {
    float x0, y0, x1, y1;
    int ix0, iy0, ix1, iy1;
    int nOriginX, nOriginY;
};
inline bool ClipBox(const ClientBox& box, int nOriginX, int nOriginY, int nWidth, int nHeight,
                    BoxPixels& px) {
    px.x0 = (std::max)(box.x0, static_cast<float>(nOriginX));
    px.x1 = (std::min)(box.x1, static_cast<float>(nOriginX + nWidth));
    px.y0 = (std::max)(box.y0, static_cast<float>(nOriginY));
    px.y1 = (std::min)(box.y1, static_cast<float>(nOriginY + nHeight));
    if (!(px.x0 < px.x1 && px.y0 < px.y1))
        return false;
    px.ix0 = static_cast<int>(std::floor(px.x0)) - nOriginX;
    px.ix1 = static_cast<int>(std::ceil(px.x1)) - nOriginX;
    px.iy0 = static_cast<int>(std::floor(px.y0)) - nOriginY;
    px.iy1 = static_cast<int>(std::ceil(px.y1)) - nOriginY;
    px.nOriginX = nOriginX;
    px.nOriginY = nOriginY;
    return true;
}

// Rows [y0, y1) of the mark, a band's, within the client.
void StampMark(Canvas& canvas, const ClassSlot& slot, const uint32_t* pColors,
               const MarkPlace& place, int y0, int y1);

// Rows [y0, y1) of the sized defect, a band's.
void FillBox(Canvas& canvas, const uint32_t* pColors, const BoxPixels& px, int y0, int y1);

} // namespace defect_raster
