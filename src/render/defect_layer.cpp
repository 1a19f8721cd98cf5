// The defect layer: the defects rasterised by the control's own code into a buffer of the
// client's pixels, uploaded to Direct2D as one bitmap; a pan by whole pixels copies the
// previous layer's part still in view and uploads only the strips drawn for the rest.
#include "render/render.h"

#include "defects/defect_set.h"
#include "raster/raster.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

// One DIP per pixel, as the window render target has it.
D2D1_BITMAP_PROPERTIES LayerProperties() {
    return D2D1::BitmapProperties(
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
}

// The new layer of a pan: what pKept holds of the marks from the pixel (nKeptX, nKeptY)
// copied to where it lies from (scene.nOriginX, scene.nOriginY), and the strips that come
// into view drawn and uploaded: the rows above or below the part kept, across the client,
// then the columns beside it. The strips are drawn under the same transform, from their own
// first pixels, so that they are what a full build would draw there. Null when no part is
// kept or a call fails (the caller then builds the layer whole). Throws std::bad_alloc.
ID2D1Bitmap* MoveMarks(ID2D1RenderTarget* pParentTarget, const DefectRasterScene& scene,
                       ID2D1Bitmap* pKept, int nKeptX, int nKeptY) {
    const int nWidth = static_cast<int>(scene.nWidth), nHeight = static_cast<int>(scene.nHeight);
    // Client pixel (x, y) now shows what pixel (x + dx, y + dy) showed.
    const long long sx = static_cast<long long>(scene.nOriginX) - nKeptX;
    const long long sy = static_cast<long long>(scene.nOriginY) - nKeptY;
    const D2D1_SIZE_U szKept = pKept->GetPixelSize();
    if (sx <= -nWidth || sx >= nWidth || sy <= -nHeight || sy >= nHeight ||
        szKept.width != scene.nWidth || szKept.height != scene.nHeight)
        return NULL;
    const int dx = static_cast<int>(sx), dy = static_cast<int>(sy);
    const int nKeptColumns = nWidth - (std::abs)(dx), nKeptRows = nHeight - (std::abs)(dy);
    const D2D1_BITMAP_PROPERTIES props = LayerProperties();
    ID2D1Bitmap* pBitmap = NULL;
    if (pParentTarget->CreateBitmap(D2D1::SizeU(scene.nWidth, scene.nHeight), NULL, 0, &props,
                                    &pBitmap) != S_OK) {
        SafeRelease(&pBitmap);
        return NULL;
    }
    const UINT32 xFrom = static_cast<UINT32>((std::max)(0, dx));
    const UINT32 yFrom = static_cast<UINT32>((std::max)(0, dy));
    const D2D1_POINT_2U ptTo =
        D2D1::Point2U(static_cast<UINT32>((std::max)(0, -dx)), static_cast<UINT32>((std::max)(0, -dy)));
    const D2D1_RECT_U rcFrom = D2D1::RectU(xFrom, yFrom, xFrom + static_cast<UINT32>(nKeptColumns),
                                           yFrom + static_cast<UINT32>(nKeptRows));
    bool bDone = pBitmap->CopyFromBitmap(&ptTo, pKept, &rcFrom) == S_OK;
    // A strip: columns [x0, x0 + w) and rows [y0, y0 + h) of the client.
    const auto strip = [&](int x0, int y0, int w, int h) {
        if (!bDone || w <= 0 || h <= 0)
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
        const D2D1_RECT_U rc = D2D1::RectU(static_cast<UINT32>(x0), static_cast<UINT32>(y0),
                                           static_cast<UINT32>(x0 + w), static_cast<UINT32>(y0 + h));
        bDone = pBitmap->CopyFromMemory(&rc, vecStrip.data(), static_cast<UINT32>(w) * 4u) == S_OK;
    };
    try {
        strip(0, dy >= 0 ? nKeptRows : 0, nWidth, (std::abs)(dy));
        strip(dx >= 0 ? nKeptColumns : 0, static_cast<int>(ptTo.y), (std::abs)(dx), nKeptRows);
    } catch (...) {
        SafeRelease(&pBitmap);
        throw;
    }
    if (!bDone)
        SafeRelease(&pBitmap);
    return pBitmap;
}

} // namespace

bool BuildDefectLayer(ID2D1RenderTarget* pParentTarget, const DefectLayerInputs& in,
                      UINT& nDensityPeak, FLOAT& fDensityShown, ID2D1Bitmap** ppLayer) {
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
        const bool bDrawable = IsDrawableView(in.szScale, in.matView);
        const bool bDensity = in.nViewMode == GDM_DEFECTS_DENSITY;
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
        if (bDrawable && !bDensity) {
            scene.nOriginX = in.nOriginX;
            scene.nOriginY = in.nOriginY;
            if (in.pSprites)
                in.pSprites->BeginBuild();
            bMarks = true;
            if (in.pKept)
                pBitmap = MoveMarks(pParentTarget, scene, in.pKept, in.nKeptX, in.nKeptY);
        }
        if (pBitmap == NULL) {
            // The marks' rasteriser writes every pixel itself, band by band while they are
            // in the cache; the density layer and an empty one start from a cleared buffer.
            // The buffer lives only until the upload.
            const size_t nPixels = static_cast<size_t>(nWidth) * nHeight;
            std::unique_ptr<UINT32[]> pPixels(new UINT32[nPixels]);
            UINT32* pData = pPixels.get();
            if (!bDrawable || bDensity)
                std::fill(pData, pData + nPixels, 0u);
            if (bDrawable && bDensity && in.fDensityCell > 0.0f) {
                nDensityPeak = RasteriseGlassDensity(scene, in.fDensityCell, pData, fDensityShown);
            } else if (bDrawable && bDensity) {
                fDensityShown = 0.0f;
                std::vector<UINT> vecCount;
                UINT nColumns = 0, nRows = 0;
                CountDefectDensity(scene, vecCount, nColumns, nRows);
                nDensityPeak = RasteriseDensity(vecCount, nColumns, nRows, nWidth, nHeight, pData);
            } else if (bDrawable) {
                RasteriseDefectMarks(scene, pData);
            }
            const D2D1_BITMAP_PROPERTIES props = LayerProperties();
            if (pParentTarget->CreateBitmap(D2D1::SizeU(nWidth, nHeight), pData, nWidth * 4u,
                                            &props, &pBitmap) != S_OK) {
                SafeRelease(&pBitmap);
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        // No layer in this paint; the next one tries again.
        SafeRelease(&pBitmap);
        return false;
    }
    SafeRelease(ppLayer);
    *ppLayer = pBitmap;
    return bMarks;
}
