// Mouse forwarding: presses, releases and moves inside the client area go, unchanged and
// in the control's own client coordinates, to the window the host named.
#include "control/control_private.h"

namespace {

// Sends message nMsg to the host's window when the point lies inside the control's client
// area (right and bottom edges excluded, as PtInRect has it).
void ForwardMouseMessage(HWND hWndControl, CWnd* pTarget, UINT nMsg, UINT nFlags, CPoint point) {
    // A failed call leaves the rectangle empty, and then no point is inside it.
    RECT rc = {0, 0, 0, 0};
    ::GetClientRect(hWndControl, &rc);
    if (::PtInRect(&rc, point))
        ::SendMessageA(pTarget->GetSafeHwnd(), nMsg, nFlags, MAKELPARAM(point.x, point.y));
}

} // namespace

void CGlassDefectMap::OnLButtonDown(UINT nFlags, CPoint point) {
    if (m_pParentWnd == NULL)
        return;
    ForwardMouseMessage(m_hWnd, m_pParentWnd, WM_LBUTTONDOWN, nFlags, point);
    CWnd::OnLButtonDown(nFlags, point);
}

void CGlassDefectMap::OnLButtonUp(UINT nFlags, CPoint point) {
    if (m_pParentWnd == NULL)
        return;
    ForwardMouseMessage(m_hWnd, m_pParentWnd, WM_LBUTTONUP, nFlags, point);
    CWnd::OnLButtonUp(nFlags, point);
}

void CGlassDefectMap::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_pParentWnd == NULL)
        return;
    ForwardMouseMessage(m_hWnd, m_pParentWnd, WM_MOUSEMOVE, nFlags, point);
    CWnd::OnMouseMove(nFlags, point);
}
