// Window positions and sizes, visibility, and coordinate conversion. A child's rectangle
// is kept in its parent's client coordinates, a top-level window's in screen coordinates.
#include "win32/win32_private.h"

#include "common/seam.h"

using namespace platform;
using namespace platform::win32;

namespace {

// Moves and sizes the window: WM_SIZE when the size changes, WM_MOVE when the position
// changes (both after the change, as Win32's default WM_WINDOWPOSCHANGED handling sends
// them); with `redraw`, a window whose size changed becomes invalid, and the parent's area
// that it covered or covers becomes invalid too.
BOOL Reposition(HWND hwnd, int x, int y, int cx, int cy, bool move, bool size, bool redraw) {
    bool moved = false, sized = false;
    RECT r{};
    {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = FindOrFail(hwnd);
        if (!w)
            return FALSE;
        RECT old = w->rect;
        RECT nr = old;
        if (move) {
            nr.left = x;
            nr.top = y;
        }
        int width = size ? std::max(cx, 0) : old.right - old.left;
        int height = size ? std::max(cy, 0) : old.bottom - old.top;
        nr.right = nr.left + width;
        nr.bottom = nr.top + height;
        moved = nr.left != old.left || nr.top != old.top;
        sized = nr.right - nr.left != old.right - old.left ||
                nr.bottom - nr.top != old.bottom - old.top;
        w->rect = nr;
        r = nr;
        if (redraw && (moved || sized)) {
            if (sized)
                InvalidateLocked(w, nullptr, true, true);
            if (Window* p = w->parent ? Find(w->parent) : nullptr) {
                if (w->style & WS_VISIBLE) {
                    InvalidateLocked(p, &old, true, false);
                    InvalidateLocked(p, &nr, true, false);
                }
            }
        }
    }
    if (sized)
        Send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right - r.left, r.bottom - r.top));
    if (moved)
        Send(hwnd, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
    return TRUE;
}

} // namespace

extern "C" {

// Journal: object = hWnd; result = the BOOL; values = the rectangle returned (left, top,
// right, bottom), none on failure. A fault returns FALSE and leaves the rectangle as it was;
// its entry has the text "fault=1".
BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    seam::Entry entry("GetClientRect", hWnd);
    if (entry.Fault()) {
        entry.Note("fault=1");
        return entry.Return(FALSE);
    }
    BOOL ok = FALSE;
    RECT r{};
    {
        std::lock_guard<std::mutex> lock(Lock());
        if (Window* w = FindOrFail(hWnd)) {
            if (lpRect) {
                r = RECT{0, 0, w->Width(), w->Height()};
                *lpRect = r;
                ok = TRUE;
            } else {
                SetLastError(ERROR_INVALID_PARAMETER);
            }
        }
    }
    if (ok)
        entry.Arg(r);
    else
        entry.Note(lpRect ? "" : "rect=null");
    return entry.Return(ok);
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindOrFail(hWnd);
    if (!w || !lpRect)
        return FALSE;
    POINT o = ClientOriginLocked(w);
    *lpRect = RECT{o.x, o.y, o.x + w->Width(), o.y + w->Height()};
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindOrFail(hWnd);
    if (!w || !lpPoint)
        return FALSE;
    POINT o = ClientOriginLocked(w);
    lpPoint->x += o.x;
    lpPoint->y += o.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindOrFail(hWnd);
    if (!w || !lpPoint)
        return FALSE;
    POINT o = ClientOriginLocked(w);
    lpPoint->x -= o.x;
    lpPoint->y -= o.y;
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    return Reposition(hWnd, X, Y, nWidth, nHeight, true, true, bRepaint != FALSE);
}

// Position, size and visibility; the z order is not kept (windows do not overlap on a
// screen here), so hWndInsertAfter is ignored.
BOOL WINAPI SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags) {
    if (!Reposition(hWnd, X, Y, cx, cy, !(uFlags & SWP_NOMOVE), !(uFlags & SWP_NOSIZE),
                    !(uFlags & SWP_NOREDRAW)))
        return FALSE;
    if (uFlags & SWP_SHOWWINDOW)
        ShowWindow(hWnd, SW_SHOWNA);
    else if (uFlags & SWP_HIDEWINDOW)
        ShowWindow(hWnd, SW_HIDE);
    return TRUE;
}

// Returns whether the window was visible before. A change of visibility sends
// WM_SHOWWINDOW; a window that appears is invalid as a whole, and a child that disappears
// leaves its area in the parent invalid.
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    bool show = nCmdShow != SW_HIDE;
    bool was;
    {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        was = (w->style & WS_VISIBLE) != 0;
        if (was == show)
            return was;
    }
    Send(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hWnd);
    if (!w)
        return was;
    if (show) {
        w->style |= WS_VISIBLE;
        InvalidateLocked(w, nullptr, true, true);
    } else {
        w->style &= ~static_cast<DWORD>(WS_VISIBLE);
        if (Window* p = w->parent ? Find(w->parent) : nullptr)
            InvalidateLocked(p, &w->rect, true, false);
    }
    return was;
}

} // extern "C"
