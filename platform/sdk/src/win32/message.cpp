// Messages: the per-thread queues, synchronous delivery within and across threads, and
// the message loop calls. Retrieval follows Win32's order: messages sent from other
// threads are handled first (inside the call), then posted messages in the order they
// were posted, then WM_QUIT, then a WM_PAINT synthesized for an invalid window, then
// WM_TIMER for a timer that is due.
#include "win32/win32_private.h"

#include "common/seam.h"

#include <unistd.h>

#include <algorithm>
#include <map>

namespace platform::win32 {

namespace {

std::map<DWORD, std::shared_ptr<ThreadQueue>>& queues() {
    static auto* q = new std::map<DWORD, std::shared_ptr<ThreadQueue>>;
    return *q;
}

void Bump(ThreadQueue& q) {
    ++q.version;
    q.wake.notify_all();
}

void Reply(const std::shared_ptr<SentMessage>& sm, LRESULT result) {
    std::lock_guard<std::mutex> lock(sm->sender->mutex);
    sm->result = result;
    sm->done = true;
    Bump(*sm->sender);
}

// Owns the calling thread's queue. When a thread other than the main one ends, its
// windows are destroyed, as Win32 destroys the windows of a thread that exits; then the
// queue is closed and senders still waiting on it are released with a result of 0. (The
// main thread's windows are left alone: its thread-local data goes at process exit, when
// the objects behind window procedures may already be gone.)
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (!queue)
            return;
        if (queue->thread != static_cast<DWORD>(getpid())) {
            std::vector<HWND> roots;
            {
                std::lock_guard<std::mutex> lock(Lock());
                for (HWND h : AllWindowsLocked()) {
                    Window* w = Find(h);
                    Window* p = w->parent ? Find(w->parent) : nullptr;
                    if (w->thread == queue->thread && (!p || p->thread != queue->thread))
                        roots.push_back(h);
                }
            }
            for (HWND h : roots)
                DestroyWindow(h);
        }
        {
            std::lock_guard<std::mutex> lock(Lock());
            queues().erase(queue->thread);
        }
        std::deque<std::shared_ptr<SentMessage>> pending;
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            queue->dead = true;
            pending.swap(queue->sent);
        }
        for (auto& sm : pending)
            Reply(sm, 0);
    }
};
thread_local QueueHolder t_queue;

bool PassesFilter(HWND msgHwnd, UINT msg, HWND filter, UINT min, UINT max) {
    if (filter == reinterpret_cast<HWND>(-1)) {
        if (msgHwnd)
            return false;
    } else if (filter && msgHwnd != filter && !IsDescendantLocked(filter, msgHwnd)) {
        return false;
    }
    return (min == 0 && max == 0) || (msg >= min && msg <= max);
}

// One attempt to take a message for the calling thread. Sent messages are handled
// before anything else is looked at.
bool Retrieve(MSG* out, HWND filter, UINT min, UINT max, bool remove) {
    DispatchIncomingSent();
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    {
        std::lock_guard<std::mutex> lock(Lock());
        std::lock_guard<std::mutex> qlock(q->mutex);
        for (auto it = q->posted.begin(); it != q->posted.end();) {
            // Messages posted to windows that have since been destroyed are dropped.
            if (it->hwnd && !Find(it->hwnd)) {
                it = q->posted.erase(it);
                continue;
            }
            if (PassesFilter(it->hwnd, it->message, filter, min, max)) {
                *out = *it;
                if (remove)
                    q->posted.erase(it);
                return true;
            }
            ++it;
        }
        if (q->quit && ((min == 0 && max == 0) || (WM_QUIT >= min && WM_QUIT <= max))) {
            *out =
                MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0, GetTickCount(), {0, 0}};
            if (remove)
                q->quit = false;
            return true;
        }
    }
    if (filter != reinterpret_cast<HWND>(-1) &&
        ((min == 0 && max == 0) || (WM_PAINT >= min && WM_PAINT <= max))) {
        if (HWND h = FindWindowToPaint(filter)) {
            *out = MSG{h, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
            return true;
        }
    }
    std::lock_guard<std::mutex> lock(Lock());
    std::lock_guard<std::mutex> qlock(q->mutex);
    // Timers of windows that have been destroyed go with them.
    q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(),
                                   [](const Timer& t) { return t.hwnd && !Find(t.hwnd); }),
                    q->timers.end());
    return TakeDueTimerLocked(*q, out, filter, min, max, remove);
}

uint64_t VersionOf(ThreadQueue& q) {
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.version;
}

// Waits until something changes for the thread, or its next timer is due.
void WaitForChange(ThreadQueue& q, uint64_t seen) {
    std::unique_lock<std::mutex> lock(q.mutex);
    std::chrono::steady_clock::time_point due;
    if (NextTimerDueLocked(q, due))
        q.wake.wait_until(lock, due, [&] { return q.version != seen; });
    else
        q.wake.wait(lock, [&] { return q.version != seen; });
}

bool PostTo(const std::shared_ptr<ThreadQueue>& q, HWND hwnd, UINT msg, WPARAM wParam,
            LPARAM lParam) {
    std::lock_guard<std::mutex> lock(q->mutex);
    if (q->dead)
        return false;
    q->posted.push_back(MSG{hwnd, msg, wParam, lParam, GetTickCount(), {0, 0}});
    Bump(*q);
    return true;
}

} // namespace

std::shared_ptr<ThreadQueue> CurrentQueue() {
    if (!t_queue.queue) {
        auto q = std::make_shared<ThreadQueue>();
        q->thread = GetCurrentThreadId();
        std::lock_guard<std::mutex> lock(Lock());
        queues()[q->thread] = q;
        t_queue.queue = q;
    }
    return t_queue.queue;
}

std::shared_ptr<ThreadQueue> QueueOfLocked(DWORD id) {
    auto it = queues().find(id);
    return it == queues().end() ? nullptr : it->second;
}

void Signal(DWORD thread) {
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard<std::mutex> lock(Lock());
        q = QueueOfLocked(thread);
    }
    if (q) {
        std::lock_guard<std::mutex> lock(q->mutex);
        Bump(*q);
    }
}

bool DispatchIncomingSent() {
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    bool any = false;
    for (;;) {
        std::shared_ptr<SentMessage> sm;
        {
            std::lock_guard<std::mutex> lock(q->mutex);
            if (q->sent.empty())
                break;
            sm = q->sent.front();
            q->sent.pop_front();
        }
        Reply(sm, CallWindow(sm->hwnd, sm->msg, sm->wParam, sm->lParam));
        any = true;
    }
    return any;
}

LRESULT CallWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = Find(hwnd);
        if (!w || w->thread != GetCurrentThreadId())
            return 0;
        proc = w->proc;
    }
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> target;
    {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = FindOrFail(hwnd);
        if (!w)
            return 0;
        if (w->thread != GetCurrentThreadId())
            target = QueueOfLocked(w->thread);
    }
    if (!target)
        return CallWindow(hwnd, msg, wParam, lParam);

    // Across threads: queue the message for the owner and wait for its reply, handling
    // what other threads send to this one meanwhile (so that two threads sending to each
    // other do not deadlock).
    std::shared_ptr<ThreadQueue> me = CurrentQueue();
    auto sm = std::make_shared<SentMessage>();
    *sm = SentMessage{hwnd, msg, wParam, lParam, 0, false, me};
    {
        std::lock_guard<std::mutex> lock(target->mutex);
        if (target->dead)
            return 0;
        target->sent.push_back(sm);
        Bump(*target);
    }
    for (;;) {
        DispatchIncomingSent();
        std::unique_lock<std::mutex> lock(me->mutex);
        if (sm->done)
            return sm->result;
        if (!me->sent.empty())
            continue;
        me->wake.wait(lock, [&] { return sm->done || !me->sent.empty(); });
    }
}

} // namespace platform::win32

using namespace platform;
using namespace platform::win32;

extern "C" {

// Journal: object = hWnd; result = the LRESULT; values = Msg, wParam, lParam.
// A fault makes the call return 0 without delivering the message.
LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    seam::Entry entry("SendMessageA", hWnd);
    entry.Values({double(Msg), double(wParam), double(lParam)});
    LRESULT result = 0;
    if (!entry.Fault())
        result = Send(hWnd, Msg, wParam, lParam);
    return entry.Return(result);
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> q;
    if (!hWnd) {
        q = CurrentQueue();
    } else {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = FindOrFail(hWnd);
        if (!w)
            return FALSE;
        q = QueueOfLocked(w->thread);
    }
    if (!q || !PostTo(q, hWnd, Msg, wParam, lParam)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> q;
    if (idThread == GetCurrentThreadId()) {
        q = CurrentQueue();
    } else {
        std::lock_guard<std::mutex> lock(Lock());
        q = QueueOfLocked(idThread);
    }
    if (!q || !PostTo(q, nullptr, Msg, wParam, lParam)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode) {
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    std::lock_guard<std::mutex> lock(q->mutex);
    q->quit = true;
    q->quitCode = nExitCode;
    Bump(*q);
}

// Returns 0 for WM_QUIT, -1 for a filter window that does not exist, 1 otherwise.
BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (hWnd && hWnd != reinterpret_cast<HWND>(-1)) {
        std::lock_guard<std::mutex> lock(Lock());
        if (!FindOrFail(hWnd))
            return -1;
    }
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    for (;;) {
        uint64_t seen = VersionOf(*q);
        if (Retrieve(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true))
            return lpMsg->message == WM_QUIT ? 0 : 1;
        WaitForChange(*q, seen);
    }
}

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Retrieve(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0)
               ? TRUE
               : FALSE;
}

// Posts WM_CHAR for the keys that produce a character without a modifier: digits, letters
// (lower case), space, return, backspace, tab and escape.
BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    if (!lpMsg)
        return FALSE;
    UINT m = lpMsg->message;
    if (m != WM_KEYDOWN && m != WM_KEYUP && m != WM_SYSKEYDOWN && m != WM_SYSKEYUP)
        return FALSE;
    if (m == WM_KEYDOWN) {
        WPARAM vk = lpMsg->wParam;
        WPARAM ch = 0;
        if ((vk >= '0' && vk <= '9') || vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK ||
            vk == VK_TAB || vk == VK_ESCAPE)
            ch = vk;
        else if (vk >= 'A' && vk <= 'Z')
            ch = vk - 'A' + 'a';
        if (ch)
            PostMessageA(lpMsg->hwnd, WM_CHAR, ch, lpMsg->lParam);
    }
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
    if (lpMsg && !lpMsg->hwnd && lpMsg->message == WM_TIMER && lpMsg->lParam) {
        reinterpret_cast<TIMERPROC>(lpMsg->lParam)(nullptr, WM_TIMER, lpMsg->wParam,
                                                   GetTickCount());
        return 0;
    }
    if (!lpMsg || !lpMsg->hwnd)
        return 0;
    {
        std::lock_guard<std::mutex> lock(Lock());
        Window* w = FindOrFail(lpMsg->hwnd);
        if (!w)
            return 0;
        if (w->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return 0;
        }
    }
    // A timer with its own procedure calls that instead of the window's.
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        reinterpret_cast<TIMERPROC>(lpMsg->lParam)(lpMsg->hwnd, WM_TIMER, lpMsg->wParam,
                                                   GetTickCount());
        return 0;
    }
    return CallWindow(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

} // extern "C"
