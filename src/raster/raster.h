// The defect layer's own rasteriser: the defects are drawn in portable code into a
// premultiplied 32-bit buffer (bytes B, G, R, A), which is then handed to Direct2D as one
// bitmap, so that a million defects cost one upload rather than a million drawing calls.
#pragma once

#include "defects/defect_style.h"

#include <cstdint>
#include <utility>
#include <vector>

class CGlassDefectIndex;

// What the rasteriser draws: the defects, the styles of their classes, the classes present
// (as the index counted them), the view, the client size in pixels, and the defects' grid
// (or null), which lets the marks leave out whole cells of defects hidden by later ones.
struct DefectRasterScene {
    const CDrawData_Defect* pDefects;
    size_t nCount;
    const DefectClassList* pClasses;
    const DefectClassCountList* pClassCounts;
    D2D1_MATRIX_3X2_F matView;
    UINT nWidth;
    UINT nHeight;
    const CGlassDefectIndex* pIndex;
};

// Draws every usable defect of a visible class in array order, later over earlier, into
// pPixels (nWidth x nHeight, rows of nWidth pixels), writing every pixel: what the buffer
// held before does not matter. A point defect is drawn as its class's mark, placed to a
// quarter of a pixel from sprites made per shape and size; a sized defect as its rectangle,
// with the exact coverage of its edge pixels.
void RasteriseDefectMarks(const DefectRasterScene& scene, uint32_t* pPixels);

// Counts the usable defects of visible classes whose centre lies in each GDM_DENSITY_CELL
// square of the client area; returns how many were counted.
size_t CountDefectDensity(const DefectRasterScene& scene, std::vector<UINT>& vecCount,
                          UINT& nColumns, UINT& nRows);

// Fills each density cell that holds a defect with the ramp colour of its count, on a
// logarithmic scale up to the largest count, which it returns.
UINT RasteriseDensity(const std::vector<UINT>& vecCount, UINT nColumns, UINT nRows, UINT nWidth,
                      UINT nHeight, uint32_t* pPixels);

// The density ramp at t in [0, 1], as 0xRRGGBB: dark violet through blue and green to yellow.
UINT DensityRampColor(float t);

// A premultiplied pixel of colour 0xRRGGBB at alpha 0 to 255, bytes in the order B, G, R, A
// in memory whatever the machine's byte order.
uint32_t PremultipliedPixel(UINT nColor, unsigned nAlpha);
