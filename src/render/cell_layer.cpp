// Drawing one record, and the cell and defect layers.
#include "render/render_private.h"

#include <cmath>

void CGlassDefectMap::UpdateCellLayer(ID2D1RenderTarget* pParentTarget) {
    ID2D1BitmapRenderTarget* pLayerTarget = NULL;
    if (!BeginLayerBuild(pParentTarget, m_szClient, m_szLayerPixel, m_szClientPixel, &pLayerTarget))
        return;

    const bool bDrawable = IsDrawableView(m_szScale, m_matTransform);
    if (bDrawable)
        pLayerTarget->SetTransform(m_matTransform);

    // Cells are always drawn antialiased.
    if (pLayerTarget->GetAntialiasMode() == D2D1_ANTIALIAS_MODE_ALIASED)
        pLayerTarget->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);

    if (bDrawable) {
        for (size_t i = 0; i < m_vecCell.size(); ++i)
            UpdateDrawData(pLayerTarget, &m_vecCell[i], m_szScale.width);
    }

    EndLayerBuild(&pLayerTarget, &m_pCellLayer);
}

void CGlassDefectMap::UpdateDefectLayer(ID2D1RenderTarget* pParentTarget) {
    // The defect layer has a slot in the painting order but no content yet.
    (void)pParentTarget;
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
