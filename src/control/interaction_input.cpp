// The mouse and keyboard messages of the interaction: the gestures of the built-in
// navigation and selection, and the notifications they cause. Each new handler hands its
// message to CWnd's default processing unless it used it, so that with nothing turned on
// every message takes the path it always took.
#include "control/control_private.h"
#include "control/interaction.h"

#include <algorithm>
#include <cmath>

namespace {

// Whether the pointer moved beyond a click's slack (the system's drag distance) since the
// press.
bool BeyondClick(const CPoint& ptPress, const CPoint& pt) {
    return std::abs(pt.x - ptPress.x) > ::GetSystemMetrics(SM_CXDRAG) ||
           std::abs(pt.y - ptPress.y) > ::GetSystemMetrics(SM_CYDRAG);
}

bool IsBand(CGlassInteraction::Gesture g) {
    return g == CGlassInteraction::kSelectBand || g == CGlassInteraction::kZoomBand;
}

} // namespace

// The glass rectangle between the centres of the band's corner pixels; FALSE when the view
// cannot be inverted.
static BOOL BandGlassRect(const CGlassDefectMap& map, const CPoint& a, const CPoint& b,
                          D2D1_RECT_F& rcGlass) {
    D2D1_POINT_2F ga, gb;
    if (!map.ClientToGlass(a, ga) || !map.ClientToGlass(b, gb))
        return FALSE;
    rcGlass = D2D1::RectF(ga.x, ga.y, gb.x, gb.y);
    return TRUE;
}

BOOL CGlassDefectMap::HandlePointer(UINT nMsg, UINT nFlags, const CPoint& point) {
    CGlassInteraction& in = m_pState->m_interaction;
    if (!in.Active() || m_hWnd == NULL)
        return TRUE;
    const UINT nNav = in.nNavigation;
    switch (nMsg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        // The wheel and the keys come with the focus, which a click gives, as to any control.
        if ((nNav & (GDM_NAV_WHEEL | GDM_NAV_KEYS)) && ::GetFocus() != m_hWnd)
            ::SetFocus(m_hWnd);
        in.ptPress = in.ptPointer = point;
        in.nPressFlags = nFlags;
        if (nMsg == WM_RBUTTONDOWN)
            in.gesture = CGlassInteraction::kRightPress;
        else if ((nNav & GDM_NAV_SELECT) && (nFlags & MK_CONTROL))
            in.gesture = CGlassInteraction::kSelectBand;
        else
            in.gesture = CGlassInteraction::kLeftPress;
        // The pan moves the view from where it was at the press, by the pointer's travel over
        // the signed scale, so that the glass point under the press stays under the pointer.
        in.bPanReady = false;
        if (in.gesture == CGlassInteraction::kLeftPress && (nNav & GDM_NAV_PAN)) {
            // The view's own signed scale, straight from its matrix (it mirrors, never
            // rotates): a difference of client points would lose it to rounding on a plate
            // of large coordinates.
            D2D1_MATRIX_3X2_F m;
            D2D1_SIZE_F szScale, szTranslate;
            CalViewTransform(m, szScale, szTranslate);
            if (IsDrawableView(szScale, m) && m._12 == 0.0f && m._21 == 0.0f) {
                in.ptPanCenter = GetMapViewCenter();
                in.szPanScale = D2D1::SizeF(m._11, m._22);
                in.bPanReady = true;
            }
        }
        // The release comes to the control wherever the pointer is then.
        if (::GetCapture() != m_hWnd) {
            ::SetCapture(m_hWnd);
            in.bCapture = ::GetCapture() == m_hWnd;
        }
        return TRUE;
    }
    case WM_MOUSEMOVE: {
        in.ptPointer = point;
        in.bPointerIn = true;
        const bool bBeyond = BeyondClick(in.ptPress, point);
        if (in.gesture == CGlassInteraction::kLeftPress && bBeyond) {
            in.gesture = CGlassInteraction::kLeftDrag;
            if (nNav & GDM_NAV_PAN)
                ::SetCursor(::LoadCursor(NULL, IDC_HAND));
        } else if (in.gesture == CGlassInteraction::kRightPress && bBeyond &&
                   (nNav & GDM_NAV_BOXZOOM)) {
            in.gesture = CGlassInteraction::kZoomBand;
            ::SetCursor(::LoadCursor(NULL, IDC_CROSS));
        } else if (in.gesture == CGlassInteraction::kSelectBand && bBeyond) {
            ::SetCursor(::LoadCursor(NULL, IDC_CROSS));
        }
        if (in.gesture == CGlassInteraction::kLeftDrag && in.bPanReady) {
            SetMapViewCenter(in.PanCenter(point));
            if (!NotifyViewChange())
                return FALSE;
        }
        if (IsBand(in.gesture))
            ::InvalidateRect(m_hWnd, NULL, FALSE);
        return UpdateHover(point, nFlags);
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        CGlassInteraction::Gesture gesture = in.gesture;
        const bool bLeft = nMsg == WM_LBUTTONUP;
        // A release of the other button than the gesture's leaves the gesture as it is.
        if (gesture == CGlassInteraction::kNone ||
            bLeft != (gesture != CGlassInteraction::kRightPress &&
                      gesture != CGlassInteraction::kZoomBand))
            return TRUE;
        in.gesture = CGlassInteraction::kNone;
        in.ptPointer = point;
        if (in.bCapture) {
            in.bCapture = false;
            if (::GetCapture() == m_hWnd)
                ::ReleaseCapture();
        }
        const bool bBeyond = BeyondClick(in.ptPress, point);
        // The release's own position counts as a move there: a press released far away was
        // a drag.
        if (gesture == CGlassInteraction::kLeftPress && bBeyond)
            gesture = CGlassInteraction::kLeftDrag;
        else if (gesture == CGlassInteraction::kRightPress && bBeyond && (nNav & GDM_NAV_BOXZOOM))
            gesture = CGlassInteraction::kZoomBand;
        if (IsBand(gesture))
            ::InvalidateRect(m_hWnd, NULL, FALSE);
        if (gesture == CGlassInteraction::kLeftDrag && in.bPanReady) {
            SetMapViewCenter(in.PanCenter(point));
            return NotifyViewChange();
        }
        if (gesture == CGlassInteraction::kZoomBand) {
            D2D1_RECT_F rc;
            if (BandGlassRect(*this, in.ptPress, point, rc))
                ZoomToRect(rc);
            return NotifyViewChange();
        }
        if (gesture == CGlassInteraction::kRightPress)
            return SendMapNotify(GDMN_RCLICK, HitTestDefect(point, kGlassPointerTolerance), point,
                                 nFlags);
        if (gesture == CGlassInteraction::kLeftDrag || gesture == CGlassInteraction::kAfterDouble)
            return TRUE;
        if (gesture == CGlassInteraction::kSelectBand && bBeyond) {
            // The defects drawn in the rectangle; Shift adds them to the selection.
            std::vector<size_t> vecIn, vecSelection;
            D2D1_RECT_F rc;
            if (IsDefectLayerShown() && BandGlassRect(*this, in.ptPress, point, rc)) {
                const CGlassDefectSet& defects = m_pState->m_defects;
                defects.FindInRect(rc, vecIn);
                vecIn.erase(std::remove_if(vecIn.begin(), vecIn.end(),
                                           [&](size_t i) {
                                               const DefectStyle style = ResolveDefectStyle(
                                                   defects.Classes(), defects.At(i)->m_nClass);
                                               return !style.bVisible || style.fOpacity <= 0.0f;
                                           }),
                            vecIn.end());
            }
            if (nFlags & MK_SHIFT) {
                vecSelection.resize(vecIn.size() + in.vecSelected.size());
                vecSelection.erase(std::set_union(vecIn.begin(), vecIn.end(),
                                                  in.vecSelected.begin(), in.vecSelected.end(),
                                                  vecSelection.begin()),
                                   vecSelection.end());
            } else {
                vecSelection.swap(vecIn);
            }
            return ApplySelection(vecSelection);
        }
        // A click.
        const int nDefect = HitTestDefect(point, kGlassPointerTolerance);
        if (nNav & GDM_NAV_SELECT) {
            std::vector<size_t> vecSelection;
            if (nFlags & MK_SHIFT) {
                vecSelection = in.vecSelected;
                if (nDefect >= 0) {
                    const size_t n = static_cast<size_t>(nDefect);
                    std::vector<size_t>::iterator it =
                        std::lower_bound(vecSelection.begin(), vecSelection.end(), n);
                    if (it != vecSelection.end() && *it == n)
                        vecSelection.erase(it);
                    else
                        vecSelection.insert(it, n);
                }
            } else if (nDefect >= 0) {
                vecSelection.push_back(static_cast<size_t>(nDefect));
            }
            if (!ApplySelection(vecSelection))
                return FALSE;
        }
        return SendMapNotify(GDMN_CLICK, nDefect, point, nFlags);
    }
    case WM_LBUTTONDBLCLK: {
        // The second press of a double click; its release is not a click.
        in.gesture = CGlassInteraction::kAfterDouble;
        in.ptPress = in.ptPointer = point;
        const int nDefect = HitTestDefect(point, kGlassPointerTolerance);
        if (nNav & GDM_NAV_DBLCLK) {
            ZoomAt(kGlassDoubleClickZoom, point);
            if (!NotifyViewChange())
                return FALSE;
        }
        return SendMapNotify(GDMN_DBLCLK, nDefect, point, nFlags);
    }
    default:
        return TRUE;
    }
}

BOOL CGlassDefectMap::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
    if (!(m_pState->m_interaction.nNavigation & GDM_NAV_WHEEL))
        return CWnd::OnMouseWheel(nFlags, zDelta, pt);
    // The message gives the pointer on the screen.
    CPoint ptClient = pt;
    ::ScreenToClient(m_hWnd, &ptClient);
    ZoomAt(static_cast<float>(std::pow(kGlassWheelStep, static_cast<double>(zDelta) / WHEEL_DELTA)),
           ptClient);
    if (NotifyViewChange())
        UpdateHover(ptClient, nFlags);
    return TRUE;
}

void CGlassDefectMap::OnRButtonDown(UINT nFlags, CPoint point) {
    if (!HandlePointer(WM_RBUTTONDOWN, nFlags, point))
        return;
    CWnd::OnRButtonDown(nFlags, point);
}

void CGlassDefectMap::OnRButtonUp(UINT nFlags, CPoint point) {
    if (!HandlePointer(WM_RBUTTONUP, nFlags, point))
        return;
    CWnd::OnRButtonUp(nFlags, point);
}

void CGlassDefectMap::OnLButtonDblClk(UINT nFlags, CPoint point) {
    if (!HandlePointer(WM_LBUTTONDBLCLK, nFlags, point))
        return;
    CWnd::OnLButtonDblClk(nFlags, point);
}

void CGlassDefectMap::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (!(m_pState->m_interaction.nNavigation & GDM_NAV_KEYS)) {
        CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    const CPoint ptMiddle(static_cast<int>(m_szClientPixel.width / 2),
                          static_cast<int>(m_szClientPixel.height / 2));
    double dx = 0.0, dy = 0.0;
    switch (nChar) {
    case VK_LEFT:
        dx = -kGlassKeyPanPart;
        break;
    case VK_RIGHT:
        dx = kGlassKeyPanPart;
        break;
    case VK_UP:
        dy = -kGlassKeyPanPart;
        break;
    case VK_DOWN:
        dy = kGlassKeyPanPart;
        break;
    case VK_ADD:
    case VK_OEM_PLUS:
        ZoomAt(static_cast<float>(kGlassWheelStep), ptMiddle);
        NotifyViewChange();
        return;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
        ZoomAt(static_cast<float>(1.0 / kGlassWheelStep), ptMiddle);
        NotifyViewChange();
        return;
    case VK_HOME:
        SetMapDefaultValue();
        NotifyViewChange();
        return;
    default:
        CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    // The view moves by a part of the client: the centre by as many pixels over the scale.
    D2D1_MATRIX_3X2_F m;
    D2D1_SIZE_F szScale, szTranslate;
    CalViewTransform(m, szScale, szTranslate);
    if (!IsDrawableView(szScale, m))
        return;
    const D2D1_POINT_2F c = GetMapViewCenter();
    const double fx = dx * m_szClient.width / szScale.width;
    const double fy = dy * m_szClient.height / szScale.height;
    SetMapViewCenter(D2D1::Point2F(static_cast<FLOAT>(c.x + fx), static_cast<FLOAT>(c.y + fy)));
    NotifyViewChange();
}

UINT CGlassDefectMap::OnGetDlgCode() {
    UINT nCode = CWnd::OnGetDlgCode();
    if (m_pState->m_interaction.nNavigation & GDM_NAV_KEYS)
        nCode |= DLGC_WANTARROWS | DLGC_WANTCHARS;
    return nCode;
}

BOOL CGlassDefectMap::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
    const CGlassInteraction& in = m_pState->m_interaction;
    if (in.Active() && pWnd == this && nHitTest == HTCLIENT) {
        if (in.gesture == CGlassInteraction::kLeftDrag && (in.nNavigation & GDM_NAV_PAN)) {
            ::SetCursor(::LoadCursor(NULL, IDC_HAND));
            return TRUE;
        }
        if (IsBand(in.gesture)) {
            ::SetCursor(::LoadCursor(NULL, IDC_CROSS));
            return TRUE;
        }
    }
    return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

void CGlassDefectMap::OnCaptureChanged(CWnd* pWnd) {
    CGlassInteraction& in = m_pState->m_interaction;
    // Another window took the capture: the gesture ends where it is, and a band goes.
    if (in.bCapture && pWnd != this) {
        in.bCapture = false;
        if (IsBand(in.gesture))
            ::InvalidateRect(m_hWnd, NULL, FALSE);
        in.gesture = CGlassInteraction::kNone;
    }
    CWnd::OnCaptureChanged(pWnd);
}

void CGlassDefectMap::OnMouseLeave() {
    CGlassInteraction& in = m_pState->m_interaction;
    if (in.Active()) {
        in.bTracking = false;
        in.bPointerIn = false;
        if (!in.strTip.empty()) {
            in.strTip.clear();
            ::InvalidateRect(m_hWnd, NULL, FALSE);
        }
        in.nTipDefect = -1;
        in.nHover = -1;
        if (!SendMapNotify(GDMN_HOVER, -1, in.ptPointer, 0))
            return;
    }
    CWnd::OnMouseLeave();
}
