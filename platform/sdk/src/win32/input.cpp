// Mouse capture, keyboard focus and key state. There is one capture and one focus for
// the process (Win32 keeps them per input queue; the windows here share one).
#include "win32/win32_private.h"

namespace platform::win32 {

namespace {
HWND g_capture = nullptr; // guarded by Lock()
HWND g_focus = nullptr;
} // namespace

void ForgetInputWindow(HWND hwnd) {
    std::lock_guard<std::mutex> lock(Lock());
    if (g_capture == hwnd)
        g_capture = nullptr;
    if (g_focus == hwnd)
        g_focus = nullptr;
}

} // namespace platform::win32

using namespace platform::win32;

extern "C" {

// Returns the window that had the capture; it gets WM_CAPTURECHANGED naming the new one.
HWND WINAPI SetCapture(HWND hWnd) {
    HWND old;
    {
        std::lock_guard<std::mutex> lock(Lock());
        if (!FindOrFail(hWnd))
            return nullptr;
        old = g_capture;
        g_capture = hWnd;
    }
    if (old && old != hWnd)
        Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return old;
}

BOOL WINAPI ReleaseCapture() {
    HWND old;
    {
        std::lock_guard<std::mutex> lock(Lock());
        old = g_capture;
        g_capture = nullptr;
    }
    if (old)
        Send(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND WINAPI GetCapture() {
    std::lock_guard<std::mutex> lock(Lock());
    return Find(g_capture) ? g_capture : nullptr;
}

// WM_KILLFOCUS to the window that loses the focus, then WM_SETFOCUS to the one that gets it.
HWND WINAPI SetFocus(HWND hWnd) {
    HWND old;
    {
        std::lock_guard<std::mutex> lock(Lock());
        if (hWnd && !FindOrFail(hWnd))
            return nullptr;
        old = Find(g_focus) ? g_focus : nullptr;
        if (old == hWnd)
            return old;
        g_focus = hWnd;
    }
    if (old)
        Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    if (hWnd)
        Send(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND WINAPI GetFocus() {
    std::lock_guard<std::mutex> lock(Lock());
    return Find(g_focus) ? g_focus : nullptr;
}

// There is no keyboard: no key is down or toggled.
SHORT WINAPI GetKeyState(int) {
    return 0;
}

} // extern "C"
