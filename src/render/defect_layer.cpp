// The defect layer: the defects rasterised by the control's own code into a buffer of the
// client's pixels, uploaded to Direct2D as one bitmap.
#include "render/render.h"

#include "defects/defect_set.h"
#include "raster/raster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Moves the marks that vecPixels holds from the pixel (nKeptX, nKeptY) to where they lie
// from (scene.nOriginX, scene.nOriginY), and draws the strips that come into view: the rows
// above or below the part kept, across the client, then the columns beside it. The strips
// are drawn under the same transform, from their own first pixels, so that they are what a
// full build would draw there. False (nothing changed) when no part is kept.
bool MoveMarks(const DefectRasterScene& scene, int nKeptX, int nKeptY, std::vector<UINT32>& vecPixels) {
    const int nWidth = static_cast<int>(scene.nWidth), nHeight = static_cast<int>(scene.nHeight);
    // Client pixel (x, y) now shows what pixel (x + sx, y + sy) showed.
    const long long sx = static_cast<long long>(scene.nOriginX) - nKeptX;
    const long long sy = static_cast<long long>(scene.nOriginY) - nKeptY;
    if (sx <= -nWidth || sx >= nWidth || sy <= -nHeight || sy >= nHeight)
        return false;
    const int dx = static_cast<int>(sx), dy = static_cast<int>(sy);
    const int nKeptColumns = nWidth - (std::abs)(dx), nKeptRows = nHeight - (std::abs)(dy);
    // The kept part's rows, in an order that reads every row before it is written.
    UINT32* pPixels = vecPixels.data();
    const size_t nRowBytes = static_cast<size_t>(nKeptColumns) * sizeof(UINT32);
    const int xTo = (std::max)(0, -dx), xFrom = (std::max)(0, dx);
    for (int k = 0; k < nKeptRows; ++k) {
        const int y = dy >= 0 ? k : nHeight - 1 - k;
        std::memmove(pPixels + static_cast<size_t>(y) * nWidth + xTo,
                     pPixels + static_cast<size_t>(y + dy) * nWidth + xFrom, nRowBytes);
    }
    // A strip: columns [x0, x0 + w) and rows [y0, y0 + h) of the client, drawn into a buffer
    // of its own and copied in.
    const auto strip = [&](int x0, int y0, int w, int h) {
        if (w <= 0 || h <= 0)
            return;
        std::vector<UINT32> vecStrip(static_cast<size_t>(w) * h);
        DefectRasterScene part = scene;
        part.nWidth = static_cast<UINT>(w);
        part.nHeight = static_cast<UINT>(h);
        part.nOriginX = scene.nOriginX + x0;
        part.nOriginY = scene.nOriginY + y0;
        // On the calling thread: the workers' share-out goes through every defect for rows
        // that a strip a few pixels wide crosses, more than the strip's own drawing costs.
        part.nThreads = 1;
        RasteriseDefectMarks(part, vecStrip.data());
        for (int y = 0; y < h; ++y)
            std::memcpy(pPixels + static_cast<size_t>(y0 + y) * nWidth + x0,
                        vecStrip.data() + static_cast<size_t>(y) * w,
                        static_cast<size_t>(w) * sizeof(UINT32));
    };
    const int yKept = (std::max)(0, -dy);
    strip(0, dy >= 0 ? nKeptRows : 0, nWidth, (std::abs)(dy));
    strip(dx >= 0 ? nKeptColumns : 0, yKept, (std::abs)(dx), nKeptRows);
    return true;
}

} // namespace

bool BuildDefectLayer(ID2D1RenderTarget* pParentTarget, const DefectLayerInputs& in,
                      std::vector<UINT32>& vecPixels, UINT& nDensityPeak, FLOAT& fDensityShown,
                      ID2D1Bitmap** ppLayer) {
    const CGlassDefectSet& defects = *in.pDefects;
    // Without defects the slot stays empty.
    if (defects.Index() == NULL)
        return false;
    const UINT nWidth = in.szClientPixel.width, nHeight = in.szClientPixel.height;
    if (nWidth == 0 || nHeight == 0)
        return false;

    // The marks keep their size in pixels, so the layer is made at the client's density:
    // the edges get their coverage from the rasteriser, not from supersampling.
    ID2D1Bitmap* pBitmap = NULL;
    bool bMarks = false;
    try {
        // The marks' rasteriser writes every pixel itself, band by band while they are in
        // the cache; the density layer and an empty one start from a cleared buffer.
        const size_t nPixels = static_cast<size_t>(nWidth) * nHeight;
        const bool bDrawable = IsDrawableView(in.szScale, in.matView);
        const bool bDensity = in.nViewMode == GDM_DEFECTS_DENSITY;
        const bool bKept = in.bKept && !bDensity && bDrawable && vecPixels.size() == nPixels;
        if (vecPixels.size() != nPixels)
            vecPixels.assign(nPixels, 0u);
        else if (!bDrawable || bDensity)
            std::fill(vecPixels.begin(), vecPixels.end(), 0u);
        if (bDrawable) {
            DefectRasterScene scene = {defects.Data(),
                                       defects.Count(),
                                       &defects.Classes(),
                                       &defects.ClassCounts(),
                                       in.matView,
                                       nWidth,
                                       nHeight,
                                       defects.Index(),
                                       in.pSprites,
                                       in.nThreads,
                                       in.bMinimumMark};
            if (bDensity && in.fDensityCell > 0.0f) {
                nDensityPeak = RasteriseGlassDensity(scene, in.fDensityCell, vecPixels.data(),
                                                     fDensityShown);
            } else if (bDensity) {
                fDensityShown = 0.0f;
                std::vector<UINT> vecCount;
                UINT nColumns = 0, nRows = 0;
                CountDefectDensity(scene, vecCount, nColumns, nRows);
                nDensityPeak =
                    RasteriseDensity(vecCount, nColumns, nRows, nWidth, nHeight, vecPixels.data());
            } else {
                scene.nOriginX = in.nOriginX;
                scene.nOriginY = in.nOriginY;
                if (in.pSprites)
                    in.pSprites->BeginBuild();
                // Until the marks are all drawn, the buffer holds no layer anyone may move.
                if (!bKept || !MoveMarks(scene, in.nKeptX, in.nKeptY, vecPixels))
                    RasteriseDefectMarks(scene, vecPixels.data());
                bMarks = true;
            }
        }

        // One DIP per pixel, as the window render target has it.
        const D2D1_BITMAP_PROPERTIES props = D2D1::BitmapProperties(
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f,
            96.0f);
        if (pParentTarget->CreateBitmap(D2D1::SizeU(nWidth, nHeight), vecPixels.data(), nWidth * 4u,
                                        &props, &pBitmap) != S_OK) {
            SafeRelease(&pBitmap);
            return bMarks;
        }
    } catch (const std::bad_alloc&) {
        // No layer in this paint; the next one tries again (the buffer, part drawn or part
        // moved, is drawn whole then).
        return false;
    }
    SafeRelease(ppLayer);
    *ppLayer = pBitmap;
    return bMarks;
}
