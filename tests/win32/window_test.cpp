// Windows: creation and destruction in Win32's message order, failing creation, window
// data, classes, and handles that name no live window.
#include "win32_test_util.h"

#include <thread>
#include <vector>

using namespace win32test;

namespace {

// One call of the hook. `cs` is a copy, since the structure behind lParam belongs to the creation
// in progress and must not be read afterwards; it stays zeroed for codes other than
// HCBT_CREATEWND. Pointers inside it are copied as plain addresses.
struct HookRecord {
    int code;
    HWND hwnd;
    CREATESTRUCTA cs;
};
// A hook procedure has no context argument, so its record, its answer and its handle are globals.
// The fixture resets them after each test.
std::vector<HookRecord> g_hookCalls;
// Zero lets the operation go on; a nonzero value is returned to the system and refuses it.
LRESULT g_hookResult = 0;
HHOOK g_hook = nullptr;

LRESULT CALLBACK RecordingHook(int code, WPARAM wParam, LPARAM lParam) {
    HookRecord r{code, reinterpret_cast<HWND>(wParam), {}};
    if (code == HCBT_CREATEWND) {
        r.cs = *reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
        // The window exists when the hook runs, with its class procedure in place.
        EXPECT_TRUE(IsWindow(r.hwnd));
        EXPECT_EQ(GetWindowLongPtrA(r.hwnd, GWLP_WNDPROC),
                  reinterpret_cast<LONG_PTR>(&LoggingProc));
        // This is a marker and not a real message. It shows as "0xFFFF" in the log and so fixes
        // the hook's place among the messages that follow.
        MessageLog::Instance().Add(r.hwnd, 0xFFFF, 0, 0);
    }
    // The call is recorded before the answer is chosen, so a refused creation leaves a record as
    // well.
    g_hookCalls.push_back(r);
    if (g_hookResult)
        return g_hookResult;
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

class WindowTest : public LoggingWindowTest {
protected:
    // The hook must go before the base class destroys the windows. Otherwise it would run again
    // for each destruction, add to the cleared records and, with a nonzero g_hookResult, refuse
    // the destruction.
    void TearDown() override {
        if (g_hook)
            UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
        g_hookCalls.clear();
        g_hookResult = 0;
        LoggingWindowTest::TearDown();
    }
    // The hook covers the calling thread only. Tests call this at the point from which they want
    // records, so that g_hookCalls[0] is the operation under test.
    void Hook() {
        g_hook = SetWindowsHookExA(WH_CBT, RecordingHook, nullptr, GetCurrentThreadId());
        ASSERT_NE(g_hook, nullptr);
    }
};

TEST_F(WindowTest, CreationRunsHookThenNcCreateCreateSizeMoveShow) {
    Hook();
    int param = 7;
    // The window is created directly because Make passes neither a creation parameter nor a title
    // of the caller's choice. It is then added to m_windows by hand so that TearDown destroys it.
    HWND hwnd = CreateWindowExA(0, kLoggingClass, "title", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20,
                                300, 200, nullptr, nullptr, nullptr, &param);
    ASSERT_NE(hwnd, nullptr);
    m_windows.push_back(hwnd);
    EXPECT_EQ(Log(), (std::vector<std::string>{"0xFFFF", "WM_NCCREATE", "WM_CREATE", "WM_SIZE",
                                               "WM_MOVE", "WM_SHOWWINDOW"}));
    ASSERT_EQ(g_hookCalls.size(), 1u);
    EXPECT_EQ(g_hookCalls[0].code, HCBT_CREATEWND);
    EXPECT_EQ(g_hookCalls[0].hwnd, hwnd);
    // The creation parameter must arrive as the same address.
    EXPECT_EQ(g_hookCalls[0].cs.lpCreateParams, &param);
    EXPECT_EQ(g_hookCalls[0].cs.cx, 300);
    EXPECT_EQ(g_hookCalls[0].cs.cy, 200);
    auto entries = MessageLog::Instance().Entries();
    // Entry 0 is the hook's marker, which puts WM_SIZE at 3 and WM_MOVE at 4. Each packs two
    // values into lParam: width 300 or x 10 in the low word, height 200 or y 20 in the high word.
    // The client size equals the full window size, so no frame is subtracted even with
    // WS_OVERLAPPEDWINDOW.
    EXPECT_EQ(entries[3].wParam, WPARAM(SIZE_RESTORED));
    EXPECT_EQ(LOWORD(entries[3].lParam), 300);
    EXPECT_EQ(HIWORD(entries[3].lParam), 200);
    EXPECT_EQ(LOWORD(entries[4].lParam), 10);
    EXPECT_EQ(HIWORD(entries[4].lParam), 20);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    char text[16] = {};
    // The returned length leaves out the terminator: 5 for "title".
    EXPECT_EQ(GetWindowTextA(hwnd, text, sizeof text), 5);
    EXPECT_STREQ(text, "title");
}

TEST_F(WindowTest, ChildCreationNotifiesParentLast) {
    HWND parent = Make(WS_OVERLAPPED, 0, 0, 100, 100);
    // This drops the parent's own creation messages, leaving only what the child causes.
    MessageLog::Instance().Clear();
    HWND child = Make(WS_CHILD, 5, 5, 10, 10, parent, 42);
    ASSERT_NE(child, nullptr);
    // No WM_SHOWWINDOW appears because the child lacks WS_VISIBLE.
    EXPECT_EQ(Log({{parent, "parent"}, {child, "child"}}),
              (std::vector<std::string>{"WM_NCCREATE@child", "WM_CREATE@child", "WM_SIZE@child",
                                        "WM_MOVE@child", "WM_PARENTNOTIFY@parent"}));
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetDlgCtrlID(child), 42);
    EXPECT_FALSE(IsWindowVisible(child));
}

TEST_F(WindowTest, CreationFailsAndDestroysWhenCreateReturnsMinusOne) {
    HWND seen = nullptr;
    // The handler's true return makes LoggingProc answer with -1 and skip DefWindowProcA. The
    // handle is saved here because Make returns null and so never hands it to the test.
    MessageLog::Instance().OnMessage(WM_CREATE, [&](HWND h, UINT, WPARAM, LPARAM, LRESULT& r) {
        seen = h;
        r = -1;
        return true;
    });
    MessageLog::Instance().OnMessage(WM_NCDESTROY, [](HWND h, UINT, WPARAM, LPARAM, LRESULT& r) {
        EXPECT_TRUE(IsWindow(h)); // still valid while it gets its last message
        r = 0;
        return true;
    });
    SetLastError(0);
    EXPECT_EQ(Make(WS_OVERLAPPED | WS_VISIBLE, 0, 0, 50, 50), nullptr);
    // The window is torn down straight after WM_CREATE, so no size, move or show message is sent
    // despite WS_VISIBLE.
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"WM_NCCREATE", "WM_CREATE", "WM_DESTROY", "WM_NCDESTROY"}));
    ASSERT_NE(seen, nullptr);
    EXPECT_FALSE(IsWindow(seen));
}

TEST_F(WindowTest, CreationFailsWhenNcCreateReturnsFalse) {
    MessageLog::Instance().OnMessage(WM_NCCREATE, [](HWND, UINT, WPARAM, LPARAM, LRESULT& r) {
        r = FALSE;
        return true;
    });
    EXPECT_EQ(Make(WS_OVERLAPPED, 0, 0, 50, 50), nullptr);
    // WM_CREATE was never sent, so there is no WM_DESTROY to match it; WM_NCDESTROY still arrives
    // as the last message.
    EXPECT_EQ(Log(), (std::vector<std::string>{"WM_NCCREATE", "WM_NCDESTROY"}));
}

TEST_F(WindowTest, HookCanCancelCreationBeforeAnyMessage) {
    Hook();
    g_hookResult = 1;
    EXPECT_EQ(Make(WS_OVERLAPPED, 0, 0, 50, 50), nullptr);
    ASSERT_EQ(g_hookCalls.size(), 1u);
    // The handle named a window while the hook ran, as RecordingHook checks, and is dead once
    // creation has been refused.
    EXPECT_FALSE(IsWindow(g_hookCalls[0].hwnd));
    // The hook's own marker is the only entry, so the window procedure never ran.
    EXPECT_EQ(Log(), (std::vector<std::string>{"0xFFFF"}));
}

TEST_F(WindowTest, UnknownClassFails) {
    // Starting from 0 shows that the error comes from this call.
    SetLastError(0);
    EXPECT_EQ(
        CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
}

// WM_DESTROY reaches the window and then its descendants; WM_NCDESTROY the descendants
// first and the window last.
TEST_F(WindowTest, DestructionOrderOverTheTree) {
    // The tree is parent with children c1 and c2, and g below c1. Both passes take siblings in
    // creation order and finish c1's branch before c2.
    HWND parent = Make(WS_OVERLAPPED, 0, 0, 100, 100);
    HWND c1 = Make(WS_CHILD, 0, 0, 10, 10, parent);
    HWND g = Make(WS_CHILD, 0, 0, 5, 5, c1);
    HWND c2 = Make(WS_CHILD, 20, 0, 10, 10, parent);
    MessageLog::Instance().Clear();
    // Hooking after the windows exist leaves the four creations out of g_hookCalls, so its first
    // record belongs to DestroyWindow.
    Hook();
    ASSERT_TRUE(DestroyWindow(parent));
    std::map<HWND, std::string> labels{{parent, "parent"}, {c1, "c1"}, {g, "g"}, {c2, "c2"}};
    // The filter keeps other messages, such as parent notifications, out of the comparison.
    EXPECT_EQ(Log(labels, {WM_DESTROY, WM_NCDESTROY}),
              (std::vector<std::string>{"WM_DESTROY@parent", "WM_DESTROY@c1", "WM_DESTROY@g",
                                        "WM_DESTROY@c2", "WM_NCDESTROY@g", "WM_NCDESTROY@c1",
                                        "WM_NCDESTROY@c2", "WM_NCDESTROY@parent"}));
    ASSERT_FALSE(g_hookCalls.empty());
    EXPECT_EQ(g_hookCalls[0].code, HCBT_DESTROYWND);
    for (HWND h : {parent, c1, g, c2})
        EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowTest, DestroyingAChildNotifiesItsParent) {
    HWND parent = Make(WS_OVERLAPPED, 0, 0, 100, 100);
    HWND child = Make(WS_CHILD, 0, 0, 10, 10, parent, 3);
    MessageLog::Instance().Clear();
    ASSERT_TRUE(DestroyWindow(child));
    // On destruction the parent hears first, before the child's WM_DESTROY; on creation its
    // notification comes last.
    EXPECT_EQ(Log({{parent, "parent"}, {child, "child"}}),
              (std::vector<std::string>{"WM_PARENTNOTIFY@parent", "WM_DESTROY@child",
                                        "WM_NCDESTROY@child"}));
    EXPECT_TRUE(IsWindow(parent));
}

// Every call on a handle that names no window fails without touching anything, also when
// the handle's table slot has since been reused by other windows.
TEST_F(WindowTest, DeadAndForgedHandlesAreRejected) {
    HWND dead = Make(WS_OVERLAPPED, 0, 0, 10, 10);
    ASSERT_TRUE(DestroyWindow(dead));
    // Each window is destroyed before the next is made, which invites reuse of the freed slot. No
    // new handle may equal the dead one, or old copies of it would name a stranger's window.
    for (int i = 0; i < 300; ++i) {
        HWND h = Make(WS_OVERLAPPED, 0, 0, 1, 1);
        ASSERT_NE(h, dead);
        DestroyWindow(h);
    }
    // The log has to be empty here for the final check to show that the calls below reached no
    // window procedure.
    MessageLog::Instance().Clear();
    const HWND handles[] = {dead, reinterpret_cast<HWND>(0x12345), reinterpret_cast<HWND>(-1),
                            reinterpret_cast<HWND>(uintptr_t(0xFFFFF) << 1)};
    for (HWND h : handles) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
        // Four different values make a write by a failing call visible: the rectangle must still
        // read 1, 2, 3, 4 afterwards.
        RECT r{1, 2, 3, 4};
        SetLastError(0);
        EXPECT_FALSE(GetClientRect(h, &r));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
        EXPECT_EQ(r.left, 1);
        EXPECT_EQ(r.bottom, 4);
        EXPECT_FALSE(GetWindowRect(h, &r));
        EXPECT_EQ(r.right, 3);
        EXPECT_FALSE(IsWindow(h));
        EXPECT_FALSE(InvalidateRect(h, nullptr, FALSE));
        EXPECT_FALSE(ValidateRect(h, nullptr));
        EXPECT_EQ(SendMessageA(h, WM_USER, 1, 2), 0);
        EXPECT_FALSE(PostMessageA(h, WM_USER, 1, 2));
        EXPECT_EQ(SetWindowLongPtrA(h, GWLP_USERDATA, 5), 0);
        EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), 0);
        EXPECT_FALSE(DestroyWindow(h));
        EXPECT_FALSE(ShowWindow(h, SW_SHOW));
        EXPECT_FALSE(MoveWindow(h, 0, 0, 5, 5, TRUE));
        EXPECT_FALSE(UpdateWindow(h));
        PAINTSTRUCT ps{};
        EXPECT_EQ(BeginPaint(h, &ps), nullptr);
        EXPECT_EQ(GetParent(h), nullptr);
        EXPECT_EQ(SetCapture(h), nullptr);
        // The point must also come back unchanged from the failed conversion.
        POINT p{7, 8};
        EXPECT_FALSE(ClientToScreen(h, &p));
        EXPECT_EQ(p.x, 7);
        EXPECT_EQ(DefWindowProcA(h, WM_GETTEXTLENGTH, 0, 0), 0);
    }
    EXPECT_TRUE(Log().empty()); // no procedure ran for any of them
}

TEST_F(WindowTest, WindowDataAndSubclassing) {
    HWND hwnd = MakeQuiet(WS_OVERLAPPED, 0, 0, 10, 10);
    // The setter returns the previous value, so this 0 is the initial content and not a failure.
    EXPECT_EQ(SetWindowLongPtrA(hwnd, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_USERDATA), 1234);
    EXPECT_EQ(SetWindowLongPtrA(hwnd, sizeof(LONG_PTR), 99), 0); // the class's window extra bytes
    EXPECT_EQ(GetWindowLongPtrA(hwnd, sizeof(LONG_PTR)), 99);
    SetLastError(0);
    // The class reserves two LONG_PTR slots, at offsets 0 and sizeof(LONG_PTR). This offset is the
    // first one past them.
    EXPECT_EQ(GetWindowLongPtrA(hwnd, 2 * sizeof(LONG_PTR)), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));

    // A subclass procedure sees messages first and passes them on with CallWindowProcA.
    static WNDPROC s_previous = nullptr;
    // A lambda converts to WNDPROC only without captures, so its state is static. The counter is
    // reset below because a static keeps its value if the test is repeated in one process.
    static int s_seen = 0;
    s_seen = 0;
    WNDPROC sub = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER)
            ++s_seen;
        return CallWindowProcA(s_previous, h, m, w, l);
    };
    // One call installs the new procedure and returns the old one. s_previous has to be set before
    // a message arrives, since the subclass forwards everything through it.
    s_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sub)));
    EXPECT_EQ(s_previous, &LoggingProc);
    MessageLog::Instance().OnMessage(WM_USER, [](HWND, UINT, WPARAM w, LPARAM l, LRESULT& r) {
        r = LRESULT(w + l);
        return true;
    });
    // The message passes through the subclass, LoggingProc and the handler, and the sum 40 + 2
    // comes back the same way. One count and one log entry show that each stage ran once.
    EXPECT_EQ(SendMessageA(hwnd, WM_USER, 40, 2), 42);
    EXPECT_EQ(s_seen, 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"WM_USER"}));
}

TEST_F(WindowTest, MoveSendsSizeOnlyWhenTheSizeChanges) {
    HWND parent = Make(WS_OVERLAPPED, 100, 50, 400, 300);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 20, 30, 40, parent);
    MessageLog::Instance().Clear();
    // Only x changes, from 10 to 15, so WM_MOVE comes alone.
    ASSERT_TRUE(MoveWindow(child, 15, 20, 30, 40, FALSE));
    EXPECT_EQ(Log(), (std::vector<std::string>{"WM_MOVE"}));
    MessageLog::Instance().Clear();
    // SWP_NOMOVE makes the call ignore the position 0, 0, so the child stays at (15, 20) and only
    // its size changes.
    ASSERT_TRUE(SetWindowPos(child, nullptr, 0, 0, 60, 70, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_EQ(Log(), (std::vector<std::string>{"WM_SIZE"}));
    RECT rc;
    ASSERT_TRUE(GetClientRect(child, &rc));
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 60);
    EXPECT_EQ(rc.bottom, 70);
    ASSERT_TRUE(GetWindowRect(child, &rc)); // screen coordinates: the parent's origin added
    // The parent is at (100, 50) and the child at (15, 20) within it, giving (115, 70). Adding the
    // size 60 by 70 gives (175, 140) for the other corner.
    EXPECT_EQ(rc.left, 115);
    EXPECT_EQ(rc.top, 70);
    EXPECT_EQ(rc.right, 175);
    EXPECT_EQ(rc.bottom, 140);
    POINT p{1, 2};
    // The child's client area starts at its window corner, so (1, 2) becomes (115 + 1, 70 + 2).
    ASSERT_TRUE(ClientToScreen(child, &p));
    EXPECT_EQ(p.x, 116);
    EXPECT_EQ(p.y, 72);
    ASSERT_TRUE(ScreenToClient(child, &p));
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);
}

TEST_F(WindowTest, ShowWindowReportsThePreviousState) {
    HWND hwnd = MakeQuiet(WS_OVERLAPPED, 0, 0, 10, 10);
    // The result tells whether the window was visible before the call, not whether the call
    // worked: FALSE here means it was hidden.
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_TRUE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // Three calls give two messages, because showing a window that is already visible sends none.
    EXPECT_EQ(Log(), (std::vector<std::string>{"WM_SHOWWINDOW", "WM_SHOWWINDOW"}));
}

TEST_F(WindowTest, RelationsBetweenWindows) {
    HWND top = Make(WS_OVERLAPPED, 0, 0, 100, 100);
    HWND a = Make(WS_CHILD, 0, 0, 10, 10, top);
    HWND b = Make(WS_CHILD, 0, 0, 10, 10, top);
    HWND aa = Make(WS_CHILD, 0, 0, 5, 5, a);
    // For a WS_POPUP window the parent argument sets an owner, so the pop-up does not become a
    // child of `top`.
    HWND popup =
        CreateWindowExA(0, kLoggingClass, "", WS_POPUP, 0, 0, 5, 5, top, nullptr, nullptr, nullptr);
    m_windows.push_back(popup);
    // The later sibling is on top.
    EXPECT_EQ(GetWindow(top, GW_CHILD), b);
    // GW_HWNDNEXT goes down the stacking order, from b to a, and ends with null.
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(a, GW_HWNDPREV), b);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), top);
    EXPECT_EQ(GetParent(popup), top); // a pop-up's GetParent is its owner
    EXPECT_EQ(GetAncestor(aa, GA_PARENT), a);
    EXPECT_EQ(GetAncestor(aa, GA_ROOT), top);
    // GA_ROOT climbs parents only, while GA_ROOTOWNER also follows owners and so gets from the
    // pop-up to `top`.
    EXPECT_EQ(GetAncestor(popup, GA_ROOTOWNER), top);
    EXPECT_TRUE(IsChild(top, aa));
    EXPECT_FALSE(IsChild(aa, top));
    EXPECT_FALSE(IsChild(top, popup));
    std::vector<HWND> seen;
    // The callback cannot capture, so the vector's address travels in the LPARAM. Returning TRUE
    // continues the enumeration.
    EXPECT_TRUE(EnumChildWindows(
        top,
        [](HWND h, LPARAM p) {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen)));
    // Each child is followed by its own descendants, and siblings come in creation order, the
    // reverse of the stacking order seen above. The owned pop-up is not listed.
    EXPECT_EQ(seen, (std::vector<HWND>{a, aa, b}));
    // Destroying the owner destroys what it owns.
    DestroyWindow(top);
    EXPECT_FALSE(IsWindow(popup));
}

TEST_F(WindowTest, ClassRegistration) {
    // Registration lasts beyond the test, so the class must be unregistered at the end or a repeat
    // in the same process would fail at the first RegisterClassA.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Win32TestPlain";
    ATOM atom = RegisterClassA(&wc);
    ASSERT_NE(atom, 0);
    SetLastError(0);
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
    WNDCLASSA info{};
    EXPECT_TRUE(GetClassInfoA(nullptr, "WIN32TESTPLAIN", &info)); // names ignore case
    EXPECT_EQ(info.lpfnWndProc, &DefWindowProcA);
    // The atom stands in for the class name, and GetClassNameA below still returns the name as it
    // was registered, 14 characters long.
    HWND hwnd = CreateWindowExA(0, MAKEINTATOM(atom), "", 0, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(hwnd, nullptr);
    char name[32];
    EXPECT_EQ(GetClassNameA(hwnd, name, sizeof name), 14);
    EXPECT_STREQ(name, "Win32TestPlain");
    // A class cannot be removed while a window uses it, so the window has to be destroyed before
    // the second attempt.
    EXPECT_FALSE(UnregisterClassA("Win32TestPlain", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_HAS_WINDOWS));
    DestroyWindow(hwnd);
    EXPECT_TRUE(UnregisterClassA("Win32TestPlain", nullptr));
    EXPECT_FALSE(GetClassInfoA(nullptr, "Win32TestPlain", &info));
}

TEST_F(WindowTest, CaptureNotifiesTheWindowThatLosesIt) {
    HWND a = Make(WS_OVERLAPPED, 0, 0, 10, 10);
    HWND b = Make(WS_OVERLAPPED, 0, 0, 10, 10);
    MessageLog::Instance().Clear();
    EXPECT_EQ(SetCapture(a), nullptr);
    // SetCapture returns the window that held the capture before, null for the first call and `a`
    // for this one.
    EXPECT_EQ(SetCapture(b), a);
    EXPECT_EQ(GetCapture(), b);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    // Each window is told once when it loses the capture: `a` when `b` takes it, and `b` on
    // release. Gaining it sends nothing.
    EXPECT_EQ(Log({{a, "a"}, {b, "b"}}),
              (std::vector<std::string>{"WM_CAPTURECHANGED@a", "WM_CAPTURECHANGED@b"}));
}

// Only the thread that owns a window may destroy it.
TEST_F(WindowTest, DestroyFromAnotherThreadIsRefused) {
    HWND hwnd = Make(WS_OVERLAPPED, 0, 0, 10, 10);
    // The starting values are the opposite of what is expected, so the checks fail if the thread
    // does not store its results.
    BOOL result = TRUE;
    DWORD error = 0;
    std::thread t([&] {
        result = DestroyWindow(hwnd);
        // The last error is kept per thread, so it has to be read inside the thread that made the
        // call.
        error = GetLastError();
    });
    // Joining first makes it valid to read the two plain locals that the thread wrote.
    t.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
    // The refused call leaves the window alive, and TearDown destroys it from the owning thread.
    EXPECT_TRUE(IsWindow(hwnd));
}

} // namespace
