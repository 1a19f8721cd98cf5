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

        if (m_bShowGlassLayer)
            DrawGlassLayer(m_pRenderTarget, &m_rcClient);
        if (m_bShowCellLayer)
            DrawCellLayer(m_pRenderTarget, &m_rcClient);
        if (m_bShowDefectLayer) {
            DrawDefectLayer(m_pRenderTarget, &m_rcClient);
            // The selected defects' outlines, under the highlight's ring.
            m_pState->m_interaction.PaintSelection(m_pRenderTarget, m_pState->m_defects,
                                                   m_matTransform, m_szScale, m_szClientPixel,
                                                   IsDefectLayerShown() != FALSE,
                                                   m_pState->m_bMinimumMark != FALSE);
            DrawDefectHighlight(m_pRenderTarget);
        }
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
