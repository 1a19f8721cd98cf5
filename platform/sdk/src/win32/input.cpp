// Mouse capture, keyboard focus, key state, the cursor and mouse-leave tracking. There is one
// capture, one focus and one key state for the process (Win32 keeps them per input queue;
// the windows here share one).
#include "win32/win32_private.h"

#include <array>

namespace platform::win32 {

namespace {
// All guarded by Lock().
HWND g_capture = nullptr;
HWND g_focus = nullptr;
HCURSOR g_cursor = nullptr;
POINT g_cursorPos{};
// The window under the pointer as the last pointer input found it; null when the pointer
// is over no window of ours.
HWND g_pointerWindow = nullptr;
// The window whose client area TrackMouseEvent watches for the pointer leaving it.
HWND g_leaveTracked = nullptr;
// Bit 0x80 down, bit 0x01 toggled, as GetKeyboardState reports them.
std::array<BYTE, 256> g_keys{};
} // namespace

void ForgetInputWindow(HWND hwnd) {
    std::lock_guard<std::mutex> lock(Lock());
    if (g_capture == hwnd)
        g_capture = nullptr;
    if (g_focus == hwnd)
        g_focus = nullptr;
    if (g_pointerWindow == hwnd)
        g_pointerWindow = nullptr;
    if (g_leaveTracked == hwnd)
        g_leaveTracked = nullptr;
}

void SetKeyDownLocked(int vk, bool down) {
    BYTE& key = g_keys[static_cast<size_t>(vk) & 0xFF];
    if (down && !(key & 0x80))
        key ^= 0x01; // each press toggles
    key = static_cast<BYTE>(down ? key | 0x80 : key & ~0x80);
}

bool IsKeyDownLocked(int vk) {
    return (g_keys[static_cast<size_t>(vk) & 0xFF] & 0x80) != 0;
}

HWND CaptureLocked() {
    return Find(g_capture) ? g_capture : nullptr;
}

HWND FocusLocked() {
    return Find(g_focus) ? g_focus : nullptr;
}

HWND PointerMovedLocked(HWND over, POINT screen) {
    g_cursorPos = screen;
    g_pointerWindow = over;
    // The tracked window keeps the pointer while it holds the capture: a drag that leaves
    // it is still its drag. The leave comes with the first input after the release.
    HWND tracked = Find(g_leaveTracked) ? g_leaveTracked : nullptr;
    if (!tracked || tracked == over || tracked == CaptureLocked())
        return nullptr;
    g_leaveTracked = nullptr;
    return tracked;
}

POINT CursorPosLocked() {
    return g_cursorPos;
}

void ResetInputLocked() {
    g_keys.fill(0);
    g_pointerWindow = nullptr;
    g_leaveTracked = nullptr;
    g_cursorPos = POINT{};
    g_cursor = nullptr;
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
    return CaptureLocked();
}

// WM_KILLFOCUS to the window that loses the focus, then WM_SETFOCUS to the one that gets it.
HWND WINAPI SetFocus(HWND hWnd) {
    HWND old;
    {
        std::lock_guard<std::mutex> lock(Lock());
        if (hWnd && !FindOrFail(hWnd))
            return nullptr;
        old = FocusLocked();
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
    return FocusLocked();
}

// The high bit (a negative result) while the key is down, the low bit when it is toggled.
// The keys are those the system input (platform/input.h) pressed; VK_SHIFT and VK_CONTROL
// are down while either of their left and right keys is.
SHORT WINAPI GetKeyState(int nVirtKey) {
    std::lock_guard<std::mutex> lock(Lock());
    const BYTE key = g_keys[static_cast<size_t>(nVirtKey) & 0xFF];
    return static_cast<SHORT>(((key & 0x80) ? 0x8000 : 0) | (key & 0x01));
}

HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
    std::lock_guard<std::mutex> lock(Lock());
    HCURSOR old = g_cursor;
    g_cursor = hCursor;
    return old;
}

HCURSOR WINAPI GetCursor() {
    std::lock_guard<std::mutex> lock(Lock());
    return g_cursor;
}

// Where the system input last put the pointer, in screen coordinates.
BOOL WINAPI GetCursorPos(LPPOINT lpPoint) {
    if (!lpPoint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(Lock());
    *lpPoint = g_cursorPos;
    return TRUE;
}

// Only TME_LEAVE is kept, for one window at a time: WM_MOUSELEAVE is posted once the pointer
// leaves that window's client area (onto another window or off every window), and the
// tracking ends with it. A window asking while the pointer is not over it gets the message
// at once. TME_QUERY reports the tracking; TME_CANCEL ends it.
BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack) {
    if (!lpEventTrack || lpEventTrack->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HWND leaveNow = nullptr;
    {
        std::lock_guard<std::mutex> lock(Lock());
        const DWORD flags = lpEventTrack->dwFlags;
        if (flags & TME_QUERY) {
            HWND tracked = Find(g_leaveTracked) ? g_leaveTracked : nullptr;
            lpEventTrack->dwFlags = tracked ? TME_LEAVE : 0;
            lpEventTrack->hwndTrack = tracked;
            lpEventTrack->dwHoverTime = 0;
            return TRUE;
        }
        if (!FindOrFail(lpEventTrack->hwndTrack))
            return FALSE;
        if (flags & ~(TME_LEAVE | TME_CANCEL)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!(flags & TME_LEAVE))
            return TRUE;
        if (flags & TME_CANCEL) {
            if (g_leaveTracked == lpEventTrack->hwndTrack)
                g_leaveTracked = nullptr;
            return TRUE;
        }
        if (g_pointerWindow == lpEventTrack->hwndTrack)
            g_leaveTracked = lpEventTrack->hwndTrack;
        else
            leaveNow = lpEventTrack->hwndTrack;
    }
    if (leaveNow)
        PostMessageA(leaveNow, WM_MOUSELEAVE, 0, 0);
    return TRUE;
}

// The longest time between the presses of a double click, in milliseconds: the system's
// default.
UINT WINAPI GetDoubleClickTime() {
    return 500;
}

// The system's default measures of the pointer: the rectangle the second press of a double
// click must fall in, centred on the first, and the one a press may move in before a drag
// begins. Any other index gives 0, as an unknown one does on Win32.
int WINAPI GetSystemMetrics(int nIndex) {
    switch (nIndex) {
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    default:
        return 0;
    }
}

} // extern "C"
