// CWnd: attachment to windows (the permanent and temporary handle maps, the creation
// hook, subclassing), creation and destruction, and the thin wrappers of window calls.
#include "mfc_private.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace mfc {

// One map for the whole process: a window object can be found from any thread, and the
// map is never destroyed, so window objects that outlive static destruction still find it.
struct PermanentMap {
    std::mutex lock;
    std::unordered_map<HWND, CWnd*> map;
};

static PermanentMap& Permanent() {
    static PermanentMap* pMap = new PermanentMap;
    return *pMap;
}

size_t PermanentMapSize() {
    PermanentMap& pm = Permanent();
    std::lock_guard<std::mutex> guard(pm.lock);
    return pm.map.size();
}

size_t TempMapSize() {
    return GetThreadState().tempMap.size();
}

ThreadState& GetThreadState() {
    static thread_local ThreadState state;
    return state;
}

ThreadState::~ThreadState() {
    // The thread's temporary objects die with it; they never own their windows.
    for (auto& entry : tempMap) {
        entry.second->m_hWnd = NULL;
        delete entry.second;
    }
    tempMap.clear();
}

} // namespace mfc

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_NCDESTROY()
END_MESSAGE_MAP()

CWnd::CWnd() noexcept : m_hWnd(NULL), m_pfnSuper(NULL) {}

CWnd::~CWnd() {
    if (m_hWnd == NULL)
        return;
    if (FromHandlePermanent(m_hWnd) == this && ::IsWindow(m_hWnd))
        DestroyWindow();
    if (m_hWnd != NULL)
        Detach();
}

// Callers rely on GetSafeHwnd through a null pointer giving NULL. The compiler may assume
// `this` is never null, so the pointer is read back through a volatile copy, whose value
// it cannot know, before the test.
HWND CWnd::GetSafeHwnd() const noexcept {
    const CWnd* volatile pThis = this;
    const CWnd* pWnd = pThis;
    return pWnd != NULL ? pWnd->m_hWnd : NULL;
}

// ---------------------------------------------------------------------------------------
// Handle maps.

CWnd* PASCAL CWnd::FromHandlePermanent(HWND hWnd) {
    if (hWnd == NULL)
        return NULL;
    mfc::PermanentMap& pm = mfc::Permanent();
    std::lock_guard<std::mutex> guard(pm.lock);
    auto it = pm.map.find(hWnd);
    return it != pm.map.end() ? it->second : NULL;
}

CWnd* PASCAL CWnd::FromHandle(HWND hWnd) {
    if (hWnd == NULL)
        return NULL;
    if (CWnd* pWnd = FromHandlePermanent(hWnd))
        return pWnd;
    auto& tempMap = mfc::GetThreadState().tempMap;
    auto it = tempMap.find(hWnd);
    if (it != tempMap.end()) {
        // A temporary object whose window was destroyed through it was detached; the
        // handle it is asked for again names a window once more.
        it->second->m_hWnd = hWnd;
        return it->second;
    }
    CWnd* pWnd = new CWnd;
    pWnd->m_hWnd = hWnd;
    tempMap.emplace(hWnd, pWnd);
    return pWnd;
}

void AFXAPI AfxDeleteTempMap() {
    auto& tempMap = mfc::GetThreadState().tempMap;
    auto objects = std::move(tempMap);
    tempMap.clear();
    for (auto& entry : objects) {
        entry.second->m_hWnd = NULL;
        delete entry.second;
    }
}

BOOL CWnd::Attach(HWND hWndNew) {
    if (hWndNew == NULL || m_hWnd != NULL)
        return FALSE;
    mfc::PermanentMap& pm = mfc::Permanent();
    std::lock_guard<std::mutex> guard(pm.lock);
    if (!pm.map.emplace(hWndNew, this).second)
        return FALSE;
    m_hWnd = hWndNew;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hWnd = m_hWnd;
    if (hWnd == NULL)
        return NULL;
    {
        mfc::PermanentMap& pm = mfc::Permanent();
        std::lock_guard<std::mutex> guard(pm.lock);
        auto it = pm.map.find(hWnd);
        if (it != pm.map.end() && it->second == this)
            pm.map.erase(it);
    }
    m_hWnd = NULL;
    return hWnd;
}

WNDPROC* CWnd::GetSuperWndProcAddr() {
    return &m_pfnSuper;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (!Attach(hWnd))
        return FALSE;
    WNDPROC pfnOld = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (pfnOld == NULL) {
        // The window refused the new procedure (or had none to keep): stay detached.
        Detach();
        return FALSE;
    }
    if (pfnOld != &AfxWndProc)
        *GetSuperWndProcAddr() = pfnOld;
    return TRUE;
}

HWND CWnd::UnsubclassWindow() {
    if (m_hWnd == NULL)
        return NULL;
    WNDPROC* ppfnSuper = GetSuperWndProcAddr();
    WNDPROC pfnRestore = *ppfnSuper != NULL ? *ppfnSuper : &::DefWindowProcA;
    ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnRestore));
    *ppfnSuper = NULL;
    return Detach();
}

// ---------------------------------------------------------------------------------------
// Message entry.

LRESULT AFXAPI AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    mfc::ThreadState& ts = mfc::GetThreadState();
    const MSG oldMsg = ts.lastSentMsg;
    ts.lastSentMsg.hwnd = hWnd;
    ts.lastSentMsg.message = nMsg;
    ts.lastSentMsg.wParam = wParam;
    ts.lastSentMsg.lParam = lParam;

    // pWnd may delete itself while it handles the message; it is not touched afterwards.
    LRESULT lResult = pWnd->WindowProc(nMsg, wParam, lParam);

    // A derived class that took WM_NCDESTROY for itself without the base handler would
    // leave the destroyed window's handle in the permanent map.
    if (nMsg == WM_NCDESTROY) {
        if (CWnd* pStill = CWnd::FromHandlePermanent(hWnd)) {
            WNDPROC pfnSuper = *pStill->GetSuperWndProcAddr();
            if (pfnSuper != NULL)
                ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnSuper));
            pStill->Detach();
        }
    }
    ts.lastSentMsg = oldMsg;
    return lResult;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == NULL || pWnd->m_hWnd != hWnd)
        return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
    return AfxCallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

LRESULT CWnd::Default() {
    const MSG& msg = mfc::GetThreadState().lastSentMsg;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC pfnSuper = *GetSuperWndProcAddr();
    if (pfnSuper != NULL)
        return ::CallWindowProcA(pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

void CWnd::PostNcDestroy() {}

void CWnd::OnNcDestroy() {
    // The main window of a thread going away ends the thread's message loop.
    CWinThread* pThread = AfxGetThread();
    if (pThread != NULL && pThread->m_pMainWnd == this) {
        AfxPostQuitMessage(0);
        pThread->m_pMainWnd = NULL;
    }
    CWinApp* pApp = AfxGetApp();
    if (pApp != NULL && pApp != pThread && pApp->m_pMainWnd == this)
        pApp->m_pMainWnd = NULL;

    // Default processing, then the class procedure back in place (unless someone else
    // changed the procedure meanwhile), then the object leaves the window.
    WNDPROC pfnWndProc = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC));
    Default();
    if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC)) == pfnWndProc) {
        WNDPROC pfnSuper = *GetSuperWndProcAddr();
        if (pfnSuper != NULL)
            ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnSuper));
    }
    Detach();
    PostNcDestroy();
}

// ---------------------------------------------------------------------------------------
// Creation.

LRESULT CALLBACK AfxCbtFilterHookProc(int code, WPARAM wParam, LPARAM lParam) {
    mfc::ThreadState& ts = mfc::GetThreadState();
    if (code == HCBT_CREATEWND && ts.pWndInit != NULL) {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        CWnd* pWnd = ts.pWndInit;
        ts.pWndInit = NULL;
        if (pWnd->Attach(hWnd)) {
            WNDPROC pfnOld = reinterpret_cast<WNDPROC>(
                ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
            if (pfnOld != &AfxWndProc)
                *pWnd->GetSuperWndProcAddr() = pfnOld;
        }
    }
    return ::CallNextHookEx(ts.hHookCbt, code, wParam, lParam);
}

// Installs this thread's creation hook (once for nested creations) and names the object
// that the next window created on the thread belongs to.
static BOOL HookWindowCreate(CWnd* pWnd) {
    mfc::ThreadState& ts = mfc::GetThreadState();
    if (ts.hHookCbt == NULL) {
        ts.hHookCbt =
            ::SetWindowsHookExA(WH_CBT, &AfxCbtFilterHookProc, NULL, ::GetCurrentThreadId());
        if (ts.hHookCbt == NULL)
            return FALSE;
    }
    ++ts.nHookDepth;
    ts.pWndInit = pWnd;
    return TRUE;
}

// Undoes HookWindowCreate; TRUE when the hook attached the object to a window.
static BOOL UnhookWindowCreate() {
    mfc::ThreadState& ts = mfc::GetThreadState();
    const BOOL bAttached = ts.pWndInit == NULL;
    ts.pWndInit = NULL;
    if (--ts.nHookDepth == 0 && ts.hHookCbt != NULL) {
        ::UnhookWindowsHookEx(ts.hHookCbt);
        ts.hHookCbt = NULL;
    }
    return bAttached;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (cs.lpszClass == NULL)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                    LPVOID lpParam) {
    if (m_hWnd != NULL)
        return FALSE;

    CREATESTRUCT cs;
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;

    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    if (!HookWindowCreate(this)) {
        PostNcDestroy();
        return FALSE;
    }
    HWND hWnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName,
                                  static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                                  cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // A window that failed after the hook attached it went through WM_NCDESTROY, which
    // detached the object and called PostNcDestroy; one that failed before did not.
    if (!UnhookWindowCreate())
        PostNcDestroy();
    return hWnd != NULL;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, pParentWnd->GetSafeHwnd(),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

// A child window: WS_CHILD is added to the style, the control ID goes in as the menu.
BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID,
                    static_cast<LPVOID>(pContext));
}

BOOL CWnd::DestroyWindow() {
    HWND hWnd = m_hWnd;
    if (hWnd == NULL)
        return FALSE;
    const bool bPermanent = FromHandlePermanent(hWnd) == this;
    const BOOL bResult = ::DestroyWindow(hWnd);
    // A subclassed window detached its object on WM_NCDESTROY (which may have deleted it:
    // `this` is only touched when the map says the object is still attached). A window
    // that was attached without subclassing, or a temporary object, is detached here.
    if (bPermanent) {
        if (bResult && FromHandlePermanent(hWnd) == this)
            Detach();
    } else if (bResult) {
        Detach();
    }
    return bResult;
}

// ---------------------------------------------------------------------------------------
// Window classes.

BOOL AFXAPI AfxRegisterClass(WNDCLASS* lpWndClass) {
    WNDCLASS existing;
    if (::GetClassInfoA(lpWndClass->hInstance, lpWndClass->lpszClassName, &existing))
        return TRUE;
    return ::RegisterClassA(lpWndClass) != 0;
}

LPCTSTR AFXAPI AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground,
                                   HICON hIcon) {
    static std::mutex lock;
    static std::set<std::string>* pNames = new std::set<std::string>;

    HINSTANCE hInst = AfxGetInstanceHandle();
    char szName[128];
    std::snprintf(szName, sizeof(szName), "Afx:%p:%x:%p:%p:%p", static_cast<void*>(hInst),
                  nClassStyle, static_cast<void*>(hCursor), static_cast<void*>(hbrBackground),
                  static_cast<void*>(hIcon));

    std::lock_guard<std::mutex> guard(lock);
    auto it = pNames->find(szName);
    if (it != pNames->end())
        return it->c_str();

    WNDCLASS wc = {};
    wc.style = nClassStyle;
    wc.lpfnWndProc = &::DefWindowProcA;
    wc.hInstance = hInst;
    wc.hIcon = hIcon;
    wc.hCursor = hCursor;
    wc.hbrBackground = hbrBackground;
    wc.lpszClassName = szName;
    if (!AfxRegisterClass(&wc))
        return NULL;
    return pNames->insert(szName).first->c_str();
}

// ---------------------------------------------------------------------------------------
// Window calls.

CWnd* CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}
CWnd* CWnd::SetParent(CWnd* pWndNewParent) {
    return FromHandle(::SetParent(m_hWnd, pWndNewParent->GetSafeHwnd()));
}
BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}
void CWnd::GetClientRect(LPRECT lpRect) const {
    ::GetClientRect(m_hWnd, lpRect);
}
void CWnd::GetWindowRect(LPRECT lpRect) const {
    ::GetWindowRect(m_hWnd, lpRect);
}
void CWnd::ClientToScreen(LPPOINT lpPoint) const {
    ::ClientToScreen(m_hWnd, lpPoint);
}
void CWnd::ScreenToClient(LPPOINT lpPoint) const {
    ::ScreenToClient(m_hWnd, lpPoint);
}
void CWnd::Invalidate(BOOL bErase) {
    ::InvalidateRect(m_hWnd, NULL, bErase);
}
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) {
    ::InvalidateRect(m_hWnd, lpRect, bErase);
}
void CWnd::ValidateRect(LPCRECT lpRect) {
    ::ValidateRect(m_hWnd, lpRect);
}
void CWnd::UpdateWindow() {
    ::UpdateWindow(m_hWnd);
}
BOOL CWnd::ShowWindow(int nCmdShow) {
    return ::ShowWindow(m_hWnd, nCmdShow);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
    MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left,
               lpRect->bottom - lpRect->top, bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    return ::SetWindowPos(m_hWnd, pWndInsertAfter->GetSafeHwnd(), x, y, cx, cy, nFlags);
}

void CWnd::SetWindowText(LPCTSTR lpszString) {
    ::SetWindowTextA(m_hWnd, lpszString);
}

void CWnd::GetWindowText(CString& rString) const {
    char szText[1024];
    const int n = ::GetWindowTextA(m_hWnd, szText, static_cast<int>(sizeof(szText)));
    rString = CString(szText, n > 0 ? n : 0);
}

CWnd* CWnd::SetCapture() {
    return FromHandle(::SetCapture(m_hWnd));
}
CWnd* CWnd::SetFocus() {
    return FromHandle(::SetFocus(m_hWnd));
}
CWnd* PASCAL CWnd::GetCapture() {
    return FromHandle(::GetCapture());
}
CWnd* PASCAL CWnd::GetFocus() {
    return FromHandle(::GetFocus());
}
int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(m_hWnd);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

LONG_PTR CWnd::GetStyle() const {
    return ::GetWindowLongPtrA(m_hWnd, GWL_STYLE);
}
