// The paint cycle: update regions, WM_PAINT and WM_ERASEBKGND, BeginPaint/EndPaint, and
// device-context tokens. A window's update region is kept as its bounding rectangle.
//
// As on Win32, invalidating a window that lacks WS_CLIPCHILDREN invalidates the parts of its
// visible children that the area covers, since painting the parent paints over them.
#include "win32/win32_private.h"

#include "common/seam.h"

#include <string>

namespace platform::win32 {

namespace {

// Device contexts are tokens that name their window; nothing draws through them here.
constexpr uintptr_t kDcTag = uintptr_t(1) << 62;

HDC DcFor(HWND hwnd) {
    return reinterpret_cast<HDC>(reinterpret_cast<uintptr_t>(hwnd) | kDcTag);
}

bool Empty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

void SignalLocked(DWORD thread) {
    if (std::shared_ptr<ThreadQueue> q = QueueOfLocked(thread)) {
        std::lock_guard<std::mutex> lock(q->mutex);
        ++q->version;
        q->wake.notify_all();
    }
}

// Removes `rect` (null: all) from the update region. A rectangle that leaves the
// bounding box's remainder a rectangle shrinks it; any other part keeps it whole.
void ValidateLocked(Window* w, const RECT* rect) {
    if (!w->invalid)
        return;
    if (!rect) {
        w->invalid = false;
        w->erase = false;
        w->update = RECT{};
        return;
    }
    RECT& u = w->update;
    RECT v = Intersect(*rect, u);
    if (Empty(v))
        return;
    bool fullW = v.left == u.left && v.right == u.right;
    bool fullH = v.top == u.top && v.bottom == u.bottom;
    if (fullW && fullH) {
        w->invalid = false;
        w->erase = false;
        u = RECT{};
    } else if (fullW && v.top == u.top) {
        u.top = v.bottom;
    } else if (fullW && v.bottom == u.bottom) {
        u.bottom = v.top;
    } else if (fullH && v.left == u.left) {
        u.left = v.right;
    } else if (fullH && v.right == u.right) {
        u.right = v.left;
    }
}

} // namespace

void InvalidateLocked(Window* w, const RECT* rect, bool erase, bool withChildren) {
    RECT client{0, 0, w->Width(), w->Height()};
    RECT r = rect ? Intersect(*rect, client) : client;
    if (Empty(r))
        return;
    if (w->invalid) {
        RECT& u = w->update;
        u = RECT{std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                 std::max(u.bottom, r.bottom)};
    } else {
        w->update = r;
        w->invalid = true;
    }
    if (erase)
        w->erase = true;
    SignalLocked(w->thread);
    if (!withChildren || (w->style & WS_CLIPCHILDREN))
        return;
    for (HWND c : w->children) {
        Window* cw = Find(c);
        if (!cw || !(cw->style & WS_VISIBLE))
            continue;
        RECT cr = Intersect(r, cw->rect);
        if (Empty(cr))
            continue;
        RECT local{cr.left - cw->rect.left, cr.top - cw->rect.top, cr.right - cw->rect.left,
                   cr.bottom - cw->rect.top};
        InvalidateLocked(cw, &local, erase, true);
    }
}

HWND FindWindowToPaint(HWND filter) {
    std::lock_guard<std::mutex> lock(Lock());
    DWORD me = GetCurrentThreadId();
    for (HWND h : AllWindowsLocked()) {
        Window* w = Find(h);
        if (w->thread == me && w->invalid && !w->destroying &&
            (!filter || h == filter || IsDescendantLocked(filter, h)))
            return h;
    }
    return nullptr;
}

} // namespace platform::win32

using namespace platform;
using namespace platform::win32;

namespace {

// Sends WM_PAINT to the window and its invalid descendants, parents first.
void PaintNow(HWND hwnd) {
    bool invalid = false;
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = Find(hwnd);
        if (!w)
            return;
        invalid = w->invalid;
        children = w->children;
    }
    if (invalid)
        Send(hwnd, WM_PAINT, 0, 0);
    for (HWND c : children)
        PaintNow(c);
}

} // namespace

extern "C" {

// A null window invalidates every window (the rectangle, if any, is in screen
// coordinates). Journal: object = hWnd; result = the BOOL; values = the rectangle (left,
// top, right, bottom) when given, then bErase; text "rect=null" without a rectangle.
// A fault returns FALSE and invalidates nothing.
BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    seam::Entry entry("InvalidateRect", hWnd);
    entry.Arg(lpRect, "rect=null").Value(bErase);
    BOOL ok = FALSE;
    if (!entry.Fault()) {
        std::lock_guard<std::mutex> lock(Lock());
        if (!hWnd) {
            for (HWND h : AllWindowsLocked()) {
                Window* w = Find(h);
                if (lpRect) {
                    POINT o = ClientOriginLocked(w);
                    RECT local{lpRect->left - o.x, lpRect->top - o.y, lpRect->right - o.x,
                               lpRect->bottom - o.y};
                    InvalidateLocked(w, &local, bErase != FALSE, false);
                } else {
                    InvalidateLocked(w, nullptr, bErase != FALSE, false);
                }
            }
            ok = TRUE;
        } else if (Window* w = FindOrFail(hWnd)) {
            InvalidateLocked(w, lpRect, bErase != FALSE, true);
            ok = TRUE;
        }
    }
    return entry.Return(ok);
}

// A null window, as Win32 documents it, invalidates every window (with erasing) instead.
BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect) {
    std::lock_guard<std::mutex> lock(Lock());
    if (!hWnd) {
        for (HWND h : AllWindowsLocked())
            InvalidateLocked(Find(h), nullptr, true, false);
        return TRUE;
    }
    Window* w = FindOrFail(hWnd);
    if (!w)
        return FALSE;
    ValidateLocked(w, lpRect);
    return TRUE;
}

// Nonzero when the window has an update region; with bErase, a pending erase is done
// (WM_ERASEBKGND) first.
BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) {
    bool sendErase = false;
    {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        if (lpRect)
            *lpRect = w->invalid ? w->update : RECT{};
        if (!w->invalid)
            return FALSE;
        sendErase = bErase && w->erase;
        if (sendErase)
            w->erase = false;
    }
    if (sendErase)
        Send(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(DcFor(hWnd)), 0);
    return TRUE;
}

// WM_PAINT now, outside the message loop, to the window and its invalid children.
BOOL WINAPI UpdateWindow(HWND hWnd) {
    {
        std::lock_guard<std::mutex> lock(Lock());
        if (!FindOrFail(hWnd))
            return FALSE;
    }
    PaintNow(hWnd);
    return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN, UINT flags) {
    {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = hWnd ? FindOrFail(hWnd) : nullptr;
        if (hWnd && !w)
            return FALSE;
        std::vector<HWND> targets = w ? std::vector<HWND>{hWnd} : AllWindowsLocked();
        for (HWND h : targets) {
            Window* t = Find(h);
            bool children = (flags & RDW_ALLCHILDREN) ||
                            (!(flags & RDW_NOCHILDREN) && !(t->style & WS_CLIPCHILDREN));
            if (flags & RDW_INVALIDATE)
                InvalidateLocked(t, lprcUpdate, (flags & RDW_ERASE) != 0, w && children);
            if (flags & RDW_VALIDATE)
                ValidateLocked(t, lprcUpdate);
            if (flags & RDW_NOERASE)
                t->erase = false;
        }
    }
    if ((flags & RDW_UPDATENOW) && hWnd)
        PaintNow(hWnd);
    return TRUE;
}

// Fills the paint structure with the update rectangle, has the background erased when the
// invalidation asked for it (WM_ERASEBKGND; fErase tells whether the window must still
// erase it itself), and validates the window. Journal: object = hWnd; result = 1 when a
// DC was returned, else 0; values = rcPaint (left, top, right, bottom), then fErase. A fault
// returns NULL and leaves the update region as it was; its entry has the text "fault=1".
HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    seam::Entry entry("BeginPaint", hWnd);
    if (entry.Fault()) {
        entry.Note("fault=1");
        return nullptr;
    }
    RECT paint{};
    bool erase = false;
    {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = FindOrFail(hWnd);
        if (!w || !lpPaint) {
            if (w)
                SetLastError(ERROR_INVALID_PARAMETER);
            entry.Note(lpPaint ? "" : "paint=null");
            return nullptr;
        }
        paint = w->invalid ? w->update : RECT{};
        erase = w->erase;
        ValidateLocked(w, nullptr);
    }
    HDC dc = DcFor(hWnd);
    BOOL fErase = FALSE;
    if (erase)
        fErase = Send(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    *lpPaint = PAINTSTRUCT{};
    lpPaint->hdc = dc;
    lpPaint->fErase = fErase;
    lpPaint->rcPaint = paint;
    entry.Result(1).Arg(paint).Value(fErase);
    return dc;
}

// Journal: object = hWnd; result = the BOOL; values = rcPaint of the structure. A fault
// returns FALSE.
BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
    seam::Entry entry("EndPaint", hWnd);
    if (lpPaint)
        entry.Arg(lpPaint->rcPaint);
    else
        entry.Note("paint=null");
    BOOL ok = FALSE;
    if (!entry.Fault()) {
        std::lock_guard<std::mutex> lock(Lock());
        ok = FindOrFail(hWnd) && lpPaint ? TRUE : FALSE;
    }
    return entry.Return(ok);
}

// A DC token of the window (a null window: the screen's).
HDC WINAPI GetDC(HWND hWnd) {
    if (hWnd) {
        std::lock_guard<std::mutex> lock(Lock());
        if (!FindOrFail(hWnd))
            return nullptr;
    }
    return DcFor(hWnd);
}

int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
    return hDC == DcFor(hWnd) ? 1 : 0;
}

} // extern "C"
