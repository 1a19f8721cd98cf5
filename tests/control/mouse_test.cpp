// Mouse forwarding to the host's window.
#include "support/map.h"

namespace gdm_test {
namespace {

// The control's own class procedure, which is what CWnd::Default reaches: it counts the
// mouse messages whose default handling ran.
int g_defaultMouseMessages = 0;

LRESULT CALLBACK CountingControlProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_MOUSEMOVE)
        ++g_defaultMouseMessages;
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

LPCSTR CountingControlClass() {
    WNDCLASSA wc = {};
    if (!::GetClassInfoA(NULL, "GdmTestCountingControl", &wc)) {
        wc.lpfnWndProc = CountingControlProc;
        wc.lpszClassName = "GdmTestCountingControl";
        ::RegisterClassA(&wc);
    }
    return "GdmTestCountingControl";
}

class MouseTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        g_defaultMouseMessages = 0;
    }

    bool CreateAt(CGlassDefectMap& map, CWnd& host, int x, int y, int w, int h) {
        RECT rc = {x, y, x + w, y + h};
        return map.Create(CountingControlClass(), "map", WS_CHILD | WS_VISIBLE, rc, &host, 1) !=
               FALSE;
    }

    // The mouse messages that reached `hWnd`'s own procedure.
    static std::vector<RecordedMessage> MouseMessagesOf(HWND hWnd) {
        std::vector<RecordedMessage> result;
        for (const RecordedMessage& m : RecordedMessages()) {
            if (m.hWnd == hWnd && (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP ||
                                   m.message == WM_MOUSEMOVE))
                result.push_back(m);
        }
        return result;
    }
};

TEST_F(MouseTest, ForwardsInsideTheClientAreaOnly) {
    static const struct {
        UINT message;
        UINT flags;
        int x, y;
        bool forwarded;
    } cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, 10, 20, true},
        {WM_LBUTTONUP, 0, 10, 20, true},
        {WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, 0, 0, true},
        {WM_MOUSEMOVE, 0, 299, 199, true},
        {WM_MOUSEMOVE, 0, 300, 10, false},
        {WM_MOUSEMOVE, 0, 10, 200, false},
        {WM_LBUTTONDOWN, MK_LBUTTON, -1, 10, false},
        {WM_LBUTTONUP, 0, 10, -5, false},
        {WM_LBUTTONUP, 0, -300, -200, false},
    };
    CHostWindow host;
    CTestMap map(&host);
    ASSERT_TRUE(CreateAt(map, host, 0, 0, 300, 200));
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(::testing::Message() << "case " << i << ": message 0x" << std::hex << c.message
                                          << std::dec << " at (" << c.x << ", " << c.y << ")");
        RecordedMessages().clear();
        g_defaultMouseMessages = 0;
        ::SendMessageA(map.GetSafeHwnd(), c.message, c.flags, MAKELPARAM(c.x, c.y));

        std::vector<RecordedMessage> sent = MouseMessagesOf(host.GetSafeHwnd());
        ASSERT_EQ(c.forwarded ? 1u : 0u, sent.size());
        if (c.forwarded) {
            EXPECT_EQ(c.message, sent[0].message);
            EXPECT_EQ(static_cast<WPARAM>(c.flags), sent[0].wParam);
            EXPECT_EQ(static_cast<LPARAM>(MAKELPARAM(c.x, c.y)), sent[0].lParam);
            EXPECT_EQ(c.x, static_cast<short>(LOWORD(sent[0].lParam)));
            EXPECT_EQ(c.y, static_cast<short>(HIWORD(sent[0].lParam)));
        }
        // The default handling runs whether or not the message was forwarded.
        EXPECT_EQ(1, g_defaultMouseMessages);
    }
}

TEST_F(MouseTest, PositionStaysInTheControlsCoordinates) {
    CHostWindow host;
    CTestMap map(&host);
    ASSERT_TRUE(CreateAt(map, host, 50, 60, 300, 200));
    ::SendMessageA(map.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    std::vector<RecordedMessage> sent = MouseMessagesOf(host.GetSafeHwnd());
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(5, LOWORD(sent[0].lParam));
    EXPECT_EQ(5, HIWORD(sent[0].lParam));
}

TEST_F(MouseTest, NoParentMeansNoForwardingAndNoDefaultHandling) {
    CHostWindow host;
    CTestMap map;
    ASSERT_TRUE(CreateAt(map, host, 0, 0, 300, 200));
    static const UINT messages[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE};
    for (UINT message : messages)
        ::SendMessageA(map.GetSafeHwnd(), message, 0, MAKELPARAM(10, 10));
    EXPECT_TRUE(MouseMessagesOf(host.GetSafeHwnd()).empty());
    EXPECT_EQ(0, g_defaultMouseMessages);
}

TEST_F(MouseTest, NextMessageGoesToTheNewParent) {
    CHostWindow host;
    CHostWindow other;
    CTestMap map(&host);
    ASSERT_TRUE(CreateAt(map, host, 0, 0, 300, 200));
    map.SetParentWnd(&other);
    ::SendMessageA(map.GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(7, 8));
    EXPECT_TRUE(MouseMessagesOf(host.GetSafeHwnd()).empty());
    ASSERT_EQ(1u, MouseMessagesOf(other.GetSafeHwnd()).size());

    map.SetParentWnd(NULL);
    ::SendMessageA(map.GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(7, 8));
    EXPECT_EQ(1u, MouseMessagesOf(other.GetSafeHwnd()).size());
}

TEST_F(MouseTest, ParentWithoutLiveWindowGetsTheMessageRejected) {
    CHostWindow host;
    CWnd detached; // no window: the handle is null
    CTestMap map(&detached);
    ASSERT_TRUE(CreateAt(map, host, 0, 0, 300, 200));
    pt::StartJournal();
    ::SendMessageA(map.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    // The control sends to the null handle; the platform refuses it, and the default
    // handling still runs.
    std::vector<pt::Call> sends;
    for (const pt::Call& call : CallsOf(calls, "SendMessageA")) {
        if (call.object == nullptr)
            sends.push_back(call);
    }
    EXPECT_EQ(1u, sends.size());
    EXPECT_EQ(1, g_defaultMouseMessages);
}

TEST_F(MouseTest, FailedClientRectForwardsNothing) {
    CHostWindow host;
    CTestMap map(&host);
    ASSERT_TRUE(CreateAt(map, host, 0, 0, 300, 200));
    pt::FailCall("GetClientRect", 1, E_FAIL);
    ::SendMessageA(map.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_TRUE(MouseMessagesOf(host.GetSafeHwnd()).empty());
    EXPECT_EQ(1, g_defaultMouseMessages);
}

// A control named as its own parent window, and two controls that name each other: each
// message is handled (its default handling included) and forwarding goes no further than
// one level, where it would otherwise come back without end.
TEST_F(MouseTest, ForwardingThatComesBackEndsAtOneLevel) {
    static const UINT kMessages[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE};
    CHostWindow host;
    CTestMap self;
    CTestMap first;
    CTestMap second;
    ASSERT_TRUE(CreateAt(self, host, 0, 0, 300, 200));
    ASSERT_TRUE(CreateAt(first, host, 0, 0, 300, 200));
    ASSERT_TRUE(CreateAt(second, host, 0, 0, 300, 200));
    self.SetParentWnd(&self);
    first.SetParentWnd(&second);
    second.SetParentWnd(&first);
    for (UINT message : kMessages) {
        SCOPED_TRACE(::testing::Message() << "message 0x" << std::hex << message);
        // Never sent to its own window: the message is handled once.
        g_defaultMouseMessages = 0;
        pt::StartJournal();
        ::SendMessageA(self.GetSafeHwnd(), message, MK_LBUTTON, MAKELPARAM(10, 10));
        std::vector<pt::Call> calls = pt::Journal();
        pt::StopJournal();
        EXPECT_EQ(1, g_defaultMouseMessages);
        EXPECT_EQ(1u, CallsOf(calls, "SendMessageA").size()) << "only the test's own";

        // The first sends to the second, the second back to the first, which goes no
        // further: three handlings, two of them in the first control.
        g_defaultMouseMessages = 0;
        pt::StartJournal();
        ::SendMessageA(first.GetSafeHwnd(), message, MK_LBUTTON, MAKELPARAM(10, 10));
        calls = pt::Journal();
        pt::StopJournal();
        EXPECT_EQ(3, g_defaultMouseMessages);
        EXPECT_EQ(3u, CallsOf(calls, "SendMessageA").size());
    }
    EXPECT_TRUE(MouseMessagesOf(host.GetSafeHwnd()).empty());
}

} // namespace
} // namespace gdm_test
