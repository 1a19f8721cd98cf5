// The system input: device events turned into the window messages Win32 makes of them.
#include <platform/input.h>

#include "win32/win32_private.h"

#include <cstdlib>

namespace platform::input {

using namespace platform::win32;

namespace {

// The last press, which a second one may make a double click of. Guarded by Lock().
struct Press {
    bool armed = false;
    Button button = Button::Left;
    HWND hwnd = nullptr;
    POINT screen{};
    DWORD time = 0;
};
Press g_lastPress;

int ButtonKey(Button button) {
    switch (button) {
    case Button::Right:
        return VK_RBUTTON;
    case Button::Middle:
        return VK_MBUTTON;
    default:
        return VK_LBUTTON;
    }
}

UINT ButtonMessage(Button button, bool down) {
    switch (button) {
    case Button::Right:
        return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case Button::Middle:
        return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default:
        return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    }
}

// The MK_ flags of a mouse message: the buttons and modifier keys down now.
WPARAM KeyFlagsLocked() {
    WPARAM flags = 0;
    if (IsKeyDownLocked(VK_LBUTTON))
        flags |= MK_LBUTTON;
    if (IsKeyDownLocked(VK_RBUTTON))
        flags |= MK_RBUTTON;
    if (IsKeyDownLocked(VK_MBUTTON))
        flags |= MK_MBUTTON;
    if (IsKeyDownLocked(VK_SHIFT))
        flags |= MK_SHIFT;
    if (IsKeyDownLocked(VK_CONTROL))
        flags |= MK_CONTROL;
    return flags;
}

// The topmost visible, enabled window at `point` (client coordinates of `hwnd`) among
// `hwnd` and its descendants. Requires Lock().
HWND WindowAtLocked(HWND hwnd, POINT point) {
    Window* w = Find(hwnd);
    if (!w)
        return nullptr;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        Window* c = Find(*it);
        if (!c || !(c->style & WS_VISIBLE) || !c->enabled)
            continue;
        if (point.x >= c->rect.left && point.x < c->rect.right && point.y >= c->rect.top &&
            point.y < c->rect.bottom)
            return WindowAtLocked(*it, POINT{point.x - c->rect.left, point.y - c->rect.top});
    }
    return hwnd;
}

// Where a pointer event lands: the window under the pointer and the point on the screen.
struct Landing {
    HWND over = nullptr;
    POINT screen{};
};

// Moves the pointer to `point` of `window`, posting the WM_MOUSELEAVE this ends tracking for.
Landing MoveTo(HWND window, POINT point) {
    Landing landing;
    HWND left;
    {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = Find(window);
        if (!w)
            return landing;
        const POINT origin = ClientOriginLocked(w);
        landing.screen = POINT{origin.x + point.x, origin.y + point.y};
        if (point.x >= 0 && point.y >= 0 && point.x < w->Width() && point.y < w->Height())
            landing.over = WindowAtLocked(window, point);
        left = PointerMovedLocked(landing.over, landing.screen);
    }
    if (left)
        PostMessageA(left, WM_MOUSELEAVE, 0, 0);
    return landing;
}

// The window that gets a mouse message, and the message's lParam in its client coordinates:
// the capture's holder wherever the pointer is, otherwise the window under the pointer after
// WM_NCHITTEST and WM_SETCURSOR (only the client area takes mouse messages here).
HWND MouseTarget(const Landing& landing, UINT message, LPARAM& lParam) {
    HWND target;
    {
        std::lock_guard<std::mutex> lock(Lock());
        target = CaptureLocked();
    }
    if (!target) {
        if (!landing.over)
            return nullptr;
        const LPARAM screen = MAKELPARAM(landing.screen.x, landing.screen.y);
        const LRESULT hit = Send(landing.over, WM_NCHITTEST, 0, screen);
        Send(landing.over, WM_SETCURSOR, reinterpret_cast<WPARAM>(landing.over),
             MAKELPARAM(static_cast<WORD>(hit), message));
        if (hit != HTCLIENT)
            return nullptr;
        target = landing.over;
    }
    POINT client = landing.screen;
    if (!ScreenToClient(target, &client))
        return nullptr;
    lParam = MAKELPARAM(client.x, client.y);
    return target;
}

void ButtonEvent(HWND window, POINT point, Button button, bool down, DWORD time) {
    const Landing landing = MoveTo(window, point);
    UINT message = ButtonMessage(button, down);
    {
        std::lock_guard<std::mutex> lock(Lock());
        SetKeyDownLocked(ButtonKey(button), down);
    }
    LPARAM lParam = 0;
    HWND target = MouseTarget(landing, message, lParam);
    if (!target)
        return;
    WPARAM flags;
    {
        std::lock_guard<std::mutex> lock(Lock());
        flags = KeyFlagsLocked();
        if (down) {
            // A second press of the same button on the same window, soon enough and near
            // enough to the first, is a double click for a class that asks for them; a third
            // press starts a new pair.
            const Press& last = g_lastPress;
            const Window* w = Find(target);
            const bool dblclks = w && (w->cls->wc.style & CS_DBLCLKS);
            const bool pair =
                last.armed && last.button == button && last.hwnd == target &&
                time - last.time <= GetDoubleClickTime() &&
                std::abs(landing.screen.x - last.screen.x) <=
                    GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                std::abs(landing.screen.y - last.screen.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
            if (pair && dblclks) {
                message = message - WM_LBUTTONDOWN + WM_LBUTTONDBLCLK;
                g_lastPress.armed = false;
            } else {
                g_lastPress = Press{true, button, target, landing.screen, time};
            }
        }
    }
    Send(target, message, flags, lParam);
}

// The repeat count, the extended-key bit, the previous state and the transition of a key
// message's lParam.
LPARAM KeyLParam(UINT vk, bool wasDown, bool down) {
    const bool extended =
        (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_DIVIDE;
    LPARAM lParam = 1;
    if (extended)
        lParam |= LPARAM(1) << 24;
    if (wasDown)
        lParam |= LPARAM(1) << 30;
    if (!down)
        lParam |= LPARAM(1) << 31;
    return lParam;
}

void Key(UINT vk, bool down) {
    HWND focus;
    bool wasDown;
    {
        std::lock_guard<std::mutex> lock(Lock());
        wasDown = IsKeyDownLocked(static_cast<int>(vk));
        SetKeyDownLocked(static_cast<int>(vk), down);
        focus = FocusLocked();
    }
    if (focus)
        Send(focus, down ? WM_KEYDOWN : WM_KEYUP, vk, KeyLParam(vk, wasDown, down));
}

} // namespace

void MovePointer(HWND window, POINT point) {
    const Landing landing = MoveTo(window, point);
    LPARAM lParam = 0;
    if (HWND target = MouseTarget(landing, WM_MOUSEMOVE, lParam)) {
        WPARAM flags;
        {
            std::lock_guard<std::mutex> lock(Lock());
            flags = KeyFlagsLocked();
        }
        Send(target, WM_MOUSEMOVE, flags, lParam);
    }
}

void PressButton(HWND window, POINT point, Button button, DWORD time) {
    ButtonEvent(window, point, button, true, time);
}

void ReleaseButton(HWND window, POINT point, Button button) {
    ButtonEvent(window, point, button, false, 0);
}

// To the focus window, with the pointer's screen position; its default procedure passes the
// message up to the parent. With no focus anywhere the window under the pointer gets it.
void TurnWheel(HWND window, POINT point, int delta) {
    const Landing landing = MoveTo(window, point);
    HWND target;
    WPARAM flags;
    {
        std::lock_guard<std::mutex> lock(Lock());
        target = FocusLocked();
        if (!target)
            target = landing.over;
        flags = KeyFlagsLocked();
    }
    if (target)
        Send(target, WM_MOUSEWHEEL, MAKEWPARAM(flags, static_cast<WORD>(delta)),
             MAKELPARAM(landing.screen.x, landing.screen.y));
}

void LeavePointer() {
    HWND left;
    {
        std::lock_guard<std::mutex> lock(Lock());
        left = PointerMovedLocked(nullptr, CursorPosLocked());
    }
    if (left)
        PostMessageA(left, WM_MOUSELEAVE, 0, 0);
}

void PressKey(UINT vk) {
    Key(vk, true);
}

void ReleaseKey(UINT vk) {
    Key(vk, false);
}

void ResetInput() {
    std::lock_guard<std::mutex> lock(Lock());
    ResetInputLocked();
    g_lastPress = Press{};
}

} // namespace platform::input
