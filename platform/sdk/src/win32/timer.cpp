// Timers. A timer belongs to the thread that set it; its WM_TIMER is made when the thread
// looks for a message and nothing else is waiting (after posted messages, WM_QUIT and
// WM_PAINT), and a late timer gives one WM_TIMER however many periods it missed, as on
// Win32.
#include "win32/win32_private.h"

#include <algorithm>

namespace platform::win32 {

namespace {

using Clock = std::chrono::steady_clock;

bool Passes(HWND timerHwnd, HWND filter, UINT min, UINT max) {
    if (filter == reinterpret_cast<HWND>(-1) ? timerHwnd != nullptr
                                             : (filter && timerHwnd != filter))
        return false;
    return (min == 0 && max == 0) || (WM_TIMER >= min && WM_TIMER <= max);
}

} // namespace

bool TakeDueTimerLocked(ThreadQueue& q, MSG* out, HWND filter, UINT min, UINT max, bool remove) {
    Clock::time_point now = Clock::now();
    for (Timer& t : q.timers) {
        if (t.due > now || !Passes(t.hwnd, filter, min, max))
            continue;
        *out =
            MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), GetTickCount(), {0, 0}};
        if (remove)
            t.due = now + t.period;
        return true;
    }
    return false;
}

bool NextTimerDueLocked(const ThreadQueue& q, Clock::time_point& due) {
    if (q.timers.empty())
        return false;
    due = std::min_element(q.timers.begin(), q.timers.end(), [](const Timer& a, const Timer& b) {
              return a.due < b.due;
          })->due;
    return true;
}

} // namespace platform::win32

using namespace platform::win32;

extern "C" {

// A window's timer is named by the window and nIDEvent, and setting it again restarts it;
// a thread timer (no window) gets a new identifier, which the call returns.
UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    if (hWnd) {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = FindOrFail(hWnd);
        if (!w)
            return 0;
        if (w->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    uElapse = std::clamp<UINT>(uElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    std::lock_guard<std::mutex> lock(q->mutex);
    if (!hWnd) {
        static UINT_PTR nextThreadTimer = 0x7F00;
        nIDEvent = ++nextThreadTimer;
    }
    Timer t{hWnd, nIDEvent, std::chrono::milliseconds(uElapse), lpTimerFunc,
            std::chrono::steady_clock::now() + std::chrono::milliseconds(uElapse)};
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& x) { return x.hwnd == hWnd && x.id == nIDEvent; });
    if (it != q->timers.end())
        *it = t;
    else
        q->timers.push_back(t);
    ++q->version;
    q->wake.notify_all();
    return hWnd ? (nIDEvent ? nIDEvent : 1) : nIDEvent;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    std::lock_guard<std::mutex> lock(q->mutex);
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& x) { return x.hwnd == hWnd && x.id == uIDEvent; });
    if (it == q->timers.end())
        return FALSE;
    q->timers.erase(it);
    return TRUE;
}

} // extern "C"
