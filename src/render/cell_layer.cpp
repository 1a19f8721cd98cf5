// The cell layer.
#include "render/render_private.h"

// Fills the cached cell bitmap: BeginLayerBuild supplies an offscreen target, the cells are drawn
// into it under the view transform, and EndLayerBuild takes that target together with the
// m_pCellLayer slot. A view that cannot be drawn skips the cells, yet the build still ends.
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
