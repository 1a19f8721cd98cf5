// A window class that logs the messages its windows receive, for message-order tests.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace win32test {

// Names of the messages the tests look for; others print as hex numbers.
inline std::string MessageName(UINT msg) {
    // Built on the first call and only read afterwards, so threads can share it. A message missing
    // from the table still gets a usable name from the hex fallback below.
    static const std::map<UINT, const char*> names = {
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_MOVE, "WM_MOVE"},
        {WM_SIZE, "WM_SIZE"},
        {WM_PAINT, "WM_PAINT"},
        {WM_ERASEBKGND, "WM_ERASEBKGND"},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
        {WM_NCCREATE, "WM_NCCREATE"},
        {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_PARENTNOTIFY, "WM_PARENTNOTIFY"},
        {WM_SETTEXT, "WM_SETTEXT"},
        {WM_GETTEXT, "WM_GETTEXT"},
        {WM_USER, "WM_USER"},
        {WM_USER + 1, "WM_USER+1"},
        {WM_USER + 2, "WM_USER+2"},
        {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
        {WM_CLOSE, "WM_CLOSE"},
        {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"},
        {WM_SETCURSOR, "WM_SETCURSOR"},
        {WM_NCHITTEST, "WM_NCHITTEST"},
        {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
        {WM_LBUTTONUP, "WM_LBUTTONUP"},
        {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
        {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
        {WM_RBUTTONUP, "WM_RBUTTONUP"},
        {WM_RBUTTONDBLCLK, "WM_RBUTTONDBLCLK"},
        {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"},
        {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
        {WM_MOUSELEAVE, "WM_MOUSELEAVE"},
        {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"},
    };
    auto it = names.find(msg);
    if (it != names.end())
        return it->second;
    char buf[16];
    // At least four hex digits: WM_TIMER, which is not in the table, prints as "0x0113". Even an
    // eight-digit value fits in buf.
    std::snprintf(buf, sizeof buf, "0x%04X", msg);
    return buf;
}

// One message as the window procedure received it. If lParam was a pointer, only the address is
// kept, so don't follow it once the message has been handled.
struct LoggedMessage {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// The log of every window of the logging class, and per-message overrides of the result.
class MessageLog {
public:
    // One log for the process, because a window procedure is a plain function with no place for a
    // test's own object. Windows on different threads share it, hence the mutex.
    static MessageLog& Instance() {
        static MessageLog log;
        return log;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
        m_handlers.clear();
    }
    // Forgets the messages logged so far, keeping the handlers.
    void ClearEntries() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }
    void Add(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back({hwnd, msg, wp, lp});
    }
    // Returns a copy, so Names can walk it without the lock while other threads go on logging.
    std::vector<LoggedMessage> Entries() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    // "name@label" strings, in order, of the messages in `filter` (all when empty).
    std::vector<std::string> Names(const std::map<HWND, std::string>& labels = {},
                                   std::vector<UINT> only = {}) {
        std::vector<std::string> out;
        for (const LoggedMessage& e : Entries()) {
            if (!only.empty() && std::find(only.begin(), only.end(), e.msg) == only.end())
                continue;
            std::string s = MessageName(e.msg);
            auto it = labels.find(e.hwnd);
            // Without labels the name stands bare, "WM_DESTROY". With {orphan, "top"} it becomes
            // "WM_DESTROY@top", and a window not in the map shows as "@?".
            if (!labels.empty())
                s += "@" + (it != labels.end() ? it->second : std::string("?"));
            out.push_back(s);
        }
        return out;
    }
    using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;
    // One handler per message, for all windows of the class; a later call replaces the earlier
    // one. A handler that must tell windows apart compares the HWND it gets.
    void OnMessage(UINT msg, Handler h) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handlers[msg] = std::move(h);
    }
    // False means that there is no handler or that it declined the message; LoggingProc then goes
    // on to DefWindowProcA and ignores result.
    bool Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
        Handler h;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_handlers.find(msg);
            if (it == m_handlers.end())
                return false;
            // Copied so that the call happens without the lock. A handler may send messages, which
            // re-enter Add and Handle here or on another thread; holding the non-recursive mutex
            // across the call would deadlock.
            h = it->second;
        }
        return h(hwnd, msg, wp, lp, result);
    }

private:
    std::mutex m_mutex;
    std::vector<LoggedMessage> m_entries;
    std::map<UINT, Handler> m_handlers;
};

// Logs before handling, so a message sent from inside a handler appears after the one that caused
// it.
inline LRESULT CALLBACK LoggingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    MessageLog::Instance().Add(hwnd, msg, wp, lp);
    LRESULT result = 0;
    if (MessageLog::Instance().Handle(hwnd, msg, wp, lp, result))
        return result;
    return DefWindowProcA(hwnd, msg, wp, lp);
}

constexpr const char* kLoggingClass = "Win32TestLogging";

// Registers the logging class once for the process.
inline void RegisterLoggingClass() {
    WNDCLASSA wc{};
    if (GetClassInfoA(nullptr, kLoggingClass, &wc))
        return;
    wc.lpfnWndProc = LoggingProc;
    wc.lpszClassName = kLoggingClass;
    // Room for two LONG_PTR values per window, at offsets 0 and sizeof(LONG_PTR).
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    ASSERT_NE(RegisterClassA(&wc), 0);
}

// Clears the log and the handlers around each test, and destroys the windows it made.
class LoggingWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterLoggingClass();
        MessageLog::Instance().Clear();
    }
    void TearDown() override {
        // Handlers go first: they may capture locals of the test body, which are gone by now, and
        // DestroyWindow below sends messages that would call them.
        MessageLog::Instance().Clear();
        for (HWND h : m_windows)
            if (IsWindow(h))
                DestroyWindow(h);
        // Drains what is left, a pending WM_QUIT included, so that the next test on this thread
        // starts with an empty queue. The windows must be gone by then, as one that is still
        // invalid would yield WM_PAINT without end.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        // Drops the destruction messages that were logged since the first Clear.
        MessageLog::Instance().Clear();
    }
    HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, int id = 0,
              LPCSTR className = kLoggingClass) {
        // For a WS_CHILD window the menu argument carries the child id; for others it is a menu
        // handle, so id stays 0 there.
        HWND hwnd =
            CreateWindowExA(0, className, "test", style, x, y, w, h, parent,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        if (hwnd)
            m_windows.push_back(hwnd);
        return hwnd;
    }
    // A window made as Make does, with the messages of its creation left out of the log.
    HWND MakeQuiet(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, int id = 0) {
        HWND hwnd = Make(style, x, y, w, h, parent, id);
        // Empties the whole log, including entries of windows made earlier, but keeps the
        // handlers.
        MessageLog::Instance().ClearEntries();
        return hwnd;
    }
    std::vector<std::string> Log(const std::map<HWND, std::string>& labels = {},
                                 std::vector<UINT> only = {}) {
        return MessageLog::Instance().Names(labels, std::move(only));
    }
    std::vector<HWND> m_windows;
};

} // namespace win32test
