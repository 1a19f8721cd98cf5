// Layer code shared by the builders and the control: the window render target, the
// layer build procedure of the glass and cell layers, and the drawing of one record (the
// plate and every cell).
#include "render/render.h"

#include <algorithm>
#include <cmath>

namespace {

// The builders divide on-screen lengths by the view scale: line widths, ticks, the label
// boxes (at most 33 pixels from the plate edge) and the corner mark's legs. A scale is
// usable when a length of this many pixels stays finite in glass units, which leaves room
// for any sensible line width or mark size; below it (a zoom of 1e-34 or less) the whole
// plate would lie within a fraction of a pixel anyway. Longer lengths (a host's huge line
// width or mark size) are checked where they are divided: each builder leaves out the one
// element whose length is not finite in glass units and draws the rest.
const FLOAT kLongestScreenLength = 65536.0f;

// False for zero, NaN, infinite and too small scales (their division overflows).
bool IsUsableScale(FLOAT fScale) {
    return std::isfinite(fScale) && std::isfinite(kLongestScreenLength / std::fabs(fScale));
}

bool Fits(UINT64 nWidth, UINT64 nHeight, UINT64 nMax) {
    return nWidth <= nMax && nHeight <= nMax;
}

} // namespace

bool BoxCoversTarget(const D2D1_MATRIX_3X2_F& matView, const D2D1_SIZE_F& szTarget, double x0,
                     double y0, double x1, double y1) {
    if (matView._12 != 0.0f || matView._21 != 0.0f)
        return false;
    // Kept in double precision, where products of any two floats are finite.
    const double ax = x0 * matView._11 + matView._31;
    const double bx = x1 * matView._11 + matView._31;
    const double ay = y0 * matView._22 + matView._32;
    const double by = y1 * matView._22 + matView._32;
    const double kSpare = 1.0;
    return (std::min)(ax, bx) <= -kSpare && (std::max)(ax, bx) >= szTarget.width + kSpare &&
           (std::min)(ay, by) <= -kSpare && (std::max)(ay, by) >= szTarget.height + kSpare;
}

int LastCoveringPosition(const D2D1_MATRIX_3X2_F& matView, const D2D1_SIZE_F& szTarget,
                         bool bAlongX, FLOAT fPitch, FLOAT fSize, bool bIntegerLabels,
                         FLOAT fAcross, FLOAT fTick, FLOAT fWidth, int first, int last,
                         bool* pbTickCovers) {
    *pbTickCovers = false;
    const double half = std::fabs(static_cast<double>(fWidth)) / 2.0;
    // A line covers the target along the ruler only when it is as wide as the target.
    const double across = bAlongX ? std::fabs(fWidth * static_cast<double>(matView._11))
                                  : std::fabs(fWidth * static_cast<double>(matView._22));
    const double extent = bAlongX ? szTarget.width : szTarget.height;
    if (!(across >= extent) || last < first)
        return -1;
    // Positions beyond the target's reach cover nothing: at most a few tries per DIP of
    // the target are needed on each side of the last one, and the range is bounded.
    const int kMostTries = 1000000;
    for (int i = last; i >= first && last - i < kMostTries; --i) {
        const FLOAT fPosition = static_cast<FLOAT>(i) * fPitch;
        // Only a position the ruler draws.
        if (fPosition > fSize || (bIntegerLabels && !(std::fabs(fPosition) < 2147483648.0f)))
            continue;
        const double v = fPosition;
        const bool bTick = std::isfinite(fTick) &&
            (bAlongX ? BoxCoversTarget(matView, szTarget, v - half, 0.0, v + half, -fTick)
                     : BoxCoversTarget(matView, szTarget, 0.0, v - half, -fTick, v + half));
        const bool bLine =
            bAlongX ? BoxCoversTarget(matView, szTarget, v - half, 0.0, v + half, fAcross)
                    : BoxCoversTarget(matView, szTarget, 0.0, v - half, fAcross, v + half);
        if (bTick || bLine) {
            *pbTickCovers = bTick;
            return i;
        }
    }
    return -1;
}

void CreateWindowRenderTarget(ID2D1Factory* pFactory, HWND hWnd, D2D1_SIZE_U szPixel,
                              ID2D1HwndRenderTarget** ppRenderTarget) {
    pFactory->CreateHwndRenderTarget(
        D2D1::RenderTargetProperties(),
        D2D1::HwndRenderTargetProperties(hWnd, szPixel, D2D1_PRESENT_OPTIONS_NONE), ppRenderTarget);
}

bool IsDrawableView(const D2D1_SIZE_F& szScale, const D2D1_MATRIX_3X2_F& matView) {
    return IsUsableScale(szScale.width) && IsUsableScale(szScale.height) &&
           std::isfinite(matView._11) && std::isfinite(matView._12) && std::isfinite(matView._21) &&
           std::isfinite(matView._22) && std::isfinite(matView._31) && std::isfinite(matView._32);
}

bool BeginLayerBuild(ID2D1RenderTarget* pParentTarget, const D2D1_SIZE_F& szLayer,
                     const D2D1_SIZE_U& szLayerPixel, const D2D1_SIZE_U& szClientPixel,
                     ID2D1BitmapRenderTarget** ppLayerTarget) {
    // A client wider or taller than a quarter of the largest bitmap would fail at four
    // times its density on every paint and leave the map blank; a coarser layer is still
    // a map.
    D2D1_SIZE_U szPixel = szLayerPixel;
    const UINT64 nMax = pParentTarget->GetMaximumBitmapSize();
    if (!Fits(szPixel.width, szPixel.height, nMax)) {
        for (UINT32 nFactor = 3; nFactor >= 1; --nFactor) {
            szPixel = D2D1::SizeU(szClientPixel.width * nFactor, szClientPixel.height * nFactor);
            if (Fits(static_cast<UINT64>(szClientPixel.width) * nFactor,
                     static_cast<UINT64>(szClientPixel.height) * nFactor, nMax))
                break;
        }
    }

    *ppLayerTarget = NULL;
    if (pParentTarget->CreateCompatibleRenderTarget(&szLayer, &szPixel, NULL,
                                                    D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE,
                                                    ppLayerTarget) != S_OK) {
        SafeRelease(ppLayerTarget);
        return false;
    }

    (*ppLayerTarget)->BeginDraw();
    return true;
}

void EndLayerBuild(ID2D1BitmapRenderTarget** ppLayerTarget, ID2D1Bitmap** ppLayer) {
    // A new compatible target starts transparent and no builder clears it, so the layers
    // beneath show wherever this one drew nothing.
    (*ppLayerTarget)->EndDraw();
    SafeRelease(ppLayer);
    (*ppLayerTarget)->GetBitmap(ppLayer);
    SafeRelease(ppLayerTarget);
}

void CGlassDefectMap::UpdateDrawData(ID2D1RenderTarget* pRenderTarget, const CDrawData* pDrawData,
                                     float fScale) {
    ID2D1SolidColorBrush* pLineBrush = NULL;
    if (pRenderTarget->CreateSolidColorBrush(
            CDrawData::ConvertColor(pDrawData->m_nLineColor, pDrawData->m_fLineOpacity),
            &pLineBrush) != S_OK) {
        SafeRelease(&pLineBrush);
        return;
    }

    ID2D1SolidColorBrush* pFillBrush = NULL;
    if (pRenderTarget->CreateSolidColorBrush(
            CDrawData::ConvertColor(pDrawData->m_nFillColor, pDrawData->m_fFillOpacity),
            &pFillBrush) != S_OK) {
        SafeRelease(&pFillBrush);
        SafeRelease(&pLineBrush);
        return;
    }

    // The transform scales the stroke too; dividing by the X scale's magnitude keeps the
    // outline m_fLineWidth pixels wide on screen at every zoom, mirrored or not.
    const FLOAT fStrokeWidth = pDrawData->m_fLineWidth / std::fabs(fScale);

    pRenderTarget->FillRectangle(&pDrawData->m_rcDraw, pFillBrush);
    // A width that is not finite in glass units (a huge or NaN width, or a scale too small
    // for it) has no outline that could be drawn. Only the outline is left out: the fill
    // does not depend on the scale, so the record still shows.
    if (std::isfinite(fStrokeWidth))
        pRenderTarget->DrawRectangle(&pDrawData->m_rcDraw, pLineBrush, fStrokeWidth, NULL);

    SafeRelease(&pLineBrush);
    SafeRelease(&pFillBrush);
}
