/*
 * Registers window classes on first request and forces paints at once through UpdateWindow,
 * without waiting for a message loop.
 */
#include "support/host_windows.h"

namespace gdm_test {

LPCSTR RegisterOnce(LPCSTR name, WNDPROC proc) {
    WNDCLASSA wc = {};
    // A class that already exists keeps its first procedure; a different proc passed later under
    // the same name has no effect.
    if (!::GetClassInfoA(NULL, name, &wc)) {
        wc.lpfnWndProc = proc;
        wc.lpszClassName = name;
        ::RegisterClassA(&wc);
    }
    return name;
}

LPCSTR ControlWindowClass() {
    return RegisterOnce("GdmTestControl", ::DefWindowProcA);
}

void PaintPending(HWND hwnd) {
    if (hwnd != NULL)
        ::UpdateWindow(hwnd);
}

void PaintNow(HWND hwnd) {
    if (hwnd == NULL)
        return;
    ::InvalidateRect(hwnd, NULL, FALSE);
    ::UpdateWindow(hwnd);
}

} // namespace gdm_test
