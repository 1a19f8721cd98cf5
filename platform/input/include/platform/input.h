// The system's share of pointer and keyboard input, for hosts that get raw events from a
// display of their own (the live view's window) and for tests. Each call is one event of the
// devices; it reaches the windows as the messages Win32 makes of it: the window under the
// pointer (or the one holding the capture) gets WM_NCHITTEST, WM_SETCURSOR and the mouse
// message in client coordinates with its MK_ flags; a second press within the double-click
// time and rectangle becomes WM_xBUTTONDBLCLK for a class with CS_DBLCLKS; the wheel and the
// keys go to the focus window; GetKeyState, GetCursorPos and TrackMouseEvent's WM_MOUSELEAVE
// follow. Linux only, part of the platform library; the control never uses it.
//
// The messages are delivered at once, on the calling thread, as the window's thread would
// take them from its queue (nothing reads the queue in between here); WM_MOUSELEAVE is
// posted, as on Win32.
#pragma once

#include <windows.h>

namespace platform::input {

enum class Button { Left, Right, Middle };

// The pointer is over `window` (usually a top-level window) at `point`, in its client
// coordinates; a point outside its client area is over no window.
void MovePointer(HWND window, POINT point);
// A button goes down or up there. `time` is the event's time in milliseconds (any clock
// that only goes forward), which decides double clicks.
void PressButton(HWND window, POINT point, Button button, DWORD time);
void ReleaseButton(HWND window, POINT point, Button button);
// The wheel turns by `delta` (WHEEL_DELTA a notch, positive away from the user) with the
// pointer there.
void TurnWheel(HWND window, POINT point, int delta);
// The pointer left every window (the display's window lost it).
void LeavePointer();
// A key goes down (again, when held: an auto-repeat) or up.
void PressKey(UINT vk);
void ReleaseKey(UINT vk);
// Forgets the keys and buttons held, the pointer, its tracking and the last press.
void ResetInput();

} // namespace platform::input
