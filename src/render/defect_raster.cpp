// The defect rasteriser: mark sprites stamped at quarter-pixel phases, sized defects as
// spans with exact edge coverage, and the density grid with its colour ramp.
#include "render/defect_raster.h"

#include "render/defect_marks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
// does not depend on the byte order.
inline uint32_t ScalePixel(uint32_t p, unsigned a) {
    uint32_t rb = (p & 0x00FF00FFu) * a + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((p >> 8) & 0x00FF00FFu) * a + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

// Premultiplied source over destination. With premultiplied bytes no sum exceeds 255.
inline void BlendOver(uint32_t& dst, uint32_t src, unsigned srcAlpha) {
    dst = src + ScalePixel(dst, 255u - srcAlpha);
}

// One shape at one size: a coverage square per phase pair, kPhases x kPhases of them.
struct SpriteSet {
    int nSide; // pixels per sprite side
    std::vector<uint8_t> vecCoverage;
    const uint8_t* Sprite(int px, int py) const {
        return vecCoverage.data() + static_cast<size_t>(py * kPhases + px) * nSide * nSide;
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
}

// How one class is drawn in this build.
struct ClassSlot {
    bool bVisible;
    int nShape;
    float fSize;
    uint32_t nOpaque;  // the colour at full alpha, premultiplied
    unsigned nOpacity; // 0 to 255
    const SpriteSet* pSprites;
};

// The styles of the classes present, found by class number.
class ClassTable {
public:
    ClassTable(const DefectRasterScene& scene, bool bWithSprites) {
        const std::vector<std::pair<UINT, size_t>>& counts = *scene.pClassCounts;
        m_vecClass.reserve(counts.size());
        m_vecSlot.reserve(counts.size());
        for (size_t k = 0; k < counts.size(); ++k) {
            const DefectStyle style = ResolveDefectStyle(*scene.pClasses, counts[k].first);
            ClassSlot slot;
            slot.bVisible = style.bVisible && style.fOpacity > 0.0f;
            slot.nShape = style.nShape;
            slot.fSize = style.fMarkSize;
            slot.nOpaque = PremultipliedPixel(style.nColor, 255);
            slot.nOpacity = static_cast<unsigned>(style.fOpacity * 255.0f + 0.5f);
            slot.pSprites = bWithSprites && slot.bVisible ? Sprites(style) : NULL;
            m_vecClass.push_back(counts[k].first);
            m_vecSlot.push_back(slot);
        }
        if (!m_vecClass.empty() && m_vecClass.back() < kDenseClasses) {
            m_vecDense.assign(static_cast<size_t>(m_vecClass.back()) + 1, 0);
            for (size_t k = 0; k < m_vecClass.size(); ++k)
                m_vecDense[m_vecClass[k]] = static_cast<uint32_t>(k);
        }
    }

    // The slot of a class that the index counted (every usable defect's class).
    const ClassSlot& Slot(UINT nClass) {
        if (!m_vecDense.empty())
            return m_vecSlot[m_vecDense[nClass]];
        if (m_nLast < m_vecClass.size() && m_vecClass[m_nLast] == nClass)
            return m_vecSlot[m_nLast];
        m_nLast = static_cast<size_t>(
            std::lower_bound(m_vecClass.begin(), m_vecClass.end(), nClass) - m_vecClass.begin());
        return m_vecSlot[m_nLast];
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

    std::vector<UINT> m_vecClass;
    std::vector<ClassSlot> m_vecSlot;
    std::vector<uint32_t> m_vecDense;
    size_t m_nLast = 0;
    std::map<std::pair<int, float>, std::unique_ptr<SpriteSet>> m_mapSprites;
};

inline void PutPixel(uint32_t& dst, const ClassSlot& slot, unsigned nCoverage) {
    const unsigned a = (nCoverage * slot.nOpacity + 127u) / 255u;
    if (a == 255u)
        dst = slot.nOpaque;
    else if (a != 0u)
        BlendOver(dst, ScalePixel(slot.nOpaque, a), a);
}

void StampMark(const ClassSlot& slot, D2D1_POINT_2F ptCentre, UINT nWidth, UINT nHeight,
               uint32_t* pPixels) {
    const SpriteSet& set = *slot.pSprites;
    const float fSide = static_cast<float>(set.nSide);
    const float fLeft = ptCentre.x - slot.fSize * 0.5f;
    const float fTop = ptCentre.y - slot.fSize * 0.5f;
    // Also false for NaN: a mark wholly outside the client is not drawn.
    if (!(fLeft > -fSide && fLeft < static_cast<float>(nWidth) && fTop > -fSide &&
          fTop < static_cast<float>(nHeight)))
        return;
    // The edges to the nearest quarter pixel. The offset keeps the division's operand
    // positive, so that it rounds down.
    const int nBias = 4 * (GDM_MAX_MARK_SIZE + 2);
    const int qx = static_cast<int>(std::floor(fLeft * kPhases + 0.5f)) + nBias;
    const int qy = static_cast<int>(std::floor(fTop * kPhases + 0.5f)) + nBias;
    const int x0 = qx / kPhases - nBias / kPhases, y0 = qy / kPhases - nBias / kPhases;
    const uint8_t* pSprite = set.Sprite(qx % kPhases, qy % kPhases);

    const int n = set.nSide;
    const int i0 = std::max(0, -x0), i1 = std::min(n, static_cast<int>(nWidth) - x0);
    const int j0 = std::max(0, -y0), j1 = std::min(n, static_cast<int>(nHeight) - y0);
    for (int j = j0; j < j1; ++j) {
        uint32_t* pRow = pPixels + static_cast<size_t>(y0 + j) * nWidth + x0;
        const uint8_t* pCov = pSprite + j * n;
        for (int i = i0; i < i1; ++i)
            if (pCov[i] != 0)
                PutPixel(pRow[i], slot, pCov[i]);
    }
}

// How much of the pixel span [p, p + 1) the interval [a, b] covers.
inline float Overlap(float a, float b, int p) {
    return std::min(b, static_cast<float>(p + 1)) - std::max(a, static_cast<float>(p));
}

void FillBox(const ClassSlot& slot, const ClientBox& box, UINT nWidth, UINT nHeight,
             uint32_t* pPixels) {
    const float x0 = std::max(box.x0, 0.0f), x1 = std::min(box.x1, static_cast<float>(nWidth));
    const float y0 = std::max(box.y0, 0.0f), y1 = std::min(box.y1, static_cast<float>(nHeight));
    if (!(x0 < x1 && y0 < y1))
        return;
    const int ix0 = static_cast<int>(std::floor(x0)), ix1 = static_cast<int>(std::ceil(x1));
    const int iy0 = static_cast<int>(std::floor(y0)), iy1 = static_cast<int>(std::ceil(y1));
    const float fFirst = Overlap(x0, x1, ix0), fLast = Overlap(x0, x1, ix1 - 1);
    for (int y = iy0; y < iy1; ++y) {
        const float fRow = Overlap(y0, y1, y);
        uint32_t* pRow = pPixels + static_cast<size_t>(y) * nWidth;
        const unsigned nInner = static_cast<unsigned>(fRow * 255.0f + 0.5f);
        PutPixel(pRow[ix0], slot, static_cast<unsigned>(fFirst * fRow * 255.0f + 0.5f));
        for (int x = ix0 + 1; x < ix1 - 1; ++x)
            PutPixel(pRow[x], slot, nInner);
        if (ix1 - 1 > ix0)
            PutPixel(pRow[ix1 - 1], slot, static_cast<unsigned>(fLast * fRow * 255.0f + 0.5f));
    }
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

void RasteriseDefectMarks(const DefectRasterScene& scene, uint32_t* pPixels) {
    ClassTable table(scene, true);
    for (size_t i = 0; i < scene.nCount; ++i) {
        const CDrawData_Defect& d = scene.pDefects[i];
        if (!IsUsableDefect(d))
            continue;
        const ClassSlot& slot = table.Slot(d.m_nClass);
        if (!slot.bVisible)
            continue;
        if (IsPointDefect(d))
            StampMark(slot, ViewPoint(scene.matView, d.m_ptPos.x, d.m_ptPos.y), scene.nWidth,
                      scene.nHeight, pPixels);
        else
            FillBox(slot, SizedDefectBox(d, scene.matView), scene.nWidth, scene.nHeight, pPixels);
    }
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
