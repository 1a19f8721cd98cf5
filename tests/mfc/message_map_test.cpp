// Message maps: what each entry hands its handler (flags, signed coordinates, sizes, key
// data, the device context, raw parameters), Default reaching the class procedure with
// the message being handled, and a derived map chaining to a base map of another library.
#include <afxwin.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "base_wnd_dll.h"
#include "test_window.h"

using namespace mfctest;

namespace {

// These numbers start at WM_APP and so stay clear of kProbeMessage and kUnmappedMessage, which
// test_window.h places at WM_USER + 5 and + 6 for the recording procedure to answer.
constexpr UINT kRawMessage = WM_APP + 1;
constexpr UINT kNestedMessage = WM_APP + 2;
constexpr UINT kThreadProbeMessage = WM_APP + 3;
// A notification code from a control's own range, negative as the common controls' are.
constexpr UINT kNotifyCode = 0U - 2000U;

// Records what every handler received as one line of text.
class CRecorderWnd : public CWnd {
public:
    // Handlers overwrite this text rather than append to it, so a test must clear it before
    // sending; otherwise an unhandled message would leave the previous text standing.
    std::string m_last;
    // What Default returned inside OnProbe, kept apart from the handler's own result so that a
    // test can check both.
    LRESULT m_defaultResult = 0;

protected:
    DECLARE_MESSAGE_MAP()

    void Note(const char* name, UINT flags, CPoint pt) {
        // The coordinates are printed as signed numbers, so a high bit lost or not extended on the
        // way from lParam shows up in the text.
        m_last = std::string(name) + " flags=" + std::to_string(flags) +
                 " x=" + std::to_string(pt.x) + " y=" + std::to_string(pt.y);
    }

public:
    afx_msg void OnPaint() {
        // The constructor calls BeginPaint, which validates the update region, and the destructor
        // calls EndPaint. Without this object the window would stay invalid after WM_PAINT.
        CPaintDC dc(this);
        m_last = dc.m_hDC == dc.m_ps.hdc ? "Paint" : "Paint with a foreign DC";
    }
    // The message is not passed on, because default processing of WM_CLOSE destroys the window and
    // the table still has rows to send to it after this one.
    afx_msg void OnClose() { m_last = "Close"; }
    afx_msg void OnSize(UINT nType, int cx, int cy) {
        m_last = "Size type=" + std::to_string(nType) + " cx=" + std::to_string(cx) +
                 " cy=" + std::to_string(cy);
    }
    afx_msg BOOL OnEraseBkgnd(CDC* pDC) {
        // The handle is only printed, never drawn with, so a test may send a made-up number:
        // 0x4321 comes out as 17185.
        m_last = "EraseBkgnd hdc=" + std::to_string(reinterpret_cast<uintptr_t>(pDC->m_hDC));
        return TRUE;
    }
    afx_msg void OnMouseMove(UINT f, CPoint p) { Note("MouseMove", f, p); }
    afx_msg void OnLButtonDown(UINT f, CPoint p) { Note("LButtonDown", f, p); }
    afx_msg void OnLButtonUp(UINT f, CPoint p) { Note("LButtonUp", f, p); }
    afx_msg void OnLButtonDblClk(UINT f, CPoint p) { Note("LButtonDblClk", f, p); }
    afx_msg void OnRButtonDown(UINT f, CPoint p) { Note("RButtonDown", f, p); }
    afx_msg void OnRButtonUp(UINT f, CPoint p) { Note("RButtonUp", f, p); }
    // The wheel distance is the signed high word of wParam and the key flags are the low word:
    // MAKEWPARAM(MK_CONTROL, -240) gives f = 8 and delta = -240.
    afx_msg BOOL OnMouseWheel(UINT f, short delta, CPoint p) {
        Note("MouseWheel", f, p);
        m_last += " delta=" + std::to_string(delta);
        return TRUE;
    }
    // The repeat count is the low word of lParam and the flags are the high word: 0x014B0001 gives
    // rep = 1 and flags = 0x014B, which is 331.
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
        m_last = "KeyDown char=" + std::to_string(nChar) + " rep=" + std::to_string(nRepCnt) +
                 " flags=" + std::to_string(nFlags);
    }
    // The window a CWnd* parameter names: "self", "null" or "other".
    std::string Named(CWnd* pWnd) const {
        // Handles are compared rather than object pointers, so the answer does not depend on which
        // CWnd object stands for the window. Null has to be tested first because the next test
        // reads through the pointer.
        return pWnd == NULL ? "null" : pWnd->m_hWnd == m_hWnd ? "self" : "other";
    }
    afx_msg void OnSetFocus(CWnd* pOld) { m_last = "SetFocus old=" + Named(pOld); }
    afx_msg void OnKillFocus(CWnd* pNew) { m_last = "KillFocus new=" + Named(pNew); }
    afx_msg UINT OnGetDlgCode() {
        m_last = "GetDlgCode";
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    }
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
        m_last = "SetCursor wnd=" + Named(pWnd) + " hit=" + std::to_string(nHitTest) +
                 " message=" + std::to_string(message);
        return TRUE;
    }
    afx_msg void OnCaptureChanged(CWnd* pWnd) { m_last = "CaptureChanged wnd=" + Named(pWnd); }
    afx_msg void OnMouseLeave() { m_last = "MouseLeave"; }
    afx_msg void OnNotifySeven(NMHDR* pNMHDR, LRESULT* pResult) {
        // The code is unsigned in NMHDR; the cast prints kNotifyCode as -2000.
        m_last = "Notify code=" + std::to_string(static_cast<int>(pNMHDR->code)) +
                 " id=" + std::to_string(pNMHDR->idFrom);
        *pResult = 77;
    }
    afx_msg LRESULT OnRaw(WPARAM wParam, LPARAM lParam) {
        m_last = "Raw w=" + std::to_string(wParam) + " l=" + std::to_string(lParam);
        // Combining both parameters makes the result depend on all bits of each. With 64-bit
        // parameters, 0xFFFFFFFFFFFF and -7 give 0xFFFF000000000006, so cutting the result to 32
        // bits would be noticed.
        return static_cast<LRESULT>(wParam) ^ lParam;
    }
    // Default passes the message being handled, also after a nested message was handled
    // in between.
    afx_msg LRESULT OnProbe(WPARAM wParam, LPARAM) {
        // The value 100 asks for a nested send to the same window. It runs to its end before
        // Default is called, so the current message must have been put back to kProbeMessage by
        // then.
        if (wParam == 100)
            SendMessage(kNestedMessage, 1, 2);
        // Default takes no arguments; it works from the message the framework recorded for the
        // handler in progress, not from this handler's parameters.
        m_defaultResult = Default();
        // Adding one separates the handler's answer from the class procedure's, so the test can
        // see that the sender received the former.
        return m_defaultResult + 1;
    }
    // Default is not called here, so the recording procedure must not see kNestedMessage at all.
    afx_msg LRESULT OnNested(WPARAM, LPARAM) { return 0; }
    DWORD m_probeThread = 0;
    afx_msg LRESULT OnThreadProbe(WPARAM wParam, LPARAM) {
        m_probeThread = ::GetCurrentThreadId();
        return static_cast<LRESULT>(wParam) * 2;
    }
};

// kUnmappedMessage has no entry on purpose: UnmappedMessagesReachTheClassProcedure depends on
// that.
BEGIN_MESSAGE_MAP(CRecorderWnd, CWnd)
ON_WM_PAINT()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_MOUSEWHEEL()
ON_WM_KEYDOWN()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_GETDLGCODE()
ON_WM_SETCURSOR()
ON_WM_CAPTURECHANGED()
ON_WM_MOUSELEAVE()
ON_NOTIFY(kNotifyCode, 7, &CRecorderWnd::OnNotifySeven)
ON_MESSAGE(kRawMessage, OnRaw)
ON_MESSAGE(kProbeMessage, OnProbe)
ON_MESSAGE(kNestedMessage, OnNested)
ON_MESSAGE(kThreadProbeMessage, OnThreadProbe)
END_MESSAGE_MAP()

class MessageMapTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes googletest skip the test body, so the tests can use the
        // handle without checking it.
        ASSERT_TRUE(m_wnd.CreateEx(0, RecordingClass(), "recorder", WS_OVERLAPPED, 0, 0, 200, 100,
                                   NULL, NULL));
        // Creation itself sends messages that reach the class procedure; dropping them lets the
        // tests start from an empty log.
        ClearClassCalls();
    }
    // Destroying the window here, while the fixture still holds a complete CRecorderWnd, lets the
    // last messages run through this class's map.
    void TearDown() override { m_wnd.DestroyWindow(); }

    CRecorderWnd m_wnd;
};

TEST_F(MessageMapTest, EntriesDeliverWhatTheMessageCarries) {
    // Flags are sums of MK_ bits: MK_LBUTTON | MK_SHIFT is 1 + 4 = 5, and MK_RBUTTON | MK_MBUTTON
    // is 2 + 16 = 18. Mouse positions are signed words, so 0xFFFF is expected as -1, whereas a
    // WM_SIZE height of 40000 must not turn into -25536.
    static const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const char* expected;
        LRESULT result;
    } cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20), "LButtonDown flags=1 x=10 y=20", 0},
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(-5, -32768),
         "LButtonDown flags=5 x=-5 y=-32768", 0},
        {WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(0xFFFF, 0x7FFF), "LButtonUp flags=8 x=-1 y=32767", 0},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 4), "LButtonDblClk flags=1 x=3 y=4", 0},
        {WM_RBUTTONDOWN, MK_RBUTTON | MK_MBUTTON, MAKELPARAM(-300, 7),
         "RButtonDown flags=18 x=-300 y=7", 0},
        {WM_RBUTTONUP, 0, MAKELPARAM(32767, -1), "RButtonUp flags=0 x=32767 y=-1", 0},
        {WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(-1, -1), "MouseMove flags=3 x=-1 y=-1",
         0},
        // Only the low 32 bits of lParam carry the position.
        {WM_MOUSEMOVE, 0, static_cast<LPARAM>(0x7F0000000000LL) | MAKELPARAM(6, 9),
         "MouseMove flags=0 x=6 y=9", 0},
        {WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -240), MAKELPARAM(-20, 30),
         "MouseWheel flags=8 x=-20 y=30 delta=-240", TRUE},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(1, 2),
         "MouseWheel flags=0 x=1 y=2 delta=120", TRUE},
        // Sizes are unsigned words.
        {WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(640, 40000), "Size type=2 cx=640 cy=40000", 0},
        {WM_KEYDOWN, VK_LEFT, 0x014B0001, "KeyDown char=37 rep=1 flags=331", 0},
        {WM_ERASEBKGND, 0x4321, 0, "EraseBkgnd hdc=17185", TRUE},
        {WM_CLOSE, 0, 0, "Close", 0},
        {WM_GETDLGCODE, 0, 0, "GetDlgCode", DLGC_WANTARROWS | DLGC_WANTCHARS},
        {WM_MOUSELEAVE, 0, 0, "MouseLeave", 0},
        // The window under the pointer, the hit-test code and the mouse message.
        {WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN),
         "SetCursor wnd=null hit=1 message=513", TRUE},
        // WM_CAPTURECHANGED names the new holder in lParam, the focus messages the other
        // window in wParam.
        {WM_CAPTURECHANGED, 0, 0, "CaptureChanged wnd=null", 0},
        {WM_SETFOCUS, 0, 0, "SetFocus old=null", 0},
        {WM_KILLFOCUS, 0, 0, "KillFocus new=null", 0},
        {kRawMessage, static_cast<WPARAM>(0xFFFFFFFFFFFFull), -7, "Raw w=281474976710655 l=-7",
         static_cast<LRESULT>(0xFFFFFFFFFFFFull) ^ -7},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].expected);
        m_wnd.m_last.clear();
        ClearClassCalls();
        // The window belongs to this thread, so SendMessageA calls its procedure directly and
        // m_last is filled in when the call returns.
        const LRESULT result =
            ::SendMessageA(m_wnd.m_hWnd, cases[i].message, cases[i].wParam, cases[i].lParam);
        EXPECT_EQ(cases[i].expected, m_wnd.m_last);
        EXPECT_EQ(cases[i].result, result);
        // A handler that does not call Default keeps the message from the class procedure.
        EXPECT_EQ(0, ClassCallCount(m_wnd.m_hWnd, cases[i].message));
    }
}

// The CWnd* parameters name the window of the message's handle.
TEST_F(MessageMapTest, WindowParametersNameTheirWindows) {
    const HWND self = m_wnd.m_hWnd;
    static const struct {
        UINT message;
        // Tells which parameter carries the window handle. The handle itself is known only at run
        // time, so it cannot stand in the static table.
        bool inLParam;
        const char* expected;
    } cases[] = {
        {WM_SETCURSOR, false, "SetCursor wnd=self hit=1 message=512"},
        {WM_CAPTURECHANGED, true, "CaptureChanged wnd=self"},
        {WM_SETFOCUS, false, "SetFocus old=self"},
        {WM_KILLFOCUS, false, "KillFocus new=self"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].expected);
        const WPARAM handle = reinterpret_cast<WPARAM>(self);
        // WM_SETCURSOR needs lParam as well: the hit-test code in the low word (HTCLIENT, 1) and
        // the mouse message in the high word (WM_MOUSEMOVE, 512). For the focus messages it stays
        // 0.
        const LPARAM hit =
            cases[i].message == WM_SETCURSOR ? MAKELPARAM(HTCLIENT, WM_MOUSEMOVE) : 0;
        ::SendMessageA(self, cases[i].message, cases[i].inLParam ? 0 : handle,
                       cases[i].inLParam ? static_cast<LPARAM>(handle) : hit);
        EXPECT_EQ(cases[i].expected, m_wnd.m_last);
    }
}

// ON_NOTIFY handles its code from its control ID only; anything else takes the default path.
TEST_F(MessageMapTest, NotifyEntriesMatchCodeAndControl) {
    CWnd child;
    // For a WS_CHILD window the menu argument is the control ID, so this child gets ID 7, the one
    // named in the ON_NOTIFY entry.
    ASSERT_TRUE(child.CreateEx(0, RecordingClass(), "child", WS_CHILD, 0, 0, 10, 10, m_wnd.m_hWnd,
                               reinterpret_cast<HMENU>(7)));
    // Only the first row fits the entry in full. The others each change one thing: the code (-1999
    // instead of -2000), the ID, or the sending window.
    static const struct {
        UINT code;
        UINT_PTR id;
        bool fromChild;
        bool handled;
    } cases[] = {
        {kNotifyCode, 7, true, true},
        {kNotifyCode + 1, 7, true, false},
        {kNotifyCode, 8, true, false},
        {kNotifyCode, 7, false, false}, // no sender
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        m_wnd.m_last.clear();
        ClearClassCalls();
        // The ID goes into the header and, in the send below, into wParam too, so the two agree in
        // every row.
        NMHDR hdr{cases[i].fromChild ? child.m_hWnd : NULL, cases[i].id, cases[i].code};
        const LRESULT result =
            ::SendMessageA(m_wnd.m_hWnd, WM_NOTIFY, cases[i].id, reinterpret_cast<LPARAM>(&hdr));
        if (cases[i].handled) {
            EXPECT_EQ("Notify code=" + std::to_string(static_cast<int>(cases[i].code)) + " id=7",
                      m_wnd.m_last);
            // 77 is what OnNotifySeven stored through pResult; the handler returns void, so this
            // is how its answer gets back to the sender.
            EXPECT_EQ(77, result);
            EXPECT_EQ(0, ClassCallCount(m_wnd.m_hWnd, WM_NOTIFY));
        } else {
            // The text is still empty from the clearing above, which shows that no handler ran,
            // and the class procedure must have had the message exactly once.
            EXPECT_EQ("", m_wnd.m_last);
            EXPECT_EQ(1, ClassCallCount(m_wnd.m_hWnd, WM_NOTIFY));
        }
    }
    child.DestroyWindow();
}

TEST_F(MessageMapTest, PaintHandlerValidatesThroughCPaintDC) {
    ::InvalidateRect(m_wnd.m_hWnd, NULL, FALSE);
    ::UpdateWindow(m_wnd.m_hWnd);
    // UpdateWindow sends WM_PAINT straight to the window procedure instead of queuing it, so the
    // handler has run without a message loop.
    EXPECT_EQ("Paint", m_wnd.m_last);
    RECT rc;
    // GetUpdateRect returns zero when nothing is left to paint, which is the effect of BeginPaint
    // inside CPaintDC.
    EXPECT_FALSE(::GetUpdateRect(m_wnd.m_hWnd, &rc, FALSE));
}

TEST_F(MessageMapTest, DefaultCallsTheClassProcedureWithTheCurrentMessage) {
    static const struct {
        WPARAM wParam;
        LPARAM lParam;
    } cases[] = {{7, 9}, {0, -1}, {100, 0x55}}; // 100: a nested message is handled first
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        ClearClassCalls();
        const LRESULT result =
            ::SendMessageA(m_wnd.m_hWnd, kProbeMessage, cases[i].wParam, cases[i].lParam);
        // For wParam 7 the class procedure answers 0x1234 + 7 = 4667, and the sender gets 4668
        // from OnProbe.
        EXPECT_EQ(kProbeAnswer + static_cast<LRESULT>(cases[i].wParam), m_wnd.m_defaultResult);
        EXPECT_EQ(m_wnd.m_defaultResult + 1, result);
        // This must be fatal: with no such call in the log, the loop below would compare nothing
        // and pass.
        ASSERT_EQ(1, ClassCallCount(m_wnd.m_hWnd, kProbeMessage));
        // The log holds calls for other messages too, so the loop picks out the probe before
        // comparing its parameters.
        for (const ClassCall& c : ClassCalls()) {
            if (c.message == kProbeMessage) {
                EXPECT_EQ(cases[i].wParam, c.wParam);
                EXPECT_EQ(cases[i].lParam, c.lParam);
            }
        }
        // A Default that used the most recent message instead of the one being handled would show
        // up here as a call with kNestedMessage.
        EXPECT_EQ(0, ClassCallCount(m_wnd.m_hWnd, kNestedMessage));
    }
}

TEST_F(MessageMapTest, UnmappedMessagesReachTheClassProcedure) {
    EXPECT_EQ(kUnmappedAnswer, ::SendMessageA(m_wnd.m_hWnd, kUnmappedMessage, 3, 4));
    ASSERT_EQ(1, ClassCallCount(m_wnd.m_hWnd, kUnmappedMessage));
    // The assertion above guarantees that the log has an element, which back() requires.
    EXPECT_EQ(3u, ClassCalls().back().wParam);
    EXPECT_EQ(4, ClassCalls().back().lParam);
}

// A message sent from another thread is handled through the map on the thread that owns
// the window, and its result goes back to the sender.
TEST_F(MessageMapTest, MessageFromAnotherThreadRunsOnTheOwningThread) {
    // Atomic because the sender thread writes it while this thread polls it. The plain result is
    // read after join, which orders that read after the write.
    std::atomic<bool> done{false};
    LRESULT result = 0;
    HWND hWnd = m_wnd.m_hWnd;
    // The lambda refers to locals of this function by reference, so the thread has to be joined
    // before they go out of scope.
    std::thread sender([&] {
        result = ::SendMessageA(hWnd, kThreadProbeMessage, 21, 0);
        done = true;
    });
    MSG msg;
    // The sender blocks until this thread handles its message, and PeekMessage is what delivers
    // sent messages from other threads. Joining before this loop would leave both threads waiting
    // for ever. PM_NOREMOVE leaves posted messages in the queue.
    while (!done)
        ::PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE);
    sender.join();
    // OnThreadProbe doubles wParam, so 21 comes back as 42.
    EXPECT_EQ(42, result);
    EXPECT_EQ(::GetCurrentThreadId(), m_wnd.m_probeThread);
}

// CWnd's own handlers perform the default processing: a class that maps a message to a
// handler it does not define gets CWnd's, which hands the message on.
class CInheritsHandlersWnd : public CWnd {
protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CInheritsHandlersWnd, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEWHEEL()
ON_WM_KEYDOWN()
ON_WM_SIZE()
END_MESSAGE_MAP()

TEST(MessageMapDefaults, BaseHandlersCallTheClassProcedure) {
    CInheritsHandlersWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, RecordingClass(), "", WS_OVERLAPPED, 0, 0, 50, 50, NULL, NULL));
    static const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-2, 3)},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(1, 1)},
        {WM_KEYDOWN, VK_HOME, 1},
        {WM_SIZE, SIZE_RESTORED, MAKELPARAM(10, 10)},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        ClearClassCalls();
        ::SendMessageA(wnd.m_hWnd, cases[i].message, cases[i].wParam, cases[i].lParam);
        // Fatal, because the checks after it read the last log entry. CWnd's handlers receive the
        // parameters already split up, yet the class procedure must get the original wParam and
        // lParam.
        ASSERT_EQ(1, ClassCallCount(wnd.m_hWnd, cases[i].message));
        EXPECT_EQ(cases[i].wParam, ClassCalls().back().wParam);
        EXPECT_EQ(cases[i].lParam, ClassCalls().back().lParam);
    }
    wnd.DestroyWindow();
}

// A host class derived from a window class of another shared library, which derives from
// CWnd of a third: the host's entries come first, the library's next, CWnd's last.
class CHostWnd : public CBaseLibWnd {
protected:
    DECLARE_MESSAGE_MAP()

public:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point) {
        m_log += "host:L,";
        // The map search stops at the first matching entry, so the library's handler runs only
        // through this call. It leads on to CWnd's handler and the class procedure, which gives
        // the log "host:L,base:L" and one class call.
        CBaseLibWnd::OnLButtonDown(nFlags, point);
    }
    // Nothing is passed on here, hence the expected count of 0 class calls for WM_MOUSEMOVE.
    afx_msg void OnMouseMove(UINT, CPoint) { m_log += "host:M"; }
};

// The second argument links this map to the library's. With CWnd there, the search would skip the
// library's entries and WM_RBUTTONDOWN would leave the log empty.
BEGIN_MESSAGE_MAP(CHostWnd, CBaseLibWnd)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

TEST(MessageMapChain, DerivedMapChainsToTheBaseMapOfAnotherLibrary) {
    static const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const char* log;
        int classCalls; // how often the class procedure got the message (via Default)
    } cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-4, 5), "host:L,base:L", 1},
        {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(6, -7), "base:R", 1},
        {WM_MOUSEMOVE, 0, MAKELPARAM(1, 1), "host:M", 0},
        {kUnmappedMessage, 0, 0, "", 1},
    };
    CHostWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, RecordingClass(), "", WS_OVERLAPPED, 0, 0, 50, 50, NULL, NULL));
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].log);
        // The handlers append to the log, so it has to be emptied for each row.
        wnd.m_log.Empty();
        ClearClassCalls();
        ::SendMessageA(wnd.m_hWnd, cases[i].message, cases[i].wParam, cases[i].lParam);
        EXPECT_STREQ(cases[i].log, wnd.m_log);
        EXPECT_EQ(cases[i].classCalls, ClassCallCount(wnd.m_hWnd, cases[i].message));
    }
    // These values come from the WM_RBUTTONDOWN row, the last one to reach a handler of the
    // library; the rows after it do not touch the fields. A button row added further down would
    // change what is expected here.
    EXPECT_EQ(static_cast<UINT>(MK_RBUTTON), wnd.m_lastFlags);
    EXPECT_EQ(CPoint(6, -7), wnd.m_lastPoint);
    // CHostWnd declares no runtime class of its own, so it reports the one inherited from
    // CBaseLibWnd, which must be the same object in the host and in the library.
    EXPECT_TRUE(wnd.IsKindOf(RUNTIME_CLASS(CBaseLibWnd)));
    wnd.DestroyWindow();
}

} // namespace
