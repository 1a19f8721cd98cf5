// Drawn at every paint over the cached layers, so that changing it rebuilds nothing: the
// ring around the highlighted defect (the legend and the scale bar are in legend.cpp).
#include "render/render.h"

#include "defects/defect_set.h"

#include <algorithm>
#include <cmath>

namespace {

// The ring: a dark band with a light line inside it, visible on any background, this far
// outside the mark. With the default 5-pixel mark at a pixel's centre the ring's radius is
// a whole number, so that both lines cover whole pixels.
const FLOAT kRingGap = 4.5f;
const FLOAT kRingDarkWidth = 3.0f;
const FLOAT kRingLightWidth = 1.0f;

} // namespace

void DrawDefectRing(ID2D1RenderTarget* pRenderTarget, const CGlassDefectSet& defects, int nIndex,
                    const D2D1_MATRIX_3X2_F& matView, const D2D1_SIZE_F& szScale,
                    bool bMinimumMark) {
    if (pRenderTarget == NULL || nIndex < 0 || static_cast<size_t>(nIndex) >= defects.Count())
        return;
    const CDrawData_Defect& d = *defects.At(static_cast<size_t>(nIndex));
    if (!IsUsableDefect(d) || !IsDrawableView(szScale, matView))
        return;

    ID2D1SolidColorBrush* pDark = NULL;
    ID2D1SolidColorBrush* pLight = NULL;
    if (pRenderTarget->CreateSolidColorBrush(D2D1::ColorF(0.1f, 0.1f, 0.1f, 1.0f), &pDark) !=
            S_OK ||
        pRenderTarget->CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), &pLight) !=
            S_OK) {
        SafeRelease(&pDark);
        SafeRelease(&pLight);
        return;
    }
    const DefectStyle style = ResolveDefectStyle(defects.Classes(), d.m_nClass);
    if (DrawnAsMark(d, matView, bMinimumMark, style.fMarkSize)) {
        const D2D1_POINT_2F c = ViewPoint(matView, d.m_ptPos.x, d.m_ptPos.y);
        const FLOAT r = style.fMarkSize * 0.5f + kRingGap;
        pRenderTarget->DrawEllipse(D2D1::Ellipse(c, r, r), pDark, kRingDarkWidth);
        pRenderTarget->DrawEllipse(D2D1::Ellipse(c, r, r), pLight, kRingLightWidth);
    } else {
        const ClientBox box = SizedDefectBox(d, matView, bMinimumMark ? style.fMarkSize : 1.0f);
        const D2D1_RECT_F rc =
            D2D1::RectF(box.x0 - kRingGap, box.y0 - kRingGap, box.x1 + kRingGap, box.y1 + kRingGap);
        pRenderTarget->DrawRectangle(&rc, pDark, kRingDarkWidth, NULL);
        pRenderTarget->DrawRectangle(&rc, pLight, kRingLightWidth, NULL);
    }
    SafeRelease(&pDark);
    SafeRelease(&pLight);
}
