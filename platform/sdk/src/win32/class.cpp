// Window classes. Class names are compared without regard to case, as Win32 does; a class
// may also be named by its atom (MAKEINTATOM).
#include "win32/win32_private.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <list>

namespace platform::win32 {

namespace {

// Keeps the process-wide list of window classes: registration adds to it, FindClass searches it by
// name or atom, and unregistration removes from it. The exported functions take Lock() before
// touching the list; FindClass takes no lock and relies on its caller. A std::list keeps an
// entry's address fixed while others come and go, and the list is never destroyed, so it stays
// usable during static destruction.
std::list<WindowClass>& classes() {
    static auto* c = new std::list<WindowClass>;
    return *c;
}

// Null also passes this test, so callers check for null first.
bool IsAtom(LPCSTR name) {
    return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

} // namespace

WindowClass* FindClass(LPCSTR name) {
    if (!name)
        return nullptr;
    for (WindowClass& c : classes()) {
        if (IsAtom(name) ? c.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))
                         : strcasecmp(c.name.c_str(), name) == 0)
            return &c;
    }
    return nullptr;
}

} // namespace platform::win32

using namespace platform::win32;

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
    if (!lpWndClass || !lpWndClass->lpszClassName || IsAtom(lpWndClass->lpszClassName) ||
        !*lpWndClass->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Held across lookup and insertion, so two threads cannot both register one name.
    std::lock_guard<std::mutex> lock(Lock());
    if (FindClass(lpWndClass->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    static ATOM nextAtom = 0xC000;
    WindowClass& c = classes().emplace_back();
    c.name = lpWndClass->lpszClassName;
    c.atom = nextAtom++;
    c.wc = *lpWndClass;
    // Repoints the copy from the caller's buffer to the entry's own string, which lives until the
    // class is unregistered.
    c.wc.lpszClassName = c.name.c_str();
    c.wc.lpszMenuName = nullptr;
    return c.atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE) {
    std::lock_guard<std::mutex> lock(Lock());
    WindowClass* c = FindClass(lpClassName);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Windows reach their class through `cls`, so an entry in use must stay.
    if (c->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    classes().remove_if([c](const WindowClass& x) { return &x == c; });
    return TRUE;
}

BOOL WINAPI GetClassInfoA(HINSTANCE, LPCSTR lpClassName, LPWNDCLASSA lpWndClass) {
    std::lock_guard<std::mutex> lock(Lock());
    WindowClass* c = FindClass(lpClassName);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // A null `lpWndClass` just tests whether the class exists.
    if (lpWndClass)
        *lpWndClass = c->wc;
    return c->atom;
}

int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindOrFail(hWnd);
    if (!w)
        return 0;
    if (!lpClassName || nMaxCount <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::string& name = w->cls->name;
    // Leaves room for the terminator, which copy() does not write: "Button" with nMaxCount 4 gives
    // "But" and returns 3.
    int n = std::min<int>(static_cast<int>(name.size()), nMaxCount - 1);
    name.copy(lpClassName, static_cast<size_t>(n));
    lpClassName[n] = 0;
    return n;
}

// Cursors and icons are tokens: there is no pointer to shape here. The token is the
// resource id, so that two loads of one cursor give one handle, as on Win32.
HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR lpCursorName) {
    // The high bit keeps the token non-null and apart from icon tokens: id 0x7F00 gives
    // 0x10007F00.
    return reinterpret_cast<HCURSOR>(reinterpret_cast<uintptr_t>(lpCursorName) | 0x10000000);
}

HICON WINAPI LoadIconA(HINSTANCE, LPCSTR lpIconName) {
    return reinterpret_cast<HICON>(reinterpret_cast<uintptr_t>(lpIconName) | 0x20000000);
}

} // extern "C"
