// The control's own interaction: notifications to the host, the built-in navigation, the
// hover and its tooltip. With nothing turned on every handler takes CWnd's default path
// and makes no call of its own, so the control behaves as it always has.
#include "control/control_private.h"
#include "control/interaction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The tooltip's buffer, in characters with the terminator.
const int kTipChars = 256;

} // namespace

// Each sender waiting in SendMessage keeps its guard on its own stack, so the flag cleared here
// can still be read after this object is gone. The walk runs from the newest guard to the
// outermost, which covers notifications nested in one another.
CGlassInteraction::~CGlassInteraction() {
    for (CGlassNotifyGuard* p = pGuards; p != nullptr; p = p->pOuter)
        p->bAlive = false;
    SafeRelease(&pSelectionLayer);
}

// What is kept here are indices into the old list, which would name other defects in a new one.
// Nothing is sent or repainted here. The stale flag makes PaintSelection rebuild the layer even if
// the view is the same.
void CGlassInteraction::ForgetDefects() {
    vecSelected.clear();
    bSelectionStale = true;
    nHover = -1;
    nTipDefect = -1;
    strTip.clear();
}

bool CGlassInteraction::BandShown() const {
    if (gesture != kSelectBand && gesture != kZoomBand)
        return false;
    // Either axis is enough, and the comparison is strict: with a system drag distance of 4, a
    // travel of 4 pixels is still a click and 5 shows the band.
    return std::abs(ptPointer.x - ptPress.x) > ::GetSystemMetrics(SM_CXDRAG) ||
           std::abs(ptPointer.y - ptPress.y) > ::GetSystemMetrics(SM_CYDRAG);
}

void CGlassInteraction::PaintSelection(ID2D1RenderTarget* pRenderTarget,
                                       const CGlassDefectSet& defects,
                                       const D2D1_MATRIX_3X2_F& matView, const D2D1_SIZE_F& szScale,
                                       const D2D1_SIZE_U& szClientPixel, bool bMarksShown,
                                       bool bMinimumMark) {
    // Leaving here keeps the stale flag and the recorded view as they were, so a rebuild that is
    // due still happens at the next paint that gets past this line.
    if (vecSelected.empty() || !bMarksShown || !IsDrawableView(szScale, matView))
        return;
    // The layer is remade when the selection, the view or the client changed.
    const bool bRebuild =
        bSelectionStale || bMinimumMark != bSelectionMinimumMark ||
        std::memcmp(&matSelection, &matView, sizeof(matView)) != 0 ||
        szSelection.width != szClientPixel.width || szSelection.height != szClientPixel.height;
    // bRebuild is already worked out, so the record it was compared with can now be overwritten.
    bSelectionStale = false;
    bSelectionMinimumMark = bMinimumMark;
    matSelection = matView;
    szSelection = szClientPixel;
    DrawSelectionLayer(pRenderTarget, defects, vecSelected, matView, szClientPixel, bRebuild,
                       vecSelectionPixels, &pSelectionLayer, bMinimumMark);
}

void CGlassInteraction::PaintOverlays(ID2D1RenderTarget* pRenderTarget,
                                      IDWriteFactory* pDWriteFactory,
                                      const D2D1_SIZE_F& szClient) const {
    if (!Active())
        return;
    if (BandShown()) {
        // The pixels from the press to the pointer, both included.
        const D2D1_RECT_F rc =
            D2D1::RectF(static_cast<FLOAT>((std::min)(ptPress.x, ptPointer.x)),
                        static_cast<FLOAT>((std::min)(ptPress.y, ptPointer.y)),
                        static_cast<FLOAT>((std::max)(ptPress.x, ptPointer.x) + 1),
                        static_cast<FLOAT>((std::max)(ptPress.y, ptPointer.y) + 1));
        DrawRubberBand(pRenderTarget, rc);
    }
    if (bTooltips && bPointerIn && !strTip.empty())
        DrawDefectTooltip(pRenderTarget, pDWriteFactory, strTip.c_str(), ptPointer, szClient);
}

// Unknown bits are dropped, so GetNotifyMask may return less than was passed in.
void CGlassDefectMap::SetNotifyMask(UINT nMask) {
    CGlassInteraction& in = m_pState->m_interaction;
    nMask &= GDM_NOTIFY_ALL;
    if (nMask == in.nNotifyMask)
        return;
    // The view as it is now is the one the host knows: the first GDMN_VIEWCHANGE comes
    // with the first change.
    if ((nMask & GDM_NOTIFY_VIEW) && !(in.nNotifyMask & GDM_NOTIFY_VIEW)) {
        // Taken only when the view bit goes from off to on. Without it, NotifyViewChange would
        // compare with an older view and report changes made while nobody was asking.
        in.bViewKnown = true;
        in.fViewZoom = m_fZoomLevel;
        in.ptViewCenter = GetMapViewCenter();
        in.szViewClient = m_szClientPixel;
    }
    in.nNotifyMask = nMask;
}

UINT CGlassDefectMap::GetNotifyMask() const {
    return m_pState->m_interaction.nNotifyMask;
}

void CGlassDefectMap::EnableNavigation(UINT nFlags) {
    // The flags replace the earlier set; they are not added to it.
    m_pState->m_interaction.nNavigation = nFlags & GDM_NAV_ALL;
}

UINT CGlassDefectMap::GetNavigation() const {
    return m_pState->m_interaction.nNavigation;
}

void CGlassDefectMap::SetTooltipsEnabled(BOOL bEnable) {
    CGlassInteraction& in = m_pState->m_interaction;
    const bool bOn = bEnable != FALSE;
    if (bOn == in.bTooltips)
        return;
    in.bTooltips = bOn;
    // Only a tip that is showing needs a repaint. Turning tooltips on shows nothing by itself:
    // UpdateHover makes the text.
    if (!bOn && !in.strTip.empty()) {
        in.strTip.clear();
        in.nTipDefect = -1;
        if (m_hWnd != NULL)
            ::InvalidateRect(m_hWnd, NULL, FALSE);
    }
}

BOOL CGlassDefectMap::GetTooltipsEnabled() const {
    return m_pState->m_interaction.bTooltips ? TRUE : FALSE;
}

// FALSE means that the control was destroyed while the host handled the message, and the caller
// must then return without touching any member. TRUE covers everything else, including a
// notification that was not asked for or had no window to go to. The host's own answer is ignored.
BOOL CGlassDefectMap::SendMapNotify(UINT nCode, int nDefect, const CPoint& ptClient, UINT nFlags) {
    CGlassInteraction& in = m_pState->m_interaction;
    // Any code not named below, such as a right or double click, goes under the click bit.
    UINT nBit = GDM_NOTIFY_CLICK;
    if (nCode == GDMN_HOVER)
        nBit = GDM_NOTIFY_HOVER;
    else if (nCode == GDMN_SELCHANGE)
        nBit = GDM_NOTIFY_SELECTION;
    else if (nCode == GDMN_VIEWCHANGE)
        nBit = GDM_NOTIFY_VIEW;
    if (!(in.nNotifyMask & nBit) || m_hWnd == NULL)
        return TRUE;
    // The parent the host named, or the window's own parent; never the control itself.
    HWND hWndTarget = m_pParentWnd != NULL ? m_pParentWnd->GetSafeHwnd() : ::GetParent(m_hWnd);
    if (hWndTarget == NULL || hWndTarget == m_hWnd)
        return TRUE;

    NMGLASSDEFECTMAP nm = {};
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(m_hWnd));
    nm.hdr.code = nCode;
    nm.nDefect = nDefect;
    nm.ptClient = ptClient;
    nm.nFlags = nFlags;
    // A view change reports the view's centre; the other codes report the glass point under
    // ptClient, or NaN in both coordinates when there is none, which cannot be mistaken for a real
    // position.
    if (nCode == GDMN_VIEWCHANGE)
        nm.ptGlass = GetMapViewCenter();
    else if (!ClientToGlass(ptClient, nm.ptGlass))
        nm.ptGlass.x = nm.ptGlass.y = std::nanf("");

    CGlassNotifyGuard guard;
    guard.pOuter = in.pGuards;
    // The guard must be in the chain before the message goes out, or the destructor could not
    // reach it.
    in.pGuards = &guard;
    ::SendMessageA(hWndTarget, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    // The state went with the control, and the chain's head with it, so there is nothing to
    // unlink.
    if (!guard.bAlive)
        return FALSE;
    m_pState->m_interaction.pGuards = guard.pOuter;
    return TRUE;
}

// Compares the view exactly with the one last recorded, so calling it after a step that changed
// nothing sends nothing. The result means the same as SendMapNotify's.
BOOL CGlassDefectMap::NotifyViewChange() {
    CGlassInteraction& in = m_pState->m_interaction;
    if (!(in.nNotifyMask & GDM_NOTIFY_VIEW))
        return TRUE;
    const D2D1_POINT_2F ptCenter = GetMapViewCenter();
    if (in.bViewKnown && in.fViewZoom == m_fZoomLevel && in.ptViewCenter.x == ptCenter.x &&
        in.ptViewCenter.y == ptCenter.y && in.szViewClient.width == m_szClientPixel.width &&
        in.szViewClient.height == m_szClientPixel.height)
        return TRUE;
    // Recorded before sending: a handler that moves the view and comes back here is compared with
    // this view, and after the send the state may be gone.
    in.bViewKnown = true;
    in.fViewZoom = m_fZoomLevel;
    in.ptViewCenter = ptCenter;
    in.szViewClient = m_szClientPixel;
    return SendMapNotify(GDMN_VIEWCHANGE, -1, in.ptPointer, 0);
}

BOOL CGlassDefectMap::UpdateHover(const CPoint& ptClient, UINT nFlags) {
    CGlassInteraction& in = m_pState->m_interaction;
    // Kept even when hover and tooltips are both off, since the band is drawn to this point.
    in.ptPointer = ptClient;
    if (!(in.nNotifyMask & GDM_NOTIFY_HOVER) && !in.bTooltips)
        return TRUE;
    // WM_MOUSELEAVE ends the hover when the pointer leaves.
    if (!in.bTracking) {
        // Windows drops the request once it has sent WM_MOUSELEAVE; OnMouseLeave clears bTracking
        // so that the next move asks again.
        TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, m_hWnd, 0};
        in.bTracking = ::TrackMouseEvent(&tme) != FALSE;
    }
    // A press still within a click keeps its hover. A drag, a band or the rest of a double click
    // counts as no defect, which ends the hover and hides the tip.
    const bool bGesture = in.gesture != CGlassInteraction::kNone &&
                          in.gesture != CGlassInteraction::kLeftPress &&
                          in.gesture != CGlassInteraction::kRightPress;
    const int nDefect = bGesture ? -1 : HitTestDefect(ptClient, kGlassPointerTolerance);

    // The tooltip follows the pointer: a repaint each move while it shows.
    if (in.bTooltips) {
        // The text is made, and the host asked, only when the defect changes, not at each move
        // over the same one.
        if (nDefect != in.nTipDefect) {
            in.nTipDefect = nDefect;
            in.strTip.clear();
            if (const CDrawData_Defect* d = nDefect >= 0 ? GetDefect(nDefect) : NULL) {
                CDrawData_DefectClass style;
                GetDefectClass(d->m_nClass, style);
                char sz[kTipChars];
                char szClass[64];
                if (style.m_strName.IsEmpty())
                    std::snprintf(szClass, sizeof(szClass), "Class %u", d->m_nClass);
                // Overlong text is cut to fit and still terminated. A nameless class 3 reads
                // "Class 3", and %g keeps six significant digits, so 1234.567 shows as 1234.57.
                std::snprintf(
                    sz, sizeof(sz), "%s\nid %d\nat (%g, %g)\nsize %g x %g",
                    style.m_strName.IsEmpty() ? szClass : static_cast<LPCSTR>(style.m_strName),
                    d->m_nID, d->m_ptPos.x, d->m_ptPos.y, d->m_szSize.width, d->m_szSize.height);
                NMGLASSDEFECTMAPTIP tip = {};
                tip.pszText = sz;
                tip.cchTextMax = kTipChars;
                HWND hWndTarget =
                    m_pParentWnd != NULL ? m_pParentWnd->GetSafeHwnd() : ::GetParent(m_hWnd);
                // Sent directly because the host gets the larger tip structure, whose buffer it
                // may edit. No notification bit is checked: having tooltips on is enough.
                if (hWndTarget != NULL && hWndTarget != m_hWnd) {
                    tip.nm.hdr.hwndFrom = m_hWnd;
                    tip.nm.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(m_hWnd));
                    tip.nm.hdr.code = GDMN_GETTIPTEXT;
                    tip.nm.nDefect = nDefect;
                    tip.nm.ptClient = ptClient;
                    tip.nm.nFlags = nFlags;
                    ClientToGlass(ptClient, tip.nm.ptGlass);
                    CGlassNotifyGuard guard;
                    guard.pOuter = in.pGuards;
                    in.pGuards = &guard;
                    ::SendMessageA(hWndTarget, WM_NOTIFY, tip.nm.hdr.idFrom,
                                   reinterpret_cast<LPARAM>(&tip));
                    // From here neither the state nor any member may be touched.
                    if (!guard.bAlive)
                        return FALSE;
                    in.pGuards = guard.pOuter;
                }
                // The host may have filled the buffer to its last character, and the copy below
                // needs an end. The copy reads sz itself, so only text written into that buffer is
                // shown.
                sz[kTipChars - 1] = 0;
                in.strTip = sz;
            }
        }
        // nHover still holds the previous defect here, so leaving defect 5 for none repaints once
        // and wipes the old tip, though strTip is already empty.
        if (m_hWnd != NULL && (!in.strTip.empty() || nDefect != in.nHover))
            ::InvalidateRect(m_hWnd, NULL, FALSE);
    }
    if (nDefect == in.nHover)
        return TRUE;
    // Stored before sending, as the control may not outlive the call. With only tooltips on,
    // SendMapNotify sends nothing and returns TRUE.
    in.nHover = nDefect;
    return SendMapNotify(GDMN_HOVER, nDefect, ptClient, nFlags);
}
