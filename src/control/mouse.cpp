// Mouse forwarding: presses, releases and moves inside the client area go, unchanged and
// in the control's own client coordinates, to the window the host named.
#include "control/control_private.h"

// One forwarded message while the host's window handles it. It lives on the stack of the
// handler that sent it, and the control points to it meanwhile: a control destroyed by the
// host in between says so here, and a message that comes back to the control is not sent
// on again.
class CGlassMouseForward {
public:
    CGlassMouseForward() : m_bControlAlive(TRUE) {}

    BOOL m_bControlAlive; // cleared by the control's destructor
};

void ForgetMouseForward(CGlassMouseForward* pForward) {
    if (pForward != NULL)
        pForward->m_bControlAlive = FALSE;
}

namespace {

// Sends message nMsg to the host's window when the point lies inside the control's client
// area (right and bottom edges excluded, as PtInRect has it). Returns FALSE when the host
// destroyed the control while it handled the message; nothing of the control may then be
// touched, rpForward included.
BOOL ForwardMouseMessage(HWND hWndControl, CWnd* pTarget, CGlassMouseForward*& rpForward, UINT nMsg,
                         UINT nFlags, CPoint point) {
    // A failed call leaves the rectangle empty, and then no point is inside it.
    RECT rc = {0, 0, 0, 0};
    ::GetClientRect(hWndControl, &rc);
    if (!::PtInRect(&rc, point))
        return TRUE;

    // The control's own window would hand the message straight back, without end.
    HWND hWndTarget = pTarget->GetSafeHwnd();
    if (hWndTarget != NULL && hWndTarget == hWndControl)
        return TRUE;
    // A message that comes back while this control forwards one (two controls that name
    // each other, or a host that sends it on to the control) goes no further: one level.
    if (rpForward != NULL)
        return TRUE;

    CGlassMouseForward forward;
    rpForward = &forward;
    ::SendMessageA(hWndTarget, nMsg, nFlags, MAKELPARAM(point.x, point.y));
    if (!forward.m_bControlAlive)
        return FALSE;
    rpForward = NULL;
    return TRUE;
}

} // namespace

void CGlassDefectMap::OnLButtonDown(UINT nFlags, CPoint point) {
    // The forwarding first, as always; then the interaction the host turned on, if any.
    if (m_pParentWnd != NULL &&
        !ForwardMouseMessage(m_hWnd, m_pParentWnd, m_pState->m_pMouseForward, WM_LBUTTONDOWN,
                             nFlags, point))
        return;
    if (!HandlePointer(WM_LBUTTONDOWN, nFlags, point))
        return;
    if (m_pParentWnd == NULL)
        return;
    CWnd::OnLButtonDown(nFlags, point);
}

void CGlassDefectMap::OnLButtonUp(UINT nFlags, CPoint point) {
    // The forwarding first, as always; then the interaction the host turned on, if any.
    if (m_pParentWnd != NULL &&
        !ForwardMouseMessage(m_hWnd, m_pParentWnd, m_pState->m_pMouseForward, WM_LBUTTONUP, nFlags,
                             point))
        return;
    if (!HandlePointer(WM_LBUTTONUP, nFlags, point))
        return;
    if (m_pParentWnd == NULL)
        return;
    CWnd::OnLButtonUp(nFlags, point);
}

void CGlassDefectMap::OnMouseMove(UINT nFlags, CPoint point) {
    // The forwarding first, as always; then the interaction the host turned on, if any.
    if (m_pParentWnd != NULL &&
        !ForwardMouseMessage(m_hWnd, m_pParentWnd, m_pState->m_pMouseForward, WM_MOUSEMOVE, nFlags,
                             point))
        return;
    if (!HandlePointer(WM_MOUSEMOVE, nFlags, point))
        return;
    if (m_pParentWnd == NULL)
        return;
    CWnd::OnMouseMove(nFlags, point);
}
