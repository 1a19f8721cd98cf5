// Message-map entries: one macro per window message, each recording the handler together
// with the signature that CWnd::OnWndMsg uses to crack the message's parameters for it.
// Included by afxwin.h; not meant to be included on its own.
#pragma once

// The handler signatures. The names spell the result and the parameters (v void, i int,
// b BOOL, w UINT, s short, p CPoint, D CDC*, W CWnd*, l WPARAM/LPARAM, is LPCREATESTRUCT).
enum AfxSig : UINT_PTR {
    AfxSig_end = 0,
    AfxSig_vv,      // void (void)
    AfxSig_is,      // int (LPCREATESTRUCT)
    AfxSig_vwii,    // void (UINT, int, int)
    AfxSig_bD,      // BOOL (CDC*)
    AfxSig_vwp,     // void (UINT, CPoint)
    AfxSig_bwsp,    // BOOL (UINT, short, CPoint)
    AfxSig_vwww,    // void (UINT, UINT, UINT)
    AfxSig_lwl,     // LRESULT (WPARAM, LPARAM)
    AfxSig_bWww,    // BOOL (CWnd*, UINT, UINT)
    AfxSig_vW,      // void (CWnd*)
    AfxSig_wv,      // UINT (void)
    AfxSigNotify_v, // void (NMHDR*, LRESULT*), the handlers of ON_NOTIFY
};

// Every entry stores its handler as a pointer to a member function of CCmdTarget without
// parameters; OnWndMsg converts it back to the exact type it was made from before calling.
#define AFX_MSG_ENTRY_(msg, sig, type, memberFxn)                                                  \
    {msg, 0, 0, 0, sig, (AFX_PMSG)(AFX_PMSGW)(static_cast<type>(&ThisClass::memberFxn))},

#define ON_WM_CREATE()                                                                             \
    AFX_MSG_ENTRY_(WM_CREATE, AfxSig_is, int (AFX_MSG_CALL CWnd::*)(LPCREATESTRUCT), OnCreate)
#define ON_WM_DESTROY()                                                                            \
    AFX_MSG_ENTRY_(WM_DESTROY, AfxSig_vv, void (AFX_MSG_CALL CWnd::*)(void), OnDestroy)
#define ON_WM_NCDESTROY()                                                                          \
    AFX_MSG_ENTRY_(WM_NCDESTROY, AfxSig_vv, void (AFX_MSG_CALL CWnd::*)(void), OnNcDestroy)
#define ON_WM_PAINT()                                                                              \
    AFX_MSG_ENTRY_(WM_PAINT, AfxSig_vv, void (AFX_MSG_CALL CWnd::*)(void), OnPaint)
#define ON_WM_CLOSE()                                                                              \
    AFX_MSG_ENTRY_(WM_CLOSE, AfxSig_vv, void (AFX_MSG_CALL CWnd::*)(void), OnClose)
#define ON_WM_SIZE()                                                                               \
    AFX_MSG_ENTRY_(WM_SIZE, AfxSig_vwii, void (AFX_MSG_CALL CWnd::*)(UINT, int, int), OnSize)
#define ON_WM_ERASEBKGND()                                                                         \
    AFX_MSG_ENTRY_(WM_ERASEBKGND, AfxSig_bD, BOOL (AFX_MSG_CALL CWnd::*)(CDC*), OnEraseBkgnd)
#define ON_WM_MOUSEMOVE()                                                                          \
    AFX_MSG_ENTRY_(WM_MOUSEMOVE, AfxSig_vwp, void (AFX_MSG_CALL CWnd::*)(UINT, CPoint), OnMouseMove)
#define ON_WM_LBUTTONDOWN()                                                                        \
    AFX_MSG_ENTRY_(WM_LBUTTONDOWN, AfxSig_vwp, void (AFX_MSG_CALL CWnd::*)(UINT, CPoint),          \
                   OnLButtonDown)
#define ON_WM_LBUTTONUP()                                                                          \
    AFX_MSG_ENTRY_(WM_LBUTTONUP, AfxSig_vwp, void (AFX_MSG_CALL CWnd::*)(UINT, CPoint), OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK()                                                                      \
    AFX_MSG_ENTRY_(WM_LBUTTONDBLCLK, AfxSig_vwp, void (AFX_MSG_CALL CWnd::*)(UINT, CPoint),        \
                   OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN()                                                                        \
    AFX_MSG_ENTRY_(WM_RBUTTONDOWN, AfxSig_vwp, void (AFX_MSG_CALL CWnd::*)(UINT, CPoint),          \
                   OnRButtonDown)
#define ON_WM_RBUTTONUP()                                                                          \
    AFX_MSG_ENTRY_(WM_RBUTTONUP, AfxSig_vwp, void (AFX_MSG_CALL CWnd::*)(UINT, CPoint), OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK()                                                                      \
    AFX_MSG_ENTRY_(WM_RBUTTONDBLCLK, AfxSig_vwp, void (AFX_MSG_CALL CWnd::*)(UINT, CPoint),        \
                   OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN()                                                                        \
    AFX_MSG_ENTRY_(WM_MBUTTONDOWN, AfxSig_vwp, void (AFX_MSG_CALL CWnd::*)(UINT, CPoint),          \
                   OnMButtonDown)
#define ON_WM_MBUTTONUP()                                                                          \
    AFX_MSG_ENTRY_(WM_MBUTTONUP, AfxSig_vwp, void (AFX_MSG_CALL CWnd::*)(UINT, CPoint), OnMButtonUp)
#define ON_WM_MOUSEWHEEL()                                                                         \
    AFX_MSG_ENTRY_(WM_MOUSEWHEEL, AfxSig_bwsp, BOOL (AFX_MSG_CALL CWnd::*)(UINT, short, CPoint),   \
                   OnMouseWheel)
#define ON_WM_KEYDOWN()                                                                            \
    AFX_MSG_ENTRY_(WM_KEYDOWN, AfxSig_vwww, void (AFX_MSG_CALL CWnd::*)(UINT, UINT, UINT),         \
                   OnKeyDown)
#define ON_WM_KEYUP()                                                                              \
    AFX_MSG_ENTRY_(WM_KEYUP, AfxSig_vwww, void (AFX_MSG_CALL CWnd::*)(UINT, UINT, UINT), OnKeyUp)

#define ON_WM_SETFOCUS()                                                                           \
    AFX_MSG_ENTRY_(WM_SETFOCUS, AfxSig_vW, void (AFX_MSG_CALL CWnd::*)(CWnd*), OnSetFocus)
#define ON_WM_KILLFOCUS()                                                                          \
    AFX_MSG_ENTRY_(WM_KILLFOCUS, AfxSig_vW, void (AFX_MSG_CALL CWnd::*)(CWnd*), OnKillFocus)
#define ON_WM_GETDLGCODE()                                                                         \
    AFX_MSG_ENTRY_(WM_GETDLGCODE, AfxSig_wv, UINT (AFX_MSG_CALL CWnd::*)(void), OnGetDlgCode)
#define ON_WM_SETCURSOR()                                                                          \
    AFX_MSG_ENTRY_(WM_SETCURSOR, AfxSig_bWww, BOOL (AFX_MSG_CALL CWnd::*)(CWnd*, UINT, UINT),      \
                   OnSetCursor)
#define ON_WM_CAPTURECHANGED()                                                                     \
    AFX_MSG_ENTRY_(WM_CAPTURECHANGED, AfxSig_vW, void (AFX_MSG_CALL CWnd::*)(CWnd*),               \
                   OnCaptureChanged)
#define ON_WM_MOUSELEAVE()                                                                         \
    AFX_MSG_ENTRY_(WM_MOUSELEAVE, AfxSig_vv, void (AFX_MSG_CALL CWnd::*)(void), OnMouseLeave)

// A handler of the WM_NOTIFY messages with code `wNotifyCode` from the child control `id`;
// `memberFxn` is written as &CMyWnd::OnSomething. The handler sets *pResult to the
// message's result.
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                      \
    {WM_NOTIFY,                                                                                    \
     (UINT)(int)(wNotifyCode),                                                                     \
     (UINT)(id),                                                                                   \
     (UINT)(id),                                                                                   \
     AfxSigNotify_v,                                                                               \
     (AFX_PMSG)(static_cast<void (AFX_MSG_CALL CCmdTarget::*)(NMHDR*, LRESULT*)>(memberFxn))},

// A handler of any message, user-defined ones included: it gets wParam and lParam
// unchanged and its result is the message's result.
#define ON_MESSAGE(message, memberFxn)                                                             \
    {message,                                                                                      \
     0,                                                                                            \
     0,                                                                                            \
     0,                                                                                            \
     AfxSig_lwl,                                                                                   \
     (AFX_PMSG)(AFX_PMSGW)(static_cast<LRESULT (AFX_MSG_CALL CWnd::*)(WPARAM, LPARAM)>(            \
         &ThisClass::memberFxn))},
