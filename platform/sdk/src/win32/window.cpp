// Windows: creation and destruction with Win32's message order, window data, text, and
// the default and chained window procedures.
//
// This window manager draws no frames: a window has no non-client area, so its client
// area is its whole window rectangle.
#include "win32/win32_private.h"

#include <algorithm>
#include <cstring>

namespace platform::win32 {

namespace {

// The size a top-level window gets from CW_USEDEFAULT.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// `index` is a byte offset into the extra bytes, and the whole LONG_PTR must fit. With 16 extra
// bytes and an 8-byte LONG_PTR, offset 8 is accepted and offset 9 gives null, as 9 + 8 = 17. The
// negative test comes first because the cast to size_t would wrap. The pointer leads into
// `w->extra`, so use it while the lock is held.
LONG_PTR* ExtraSlot(Window* w, int index) {
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size())
        return nullptr;
    return reinterpret_cast<LONG_PTR*>(w->extra.data() + index);
}

void SetStyleLocked(Window* w, DWORD style) {
    w->style = style;
}

// The messages of destruction: WM_DESTROY goes to the window and then to each descendant,
// parents first; WM_NCDESTROY goes to the descendants first, the window last, and each
// window leaves the table right after its WM_NCDESTROY.
void SendDestroy(HWND hwnd) {
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = Find(hwnd);
        if (!w)
            return;
        // Makes a nested DestroyWindow on this window, say from its WM_DESTROY handler, return
        // FALSE instead of starting the sequence again.
        w->destroying = true;
    }
    ForgetInputWindow(hwnd);
    CallWindow(hwnd, WM_DESTROY, 0, 0);
    {
        std::lock_guard<std::mutex> lock(Lock());
        // The list is read after WM_DESTROY has run, so children that the handler added or removed
        // are accounted for. For P with children A and B, and A1 inside A, the order is P, A, A1,
        // B.
        if (Window* w = Find(hwnd))
            children = w->children;
    }
    for (HWND c : children)
        SendDestroy(c);
}

// Works on a copy of the child list because Free erases each child from its parent's list, which
// would upset a loop over the original. For P with children A and B, and A1 inside A, the order is
// A1, A, B, P.
void SendNcDestroyAndFree(HWND hwnd) {
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = Find(hwnd);
        if (!w)
            return;
        children = w->children;
    }
    for (HWND c : children)
        SendNcDestroyAndFree(c);
    CallWindow(hwnd, WM_NCDESTROY, 0, 0);
    std::lock_guard<std::mutex> lock(Lock());
    // The window stays in the table until its procedure has returned, so a WM_NCDESTROY handler
    // can still read its data. Free ignores a handle that is already dead.
    Free(hwnd);
}

// Ends a creation that a hook refused: the window has received no message yet, so it gets none
// now. Free also takes it out of its parent's list or the top-level list and lowers the class's
// window count.
void FreeSilently(HWND hwnd) {
    std::lock_guard<std::mutex> lock(Lock());
    Free(hwnd);
}

// Asked again after callbacks during creation, since a procedure may have destroyed the window. It
// takes the lock itself, so the caller must not hold it.
bool Alive(HWND hwnd) {
    std::lock_guard<std::mutex> lock(Lock());
    return Find(hwnd) != nullptr;
}

} // namespace

} // namespace platform::win32

using namespace platform::win32;

extern "C" {

// Creation sends, in this order: the WH_CBT hooks' HCBT_CREATEWND (a nonzero result
// cancels creation), WM_NCCREATE (FALSE cancels: the window gets WM_NCDESTROY), WM_CREATE
// (-1 cancels: the window is destroyed, WM_DESTROY and WM_NCDESTROY), WM_SIZE, WM_MOVE,
// then, for a window created with WS_VISIBLE, WM_SHOWWINDOW; last, a child window's
// parent gets WM_PARENTNOTIFY unless the child has WS_EX_NOPARENTNOTIFY.
HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                            int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                            HINSTANCE hInstance, LPVOID lpParam) {
    CurrentQueue(); // the thread that creates a window owns it and receives its messages
    HWND hwnd = nullptr;
    const bool child = (dwStyle & WS_CHILD) != 0;
    CREATESTRUCTA cs{};
    {
        std::lock_guard<std::mutex> lock(Lock());
        WindowClass* cls = FindClass(lpClassName);
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (hWndParent && hWndParent != HWND_MESSAGE && !FindOrFail(hWndParent))
            return nullptr;
        if (child && (!hWndParent || hWndParent == HWND_MESSAGE)) {
            SetLastError(ERROR_TLW_WITH_WSCHILD); // a child window needs a parent
            return nullptr;
        }
        // CW_USEDEFAULT in X decides for both coordinates, and whatever was passed as Y is
        // dropped. The width does the same for the height below.
        if (X == CW_USEDEFAULT) {
            X = 0;
            Y = 0;
        }
        if (nWidth == CW_USEDEFAULT) {
            nWidth = child ? 0 : kDefaultWidth;
            nHeight = child ? 0 : kDefaultHeight;
        }
        nWidth = std::max(nWidth, 0);
        nHeight = std::max(nHeight, 0);

        // From here on the window is in the table, so each way of giving up must free it. The
        // failures above return before anything has been allocated.
        Window* w = Allocate();
        hwnd = w->self;
        w->thread = GetCurrentThreadId();
        w->cls = cls;
        ++cls->windows;
        w->proc = cls->wc.lpfnWndProc;
        // WS_VISIBLE is held back so that the window is not yet visible while its creation
        // messages run; ShowWindow is called for it near the end, going by the caller's `dwStyle`.
        w->style = dwStyle & ~static_cast<DWORD>(WS_VISIBLE);
        w->exStyle = dwExStyle;
        w->instance = hInstance;
        w->extra.assign(static_cast<size_t>(std::max(cls->wc.cbWndExtra, 0)), 0);
        if (child) {
            w->parent = hWndParent;
            w->id = reinterpret_cast<LONG_PTR>(hMenu);
            // The parent was checked under this same lock, so the lookup can't fail. Allocate may
            // have moved the slots, but not the Window objects they point to.
            Find(hWndParent)->children.push_back(hwnd);
        } else {
            w->owner = hWndParent == HWND_MESSAGE ? nullptr : hWndParent;
            TopLevels().push_back(hwnd);
        }
        // The right and bottom edges are exclusive: position 10, 20 with size 100 by 50 gives {10,
        // 20, 110, 70}.
        w->rect = RECT{X, Y, X + nWidth, Y + nHeight};
        // The structure lists height before width and y before x. It carries the caller's style
        // with WS_VISIBLE still in it, and the caller's own string pointers, which stay valid
        // because creation is synchronous.
        cs = CREATESTRUCTA{lpParam, hInstance, hMenu,         hWndParent,   nHeight,     nWidth,
                           Y,       X,         LONG(dwStyle), lpWindowName, lpClassName, dwExStyle};
    }

    // The hooks get a pointer to `cs` itself, so their changes reach the window's rectangle below
    // and also the structure that WM_NCCREATE and WM_CREATE receive.
    CBT_CREATEWNDA cbt{&cs, HWND_TOP};
    if (CallCbtHooks(HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd),
                     reinterpret_cast<LPARAM>(&cbt)) != 0) {
        FreeSilently(hwnd);
        return nullptr;
    }
    {
        // A hook may change the position and size it was shown.
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = Find(hwnd);
        if (!w)
            return nullptr;
        w->rect = RECT{cs.x, cs.y, cs.x + std::max(cs.cx, 0), cs.y + std::max(cs.cy, 0)};
    }

    // CallWindow also returns 0 when the window is gone, so this branch covers both a refusal and
    // a window destroyed by its own handler. Alive tells them apart, and the second case needs no
    // more cleanup.
    if (!CallWindow(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (Alive(hwnd))
            SendNcDestroyAndFree(hwnd);
        return nullptr;
    }
    // The handler may have returned TRUE and still destroyed the window.
    if (!Alive(hwnd))
        return nullptr;
    // The cast compares the low 32 bits, so a -1 that was not sign-extended to a 64-bit LRESULT
    // counts too. If the handler destroyed the window, the lookup below notices it.
    if (static_cast<int>(CallWindow(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs))) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    RECT r{};
    {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = Find(hwnd);
        if (!w)
            return nullptr;
        // Read afresh because the WM_CREATE handler may have moved or resized the window.
        r = w->rect;
    }
    // Width goes in the low word and height in the high word: 640 by 480 becomes 0x01E00280. If a
    // handler destroys the window here, the later calls do nothing and the final check returns
    // null.
    CallWindow(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right - r.left, r.bottom - r.top));
    CallWindow(hwnd, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
    if ((dwStyle & WS_VISIBLE) && Alive(hwnd))
        ShowWindow(hwnd, SW_SHOW);
    // Uses Send rather than CallWindow because the parent may belong to another thread.
    if (child && !(dwExStyle & WS_EX_NOPARENTNOTIFY) && Alive(hwnd))
        Send(hWndParent, WM_PARENTNOTIFY,
             MAKEWPARAM(WM_CREATE, LOWORD(reinterpret_cast<uintptr_t>(hMenu))),
             reinterpret_cast<LPARAM>(hwnd));
    return Alive(hwnd) ? hwnd : nullptr;
}

// Destruction: the WH_CBT hooks' HCBT_DESTROYWND (nonzero keeps the window), WM_PARENTNOTIFY
// to the parent of a child window, the windows it owns, then WM_DESTROY and WM_NCDESTROY
// as SendDestroy describes. Only the thread that owns the window may destroy it.
BOOL WINAPI DestroyWindow(HWND hWnd) {
    HWND parent = nullptr;
    LONG_PTR id = 0;
    bool notify = false;
    std::vector<HWND> owned;
    {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        if (w->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (w->destroying)
            return FALSE;
        parent = w->parent;
        id = w->id;
        notify = parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY);
        ForEachWindowLocked([&](const Window& o) {
            if (o.owner == hWnd)
                owned.push_back(o.self);
        });
    }
    if (CallCbtHooks(HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hWnd), 0) != 0)
        return FALSE;
    if (notify)
        Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, LOWORD(id)),
             reinterpret_cast<LPARAM>(hWnd));
    for (HWND o : owned)
        DestroyWindow(o);
    {
        // What the window covered in its parent must be painted again.
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = Find(hWnd);
        if (!w)
            return TRUE;
        if (parent && (w->style & WS_VISIBLE)) {
            if (Window* p = Find(parent)) {
                InvalidateLocked(p, &w->rect, true, false);
            }
        }
        w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    }
    SendDestroy(hWnd);
    SendNcDestroyAndFree(hWnd);
    return TRUE;
}

// Uses Find, not FindOrFail: a dead handle is an ordinary answer here and leaves the last error
// alone.
BOOL WINAPI IsWindow(HWND hWnd) {
    std::lock_guard<std::mutex> lock(Lock());
    return Find(hWnd) ? TRUE : FALSE;
}

// Visible when the window and all its ancestors have WS_VISIBLE.
BOOL WINAPI IsWindowVisible(HWND hWnd) {
    std::lock_guard<std::mutex> lock(Lock());
    // Climbs until a window without a parent is reached. A null or dead handle skips the loop and
    // gives FALSE.
    for (Window* w = Find(hWnd); w; w = w->parent ? Find(w->parent) : nullptr) {
        if (!(w->style & WS_VISIBLE))
            return FALSE;
        if (!w->parent)
            return TRUE;
    }
    return FALSE;
}

BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
    std::lock_guard<std::mutex> lock(Lock());
    // IsDescendantLocked counts a window as its own descendant, so equal handles are ruled out
    // first.
    return hWndParent != hWnd && Find(hWndParent) && IsDescendantLocked(hWndParent, hWnd) ? TRUE
                                                                                          : FALSE;
}

// A child's parent, or a pop-up's owner, as Win32's GetParent gives.
HWND WINAPI GetParent(HWND hWnd) {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindOrFail(hWnd);
    if (!w)
        return nullptr;
    // An owned window that has neither WS_CHILD nor WS_POPUP gives null, without setting an error.
    if (w->style & WS_CHILD)
        return w->parent;
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent) {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindOrFail(hWndChild);
    if (!w)
        return nullptr;
    Window* np = hWndNewParent ? FindOrFail(hWndNewParent) : nullptr;
    // Refuses the window itself or one of its descendants as the new parent; the resulting cycle
    // would keep the loops that climb through parents from ending. When the lookup failed,
    // FindOrFail has already set the error, so it is not overwritten.
    if (hWndNewParent && (!np || IsDescendantLocked(hWndChild, hWndNewParent))) {
        if (np)
            SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A window belongs to one list, its parent's children or the top-levels, and has to leave the
    // old one before joining the new. AllWindowsLocked finds windows through these lists.
    HWND old = w->parent;
    if (old) {
        Window* op = Find(old);
        op->children.erase(std::remove(op->children.begin(), op->children.end(), hWndChild),
                           op->children.end());
    } else {
        auto& tl = TopLevels();
        tl.erase(std::remove(tl.begin(), tl.end(), hWndChild), tl.end());
    }
    // The window joins at the end of the list, the top of the z order. Its rectangle keeps its
    // numbers, which now count from the new parent's client origin.
    if (np) {
        w->parent = hWndNewParent;
        w->style |= WS_CHILD;
        np->children.push_back(hWndChild);
    } else {
        w->parent = nullptr;
        w->style &= ~static_cast<DWORD>(WS_CHILD);
        TopLevels().push_back(hWndChild);
    }
    // Win32 returns the desktop window for a window that had no parent; there is none here.
    return old;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindOrFail(hWnd);
    if (!w)
        return 0;
    switch (nIndex) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_USERDATA:
        return w->userData;
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID:
        return w->id;
    case GWL_STYLE:
        return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w->exStyle);
    default:
        // Other indexes are tried as byte offsets into the extra bytes. A negative index without a
        // case above gets no slot and ends in ERROR_INVALID_INDEX.
        if (LONG_PTR* slot = ExtraSlot(w, nIndex))
            return *slot;
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

// Returns the previous value; as on Win32, 0 is also a valid previous value, so a caller
// that must tell a failure apart clears the last error first.
LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindOrFail(hWnd);
    if (!w)
        return 0;
    LONG_PTR old = 0;
    switch (nIndex) {
    case GWLP_WNDPROC:
        // The procedure is the one value here that just the owning thread may replace, as that is
        // the thread it runs on.
        if (w->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
        // A caller that subclasses the window keeps this value to pass messages on through
        // CallWindowProcA.
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
        return old;
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = dwNewLong;
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(dwNewLong);
        return old;
    case GWLP_ID:
        old = w->id;
        w->id = dwNewLong;
        return old;
    case GWL_STYLE:
        old = static_cast<LONG_PTR>(w->style);
        SetStyleLocked(w, static_cast<DWORD>(dwNewLong));
        return old;
    case GWL_EXSTYLE:
        old = static_cast<LONG_PTR>(w->exStyle);
        w->exStyle = static_cast<DWORD>(dwNewLong);
        return old;
    case GWLP_HWNDPARENT:
        old = reinterpret_cast<LONG_PTR>(w->owner);
        w->owner = reinterpret_cast<HWND>(dwNewLong);
        return old;
    default:
        if (LONG_PTR* slot = ExtraSlot(w, nIndex)) {
            old = *slot;
            *slot = dwNewLong;
            return old;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

// The result is cut to 32 bits, so on 64-bit builds a pointer needs GetWindowLongPtrA.
LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) {
    return static_cast<LONG>(GetWindowLongPtrA(hWnd, nIndex));
}

// The value is sign-extended on the way in: a style of 0x80000000 arrives as 0xFFFFFFFF80000000,
// and the cast to DWORD restores it.
LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    return static_cast<LONG>(SetWindowLongPtrA(hWnd, nIndex, dwNewLong));
}

int WINAPI GetDlgCtrlID(HWND hWnd) {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindOrFail(hWnd);
    return w && (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindOrFail(hWnd);
    if (!w)
        return 0;
    // The table holds windows of this process alone, so the process id is the caller's own. A null
    // pointer skips it.
    if (lpdwProcessId)
        *lpdwProcessId = GetCurrentProcessId();
    return w->thread;
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
    bool wasDisabled;
    {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        wasDisabled = !w->enabled;
        // Both sides say "disabled". Enabling an enabled window compares false with false and
        // returns without sending WM_ENABLE.
        if (wasDisabled == !bEnable)
            return wasDisabled;
        w->enabled = bEnable != FALSE;
        // The WS_DISABLED bit changes together with `enabled`, so code that reads the style sees
        // the same state.
        w->style =
            bEnable ? (w->style & ~static_cast<DWORD>(WS_DISABLED)) : (w->style | WS_DISABLED);
    }
    Send(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindOrFail(hWnd);
    return w && w->enabled ? TRUE : FALSE;
}

// The text is set by the window's procedure, which may handle WM_SETTEXT itself. The lock is
// released first because DefWindowProcA takes it again, and a std::mutex locked twice by one
// thread can deadlock.
BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    {
        std::lock_guard<std::mutex> lock(Lock());
        if (!FindOrFail(hWnd))
            return FALSE;
    }
    return Send(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    {
        std::lock_guard<std::mutex> lock(Lock());
        if (!FindOrFail(hWnd))
            return 0;
    }
    // Without this test a negative count would turn into a huge WPARAM, and the handler would take
    // the buffer to be that large.
    if (!lpString || nMaxCount <= 0)
        return 0;
    return static_cast<int>(
        Send(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                               LPARAM lParam) {
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        if (cs && cs->lpszName && (reinterpret_cast<uintptr_t>(cs->lpszName) >> 16) != 0)
            w->text = cs->lpszName;
        return TRUE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        if (BeginPaint(hWnd, &ps))
            EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // Nothing is drawn with GDI here; the background counts as erased when the class
        // has a brush.
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = Find(hWnd);
        return w && w->cls->wc.hbrBackground ? 1 : 0;
    }
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SETTEXT: {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        auto* s = reinterpret_cast<const char*>(lParam);
        w->text = s ? s : "";
        return TRUE;
    }
    case WM_GETTEXT: {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = FindOrFail(hWnd);
        auto* buf = reinterpret_cast<char*>(lParam);
        if (!w || !buf || wParam == 0)
            return 0;
        size_t n = std::min(w->text.size(), static_cast<size_t>(wParam) - 1);
        w->text.copy(buf, n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = FindOrFail(hWnd);
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_SETCURSOR: {
        // A child's parent chooses first; then, over a client area, the cursor of the class
        // of the window under the pointer (wParam) is set. TRUE once a cursor is chosen.
        HWND parent = nullptr;
        HCURSOR cursor = nullptr;
        {
            std::lock_guard<std::mutex> lock(Lock());
            if (Window* w = Find(hWnd))
                parent = (w->style & WS_CHILD) ? w->parent : nullptr;
            if (Window* under = Find(reinterpret_cast<HWND>(wParam)))
                cursor = under->cls->wc.hCursor;
        }
        if (parent && Send(parent, Msg, wParam, lParam))
            return TRUE;
        if (LOWORD(lParam) != HTCLIENT || !cursor)
            return FALSE;
        SetCursor(cursor);
        return TRUE;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
        // Unhandled wheel messages travel up to the parent, as on Win32.
        HWND parent = nullptr;
        {
            std::lock_guard<std::mutex> lock(Lock());
            if (Window* w = Find(hWnd))
                parent = (w->style & WS_CHILD) ? w->parent : nullptr;
        }
        return parent ? Send(parent, Msg, wParam, lParam) : 0;
    }
    default:
        return 0;
    }
}

} // extern "C"
