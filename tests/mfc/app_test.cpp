// The application object and its message loop, started as a Linux host starts it:
// AfxWinMain(argc, argv) runs InitInstance and then the loop until WM_QUIT.
#include <afxwin.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "mfc_private.h"
#include "test_window.h"

using namespace mfctest;

namespace {

constexpr UINT kFinishMessage = WM_APP + 7;

class CLoopWnd : public CWnd {
public:
    int m_quitCode = -1; // >= 0: post WM_QUIT with it; -1: destroy the window instead
    size_t m_tempObjectsAtFinish = 99;

protected:
    DECLARE_MESSAGE_MAP()

public:
    afx_msg LRESULT OnFinish(WPARAM, LPARAM) {
        m_tempObjectsAtFinish = mfc::TempMapSize();
        if (m_quitCode >= 0)
            AfxPostQuitMessage(m_quitCode);
        else
            DestroyWindow();
        return 0;
    }
};

BEGIN_MESSAGE_MAP(CLoopWnd, CWnd)
ON_MESSAGE(kFinishMessage, OnFinish)
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp("MfcTestApp") {}

    CLoopWnd m_wnd;
    BOOL m_initResult = TRUE;
    std::string m_cmdLine;
    bool m_posted = false;
    int m_exitCalls = 0;

    BOOL InitInstance() override {
        m_cmdLine = m_lpCmdLine != NULL ? m_lpCmdLine : "(null)";
        if (!m_wnd.CreateEx(0, RecordingClass(), "main", WS_OVERLAPPED, 0, 0, 64, 48, NULL, NULL))
            return FALSE;
        m_pMainWnd = &m_wnd;
        // A temporary object, for idle processing to delete.
        CWnd::FromHandle(GetDesktopWindowForTest());
        return m_initResult;
    }
    int ExitInstance() override {
        ++m_exitCalls;
        return CWinApp::ExitInstance();
    }
    // Once the loop has gone idle (which deletes temporary objects), ask it to finish.
    BOOL OnIdle(LONG lCount) override {
        const BOOL bMore = CWinApp::OnIdle(lCount);
        if (!bMore && !m_posted) {
            m_posted = true;
            m_pMainWnd->PostMessage(kFinishMessage);
        }
        return bMore;
    }

    static HWND GetDesktopWindowForTest() {
        static HWND hRaw = CreateRawWindow();
        return hRaw;
    }
};

// Destroying a main window posts WM_QUIT; a test takes what it left off the queue, so that
// the next loop does not end at once.
void DrainQueue() {
    MSG msg;
    while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
    }
}

TEST(WinApp, RunsTheLoopUntilQuitAndReturnsExitInstance) {
    static const struct {
        const char* what;
        int quitCode;
        int expected;
    } cases[] = {
        {"WM_QUIT posted by a handler", 7, 7},
        {"main window destroyed", -1, 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].what);
        CTestApp app;
        EXPECT_EQ(&app, AfxGetApp());
        EXPECT_EQ(&app, AfxGetThread());
        app.m_wnd.m_quitCode = cases[i].quitCode;

        char arg0[] = "/opt/bin/mfc_host";
        char arg1[] = "--out";
        char arg2[] = "a file.png";
        char* argv[] = {arg0, arg1, arg2, nullptr};
        const int result = AfxWinMain(3, argv);

        EXPECT_EQ(cases[i].expected, result);
        EXPECT_EQ(1, app.m_exitCalls);
        EXPECT_EQ("--out \"a file.png\"", app.m_cmdLine);
        EXPECT_STREQ("mfc_host", app.m_pszExeName);
        EXPECT_EQ(3, __argc);
        EXPECT_EQ(0u, app.m_wnd.m_tempObjectsAtFinish);
        if (cases[i].quitCode < 0) {
            EXPECT_EQ(nullptr, app.m_wnd.m_hWnd);
            EXPECT_EQ(nullptr, app.m_pMainWnd);
        }
        app.m_wnd.DestroyWindow();
        DrainQueue();
    }
    EXPECT_EQ(nullptr, AfxGetApp());
}

TEST(WinApp, FailedInitInstanceDestroysTheMainWindowAndSkipsTheLoop) {
    CTestApp app;
    app.m_initResult = FALSE;
    char arg0[] = "host";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(0, AfxWinMain(1, argv));
    EXPECT_EQ(1, app.m_exitCalls);
    EXPECT_FALSE(app.m_posted);
    EXPECT_EQ(nullptr, app.m_wnd.m_hWnd);
    EXPECT_EQ("", app.m_cmdLine);

    DrainQueue();
}

// AfxGetInstanceHandle looks the program's module up on first use, when no AfxWinInit
// gave it one. Threads that make their first windows at the same moment must each get it
// (a ThreadSanitizer build of this test reports the race an unguarded lookup has). The
// test runs in a fresh process of its own, so that the first use really is the threads'.
TEST(InstanceHandle, ThreadsMakingTheirFirstWindowsAtOnceAllGetTheProgramsModule) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr int kThreads = 8;
            std::atomic<int> waiting{kThreads};
            std::atomic<int> failures{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&] {
                    // All threads start their creation together.
                    waiting.fetch_sub(1);
                    while (waiting.load() > 0) {
                    }
                    CWnd wnd;
                    if (!wnd.CreateEx(0, AfxRegisterWndClass(0), "first", WS_POPUP, 0, 0, 16, 16,
                                      NULL, NULL) ||
                        AfxGetInstanceHandle() != ::GetModuleHandleA(NULL))
                        failures.fetch_add(1);
                    wnd.DestroyWindow();
                });
            }
            for (std::thread& thread : threads)
                thread.join();
            std::fprintf(stderr, "%d of %d threads failed\n", failures.load(), kThreads);
            std::_Exit(failures.load() == 0 && AfxGetInstanceHandle() != NULL ? 0 : 1);
        },
        testing::ExitedWithCode(0), "0 of 8 threads failed");
}

} // namespace
