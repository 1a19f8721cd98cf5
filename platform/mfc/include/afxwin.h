// The window half of the MFC subset: geometry (CPoint, CSize, CRect), device contexts,
// command targets with message maps, CWnd, the application and thread objects, and the
// support for extension libraries (the module chain).
//
// How a host starts. A host defines its application object as usual,
//     class CMyApp : public CWinApp { BOOL InitInstance(); ... };
//     CMyApp theApp;
// and, since Linux has no WinMain, its own main hands control to MFC:
//     int main(int argc, char* argv[]) { return AfxWinMain(argc, argv); }
// AfxWinMain(argc, argv) records the command line (argv[1] onwards, joined by spaces, in
// m_lpCmdLine; the raw arrays in __argc and __argv), then runs InitApplication,
// InitInstance, and Run, the message loop, until WM_QUIT; its result is ExitInstance's.
// When InitInstance fails, the main window (if any) is destroyed and ExitInstance's result
// is returned. The four-argument AfxWinMain of Windows is there too.
//
// How a window is attached. CWnd::CreateEx installs a WH_CBT hook on the calling thread
// for the duration of the creation; on HCBT_CREATEWND it enters the object into the
// permanent handle map and subclasses the new window with AfxWndProc, keeping the class's
// own procedure as the one CWnd::Default and CWnd::DefWindowProc call. From then on every
// message, WM_NCCREATE and WM_CREATE included, goes through the object's message map.
// WM_NCDESTROY restores the class procedure, detaches the object and calls PostNcDestroy.
#pragma once

#include "afx.h"

class CWnd;
class CDC;
class CCmdTarget;
class CWinThread;
class CWinApp;
class CDynLinkLibrary;
class COleObjectFactory;
struct CCreateContext;

// ---------------------------------------------------------------------------------------
// Geometry.

class CSize : public tagSIZE {
public:
    CSize() noexcept {
        cx = 0;
        cy = 0;
    }
    CSize(int initCX, int initCY) noexcept {
        cx = initCX;
        cy = initCY;
    }
    CSize(SIZE initSize) noexcept {
        cx = initSize.cx;
        cy = initSize.cy;
    }
    CSize(POINT initPt) noexcept {
        cx = initPt.x;
        cy = initPt.y;
    }
    explicit CSize(DWORD dwSize) noexcept {
        cx = (short)LOWORD(dwSize);
        cy = (short)HIWORD(dwSize);
    }

    BOOL operator==(SIZE size) const noexcept { return cx == size.cx && cy == size.cy; }
    BOOL operator!=(SIZE size) const noexcept { return !(*this == size); }
    void operator+=(SIZE size) noexcept {
        cx += size.cx;
        cy += size.cy;
    }
    void operator-=(SIZE size) noexcept {
        cx -= size.cx;
        cy -= size.cy;
    }
    void SetSize(int CX, int CY) noexcept {
        cx = CX;
        cy = CY;
    }
    CSize operator+(SIZE size) const noexcept { return CSize(cx + size.cx, cy + size.cy); }
    CSize operator-(SIZE size) const noexcept { return CSize(cx - size.cx, cy - size.cy); }
    CSize operator-() const noexcept { return CSize(-cx, -cy); }
};

class CPoint : public tagPOINT {
public:
    CPoint() noexcept {
        x = 0;
        y = 0;
    }
    CPoint(int initX, int initY) noexcept {
        x = initX;
        y = initY;
    }
    CPoint(POINT initPt) noexcept {
        x = initPt.x;
        y = initPt.y;
    }
    CPoint(SIZE initSize) noexcept {
        x = initSize.cx;
        y = initSize.cy;
    }
    // A position packed into a message's lParam: x in the low word, y in the high word,
    // each a signed 16-bit value.
    CPoint(LPARAM dwPoint) noexcept {
        x = (short)LOWORD(dwPoint);
        y = (short)HIWORD(dwPoint);
    }

    void Offset(int xOffset, int yOffset) noexcept {
        x += xOffset;
        y += yOffset;
    }
    void Offset(POINT point) noexcept { Offset(point.x, point.y); }
    void Offset(SIZE size) noexcept { Offset(size.cx, size.cy); }
    void SetPoint(int X, int Y) noexcept {
        x = X;
        y = Y;
    }
    BOOL operator==(POINT point) const noexcept { return x == point.x && y == point.y; }
    BOOL operator!=(POINT point) const noexcept { return !(*this == point); }
    void operator+=(SIZE size) noexcept {
        x += size.cx;
        y += size.cy;
    }
    void operator-=(SIZE size) noexcept {
        x -= size.cx;
        y -= size.cy;
    }
    void operator+=(POINT point) noexcept {
        x += point.x;
        y += point.y;
    }
    void operator-=(POINT point) noexcept {
        x -= point.x;
        y -= point.y;
    }
    CPoint operator+(SIZE size) const noexcept { return CPoint(x + size.cx, y + size.cy); }
    CPoint operator-(SIZE size) const noexcept { return CPoint(x - size.cx, y - size.cy); }
    CPoint operator-() const noexcept { return CPoint(-x, -y); }
    CPoint operator+(POINT point) const noexcept { return CPoint(x + point.x, y + point.y); }
    CSize operator-(POINT point) const noexcept { return CSize(x - point.x, y - point.y); }
};

class CRect : public tagRECT {
public:
    CRect() noexcept { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) noexcept {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    CRect(const RECT& srcRect) noexcept { CopyRect(&srcRect); }
    CRect(LPCRECT lpSrcRect) noexcept { CopyRect(lpSrcRect); }
    CRect(POINT point, SIZE size) noexcept {
        left = point.x;
        top = point.y;
        right = point.x + size.cx;
        bottom = point.y + size.cy;
    }
    CRect(POINT topLeft, POINT bottomRight) noexcept {
        left = topLeft.x;
        top = topLeft.y;
        right = bottomRight.x;
        bottom = bottomRight.y;
    }

    int Width() const noexcept { return right - left; }
    int Height() const noexcept { return bottom - top; }
    CSize Size() const noexcept { return CSize(Width(), Height()); }
    CPoint& TopLeft() noexcept { return *reinterpret_cast<CPoint*>(&left); }
    CPoint& BottomRight() noexcept { return *reinterpret_cast<CPoint*>(&right); }
    const CPoint& TopLeft() const noexcept { return *reinterpret_cast<const CPoint*>(&left); }
    const CPoint& BottomRight() const noexcept { return *reinterpret_cast<const CPoint*>(&right); }
    CPoint CenterPoint() const noexcept { return CPoint((left + right) / 2, (top + bottom) / 2); }

    operator LPRECT() noexcept { return this; }
    operator LPCRECT() const noexcept { return this; }

    // Empty means no area (right <= left or bottom <= top); null means all four are 0.
    BOOL IsRectEmpty() const noexcept { return left >= right || top >= bottom; }
    BOOL IsRectNull() const noexcept { return left == 0 && right == 0 && top == 0 && bottom == 0; }
    // Inside when left <= x < right and top <= y < bottom.
    BOOL PtInRect(POINT point) const noexcept {
        return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
    }

    void SetRect(int x1, int y1, int x2, int y2) noexcept {
        left = x1;
        top = y1;
        right = x2;
        bottom = y2;
    }
    void SetRectEmpty() noexcept { left = top = right = bottom = 0; }
    void CopyRect(LPCRECT lpSrcRect) noexcept {
        left = lpSrcRect->left;
        top = lpSrcRect->top;
        right = lpSrcRect->right;
        bottom = lpSrcRect->bottom;
    }
    BOOL EqualRect(LPCRECT lpRect) const noexcept {
        return left == lpRect->left && top == lpRect->top && right == lpRect->right &&
               bottom == lpRect->bottom;
    }
    void InflateRect(int x, int y) noexcept {
        left -= x;
        top -= y;
        right += x;
        bottom += y;
    }
    void DeflateRect(int x, int y) noexcept { InflateRect(-x, -y); }
    void OffsetRect(int x, int y) noexcept {
        left += x;
        right += x;
        top += y;
        bottom += y;
    }
    void OffsetRect(POINT point) noexcept { OffsetRect(point.x, point.y); }
    void OffsetRect(SIZE size) noexcept { OffsetRect(size.cx, size.cy); }
    void MoveToXY(int x, int y) noexcept { OffsetRect(x - left, y - top); }
    void NormalizeRect() noexcept {
        if (left > right) {
            LONG t = left;
            left = right;
            right = t;
        }
        if (top > bottom) {
            LONG t = top;
            top = bottom;
            bottom = t;
        }
    }
    BOOL IntersectRect(LPCRECT lpRect1, LPCRECT lpRect2) noexcept;
    BOOL UnionRect(LPCRECT lpRect1, LPCRECT lpRect2) noexcept;

    void operator=(const RECT& srcRect) noexcept { CopyRect(&srcRect); }
    BOOL operator==(const RECT& rect) const noexcept { return EqualRect(&rect); }
    BOOL operator!=(const RECT& rect) const noexcept { return !EqualRect(&rect); }
    void operator+=(POINT point) noexcept { OffsetRect(point); }
    void operator-=(POINT point) noexcept { OffsetRect(-point.x, -point.y); }
    CRect operator+(POINT point) const noexcept {
        CRect r(*this);
        r.OffsetRect(point);
        return r;
    }
    CRect operator-(POINT point) const noexcept {
        CRect r(*this);
        r.OffsetRect(-point.x, -point.y);
        return r;
    }
};

inline BOOL CRect::IntersectRect(LPCRECT a, LPCRECT b) noexcept {
    left = a->left > b->left ? a->left : b->left;
    top = a->top > b->top ? a->top : b->top;
    right = a->right < b->right ? a->right : b->right;
    bottom = a->bottom < b->bottom ? a->bottom : b->bottom;
    if (IsRectEmpty()) {
        SetRectEmpty();
        return FALSE;
    }
    return TRUE;
}

inline BOOL CRect::UnionRect(LPCRECT a, LPCRECT b) noexcept {
    const CRect ra(a), rb(b);
    if (ra.IsRectEmpty()) {
        *this = rb;
        return !IsRectEmpty();
    }
    if (rb.IsRectEmpty()) {
        *this = ra;
        return TRUE;
    }
    left = ra.left < rb.left ? ra.left : rb.left;
    top = ra.top < rb.top ? ra.top : rb.top;
    right = ra.right > rb.right ? ra.right : rb.right;
    bottom = ra.bottom > rb.bottom ? ra.bottom : rb.bottom;
    return TRUE;
}

// ---------------------------------------------------------------------------------------
// Device contexts. Drawing itself goes through Direct2D in this code base; these classes
// carry the handle and, for CPaintDC, the paint cycle.

class GLASSMFC_API CDC : public CObject {
    DECLARE_DYNAMIC(CDC)

public:
    CDC() noexcept;
    virtual ~CDC();

    HDC m_hDC;
    HDC m_hAttribDC;

    HDC GetSafeHdc() const noexcept { return m_hDC; }
    operator HDC() const noexcept { return m_hDC; }
    BOOL Attach(HDC hDC);
    HDC Detach();
};

// Brackets a WM_PAINT handler: BeginPaint in the constructor (which validates the update
// region) and EndPaint in the destructor.
class GLASSMFC_API CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)

public:
    explicit CPaintDC(CWnd* pWnd);
    virtual ~CPaintDC();

    PAINTSTRUCT m_ps;

protected:
    HWND m_hWnd;
};

// The client-area device context of a window, from GetDC to ReleaseDC.
class GLASSMFC_API CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)

public:
    explicit CClientDC(CWnd* pWnd);
    virtual ~CClientDC();

protected:
    HWND m_hWnd;
};

// ---------------------------------------------------------------------------------------
// Message maps.

typedef void (AFX_MSG_CALL CCmdTarget::*AFX_PMSG)(void);
typedef void (AFX_MSG_CALL CWnd::*AFX_PMSGW)(void);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage; // the window message
    UINT nCode;    // control code or WM_NOTIFY code; 0 for window messages
    UINT nID;      // control ID; 0 for window messages
    UINT nLastID;  // last control ID of a range
    UINT_PTR nSig; // the handler's signature, an AfxSig value
    AFX_PMSG pfn;  // the handler
};

// A message map: its entries and the function that yields the base class's map, so
// that a derived class's map ends where its base's begins, across shared libraries too.
struct AFX_MSGMAP {
    const AFX_MSGMAP*(PASCAL* pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    static const AFX_MSGMAP* PASCAL GetThisMessageMap();                                           \
    AFX_MACRO_OVERRIDES_BEGIN                                                                      \
    virtual const AFX_MSGMAP* GetMessageMap() const;                                               \
    AFX_MACRO_OVERRIDES_END

// The entries convert member-function pointers to one common type; the compiler's
// warning about such casts is expected here and silenced for the map only.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wcast-function-type\"")      \
        const AFX_MSGMAP*                                                                          \
        theClass::GetMessageMap() const {                                                          \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap() {                                       \
        /* A map of ON_NOTIFY entries alone names no member through ThisClass. */                  \
        [[maybe_unused]] typedef theClass ThisClass;                                               \
        typedef baseClass TheBaseClass;                                                            \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                          \
    { 0, 0, 0, 0, AfxSig_end, (AFX_PMSG)0 }                                                        \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};  \
    return &messageMap;                                                                            \
    }                                                                                              \
    _Pragma("GCC diagnostic pop")

#include "afxmsg_.h"

// The root of everything that receives messages. Its map is the end of every chain.
class GLASSMFC_API CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)

public:
    CCmdTarget() noexcept = default;
    virtual ~CCmdTarget() = default;

protected:
    static const AFX_MSGMAP* PASCAL GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// ---------------------------------------------------------------------------------------
// CWnd.

class GLASSMFC_API CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)

public:
    CWnd() noexcept;
    // Destroying the object destroys a window it still owns; the derived class's handlers
    // no longer run at that point (as in every C++ destructor).
    virtual ~CWnd();

    HWND m_hWnd;

    operator HWND() const noexcept { return m_hWnd; }
    BOOL operator==(const CWnd& wnd) const noexcept { return wnd.m_hWnd == m_hWnd; }
    BOOL operator!=(const CWnd& wnd) const noexcept { return wnd.m_hWnd != m_hWnd; }
    // The handle, or NULL when called through a null pointer (as hosts expect).
    HWND GetSafeHwnd() const noexcept;

    // The object attached to a window: the permanent one when the window belongs to an
    // object, otherwise a temporary object of this thread that lives until the thread's
    // next idle time (CWinThread::OnIdle) or AfxDeleteTempMap. NULL for a NULL handle.
    static CWnd* PASCAL FromHandle(HWND hWnd);
    // The object permanently attached to a window, or NULL.
    static CWnd* PASCAL FromHandlePermanent(HWND hWnd);

    BOOL Attach(HWND hWndNew);
    HWND Detach();
    BOOL SubclassWindow(HWND hWnd);
    HWND UnsubclassWindow();

    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                        const RECT& rect, CWnd* pParentWnd, UINT nID,
                        CCreateContext* pContext = NULL);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName,
                          DWORD dwStyle, int x, int y, int nWidth, int nHeight, HWND hWndParent,
                          HMENU nIDorHMenu, LPVOID lpParam = NULL);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName,
                          DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID,
                          LPVOID lpParam = NULL);
    virtual BOOL DestroyWindow();
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);

    CWnd* GetParent() const;
    CWnd* SetParent(CWnd* pWndNewParent);
    BOOL IsWindowVisible() const;
    void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void ValidateRect(LPCRECT lpRect);
    void UpdateWindow();
    BOOL ShowWindow(int nCmdShow);
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void SetWindowText(LPCTSTR lpszString);
    void GetWindowText(CString& rString) const;
    CWnd* SetCapture();
    CWnd* SetFocus();
    static CWnd* PASCAL GetCapture();
    static CWnd* PASCAL GetFocus();
    int GetDlgCtrlID() const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LONG_PTR GetStyle() const;

    static const AFX_MSGMAP* PASCAL GetThisMessageMap();

protected:
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // The message currently handled on this thread, passed to the class procedure.
    LRESULT Default();
    // Calls the procedure the window had before it was attached (the class's own), or
    // DefWindowProcA when there is none.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Routes a message through the message map, then to DefWindowProc when no entry
    // handled it.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Looks the message up in this object's message map and its bases; TRUE with the
    // result in *pResult when an entry handled it.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // WM_NOTIFY from a child control: the ON_NOTIFY entry for its code and control ID, if
    // any, handles it. TRUE with the result in *pResult when one did.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Called after the window is gone and the object detached; the place where a window
    // object that lives on the heap may delete itself.
    virtual void PostNcDestroy();
    virtual WNDPROC* GetSuperWndProcAddr();

    // Default handlers: each performs the default processing of its message.
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnNcDestroy();
    afx_msg void OnPaint();
    afx_msg void OnClose();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMButtonUp(UINT nFlags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg UINT OnGetDlgCode();
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnMouseLeave();

    // The class procedure that Default calls.
    WNDPROC m_pfnSuper;

    friend LRESULT AFXAPI AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam,
                                         LPARAM lParam);
    friend LRESULT CALLBACK AfxCbtFilterHookProc(int code, WPARAM wParam, LPARAM lParam);
};

// The window procedure of every attached window.
GLASSMFC_API LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
GLASSMFC_API LRESULT AFXAPI AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam,
                                           LPARAM lParam);
// Registers (once) a window class with DefWindowProcA as its procedure and returns its
// name, which stays valid for the life of the process.
GLASSMFC_API LPCTSTR AFXAPI AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = NULL,
                                                HBRUSH hbrBackground = NULL, HICON hIcon = NULL);
GLASSMFC_API BOOL AFXAPI AfxRegisterClass(WNDCLASS* lpWndClass);
// Deletes this thread's temporary window objects (see CWnd::FromHandle).
GLASSMFC_API void AFXAPI AfxDeleteTempMap();

// ---------------------------------------------------------------------------------------
// Application and threads.

class GLASSMFC_API CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)

public:
    CWinThread() noexcept;
    virtual ~CWinThread();

    CWnd* m_pMainWnd; // destroying this window posts WM_QUIT to the thread
    CWnd* m_pActiveWnd;
    BOOL m_bAutoDelete;
    HANDLE m_hThread;
    DWORD m_nThreadID;
    MSG m_msgCur;

    virtual CWnd* GetMainWnd() { return m_pMainWnd; }
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The message loop: idle processing while the queue is empty, then one message at a
    // time, until WM_QUIT; returns ExitInstance's result.
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL PumpMessage();
    // Idle processing; the base deletes the thread's temporary window objects. Returns
    // TRUE while it wants more idle time.
    virtual BOOL OnIdle(LONG lCount);
};

class GLASSMFC_API CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)

public:
    explicit CWinApp(LPCTSTR lpszAppName = NULL) noexcept;
    virtual ~CWinApp();

    HINSTANCE m_hInstance;
    HINSTANCE m_hPrevInstance;
    LPTSTR m_lpCmdLine;
    int m_nCmdShow;
    LPCTSTR m_pszAppName;
    LPCTSTR m_pszExeName;

    virtual BOOL InitApplication();
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual int Run();
};

GLASSMFC_API CWinApp* AFXAPI AfxGetApp();
GLASSMFC_API CWinThread* AFXAPI AfxGetThread();
GLASSMFC_API CWnd* AFXAPI AfxGetMainWnd();
GLASSMFC_API HINSTANCE AFXAPI AfxGetInstanceHandle();
GLASSMFC_API HINSTANCE AFXAPI AfxGetResourceHandle();
GLASSMFC_API void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource);
GLASSMFC_API LPCTSTR AFXAPI AfxGetAppName();
GLASSMFC_API BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine,
                                    int nCmdShow);
GLASSMFC_API int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine,
                                   int nCmdShow);
GLASSMFC_API int AFXAPI AfxWinMain(int argc, char* argv[]);
GLASSMFC_API void AFXAPI AfxPostQuitMessage(int nExitCode);

// The raw arguments of the process. Windows' C runtime provides them itself (stdlib.h).
#ifndef _WIN32
extern "C" GLASSMFC_API int __argc;
extern "C" GLASSMFC_API char** __argv;
#endif

// ---------------------------------------------------------------------------------------
// Modules and extension libraries.

// An intrusive singly linked list, linked through a pointer member of its elements.
template <class T, T* T::*pNext> struct CTypedSimpleList {
    T* m_pHead;

    T* GetHead() const noexcept { return m_pHead; }
    static T* GetNext(T* p) noexcept { return p->*pNext; }
    BOOL IsEmpty() const noexcept { return m_pHead == NULL; }
    void AddHead(T* p) noexcept {
        p->*pNext = m_pHead;
        m_pHead = p;
    }
    // Unlinks p; FALSE when p is not in the list.
    BOOL Remove(T* p) noexcept {
        for (T** pp = &m_pHead; *pp != NULL; pp = &((*pp)->*pNext)) {
            if (*pp == p) {
                *pp = p->*pNext;
                p->*pNext = NULL;
                return TRUE;
            }
        }
        return FALSE;
    }
    operator T*() const noexcept { return m_pHead; }
};

// A class factory record, kept in the module state's factory list while it exists. This
// subset registers no factories with the system; the lists exist so that extension
// libraries hand theirs over to the module chain as MFC does.
class GLASSMFC_API COleObjectFactory : public CCmdTarget {
    DECLARE_DYNAMIC(COleObjectFactory)

public:
    COleObjectFactory(REFCLSID clsid, CRuntimeClass* pRuntimeClass, BOOL bMultiInstance,
                      LPCTSTR lpszProgID);
    virtual ~COleObjectFactory();

    REFCLSID GetClassID() const noexcept { return m_clsid; }

    COleObjectFactory* m_pNextFactory;

protected:
    CLSID m_clsid;
    CRuntimeClass* m_pRuntimeClass;
    BOOL m_bMultiInstance;
    LPCTSTR m_lpszProgID;
};

typedef CTypedSimpleList<CRuntimeClass, &CRuntimeClass::m_pNextClass> CRuntimeClassList;
typedef CTypedSimpleList<COleObjectFactory, &COleObjectFactory::m_pNextFactory>
    COleObjectFactoryList;

// The record of one extension library, a static of that library, zero at first.
struct AFX_EXTENSION_MODULE {
    BOOL bInitialized;
    HMODULE hModule;
    HMODULE hResource;
    CRuntimeClass* pFirstSharedClass;
    COleObjectFactory* pFirstSharedFactory;
};

// Called from the library's DllMain on DLL_PROCESS_ATTACH: takes the library's runtime
// classes and factories (registered by its static constructors since the raw entry hook
// ran) into the record and gives the module state back its own lists. FALSE, with the
// module state's lists restored and the record left uninitialised, when hModule is NULL;
// DllMain then fails the load.
GLASSMFC_API BOOL AFXAPI AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule);
// Called on DLL_PROCESS_DETACH: deletes the library's CDynLinkLibrary objects (all
// extension libraries' when bAll is TRUE), so that their classes leave the chain.
GLASSMFC_API void AFXAPI AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll = FALSE);

// One extension library in the process's chain of MFC modules. Made on the heap in the
// library's DllMain; AfxTermExtensionModule deletes it.
class GLASSMFC_API CDynLinkLibrary : public CCmdTarget {
    DECLARE_DYNAMIC(CDynLinkLibrary)

public:
    explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem = FALSE);
    CDynLinkLibrary(HINSTANCE hModule, HINSTANCE hResource);
    virtual ~CDynLinkLibrary();

    HMODULE m_hModule;
    HMODULE m_hResource;
    CRuntimeClassList m_classList;
    COleObjectFactoryList m_factoryList;
    BOOL m_bSystem;
    CDynLinkLibrary* m_pNextDLL;
};

typedef CTypedSimpleList<CDynLinkLibrary, &CDynLinkLibrary::m_pNextDLL> CDynLinkLibraryList;

// The state of the process's MFC: the application, its instance and resource handles,
// the classes and factories of the host and of MFC itself, and the chain of extension
// libraries. An extension library shares it with the host.
struct AFX_MODULE_STATE {
    CWinApp* m_pCurrentWinApp;
    HINSTANCE m_hCurrentInstanceHandle;
    HINSTANCE m_hCurrentResourceHandle;
    LPCTSTR m_lpszCurrentAppName;
    BOOL m_bDLL;
    BOOL m_bSystem;

    CRuntimeClassList m_classList;
    COleObjectFactoryList m_factoryList;
    // While an extension library loads: the lists that the raw entry hook set aside, to be
    // put back by AfxInitExtensionModule.
    CRuntimeClass* m_pClassInit;
    COleObjectFactory* m_pFactoryInit;

    CDynLinkLibraryList m_libraryList;
};

// The process has one module state, shared by the host and its extension libraries, so
// all three return the same object.
GLASSMFC_API AFX_MODULE_STATE* AFXAPI AfxGetModuleState();
GLASSMFC_API AFX_MODULE_STATE* AFXAPI AfxGetAppModuleState();
GLASSMFC_API AFX_MODULE_STATE* AFXAPI AfxGetStaticModuleState();

// LoadLibraryA and FreeLibrary for MFC libraries. A load that fails leaves the module
// state's class and factory lists as they were before it.
GLASSMFC_API HINSTANCE AFXAPI AfxLoadLibrary(LPCTSTR lpszModuleName);
GLASSMFC_API BOOL AFXAPI AfxFreeLibrary(HINSTANCE hInstLib);
