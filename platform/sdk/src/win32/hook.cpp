// The WH_CBT hook chain. Hooks installed for a thread (or for every thread, thread id 0)
// run newest first; each passes the call on with CallNextHookEx.
#include "win32/win32_private.h"

namespace platform::win32 {

namespace {

struct Hook {
    HHOOK handle;
    int type;
    HOOKPROC proc;
    DWORD thread; // 0: every thread
};

std::vector<Hook>& hooks() { // newest first
    static auto* h = new std::vector<Hook>;
    return *h;
}

// The hook after `after` (or the first, when `after` is null) that applies to the calling
// thread, with the lock held.
bool NextHookLocked(int type, HHOOK after, Hook& out) {
    DWORD me = GetCurrentThreadId();
    bool passed = after == nullptr;
    for (const Hook& h : hooks()) {
        if (!passed) {
            passed = h.handle == after;
            continue;
        }
        if (h.type == type && (h.thread == 0 || h.thread == me)) {
            out = h;
            return true;
        }
    }
    return false;
}

} // namespace

LRESULT CallCbtHooks(int code, WPARAM wParam, LPARAM lParam) {
    Hook h;
    {
        std::lock_guard<std::mutex> lock(Lock());
        if (!NextHookLocked(WH_CBT, nullptr, h))
            return 0;
    }
    return h.proc(code, wParam, lParam);
}

} // namespace platform::win32

using namespace platform::win32;

extern "C" {

HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE, DWORD dwThreadId) {
    if (idHook != WH_CBT) {
        // The only hook type the window manager calls; others would never run.
        SetLastError(ERROR_INVALID_HOOK_FILTER);
        return nullptr;
    }
    if (!lpfn) {
        SetLastError(ERROR_INVALID_FILTER_PROC);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(Lock());
    static uintptr_t next = 0x5000;
    HHOOK handle = reinterpret_cast<HHOOK>(next += 4);
    hooks().insert(hooks().begin(), Hook{handle, idHook, lpfn, dwThreadId});
    return handle;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk) {
    std::lock_guard<std::mutex> lock(Lock());
    auto& list = hooks();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->handle == hhk) {
            list.erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
}

// Calls the hook after `hhk` in the chain; 0 when `hhk` is the last one (or unknown).
LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam) {
    Hook h;
    {
        std::lock_guard<std::mutex> lock(Lock());
        bool known = false;
        for (const Hook& x : hooks())
            known = known || x.handle == hhk;
        if (!known || !NextHookLocked(WH_CBT, hhk, h))
            return 0;
    }
    return h.proc(nCode, wParam, lParam);
}

} // extern "C"
