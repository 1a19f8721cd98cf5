// Following the window's size: WM_SIZE resizes the window render target, measures the
// client area again and drops the layers, which the next paint rebuilds for the new size.
#include "control/control_private.h"

void CGlassDefectMap::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);

    // Without a render target there is nothing to resize: the control paints nothing.
    if (m_pRenderTarget == NULL)
        return;

    // The WM_SIZE that follows WM_CREATE reports the size that creation has just measured;
    // it costs nothing, so that creation and the first paint stay as they always were.
    if (cx >= 0 && cy >= 0 && static_cast<UINT32>(cx) == m_szClientPixel.width &&
        static_cast<UINT32>(cy) == m_szClientPixel.height)
        return;

    // The message is only the cue: the client area itself says what the size is, as it
    // does at creation, so that a WM_SIZE sent with made-up numbers changes nothing.
    RECT rc = {0, 0, 0, 0};
    if (!::GetClientRect(m_hWnd, &rc))
        return;
    const LONG w = rc.right - rc.left;
    const LONG h = rc.bottom - rc.top;
    if (w < 0 || h < 0)
        return;
    const D2D1_SIZE_U szPixel = D2D1::SizeU(static_cast<UINT32>(w), static_cast<UINT32>(h));
    if (szPixel.width == m_szClientPixel.width && szPixel.height == m_szClientPixel.height)
        return;

    // A target that cannot take the new size (larger than its largest bitmap, or out of
    // memory) keeps the size it has, and so does the control: it goes on painting the map
    // it has until a size that fits arrives. A size of zero is a size like any other: the
    // target then has no pixels, and the paints show nothing until the window grows.
    if (m_pRenderTarget->Resize(&szPixel) != S_OK)
        return;

    m_szClientPixel = szPixel;
    m_szLayerPixel = D2D1::SizeU(4u * szPixel.width, 4u * szPixel.height);
    m_szClient = D2D1::SizeF(static_cast<FLOAT>(w), static_cast<FLOAT>(h));
    m_rcClient = D2D1::RectF(0.0f, 0.0f, static_cast<FLOAT>(w), static_cast<FLOAT>(h));
    ReleaseAllLayers();
}
