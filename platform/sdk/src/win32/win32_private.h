// The window manager's private structures: the handle table, windows and their classes,
// the per-thread message queues and the hook chain. Internal to the platform layer.
//
// Locking: one lock (Lock()) guards the handle table, the classes, the windows' data and
// the hook chain. It is never held while a window procedure or a hook runs, nor while a
// thread waits; so every function below that calls out takes it only around its data
// accesses and looks the window up again afterwards, since the callee may have destroyed
// it. Each thread queue has its own mutex, taken after the window manager lock when both
// are needed, and never together with another queue's.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/seam.h"

namespace platform::win32 {

std::mutex& Lock();

// A presented frame's pixels: written once by a present, read by every picture that shares
// them (a capture reads a frame without copying it first). They are the frame's own copy, or
// the pixels of the render target that presented them, lent until it draws again (frame.cpp).
struct FramePixels {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0; // bytes of `data`
    const uint8_t* lent = nullptr;
    std::shared_ptr<void> lender; // keeps the lent pixels alive while anything reads them
    const uint8_t* pixels() const { return lent ? lent : data.get(); }
};

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    WNDCLASSA wc{};
    int windows = 0; // live windows of the class; a class with windows cannot be unregistered
};

struct Window {
    HWND self = nullptr;
    DWORD thread = 0;
    WindowClass* cls = nullptr;
    WNDPROC proc = nullptr;
    HWND parent = nullptr;      // for WS_CHILD windows; their position is in its client coordinates
    HWND owner = nullptr;       // for top-level windows created with a parent handle
    std::vector<HWND> children; // in z order, bottom first (creation order)
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    std::string text;
    std::vector<uint8_t> extra; // cbWndExtra bytes
    RECT rect{};                // window rectangle: parent client coordinates, or screen
    bool enabled = true;
    // The update region, kept as its bounding rectangle in client coordinates.
    bool invalid = false;
    RECT update{};
    bool erase = false;
    bool destroying = false;
    // The last frame presented for the window: premultiplied B8G8R8A8, rows packed; null if
    // it never presented. Pictures of the window share it rather than copy it.
    int frameWidth = 0;
    int frameHeight = 0;
    std::shared_ptr<FramePixels> frame;
    // The window's own frame memory while its frame is lent, kept for the copy that ends the
    // lending, so that a window drawn again and again copies into the same memory.
    std::shared_ptr<FramePixels> spareFrame;
    // The last frame made for the window did not fit in memory (frame.cpp).
    bool frameOutOfMemory = false;

    int Width() const { return rect.right - rect.left; }
    int Height() const { return rect.bottom - rect.top; }
};

// The live window that `hwnd` names, or null. Requires Lock(). Handles carry a generation
// number, so a handle of a destroyed window never names its successor in the table.
Window* Find(HWND hwnd);
// A new window in the table (requires Lock()), and its removal, which invalidates the handle.
Window* Allocate();
void Free(HWND hwnd);
// Top-level windows in creation order.
std::vector<HWND>& TopLevels();
// Every live window, parents before their children, top-levels in creation order.
std::vector<HWND> AllWindowsLocked();
// Calls `visit(window)` for each live window in the same order, without making a list of
// them (nothing is allocated: a window can be destroyed with no memory left). `visit` must
// not make or destroy windows.
template <class Visit> void ForEachWindowLocked(const Visit& visit);

// Looks the window up and fails the way Win32 does when it names no window.
Window* FindOrFail(HWND hwnd);

// Window class lookup by name or atom (MAKEINTATOM). Requires Lock().
WindowClass* FindClass(LPCSTR name);

// Calls the window's procedure on the calling thread (the owner's), unlocked. Returns 0
// when the window is gone.
LRESULT CallWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Delivers a message as SendMessageA does (synchronous, across threads too), without
// journal or fault injection: the window manager's own messages go through here.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Runs the WH_CBT hooks for the calling thread; the result of the first hook (0 without hooks).
LRESULT CallCbtHooks(int code, WPARAM wParam, LPARAM lParam);

// Thread message queues.
struct SentMessage;
struct Timer {
    HWND hwnd;
    UINT_PTR id;
    std::chrono::milliseconds period;
    TIMERPROC proc;
    std::chrono::steady_clock::time_point due;
};
struct ThreadQueue {
    DWORD thread = 0;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<Timer> timers; // of the thread's windows, and thread timers (null hwnd)
    bool quit = false;
    int quitCode = 0;
    // Grows with every change a waiting thread may care about: a message posted or sent,
    // a reply, a quit request, a window of the thread became invalid.
    uint64_t version = 0;
    bool dead = false; // the thread has ended
};
struct SentMessage {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false; // guarded by the sender's queue mutex
    std::shared_ptr<ThreadQueue> sender;
};
// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
// The queue of thread `id`, or null when that thread has none. Requires Lock().
std::shared_ptr<ThreadQueue> QueueOfLocked(DWORD id);
// Wakes a thread that waits for messages, e.g. because one of its windows became invalid.
void Signal(DWORD thread);
// Handles the messages sent to the calling thread from other threads; true if any was.
bool DispatchIncomingSent();

// Timers: takes the first due timer that passes the filter as a WM_TIMER message (when
// `remove`, its next time is set), or gives the time the next one is due. Require the
// queue's mutex.
bool TakeDueTimerLocked(ThreadQueue& q, MSG* out, HWND filter, UINT min, UINT max, bool remove);
bool NextTimerDueLocked(const ThreadQueue& q, std::chrono::steady_clock::time_point& due);

// Painting: the first window of the calling thread that needs WM_PAINT (passing the
// filter of GetMessage), or null.
HWND FindWindowToPaint(HWND filter);
// Adds `rect` (client coordinates; null = all) to the window's update region, and to its
// children's unless it clips them. Requires Lock().
void InvalidateLocked(Window* w, const RECT* rect, bool erase, bool withChildren);
// True if `child` is `parent` or one of its descendants. Requires Lock().
bool IsDescendantLocked(HWND parent, HWND child);
// Screen position of the window's client origin. Requires Lock().
POINT ClientOriginLocked(const Window* w);

// The capture and focus windows, and the pointer's tracking, forget a window that is
// destroyed.
void ForgetInputWindow(HWND hwnd);
// The input state that the system input (system_input.cpp) drives; all require Lock().
void SetKeyDownLocked(int vk, bool down);
bool IsKeyDownLocked(int vk);
HWND CaptureLocked();
HWND FocusLocked();
// The pointer is now over `over` (null: over no window) at `screen`. Returns the window
// whose leave tracking this ends, which is to get WM_MOUSELEAVE, or null.
HWND PointerMovedLocked(HWND over, POINT screen);
POINT CursorPosLocked();
// Forgets every key, the pointer and its tracking.
void ResetInputLocked();

// A Win32 error from a fault injected with an HRESULT: HRESULT_FROM_WIN32 values give
// their code, anything else ERROR_INVALID_PARAMETER.
DWORD LastErrorFromFault(long hr);

// What capture needs of a window: its client size, its frame, and its visible children.
struct WindowPicture {
    int x = 0; // position in the parent's client area
    int y = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    // premultiplied B8G8R8A8, rows packed, frameWidth x frameHeight; null if never presented
    std::shared_ptr<const FramePixels> frame;
    std::vector<WindowPicture> children;
    // The window's last frame, or one of its children's, did not fit in memory, or the
    // picture itself did not: it holds nothing then.
    bool outOfMemory = false;
};
// False when `hwnd` names no live window.
bool PictureOf(HWND hwnd, WindowPicture& picture);

// Called by the entry glue of a module (glass_dllcrt) with the result of its entry point.
// Inside LoadLibraryA a failure fails the load; at process start it ends the process.
extern "C" void GdmReportDllAttach(HINSTANCE module, BOOL result, const char* stage);

namespace detail {
template <class Visit> void VisitWindowLocked(HWND hwnd, const Visit& visit) {
    Window* w = Find(hwnd);
    if (!w)
        return;
    visit(*w);
    for (HWND c : w->children)
        VisitWindowLocked(c, visit);
}
} // namespace detail

template <class Visit> void ForEachWindowLocked(const Visit& visit) {
    for (HWND h : TopLevels())
        detail::VisitWindowLocked(h, visit);
}

} // namespace platform::win32

namespace platform::seam {

// Journal fields of the Win32 structures: left, top, right, bottom; x, y.
template <> struct Fields<RECT> {
    static void Put(Entry& entry, const RECT& r) {
        entry.Values({double(r.left), double(r.top), double(r.right), double(r.bottom)});
    }
};
template <> struct Fields<POINT> {
    static void Put(Entry& entry, const POINT& p) { entry.Values({double(p.x), double(p.y)}); }
};

} // namespace platform::seam
