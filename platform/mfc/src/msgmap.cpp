// Message maps: the root map of CCmdTarget, the lookup along a class's chain of maps,
// the cracking of each message's parameters for its handler, and CWnd's default
// handlers, which all perform the default processing of their message.
#include "mfc_private.h"

#include <windowsx.h>

// AfxCallWndProc records each message in the thread state and calls WindowProc, which asks
// OnWndMsg for a handler. OnWndMsg walks the chain of maps, and the signature code of the entry it
// finds decides how wParam and lParam are unpacked and what becomes the result. A FALSE return
// sends WindowProc on to DefWindowProc. The default handlers reach the same procedure through
// Default, which rereads the recorded message, so they depend on running inside that dispatch.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap() {
    // The AfxSig_end entry is what stops the table scans, so a table needs one even when it is
    // otherwise empty.
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {{0, 0, 0, 0, AfxSig_end, (AFX_PMSG)0}};
    // The NULL base getter marks the end of the chain for both lookups.
    static const AFX_MSGMAP messageMap = {NULL, &_messageEntries[0]};
    return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

// The first entry for the message, in the most derived map first.
static const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* pMap, UINT message) {
    for (; pMap != NULL; pMap = pMap->pfnGetBaseMap != NULL ? (*pMap->pfnGetBaseMap)() : NULL) {
        for (const AFX_MSGMAP_ENTRY* pEntry = pMap->lpEntries; pEntry->nSig != AfxSig_end;
             ++pEntry) {
            // Entries with a code or control ID are passed over here; WM_NOTIFY entries have their
            // own lookup.
            if (pEntry->nMessage == message && pEntry->nCode == 0 && pEntry->nID == 0)
                return pEntry;
        }
    }
    return NULL;
}

// The handler with the type it was stored from (the entry macros stored it through
// AFX_PMSGW), which makes the call well defined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
template <class Fn> static Fn Handler(const AFX_MSGMAP_ENTRY* pEntry) {
    // Nothing here checks Fn against the entry. The case for each nSig must name the exact type
    // behind that code.
    return reinterpret_cast<Fn>(static_cast<AFX_PMSGW>(pEntry->pfn));
}
#pragma GCC diagnostic pop

// The ON_NOTIFY entry for a notification code from control `nID`, most derived map first.
static const AFX_MSGMAP_ENTRY* FindNotifyEntry(const AFX_MSGMAP* pMap, UINT nCode, UINT_PTR nID) {
    for (; pMap != NULL; pMap = pMap->pfnGetBaseMap != NULL ? (*pMap->pfnGetBaseMap)() : NULL) {
        for (const AFX_MSGMAP_ENTRY* pEntry = pMap->lpEntries; pEntry->nSig != AfxSig_end;
             ++pEntry) {
            // The ID range includes both ends: an entry with nID 100 and nLastID 105 takes 100 and
            // 105 but not 106.
            if (pEntry->nMessage == WM_NOTIFY && pEntry->nSig == AfxSigNotify_v &&
                pEntry->nCode == nCode && pEntry->nID <= nID && nID <= pEntry->nLastID)
                return pEntry;
        }
    }
    return NULL;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    NMHDR* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
    // Without a header or a sending window there is nothing to match, and the message goes on to
    // default processing.
    if (pNMHDR == NULL || pNMHDR->hwndFrom == NULL)
        return FALSE;
    const AFX_MSGMAP_ENTRY* pEntry = FindNotifyEntry(GetMessageMap(), pNMHDR->code, pNMHDR->idFrom);
    if (pEntry == NULL)
        return FALSE;
    // A handler that leaves its LRESULT alone answers 0.
    LRESULT lResult = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
    auto pfn = reinterpret_cast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(pEntry->pfn);
#pragma GCC diagnostic pop
    (this->*pfn)(pNMHDR, &lResult);
    if (pResult != NULL)
        *pResult = lResult;
    // A matched notification counts as handled whatever its result, so WindowProc skips default
    // processing.
    return TRUE;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_NOTIFY)
        return OnNotify(wParam, lParam, pResult);
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(GetMessageMap(), message);
    if (pEntry == NULL)
        return FALSE;

    // The handler may destroy and delete this object: nothing of it is read afterwards.
    LRESULT lResult = 0;
    switch (pEntry->nSig) {
    case AfxSig_vv:
        (this->*Handler<void (CWnd::*)()>(pEntry))();
        break;
    case AfxSig_is:
        lResult = (this->*Handler<int (CWnd::*)(LPCREATESTRUCT)>(pEntry))(
            reinterpret_cast<LPCREATESTRUCT>(lParam));
        break;
    // The words are unsigned: an lParam of 0x01E00280 arrives as 640 and 480.
    case AfxSig_vwii:
        (this->*Handler<void (CWnd::*)(UINT, int, int)>(pEntry))(static_cast<UINT>(wParam),
                                                                 LOWORD(lParam), HIWORD(lParam));
        break;
    // The CDC only borrows the message's context; detaching it leaves the handle to its owner.
    case AfxSig_bD: {
        CDC dc;
        dc.Attach(reinterpret_cast<HDC>(wParam));
        lResult = (this->*Handler<BOOL (CWnd::*)(CDC*)>(pEntry))(&dc);
        dc.Detach();
        break;
    }
    // Coordinates are signed: a low word of 0xFFF6 gives x = -10, where LOWORD would give 65526.
    case AfxSig_vwp:
        (this->*Handler<void (CWnd::*)(UINT, CPoint)>(pEntry))(
            static_cast<UINT>(wParam), CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        break;
    // The cast to short keeps the wheel's direction: a high word of 0xFF88 becomes -120.
    case AfxSig_bwsp:
        lResult = (this->*Handler<BOOL (CWnd::*)(UINT, short, CPoint)>(pEntry))(
            LOWORD(wParam), static_cast<short>(HIWORD(wParam)),
            CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        break;
    case AfxSig_vwww:
        (this->*Handler<void (CWnd::*)(UINT, UINT, UINT)>(pEntry))(static_cast<UINT>(wParam),
                                                                   LOWORD(lParam), HIWORD(lParam));
        break;
    case AfxSig_lwl:
        lResult = (this->*Handler<LRESULT (CWnd::*)(WPARAM, LPARAM)>(pEntry))(wParam, lParam);
        break;
    // FromHandle may return a temporary object, which AfxDeleteTempMap later deletes, so a handler
    // must not keep the pointer.
    case AfxSig_bWww:
        lResult = (this->*Handler<BOOL (CWnd::*)(CWnd*, UINT, UINT)>(pEntry))(
            CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
        break;
    case AfxSig_vW:
        // WM_SETFOCUS and WM_KILLFOCUS name the other window in wParam, WM_CAPTURECHANGED
        // in lParam.
        (this->*Handler<void (CWnd::*)(CWnd*)>(pEntry))(CWnd::FromHandle(
            reinterpret_cast<HWND>(message == WM_CAPTURECHANGED ? lParam : wParam)));
        break;
    case AfxSig_wv:
        lResult = (this->*Handler<UINT (CWnd::*)()>(pEntry))();
        break;
    // An unknown signature counts as unhandled, and base maps are not searched for another entry.
    default:
        return FALSE;
    }
    if (pResult != NULL)
        *pResult = lResult;
    return TRUE;
}

// The default handlers: each hands the current message to the class procedure.
int CWnd::OnCreate(LPCREATESTRUCT) {
    // The conversion keeps -1, the answer to WM_CREATE that makes window creation fail.
    return static_cast<int>(Default());
}
// The object is still attached here; OnNcDestroy detaches it later.
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnPaint() {
    Default();
}
void CWnd::OnClose() {
    Default();
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
// The CDC argument is ignored: Default passes on the handle in the recorded wParam.
BOOL CWnd::OnEraseBkgnd(CDC*) {
    return static_cast<BOOL>(Default());
}
// Changed arguments passed by an override have no effect, since Default uses the recorded message.
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonUp(UINT, CPoint) {
    Default();
}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
UINT CWnd::OnGetDlgCode() {
    return static_cast<UINT>(Default());
}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnCaptureChanged(CWnd*) {
    Default();
}
void CWnd::OnMouseLeave() {
    Default();
}
