// Paint-time overlays of the interaction, drawn over the cached layers so that they rebuild
// none of them: the selected defects' outlines (from a layer of their own, remade only when
// the selection or the view changes), the rubber band of a drag, and the tooltip.
#include "render/render.h"

#include "defects/defect_marks.h"
#include "defects/defect_set.h"
#include "raster/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The selection's outline: this colour, this many pixels wide, this far outside the mark or
// the sized defect's rectangle, square-cornered, so that it stays apart from the
// highlight's round ring.
const UINT kSelectionColor = 0x00A2FF;
const long kSelectionWidth = 2;
const float kSelectionGap = 2.0f;

// The band: a thin outline over a light wash of blue.
const UINT kBandColor = 0x0078D7;
const FLOAT kBandWashOpacity = 0.15f;

// The tooltip: this far right of and below the pointer, dark text on pale yellow.
const FLOAT kTipOffsetX = 14.0f;
const FLOAT kTipOffsetY = 20.0f;
const FLOAT kTipPadding = 4.0f;
const FLOAT kTipFontSize = 12.0f;
const FLOAT kTipMaxWidth = 320.0f;
const UINT kTipBackColor = 0xFFFFE1;
const UINT kTipBorderColor = 0x767676;

const WCHAR kTipFamily[] = {'C', 'a', 'l', 'i', 'b', 'r', 'i', 0};
const WCHAR kTipLocale[] = {'e', 'n', '-', 'u', 's', 0};

// Fills the pixels of [x0, x1) x [y0, y1), cut to the buffer.
void FillBox(uint32_t* pPixels, long nWidth, long nHeight, long x0, long y0, long x1, long y1,
             uint32_t nPixel) {
    x0 = (std::max)(x0, 0L);
    y0 = (std::max)(y0, 0L);
    x1 = (std::min)(x1, nWidth);
    y1 = (std::min)(y1, nHeight);
    for (long y = y0; y < y1; ++y) {
        uint32_t* pRow = pPixels + static_cast<size_t>(y) * static_cast<size_t>(nWidth);
        if (x1 > x0)
            std::fill(pRow + x0, pRow + x1, nPixel);
    }
}

// Draws the outlines into pPixels (cleared first); returns how many reach the client.
size_t RasteriseSelection(const CGlassDefectSet& defects, const std::vector<size_t>& vecSelected,
                          const D2D1_MATRIX_3X2_F& matView, long nWidth, long nHeight,
                          uint32_t* pPixels, bool bMinimumMark) {
    std::memset(pPixels, 0, static_cast<size_t>(nWidth) * nHeight * sizeof(uint32_t));
    const uint32_t nPixel = PremultipliedPixel(kSelectionColor, 255);
    const float fReach = kSelectionGap + static_cast<float>(kSelectionWidth);
    const float fLimit = static_cast<float>((std::max)(nWidth, nHeight)) + 16.0f;
    size_t nDrawn = 0;
    for (size_t k = 0; k < vecSelected.size(); ++k) {
        const CDrawData_Defect* d = defects.At(vecSelected[k]);
        if (d == NULL || !IsUsableDefect(*d))
            continue;
        const DefectStyle style = ResolveDefectStyle(defects.Classes(), d->m_nClass);
        if (!style.bVisible || style.fOpacity <= 0.0f)
            continue;
        float x0, y0, x1, y1;
        // Around what is drawn: with the minimum mark a small sized defect is its mark.
        if (DrawnAsMark(*d, matView, bMinimumMark, style.fMarkSize)) {
            const D2D1_POINT_2F c = ViewPoint(matView, d->m_ptPos.x, d->m_ptPos.y);
            const float r = style.fMarkSize * 0.5f + fReach;
            x0 = c.x - r;
            y0 = c.y - r;
            x1 = c.x + r;
            y1 = c.y + r;
        } else {
            const ClientBox box =
                SizedDefectBox(*d, matView, bMinimumMark ? style.fMarkSize : 1.0f);
            x0 = box.x0 - fReach;
            y0 = box.y0 - fReach;
            x1 = box.x1 + fReach;
            y1 = box.y1 + fReach;
        }
        if (!(x1 > 0.0f && y1 > 0.0f && x0 < static_cast<float>(nWidth) &&
              y0 < static_cast<float>(nHeight)))
            continue;
        // Whole pixels, the corners rounded to the nearest pixel edge, cut to a little beyond
        // the client so that the integers stay small.
        const long ix0 = std::lround((std::max)(x0, -16.0f));
        const long iy0 = std::lround((std::max)(y0, -16.0f));
        const long ix1 = std::lround((std::min)(x1, fLimit));
        const long iy1 = std::lround((std::min)(y1, fLimit));
        const long w = kSelectionWidth;
        FillBox(pPixels, nWidth, nHeight, ix0, iy0, ix1, iy0 + w, nPixel);
        FillBox(pPixels, nWidth, nHeight, ix0, iy1 - w, ix1, iy1, nPixel);
        FillBox(pPixels, nWidth, nHeight, ix0, iy0 + w, ix0 + w, iy1 - w, nPixel);
        FillBox(pPixels, nWidth, nHeight, ix1 - w, iy0 + w, ix1, iy1 - w, nPixel);
        ++nDrawn;
    }
    return nDrawn;
}

} // namespace

void DrawSelectionLayer(ID2D1RenderTarget* pRenderTarget, const CGlassDefectSet& defects,
                        const std::vector<size_t>& vecSelected, const D2D1_MATRIX_3X2_F& matView,
                        const D2D1_SIZE_U& szClientPixel, bool bRebuild,
                        std::vector<UINT32>& vecPixels, ID2D1Bitmap** ppLayer,
                        bool bMinimumMark) {
    const UINT nWidth = szClientPixel.width, nHeight = szClientPixel.height;
    if (pRenderTarget == NULL || nWidth == 0 || nHeight == 0)
        return;
    if (bRebuild || *ppLayer == NULL) {
        SafeRelease(ppLayer);
        try {
            vecPixels.resize(static_cast<size_t>(nWidth) * nHeight);
        } catch (const std::bad_alloc&) {
            return;
        }
        if (RasteriseSelection(defects, vecSelected, matView, static_cast<long>(nWidth),
                               static_cast<long>(nHeight), vecPixels.data(), bMinimumMark) == 0)
            return;
        const D2D1_BITMAP_PROPERTIES props = D2D1::BitmapProperties(
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f,
            96.0f);
        if (pRenderTarget->CreateBitmap(szClientPixel, vecPixels.data(), nWidth * 4u, &props,
                                        ppLayer) != S_OK) {
            SafeRelease(ppLayer);
            return;
        }
    }
    const D2D1_RECT_F rc =
        D2D1::RectF(0.0f, 0.0f, static_cast<FLOAT>(nWidth), static_cast<FLOAT>(nHeight));
    pRenderTarget->DrawBitmap(*ppLayer, &rc, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                              NULL);
}

void DrawRubberBand(ID2D1RenderTarget* pRenderTarget, const D2D1_RECT_F& rcBand) {
    ID2D1SolidColorBrush* pBrush = NULL;
    if (pRenderTarget == NULL || pRenderTarget->CreateSolidColorBrush(
                                     CDrawData::ConvertColor(kBandColor, 1.0f), &pBrush) != S_OK) {
        SafeRelease(&pBrush);
        return;
    }
    pBrush->SetOpacity(kBandWashOpacity);
    pRenderTarget->FillRectangle(&rcBand, pBrush);
    pBrush->SetOpacity(1.0f);
    const D2D1_RECT_F rcLine = D2D1::RectF(rcBand.left + 0.5f, rcBand.top + 0.5f,
                                           rcBand.right - 0.5f, rcBand.bottom - 0.5f);
    pRenderTarget->DrawRectangle(&rcLine, pBrush, 1.0f, NULL);
    SafeRelease(&pBrush);
}

void DrawDefectTooltip(ID2D1RenderTarget* pRenderTarget, IDWriteFactory* pDWriteFactory,
                       const char* pszText, const CPoint& ptPointer, const D2D1_SIZE_F& szClient) {
    if (pRenderTarget == NULL || pDWriteFactory == NULL || pszText == NULL)
        return;
    const int nWide = MultiByteToWideChar(CP_THREAD_ACP, 0, pszText, -1, NULL, 0);
    if (nWide <= 1)
        return;
    std::vector<WCHAR> vecText;
    try {
        vecText.resize(static_cast<size_t>(nWide));
    } catch (const std::bad_alloc&) {
        return;
    }
    MultiByteToWideChar(CP_THREAD_ACP, 0, pszText, -1, vecText.data(), nWide);
    IDWriteTextFormat* pFormat = NULL;
    IDWriteTextLayout* pLayout = NULL;
    ID2D1SolidColorBrush* pBrush = NULL;
    DWRITE_TEXT_METRICS metrics;
    if (pDWriteFactory->CreateTextFormat(kTipFamily, NULL, DWRITE_FONT_WEIGHT_NORMAL,
                                         DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                         kTipFontSize, kTipLocale, &pFormat) == S_OK &&
        pDWriteFactory->CreateTextLayout(vecText.data(), static_cast<UINT32>(nWide - 1), pFormat,
                                         kTipMaxWidth, (std::max)(szClient.height, 1.0f),
                                         &pLayout) == S_OK &&
        pLayout->GetMetrics(&metrics) == S_OK &&
        pRenderTarget->CreateSolidColorBrush(CDrawData::ConvertColor(kTipBackColor, 1.0f),
                                             &pBrush) == S_OK) {
        // Whole pixels, inside the client: right of and below the pointer, or left of and
        // above it where the client ends there.
        const FLOAT w = std::ceil(metrics.width + 2.0f * kTipPadding);
        const FLOAT h = std::ceil(metrics.height + 2.0f * kTipPadding);
        const FLOAT px = static_cast<FLOAT>(ptPointer.x), py = static_cast<FLOAT>(ptPointer.y);
        FLOAT x = px + kTipOffsetX, y = py + kTipOffsetY;
        if (x + w > szClient.width - 1.0f)
            x = px - kTipOffsetX - w;
        if (y + h > szClient.height - 1.0f)
            y = py - kTipOffsetY - h;
        x = std::floor((std::max)(1.0f, (std::min)(x, szClient.width - 1.0f - w)));
        y = std::floor((std::max)(1.0f, (std::min)(y, szClient.height - 1.0f - h)));
        const D2D1_RECT_F rcBox = D2D1::RectF(x, y, x + w, y + h);
        pRenderTarget->FillRectangle(&rcBox, pBrush);
        pBrush->SetColor(CDrawData::ConvertColor(kTipBorderColor, 1.0f));
        const D2D1_RECT_F rcBorder = D2D1::RectF(x + 0.5f, y + 0.5f, x + w - 0.5f, y + h - 0.5f);
        pRenderTarget->DrawRectangle(&rcBorder, pBrush, 1.0f, NULL);
        pBrush->SetColor(D2D1::ColorF(0.0f, 0.0f, 0.0f, 1.0f));
        pRenderTarget->DrawTextLayout(D2D1::Point2F(x + kTipPadding, y + kTipPadding), pLayout,
                                      pBrush, D2D1_DRAW_TEXT_OPTIONS_NONE);
    }
    SafeRelease(&pBrush);
    SafeRelease(&pLayout);
    SafeRelease(&pFormat);
}
