// The layer cache: each cached layer built from the control's data by src/render's builders
// (the plate with its rulers and mark, the cells, the defects, the readable labels), and
// the overlays drawn over them at paint time.
#include "control/control_private.h"

#include "defects/defect_marks.h"

#include <new>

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
        if (m_pState->m_nRulerStyle == GDM_RULERS_READABLE && m_pState->m_nRulerPitchMode == GDM_PITCH_AUTO) {
            const CDrawData_Glass glass = RulerGlass(m_drawGlass, GDM_PITCH_AUTO, m_szScale);
            UpdateReadableRuler(pLayerTarget, &glass, m_szScale);
        } else if (m_pState->m_nRulerStyle == GDM_RULERS_READABLE)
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

int UsableProcessors() {
    DWORD_PTR nProcess = 0, nSystem = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &nProcess, &nSystem))
        return 1;
    int nCount = 0;
    for (; nProcess != 0; nProcess &= nProcess - 1)
        ++nCount;
    return (std::max)(1, nCount);
}

namespace {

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
    // The marks are drawn under the transform the view was panned from by whole pixels,
    // when it was (see m_matDefectRaster); any other view draws under its own from pixel 0.
    CGlassDefectMapState& state = *m_pState;
    const bool bMarks = state.m_nDefectViewMode != GDM_DEFECTS_DENSITY;
    if (!bMarks || !state.m_bDefectViewKnown ||
        !SameMatrix(state.m_matDefectFor, m_matTransform)) {
        state.m_matDefectRaster = m_matTransform;
        state.m_matDefectFor = m_matTransform;
        state.m_nDefectOriginX = 0;
        state.m_nDefectOriginY = 0;
        state.m_bDefectViewKnown = TRUE;
        SafeRelease(&state.m_pKeptDefectLayer);
    }
    DefectLayerInputs in = {&state.m_defects,
                            state.m_nDefectViewMode,
                            state.m_matDefectRaster,
                            m_szScale,
                            m_szClientPixel,
                            &state.m_sprites,
                            nThreads,
                            state.m_fDensityCell,
                            state.m_bMinimumMark != FALSE};
    in.nOriginX = state.m_nDefectOriginX;
    in.nOriginY = state.m_nDefectOriginY;
    in.pKept = state.m_bStripPanAllowed ? state.m_pKeptDefectLayer : NULL;
    in.nKeptX = state.m_nPixelsOriginX;
    in.nKeptY = state.m_nPixelsOriginY;
    state.m_bDefectLayerMarks =
        BuildDefectLayer(pParentTarget, in, state.m_nDensityPeak, state.m_fDensityShown,
                         &m_pDefectLayer) &&
        m_pDefectLayer != NULL;
    // Copied from, or not to be: the new layer holds the marks alone.
    SafeRelease(&state.m_pKeptDefectLayer);
    state.m_nPixelsOriginX = in.nOriginX;
    state.m_nPixelsOriginY = in.nOriginY;
}

void CGlassDefectMap::UpdateLabelLayer(ID2D1RenderTarget* pParentTarget) {
    // The client's own pixels, and the identity transform of a new target: the labels are
    // placed in client DIPs.
    ID2D1BitmapRenderTarget* pLayerTarget = NULL;
    if (!BeginLayerBuild(pParentTarget, m_szClient, m_szClientPixel, m_szClientPixel,
                         &pLayerTarget))
        return;
    m_pState->m_vecLabelBox.clear();
    if (IsDrawableView(m_szScale, m_matTransform)) {
        const CDrawData_Glass glass =
            RulerGlass(m_drawGlass, m_pState->m_nRulerPitchMode, m_szScale);
        DrawRulerLabels(pLayerTarget, m_pDWriteFactory, &glass, m_szScale, m_matTransform,
                        m_pState->m_fRulerFontSize, &m_pState->m_vecLabelBox);
    }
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
                   m_szScale, m_pState->m_bMinimumMark != FALSE);
}

void CGlassDefectMap::DrawDefectLegend(ID2D1RenderTarget* pRenderTarget) {
    const CGlassDefectMapState& state = *m_pState;
    if (!state.m_bScaleBar && !state.m_bShowLegend)
        return;
    // The plate on the client, and what the overlays should not cover: the readable labels,
    // and the scale bar for the legend.
    const D2D1_RECT_F& rcGlass = m_drawGlass.m_rcDraw;
    const D2D1_POINT_2F a = ViewPoint(m_matTransform, rcGlass.left, rcGlass.top);
    const D2D1_POINT_2F b = ViewPoint(m_matTransform, rcGlass.right, rcGlass.bottom);
    const bool bReadable = state.m_nRulerStyle == GDM_RULERS_READABLE;
    std::vector<D2D1_RECT_F> vecAvoid;
    try {
        if (bReadable)
            vecAvoid = state.m_vecLabelBox;
    } catch (const std::bad_alloc&) {
        vecAvoid.clear();
    }
    const OverlayPlace place = {m_szClient,
                                D2D1::RectF((std::min)(a.x, b.x), (std::min)(a.y, b.y),
                                            (std::max)(a.x, b.x), (std::max)(a.y, b.y)),
                                &vecAvoid, !bReadable};
    D2D1_RECT_F rcBar;
    const int nFixedCorner = state.m_bShowLegend && state.m_nLegendCorner != GDM_LEGEND_AUTO
                                 ? state.m_nLegendCorner
                                 : -1;
    if (state.m_bScaleBar && ScaleBarBox(m_szScale, place, nFixedCorner, rcBar)) {
        DrawScaleBar(pRenderTarget, m_pDWriteFactory, m_szScale, rcBar);
        try {
            vecAvoid.push_back(rcBar);
        } catch (const std::bad_alloc&) {
        }
    }
    if (!state.m_bShowLegend)
        return;
    const LegendInputs in = {&state.m_defects,
                             &state.m_legendNames,
                             state.m_nDefectViewMode == GDM_DEFECTS_DENSITY,
                             state.m_nDensityPeak,
                             state.m_fDensityShown,
                             state.m_nLegendCorner,
                             place};
    DrawClassLegend(pRenderTarget, m_pD2DFactory, m_pDWriteFactory, in);
}
