// Messages: posted order and WM_QUIT, WM_PAINT synthesized when the queue is empty,
// synchronous sending within and across threads, and the journal and faults of
// SendMessageA.
#include "win32_test_util.h"

#include <platform/testing.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

using namespace win32test;
namespace pt = platform::testing;

namespace {

class MessageTest : public LoggingWindowTest {
protected:
    void TearDown() override {
        pt::ClearFaults();
        pt::StopJournal();
        LoggingWindowTest::TearDown();
    }
};

TEST_F(MessageTest, PostedMessagesComeInOrderThenQuit) {
    HWND hwnd = MakeQuiet(WS_OVERLAPPED, 0, 0, 10, 10);
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER, 1, 0));
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 1, 2, 0)); // a thread message
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 2, 3, 0));
    PostQuitMessage(17);
    std::vector<std::pair<UINT, WPARAM>> got;
    MSG msg;
    BOOL r;
    while ((r = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
        got.emplace_back(msg.message, msg.wParam);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(r, 0);
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, WPARAM(17));
    EXPECT_EQ(got, (std::vector<std::pair<UINT, WPARAM>>{
                       {WM_USER, 1}, {WM_USER + 1, 2}, {WM_USER + 2, 3}}));
    // The thread message is not dispatched to any window.
    EXPECT_EQ(Log(), (std::vector<std::string>{"WM_USER", "WM_USER+2"}));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)); // WM_QUIT was taken
}

TEST_F(MessageTest, PeekFiltersByWindowAndRange) {
    HWND a = Make(WS_OVERLAPPED, 0, 0, 10, 10);
    HWND b = Make(WS_OVERLAPPED, 0, 0, 10, 10);
    HWND bChild = Make(WS_CHILD, 0, 0, 5, 5, b);
    PostMessageA(a, WM_USER, 1, 0);
    PostMessageA(bChild, WM_USER + 1, 2, 0);
    PostMessageA(b, WM_USER + 2, 3, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_NOREMOVE)); // b's messages include its children's
    EXPECT_EQ(msg.hwnd, bChild);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(msg.wParam, WPARAM(3));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, WPARAM(1));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, WPARAM(2));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageTest, MessagesOfADestroyedWindowAreDropped) {
    HWND hwnd = Make(WS_OVERLAPPED, 0, 0, 10, 10);
    PostMessageA(hwnd, WM_USER, 0, 0);
    DestroyWindow(hwnd);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

// WM_PAINT comes only when nothing is posted; painting with BeginPaint validates the
// window, so no second WM_PAINT follows. A window that does not validate keeps getting it.
TEST_F(MessageTest, PaintIsSynthesizedWhenTheQueueIsEmpty) {
    HWND hwnd = Make(WS_OVERLAPPED, 0, 0, 20, 20);
    int paints = 0;
    MessageLog::Instance().OnMessage(WM_PAINT, [&](HWND h, UINT, WPARAM, LPARAM, LRESULT& r) {
        PAINTSTRUCT ps;
        ++paints;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        r = 0;
        return true;
    });
    InvalidateRect(hwnd, nullptr, FALSE);
    PostMessageA(hwnd, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_USER));
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_PAINT));
    EXPECT_EQ(msg.hwnd, hwnd);
    DispatchMessageA(&msg);
    EXPECT_EQ(paints, 1);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

    MessageLog::Instance().OnMessage(WM_PAINT, [](HWND, UINT, WPARAM, LPARAM, LRESULT& r) {
        r = 0;
        return true;
    });
    InvalidateRect(hwnd, nullptr, FALSE);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, UINT(WM_PAINT));
        DispatchMessageA(&msg);
    }
    ValidateRect(hwnd, nullptr);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

// A window owned by another thread: SendMessageA runs its procedure on that thread and
// waits for the result; what that thread sends back meanwhile is handled by the waiting
// sender, so the two do not deadlock.
TEST_F(MessageTest, SendAcrossThreadsRunsOnTheOwnerAndWaits) {
    HWND mine = Make(WS_OVERLAPPED, 0, 0, 10, 10);
    std::atomic<HWND> theirs{nullptr};
    std::atomic<DWORD> ownerThread{0};
    std::atomic<DWORD> handledOn{0};
    std::atomic<DWORD> callbackOn{0};
    MessageLog::Instance().OnMessage(WM_USER, [&](HWND h, UINT, WPARAM w, LPARAM, LRESULT& r) {
        if (h == mine) {
            callbackOn = GetCurrentThreadId();
            r = 1000;
        } else {
            handledOn = GetCurrentThreadId();
            r = LRESULT(w * 2) + SendMessageA(mine, WM_USER, 0, 0);
        }
        return true;
    });
    std::thread owner([&] {
        HWND h = CreateWindowExA(0, kLoggingClass, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
        ownerThread = GetCurrentThreadId();
        theirs = h;
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0)
            DispatchMessageA(&msg);
        DestroyWindow(h);
    });
    while (!theirs)
        std::this_thread::yield();
    EXPECT_EQ(SendMessageA(theirs, WM_USER, 21, 0), 1042);
    EXPECT_EQ(handledOn.load(), ownerThread.load());
    EXPECT_EQ(callbackOn.load(), GetCurrentThreadId());
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(theirs, &pid), ownerThread.load());
    PostThreadMessageA(ownerThread, WM_QUIT, 0, 0);
    owner.join();
    EXPECT_FALSE(IsWindow(theirs));
}

// A thread that ends takes its windows with it, with the usual destruction messages, and
// a handle kept from it is dead.
TEST_F(MessageTest, WindowsOfAThreadThatEndsAreDestroyed) {
    HWND orphan = nullptr, child = nullptr;
    std::thread t([&] {
        orphan = CreateWindowExA(0, kLoggingClass, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
        child = CreateWindowExA(0, kLoggingClass, "", WS_CHILD, 0, 0, 5, 5, orphan, nullptr,
                                nullptr, nullptr);
        MessageLog::Instance().ClearEntries();
    });
    t.join();
    ASSERT_NE(orphan, nullptr);
    EXPECT_FALSE(IsWindow(orphan));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(Log({{orphan, "top"}, {child, "child"}}, {WM_DESTROY, WM_NCDESTROY}),
              (std::vector<std::string>{"WM_DESTROY@top", "WM_DESTROY@child", "WM_NCDESTROY@child",
                                        "WM_NCDESTROY@top"}));
    MessageLog::Instance().ClearEntries();
    EXPECT_EQ(SendMessageA(orphan, WM_USER, 1, 2), 0);
    EXPECT_TRUE(Log().empty());
}

// A due timer gives WM_TIMER after what is posted; a timer with its own procedure has
// DispatchMessageA call that procedure; a killed timer stops.
TEST_F(MessageTest, TimersComeAfterPostedMessages) {
    HWND hwnd = MakeQuiet(WS_OVERLAPPED, 0, 0, 10, 10);
    ASSERT_EQ(SetTimer(hwnd, 5, 10, nullptr), UINT_PTR(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the timer is due now
    PostMessageA(hwnd, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_USER));
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_TIMER));
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.wParam, WPARAM(5));
    EXPECT_TRUE(KillTimer(hwnd, 5));
    EXPECT_FALSE(KillTimer(hwnd, 5));

    static int s_ticks = 0;
    s_ticks = 0;
    UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++s_ticks; });
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0)); // waits for the timer
    EXPECT_EQ(msg.message, UINT(WM_TIMER));
    EXPECT_EQ(msg.wParam, id);
    DispatchMessageA(&msg);
    EXPECT_EQ(s_ticks, 1);
    EXPECT_TRUE(KillTimer(nullptr, id));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageTest, SendMessageIsJournaledAndCanFail) {
    HWND hwnd = MakeQuiet(WS_OVERLAPPED, 0, 0, 10, 10);
    MessageLog::Instance().OnMessage(WM_USER, [](HWND, UINT, WPARAM, LPARAM, LRESULT& r) {
        r = 5;
        return true;
    });
    pt::StartJournal();
    EXPECT_EQ(SendMessageA(hwnd, WM_USER, 7, -3), 5);
    pt::FailCall("SendMessageA", 1, E_FAIL);
    EXPECT_EQ(SendMessageA(hwnd, WM_USER, 8, 0), 0);
    pt::StopJournal();
    EXPECT_EQ(Log(), (std::vector<std::string>{"WM_USER"})); // the failed send delivered nothing
    std::vector<pt::Call> calls = pt::Journal();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, "SendMessageA");
    EXPECT_EQ(calls[0].object, hwnd);
    EXPECT_EQ(calls[0].result, 5);
    EXPECT_EQ(calls[0].values, (std::vector<double>{WM_USER, 7, -3}));
    EXPECT_EQ(calls[1].result, 0);
}

} // namespace
