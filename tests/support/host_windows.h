// Windows for tests, made with the plain Win32 calls: window classes registered once per
// process, and painting a window the way a message loop would.
#pragma once

#include <windows.h>

namespace gdm_test {

// Registers a window class of the given name and procedure unless one of that name exists,
// and returns the name. Every class of the test support and of the suites goes through it,
// so that a test may make its windows in any order and as often as it likes.
LPCSTR RegisterOnce(LPCSTR name, WNDPROC proc);

// A plain child window class (DefWindowProcA) for the control, as a host would register.
LPCSTR ControlWindowClass();

// Runs the paint that is pending, if any (UpdateWindow): the only platform call the
// helpers add to what a host's message loop would do.
void PaintPending(HWND hwnd);
// Invalidates the whole client area without erase, then paints it.
void PaintNow(HWND hwnd);

} // namespace gdm_test
