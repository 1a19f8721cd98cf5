// The defect layer's own rasteriser: the defects are drawn in portable code into a
// premultiplied 32-bit buffer (bytes B, G, R, A), which is then handed to Direct2D as one
// bitmap, so that a million defects cost one upload rather than a million drawing calls.
#pragma once

#include "defects/defect_style.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CGlassDefectIndex;

namespace defect_raster {
struct SpriteSet;
}

// Mark sprites kept from one build of the defect layer to the next, keyed by what they
// depend on (the mark's shape and size): made anew at every build, a few hundred styles
// cost more than drawing the defects. Sets no build has used lately go once the cache holds
// more than kSpriteCacheBytes.
class CDefectSpriteCache {
public:
    CDefectSpriteCache();
    ~CDefectSpriteCache();
    CDefectSpriteCache(const CDefectSpriteCache&) = delete;
    CDefectSpriteCache& operator=(const CDefectSpriteCache&) = delete;

    // A build begins: sets not used since the one before are dropped while over the budget.
    void BeginBuild();
    // The sprites of a mark of this shape and size (1 to GDM_MAX_MARK_SIZE pixels), made at
    // the first call and kept. Throws std::bad_alloc when memory runs out.
    const defect_raster::SpriteSet* Sprites(int nShape, float fSize);
    size_t Count() const { return m_mapSets.size(); }

    static const size_t kSpriteCacheBytes = size_t(32) << 20;

private:
    struct Entry {
        std::unique_ptr<defect_raster::SpriteSet> pSet;
        size_t nBytes;
        uint64_t nBuild; // the last build that used it
    };
    std::map<std::pair<int, float>, Entry> m_mapSets;
    size_t m_nBytes;
    uint64_t m_nBuild;
};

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
    // Sprites kept from build to build, or null: made for this build alone.
    CDefectSpriteCache* pSprites;
    // Threads that may share the marks' bands, the calling one included (1 or less: it
    // alone). Every pixel is the same whatever the count.
    int nThreads;
    // Sized defects drawn no smaller than their class's mark (DrawnAsMark, SizedDefectBox).
    bool bMinimumMark = false;
    // The pixel of the view's layer that the buffer's first pixel is: the buffer holds
    // columns [nOriginX, nOriginX + nWidth) and rows [nOriginY, nOriginY + nHeight) of the
    // layer the view gives, every pixel as that layer has it. A layer moved by whole pixels
    // is then drawn again only where it was not before. (The marks alone: the density views
    // are drawn whole, from 0; at most 2^20 pixels either way.)
    int nOriginX = 0;
    int nOriginY = 0;
};

// Draws every usable defect of a visible class in array order, later over earlier, into
// pPixels (nWidth x nHeight, rows of nWidth pixels), writing every pixel: what the buffer
// held before does not matter. With scene.nThreads above 1 the rows are shared out in
// windows of whole bands, each drawn by a thread of its own (the calling one draws the
// first), and the call returns once all are drawn; a thread that cannot be started leaves
// its window to the calling thread. A point defect is drawn as its class's mark, placed to a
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

// The same per square of glass of side fCell from the plate's origin: each square with a
// defect is filled over its client rectangle, its edges at whole pixels. Squares narrower
// than a pixel are joined, a whole number to a square; fShown gives the side counted per
// (0 when nothing could be counted). Returns the largest count.
UINT RasteriseGlassDensity(const DefectRasterScene& scene, float fCell, uint32_t* pPixels,
                           float& fShown);

// The density ramp at t in [0, 1], as 0xRRGGBB: dark violet through blue to green.
UINT DensityRampColor(float t);

// A premultiplied pixel of colour 0xRRGGBB at alpha 0 to 255, bytes in the order B, G, R, A
// in memory whatever the machine's byte order.
uint32_t PremultipliedPixel(UINT nColor, unsigned nAlpha);
