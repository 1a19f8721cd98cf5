// Painting: the frame is composed from cached layer bitmaps, built on demand.
#include "control/control_private.h"

void CGlassDefectMap::OnPaint() {
    HRESULT hrPresent = S_OK;
    {
        // The paint cycle runs on every path, so the update region is validated even when
        // nothing can be drawn. Drawing goes through the render target, not this DC.
        CPaintDC dc(this);

        if (m_pRenderTarget == NULL)
            return;

        CalTransformMatrix();

        m_pRenderTarget->BeginDraw();
        m_pRenderTarget->SetTransform(D2D1::Matrix3x2F::Identity());
        m_pRenderTarget->Clear(CDrawData::ConvertColor(m_nMapBackColor, 1.0f));

        // Kept as the control has always done it: a new target is in per-primitive mode,
        // so this step changes nothing and the composition stays antialiased.
        if (m_pRenderTarget->GetAntialiasMode() != D2D1_ANTIALIAS_MODE_PER_PRIMITIVE)
            m_pRenderTarget->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);

        // A control with defects composes its static layers once and draws that copy;
        // every other control draws each layer, as it always has.
        const bool bFlat = DrawFlatLayer(m_pRenderTarget);
        if (m_bShowGlassLayer && !bFlat)
            DrawGlassLayer(m_pRenderTarget, &m_rcClient);
        if (m_bShowCellLayer && !bFlat)
            DrawCellLayer(m_pRenderTarget, &m_rcClient);
        if (m_bShowDefectLayer) {
            if (!bFlat)
                DrawDefectLayer(m_pRenderTarget, &m_rcClient);
            // The selected defects' outlines, under the highlight's ring.
            m_pState->m_interaction.PaintSelection(m_pRenderTarget, m_pState->m_defects,
                                                   m_matTransform, m_szScale, m_szClientPixel,
                                                   IsDefectLayerShown() != FALSE,
                                                   m_pState->m_bMinimumMark != FALSE);
            DrawDefectHighlight(m_pRenderTarget);
        }
        if (!bFlat)
            NoteStaticLayers();
        // The readable rulers' labels, over everything the plate carries; nothing at all
        // in the classic style.
        DrawLabelLayer(m_pRenderTarget, &m_rcClient);
        DrawDefectLegend(m_pRenderTarget);
        // A drag's band and the tooltip, when the host turned them on.
        m_pState->m_interaction.PaintOverlays(m_pRenderTarget, m_pDWriteFactory, m_szClient);

        // The frame goes last, over the layers: a one-pixel dark grey line along the
        // client area.
        const FLOAT fFrameGrey = 60.0f / 255.0f;
        ID2D1SolidColorBrush* pFrameBrush = NULL;
        if (m_pRenderTarget->CreateSolidColorBrush(
                D2D1::ColorF(fFrameGrey, fFrameGrey, fFrameGrey, 1.0f), &pFrameBrush) == S_OK) {
            m_pRenderTarget->DrawRectangle(&m_rcClient, pFrameBrush, 1.0f, NULL);
        }
        SafeRelease(&pFrameBrush);

        hrPresent = m_pRenderTarget->EndDraw();
    }

    // A lost device would otherwise leave a dead map for the rest of the control's life:
    // drop everything made with the old device, make the window target again for the size
    // of the window's creation, and paint again, which rebuilds the layers. This happens
    // after the paint cycle, so that the new invalidation is not validated by it.
    // (The cast: some SDKs define the code as an unsigned literal.)
    if (hrPresent != static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
        m_pState->m_bDeviceRecovered = FALSE;
        // A host that asked hears of a view changed by any means once it is shown.
        NotifyViewChange();
        return;
    }
    SafeRelease(&m_pState->m_pLabelLayer); // the readable style's labels
    SafeRelease(&m_pState->m_pFlatLayer);
    SafeRelease(&m_pState->m_pKeptDefectLayer);
    SafeRelease(&m_pState->m_interaction.pSelectionLayer);
    ReleaseDeviceResources(&m_pGlassLayer, &m_pCellLayer, &m_pDefectLayer, &m_pRenderTarget);
    CreateWindowRenderTarget(m_pD2DFactory, m_hWnd, m_szClientPixel, &m_pRenderTarget);
    // One repaint per lost device. When the repaint loses the device as well, the device
    // stays lost for now: the next paint that something else asks for tries again, with the
    // target made here, and the window is not invalidated once more, which would repaint
    // (and rebuild every layer) without end.
    if (m_pState->m_bDeviceRecovered)
        return;
    m_pState->m_bDeviceRecovered = TRUE;
    ::InvalidateRect(m_hWnd, NULL, FALSE);
}

void CGlassDefectMap::DrawGlassLayer(ID2D1RenderTarget* pRenderTarget, const D2D1_RECT_F* prcDest) {
    if (pRenderTarget == NULL)
        return;
    if (m_pGlassLayer == NULL) {
        UpdateGlassLayer(pRenderTarget);
        if (m_pGlassLayer == NULL)
            return;
    }
    pRenderTarget->DrawBitmap(m_pGlassLayer, prcDest, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
                              NULL);
}

void CGlassDefectMap::DrawCellLayer(ID2D1RenderTarget* pRenderTarget, const D2D1_RECT_F* prcDest) {
    if (pRenderTarget == NULL)
        return;
    if (m_pCellLayer == NULL) {
        UpdateCellLayer(pRenderTarget);
        if (m_pCellLayer == NULL)
            return;
    }
    pRenderTarget->DrawBitmap(m_pCellLayer, prcDest, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
                              NULL);
}

void CGlassDefectMap::DrawDefectLayer(ID2D1RenderTarget* pRenderTarget,
                                      const D2D1_RECT_F* prcDest) {
    // A control that was never handed defects has no defect layer to build or draw.
    if (pRenderTarget == NULL)
        return;
    if (m_pDefectLayer == NULL) {
        if (m_pState->m_defects.Index() == NULL)
            return;
        UpdateDefectLayer(pRenderTarget);
        if (m_pDefectLayer == NULL)
            return;
    }
    pRenderTarget->DrawBitmap(m_pDefectLayer, prcDest, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
                              NULL);
}

namespace {

// The shown layers, one bit each.
int ShownLayers(BOOL bGlass, BOOL bCell, BOOL bDefect) {
    return (bGlass ? 1 : 0) | (bCell ? 2 : 0) | (bDefect ? 4 : 0);
}

} // namespace

bool CGlassDefectMap::DrawFlatLayer(ID2D1RenderTarget* pRenderTarget) {
    CGlassDefectMapState& state = *m_pState;
    // Only where paint-time overlays come and go over unchanged layers: a highlighted
    // defect, or the pointer's hover, tooltip, band and notifications turned on. Any other
    // control paints, call for call, as it always has.
    const bool bOverlays = state.m_nHighlightDefect >= 0 || state.m_interaction.Active();
    const int nShown = ShownLayers(m_bShowGlassLayer, m_bShowCellLayer, m_bShowDefectLayer);
    const bool bPresent = (!m_bShowGlassLayer || m_pGlassLayer != NULL) &&
                          (!m_bShowCellLayer || m_pCellLayer != NULL) &&
                          (!m_bShowDefectLayer || m_pDefectLayer != NULL);
    // What the layers were when the last paint drew them: a layer released since is NULL
    // here, so equal pointers are the same bitmaps, unchanged.
    const bool bSame = state.m_bFlatKnown && state.m_nFlatBackColor == m_nMapBackColor &&
                       state.m_nFlatShown == nShown && state.m_pFlatGlass == m_pGlassLayer &&
                       state.m_pFlatCell == m_pCellLayer && state.m_pFlatDefect == m_pDefectLayer;
    if (!state.m_bFlatLayerAllowed || state.m_defects.Index() == NULL || !bOverlays ||
        !bPresent || !bSame) {
        SafeRelease(&state.m_pFlatLayer);
        return false;
    }
    // The copy is made once the layers have been drawn unchanged twice in a row, so that a
    // zoom or a pan, whose layers change at every step, never pays for one.
    if (state.m_pFlatLayer == NULL) {
        ID2D1BitmapRenderTarget* pFlatTarget = NULL;
        // Without memory for the copy the layers are drawn one by one, as before.
        if (!BeginLayerBuild(pRenderTarget, m_szClient, m_szClientPixel, m_szClientPixel,
                             &pFlatTarget))
            return false;
        // The same steps as the window's paint, in the same order, onto pixels of the same
        // size, so that the copy holds what the window would.
        pFlatTarget->Clear(CDrawData::ConvertColor(m_nMapBackColor, 1.0f));
        if (m_bShowGlassLayer)
            DrawGlassLayer(pFlatTarget, &m_rcClient);
        if (m_bShowCellLayer)
            DrawCellLayer(pFlatTarget, &m_rcClient);
        if (m_bShowDefectLayer)
            DrawDefectLayer(pFlatTarget, &m_rcClient);
        EndLayerBuild(&pFlatTarget, &state.m_pFlatLayer);
        if (state.m_pFlatLayer == NULL)
            return false;
    }
    pRenderTarget->DrawBitmap(state.m_pFlatLayer, &m_rcClient, 1.0f,
                              D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, NULL);
    return true;
}

void CGlassDefectMap::NoteStaticLayers() {
    // Noted only while the overlays are on, so that the first paint of a ring or of the
    // pointer's hover still draws the layers as before and makes nothing.
    CGlassDefectMapState& state = *m_pState;
    state.m_bFlatKnown = state.m_defects.Index() != NULL &&
                         (state.m_nHighlightDefect >= 0 || state.m_interaction.Active());
    state.m_nFlatBackColor = m_nMapBackColor;
    state.m_nFlatShown = ShownLayers(m_bShowGlassLayer, m_bShowCellLayer, m_bShowDefectLayer);
    state.m_pFlatGlass = m_pGlassLayer;
    state.m_pFlatCell = m_pCellLayer;
    state.m_pFlatDefect = m_pDefectLayer;
}
