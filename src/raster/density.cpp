// The density view: the defects counted per cell of the client, and the colour ramp the
// counts are shown in; and the premultiplied pixel both views are made of.
#include "raster/pixel.h"

#include "defects/defect_marks.h"
#include "raster/class_table.h"

#include <algorithm>
#include <cmath>

namespace {

// Opacity of the density ramp, so that the plate still shows through faintly.
const unsigned kDensityAlpha = 230;

} // namespace

using defect_raster::ClassTable;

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
    t = (std::min)(1.0f, (std::max)(0.0f, t)) * 4.0f;
    const int k = (std::min)(3, static_cast<int>(t));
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
