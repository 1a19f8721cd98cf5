// How windows relate: siblings, children, owners and ancestors. Siblings are in z order,
// the first the top one, as GetWindow sees them; windows here are kept in creation order
// with later windows on top.
#include "win32/win32_private.h"

#include <algorithm>
#include <cstdio>

using namespace platform::win32;

namespace {

// The window's siblings, top first. Requires Lock().
std::vector<HWND> SiblingsTopFirst(const Window* w) {
    std::vector<HWND> list;
    if (w->parent) {
        if (Window* p = Find(w->parent))
            list = p->children;
    } else {
        list = TopLevels();
    }
    std::reverse(list.begin(), list.end());
    return list;
}

} // namespace

extern "C" {

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindOrFail(hWnd);
    if (!w)
        return nullptr;
    switch (uCmd) {
    case GW_CHILD:
        return w->children.empty() ? nullptr : w->children.back();
    case GW_OWNER:
        return w->owner;
    case GW_HWNDFIRST:
    case GW_HWNDLAST:
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
        std::vector<HWND> s = SiblingsTopFirst(w);
        auto it = std::find(s.begin(), s.end(), hWnd);
        if (uCmd == GW_HWNDFIRST)
            return s.front();
        if (uCmd == GW_HWNDLAST)
            return s.back();
        if (uCmd == GW_HWNDNEXT)
            return it + 1 == s.end() ? nullptr : *(it + 1);
        return it == s.begin() ? nullptr : *(it - 1);
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = FindOrFail(hwnd);
    if (!w)
        return nullptr;
    switch (gaFlags) {
    case GA_PARENT:
        return w->parent;
    case GA_ROOT:
    case GA_ROOTOWNER:
        while (w->parent)
            w = Find(w->parent);
        if (gaFlags == GA_ROOTOWNER)
            while (w->owner && Find(w->owner))
                w = Find(w->owner);
        return w->self;
    default:
        return nullptr;
    }
}

// Every descendant of the window, parents before their children (a null window: the
// top-level windows, as EnumWindows gives); stops when the callback returns FALSE.
BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    std::vector<HWND> list;
    {
        std::lock_guard<std::mutex> lock(Lock());
        if (!hWndParent) {
            list = TopLevels();
        } else {
            if (!FindOrFail(hWndParent))
                return FALSE;
            for (HWND d : AllWindowsLocked())
                if (d != hWndParent && IsDescendantLocked(hWndParent, d))
                    list.push_back(d);
        }
    }
    for (HWND h : list) {
        if (IsWindow(h) && !lpEnumFunc(h, lParam))
            return FALSE;
    }
    return TRUE;
}

// There is no screen to show a box on: the message goes to the standard error stream,
// and the box is taken as answered with its default button.
int WINAPI MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    std::fprintf(stderr, "%s: %s\n", lpCaption ? lpCaption : "Error", lpText ? lpText : "");
    UINT buttons = uType & 0xF;
    return buttons == MB_YESNO ? IDYES : IDOK;
}

} // extern "C"
