// The density view: the defects counted per cell of the client, and the colour ramp the
// counts are shown in; and the premultiplied pixel both views are made of.
#include "raster/pixel.h"

#include "defects/defect_marks.h"
#include "raster/class_table.h"
#include "defects/workers.h"

#include <algorithm>
#include <cmath>

namespace {

// Opacity of the density ramp, so that the plate still shows through faintly.
const unsigned kDensityAlpha = 230;

// Defects a counting thread takes at the least: below that its start costs more than it
// saves.
const size_t kDensityChunkLeast = 4096;
// Counts all threads' own grids may hold together, 32 MB of them: a grid of glass squares
// may have as many cells as the client has pixels.
const size_t kDensityCountsTotal = size_t(8) << 20;

using defect_raster::ClassTable;
using defect_threads::RunShared;

// Counts the usable defects of visible classes into a grid of nCells counts, with
// cell(defect, n) giving the cell of a defect or false when it is not counted, on up to
// scene.nThreads threads: each counts a chunk of the list into a grid of its own, and the
// grids are then added up cell by cell, a range of cells on each thread. Counts are whole
// numbers, so the sum is the same however the list was cut. Returns the defects counted.
template <class Cell>
size_t CountShared(const DefectRasterScene& scene, size_t nCells, std::vector<UINT>& vecCount,
                   const Cell& cell) {
    const size_t nByList = (std::max)(size_t(1), scene.nCount / kDensityChunkLeast);
    const size_t nByMemory = (std::max)(size_t(1), kDensityCountsTotal / (std::max)(nCells, size_t(1)));
    const int nThreads = static_cast<int>((std::min)(
        {static_cast<size_t>((std::max)(1, scene.nThreads)), nByList, nByMemory}));
    vecCount.assign(nCells, 0);
    std::vector<std::vector<UINT>> vecOwn(static_cast<size_t>(nThreads) - 1);
    std::vector<size_t> vecCounted(static_cast<size_t>(nThreads), 0);
    const ClassTable table(scene, false);
    RunShared(nThreads, [&](int k) {
        ClassTable own(table);
        std::vector<UINT>& counts = k == 0 ? vecCount : vecOwn[static_cast<size_t>(k) - 1];
        if (k != 0)
            counts.assign(nCells, 0);
        const size_t i0 = scene.nCount * static_cast<size_t>(k) / static_cast<size_t>(nThreads);
        const size_t i1 = scene.nCount * static_cast<size_t>(k + 1) / static_cast<size_t>(nThreads);
        size_t nCounted = 0;
        for (size_t i = i0; i < i1; ++i) {
            const CDrawData_Defect& d = scene.pDefects[i];
            size_t n;
            if (!IsUsableDefect(d) || !own.Slot(d.m_nClass).bVisible || !cell(d, n))
                continue;
            ++counts[n];
            ++nCounted;
        }
        vecCounted[static_cast<size_t>(k)] = nCounted;
    });
    if (nThreads > 1)
        RunShared(nThreads, [&](int k) {
            const size_t c0 = nCells * static_cast<size_t>(k) / static_cast<size_t>(nThreads);
            const size_t c1 = nCells * static_cast<size_t>(k + 1) / static_cast<size_t>(nThreads);
            for (const std::vector<UINT>& own : vecOwn)
                for (size_t c = c0; c < c1; ++c)
                    vecCount[c] += own[c];
        });
    size_t nCounted = 0;
    for (size_t n : vecCounted)
        nCounted += n;
    return nCounted;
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

size_t CountDefectDensity(const DefectRasterScene& scene, std::vector<UINT>& vecCount,
                          UINT& nColumns, UINT& nRows) {
    nColumns = (scene.nWidth + GDM_DENSITY_CELL - 1) / GDM_DENSITY_CELL;
    nRows = (scene.nHeight + GDM_DENSITY_CELL - 1) / GDM_DENSITY_CELL;
    const float fWidth = static_cast<float>(scene.nWidth);
    const float fHeight = static_cast<float>(scene.nHeight);
    const D2D1_MATRIX_3X2_F m = scene.matView;
    const size_t nColumnCount = nColumns;
    return CountShared(scene, static_cast<size_t>(nColumns) * nRows, vecCount,
                       [&](const CDrawData_Defect& d, size_t& n) {
                           const D2D1_POINT_2F c = ViewPoint(m, d.m_ptPos.x, d.m_ptPos.y);
                           if (!(c.x >= 0.0f && c.x < fWidth && c.y >= 0.0f && c.y < fHeight))
                               return false;
                           const UINT col = static_cast<UINT>(c.x) / GDM_DENSITY_CELL;
                           const UINT row = static_cast<UINT>(c.y) / GDM_DENSITY_CELL;
                           n = static_cast<size_t>(row) * nColumnCount + col;
                           return true;
                       });
}

UINT DensityRampColor(float t) {
    // Four stops of a perceptually even ramp from dark violet to green. It stops short of
    // yellow: where no defect is counted the plate and the cells show through, and the
    // default cell's yellow must never read as the densest count.
    static const unsigned kStops[4][3] = {
        {68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}};
    t = (std::min)(1.0f, (std::max)(0.0f, t)) * 3.0f;
    const int k = (std::min)(2, static_cast<int>(t));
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
        nMax = (std::max)(nMax, vecCount[k]);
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
            const UINT x1 = (std::min)(nWidth, x0 + GDM_DENSITY_CELL);
            const UINT y1 = (std::min)(nHeight, y0 + GDM_DENSITY_CELL);
            for (UINT y = y0; y < y1; ++y)
                std::fill(pPixels + static_cast<size_t>(y) * nWidth + x0,
                          pPixels + static_cast<size_t>(y) * nWidth + x1, nPixel);
        }
    return nMax;
}

UINT RasteriseGlassDensity(const DefectRasterScene& scene, float fCell, uint32_t* pPixels,
                           float& fShown) {
    fShown = 0.0f;
    const D2D1_MATRIX_3X2_F& m = scene.matView;
    // The control's views are upright or mirrored, never turned: each axis maps alone.
    if (!(fCell > 0.0f) || !std::isfinite(fCell) || m._12 != 0.0f || m._21 != 0.0f ||
        m._11 == 0.0f || m._22 == 0.0f || scene.nWidth == 0 || scene.nHeight == 0)
        return 0;
    const double sx = m._11, sy = m._22, tx = m._31, ty = m._32;
    // Cells narrower than a pixel on the client are joined, a whole number of them to a
    // cell, so that the grid never holds more cells than the client has pixels each way.
    double side = fCell;
    const double least = 1.0 / (std::min)(std::fabs(sx), std::fabs(sy));
    if (side < least)
        side *= std::ceil(least / side);
    double gx0 = (0.0 - tx) / sx, gx1 = (scene.nWidth - tx) / sx;
    double gy0 = (0.0 - ty) / sy, gy1 = (scene.nHeight - ty) / sy;
    if (gx0 > gx1)
        std::swap(gx0, gx1);
    if (gy0 > gy1)
        std::swap(gy0, gy1);
    const double c0 = std::floor(gx0 / side), r0 = std::floor(gy0 / side);
    const double nCols = std::floor(gx1 / side) - c0 + 1.0, nRows = std::floor(gy1 / side) - r0 + 1.0;
    if (!(nCols >= 1.0 && nRows >= 1.0 && nCols <= scene.nWidth + 2.0 &&
          nRows <= scene.nHeight + 2.0))
        return 0;
    const size_t nColumns = static_cast<size_t>(nCols);
    std::vector<UINT> vecCount;
    CountShared(scene, nColumns * static_cast<size_t>(nRows), vecCount,
                [&](const CDrawData_Defect& d, size_t& n) {
                    const double c = std::floor(d.m_ptPos.x / side) - c0;
                    const double r = std::floor(d.m_ptPos.y / side) - r0;
                    if (!(c >= 0.0 && c < nCols && r >= 0.0 && r < nRows))
                        return false;
                    n = static_cast<size_t>(r) * nColumns + static_cast<size_t>(c);
                    return true;
                });
    UINT nMax = 0;
    for (UINT n : vecCount)
        nMax = (std::max)(nMax, n);
    fShown = static_cast<float>(side);
    if (nMax == 0)
        return 0;
    // Each cell's edges go to whole pixels, the same edge for the two cells beside it.
    auto edge = [](double v, UINT nLimit) {
        const double e = std::floor(v + 0.5);
        return static_cast<UINT>((std::min)(static_cast<double>(nLimit), (std::max)(0.0, e)));
    };
    const double fLogMax = std::log1p(static_cast<double>(nMax));
    for (size_t r = 0; r < static_cast<size_t>(nRows); ++r)
        for (size_t c = 0; c < nColumns; ++c) {
            const UINT n = vecCount[r * nColumns + c];
            if (n == 0)
                continue;
            const double gx = (c0 + static_cast<double>(c)) * side;
            const double gy = (r0 + static_cast<double>(r)) * side;
            UINT x0 = edge(gx * sx + tx, scene.nWidth), x1 = edge((gx + side) * sx + tx, scene.nWidth);
            UINT y0 = edge(gy * sy + ty, scene.nHeight), y1 = edge((gy + side) * sy + ty, scene.nHeight);
            if (x0 > x1)
                std::swap(x0, x1);
            if (y0 > y1)
                std::swap(y0, y1);
            const float t = static_cast<float>(std::log1p(static_cast<double>(n)) / fLogMax);
            const uint32_t nPixel = PremultipliedPixel(DensityRampColor(t), kDensityAlpha);
            for (UINT y = y0; y < y1; ++y)
                std::fill(pPixels + static_cast<size_t>(y) * scene.nWidth + x0,
                          pPixels + static_cast<size_t>(y) * scene.nWidth + x1, nPixel);
        }
    return nMax;
}
