// The layer cache: each cached layer built from the control's data by src/render's builders
// (the plate with its rulers and mark, the cells, the defects, the readable labels), and
// the overlays drawn over them at paint time.
#include "control/control_private.h"

void CGlassDefectMap::UpdateGlassLayer(ID2D1RenderTarget* pParentTarget) {
    ID2D1BitmapRenderTarget* pLayerTarget = NULL;
    if (!BeginLayerBuild(pParentTarget, m_szClient, m_szLayerPixel, m_szClientPixel, &pLayerTarget))
        return;

    const bool bDrawable = IsDrawableView(m_szScale, m_matTransform);
    if (bDrawable)
        pLayerTarget->SetTransform(m_matTransform);

    // Kept as the control has always done it: a new target is in per-primitive mode, so
    // this step changes nothing and the layer is drawn antialiased.
    if (pLayerTarget->GetAntialiasMode() != D2D1_ANTIALIAS_MODE_PER_PRIMITIVE)
        pLayerTarget->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);

    if (bDrawable) {
        // Plate first, rulers over it, the mark over both. The mark is drawn unmirrored so
        // that it lies in the named corner of the plate as shown, whatever the origin.
        UpdateDrawData(pLayerTarget, &m_drawGlass, m_szScale.width);
        if (m_pState->m_nRulerStyle == GDM_RULERS_READABLE)
            UpdateReadableRuler(pLayerTarget, &m_drawGlass, m_szScale);
        else
            UpdateGlassRuler(pLayerTarget, &m_drawGlass, m_szScale);

        D2D1_MATRIX_3X2_F matCorner;
        CalCornerTransformMatrix(m_szTranslate, m_szScale, m_ptScaleCenter, m_szClient,
                                 &m_drawGlass, matCorner);
        // A view centre moves the plate, and the mark with it.
        if (m_pState->m_bViewCenter) {
            const D2D1_SIZE_F szPan =
                ComputePanOffset(m_szScale, m_drawGlass, m_pState->m_ptViewCenter);
            matCorner._31 = matCorner._31 + szPan.width;
            matCorner._32 = matCorner._32 + szPan.height;
        }
        pLayerTarget->SetTransform(matCorner);
        UpdateGlassCorner(pLayerTarget, &m_drawGlass, m_szScale);
    }

    EndLayerBuild(&pLayerTarget, &m_pGlassLayer);
}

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

namespace {

// The processors the process may run on, by its affinity (1 when that cannot be told).
int UsableProcessors() {
    DWORD_PTR nProcess = 0, nSystem = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &nProcess, &nSystem))
        return 1;
    int nCount = 0;
    for (; nProcess != 0; nProcess &= nProcess - 1)
        ++nCount;
    return (std::max)(1, nCount);
}

// Defects a worker thread is worth starting for, when the count is the control's to choose:
// below that its start costs more than its share of the drawing.
const size_t kDefectsPerThread = 16384;

} // namespace

void CGlassDefectMap::UpdateDefectLayer(ID2D1RenderTarget* pParentTarget) {
    // The count is found here, on the control's thread: the workers never call the platform.
    int nThreads = m_pState->m_nWorkerThreads;
    if (nThreads == 0)
        nThreads =
            static_cast<int>((std::min)(static_cast<size_t>(UsableProcessors()),
                                        1 + m_pState->m_defects.Count() / kDefectsPerThread));
    const DefectLayerInputs in = {
        &m_pState->m_defects, m_pState->m_nDefectViewMode, m_matTransform, m_szScale,
        m_szClientPixel,      &m_pState->m_sprites,        nThreads};
    BuildDefectLayer(pParentTarget, in, m_pState->m_vecDefectPixels, m_pState->m_nDensityPeak,
                     &m_pDefectLayer);
}

void CGlassDefectMap::UpdateLabelLayer(ID2D1RenderTarget* pParentTarget) {
    // The client's own pixels, and the identity transform of a new target: the labels are
    // placed in client DIPs.
    ID2D1BitmapRenderTarget* pLayerTarget = NULL;
    if (!BeginLayerBuild(pParentTarget, m_szClient, m_szClientPixel, m_szClientPixel,
                         &pLayerTarget))
        return;
    if (IsDrawableView(m_szScale, m_matTransform))
        DrawRulerLabels(pLayerTarget, m_pDWriteFactory, &m_drawGlass, m_szScale, m_matTransform,
                        m_pState->m_fRulerFontSize);
    EndLayerBuild(&pLayerTarget, &m_pState->m_pLabelLayer);
}

void CGlassDefectMap::DrawLabelLayer(ID2D1RenderTarget* pRenderTarget, const D2D1_RECT_F* prcDest) {
    // The classic rulers' labels are in the glass layer: nothing to do, nothing called.
    if (pRenderTarget == NULL || m_pState->m_nRulerStyle != GDM_RULERS_READABLE)
        return;
    if (m_pState->m_pLabelLayer == NULL) {
        UpdateLabelLayer(pRenderTarget);
        if (m_pState->m_pLabelLayer == NULL)
            return;
    }
    pRenderTarget->DrawBitmap(m_pState->m_pLabelLayer, prcDest, 1.0f,
                              D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, NULL);
}

void CGlassDefectMap::DrawDefectHighlight(ID2D1RenderTarget* pRenderTarget) {
    // The ring follows what is drawn, as the hit-test does: no ring in density mode, nor
    // around a defect of a class that is not drawn.
    const CGlassDefectSet& defects = m_pState->m_defects;
    const int nIndex = m_pState->m_nHighlightDefect;
    if (!IsDefectLayerShown() || nIndex < 0 || static_cast<size_t>(nIndex) >= defects.Count())
        return;
    const DefectStyle style =
        ResolveDefectStyle(defects.Classes(), defects.At(static_cast<size_t>(nIndex))->m_nClass);
    if (!style.bVisible || style.fOpacity <= 0.0f)
        return;
    DrawDefectRing(pRenderTarget, m_pState->m_defects, m_pState->m_nHighlightDefect, m_matTransform,
                   m_szScale);
}

void CGlassDefectMap::DrawDefectLegend(ID2D1RenderTarget* pRenderTarget) {
    if (!m_pState->m_bShowLegend)
        return;
    DrawClassLegend(pRenderTarget, m_pDWriteFactory, m_pState->m_defects,
                    m_pState->m_nDefectViewMode == GDM_DEFECTS_DENSITY, m_pState->m_nDensityPeak,
                    m_szClient.width);
}
