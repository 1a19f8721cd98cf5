// The defect layer: the defects rasterised by the control's own code into a buffer of the
// client's pixels, uploaded to Direct2D as one bitmap.
#include "render/render.h"

#include "defects/defect_set.h"
#include "raster/raster.h"

#include <algorithm>
#include <new>

void BuildDefectLayer(ID2D1RenderTarget* pParentTarget, const DefectLayerInputs& in,
                      std::vector<UINT32>& vecPixels, UINT& nDensityPeak, FLOAT& fDensityShown,
                      ID2D1Bitmap** ppLayer) {
    const CGlassDefectSet& defects = *in.pDefects;
    // Without defects the slot stays empty.
    if (defects.Index() == NULL)
        return;
    const UINT nWidth = in.szClientPixel.width, nHeight = in.szClientPixel.height;
    if (nWidth == 0 || nHeight == 0)
        return;

    // The marks keep their size in pixels, so the layer is made at the client's density:
    // the edges get their coverage from the rasteriser, not from supersampling.
    ID2D1Bitmap* pBitmap = NULL;
    try {
        // The marks' rasteriser writes every pixel itself, band by band while they are in
        // the cache; the density layer and an empty one start from a cleared buffer.
        const size_t nPixels = static_cast<size_t>(nWidth) * nHeight;
        const bool bDrawable = IsDrawableView(in.szScale, in.matView);
        const bool bDensity = in.nViewMode == GDM_DEFECTS_DENSITY;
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
                if (in.pSprites)
                    in.pSprites->BeginBuild();
                RasteriseDefectMarks(scene, vecPixels.data());
            }
        }

        // One DIP per pixel, as the window render target has it.
        const D2D1_BITMAP_PROPERTIES props = D2D1::BitmapProperties(
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f,
            96.0f);
        if (pParentTarget->CreateBitmap(D2D1::SizeU(nWidth, nHeight), vecPixels.data(), nWidth * 4u,
                                        &props, &pBitmap) != S_OK) {
            SafeRelease(&pBitmap);
            return;
        }
    } catch (const std::bad_alloc&) {
        // No layer in this paint; the next one tries again.
        return;
    }
    SafeRelease(ppLayer);
    *ppLayer = pBitmap;
}
