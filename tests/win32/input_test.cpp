// The system input: which window a pointer event reaches and with what, double clicks by
// class style, time and distance, the key state and the MK_ flags, the cursor chosen through
// WM_SETCURSOR, the wheel and the keys at the focus, and TrackMouseEvent's WM_MOUSELEAVE.
#include "win32_test_util.h"

#include <platform/input.h>

#include <optional>

using namespace win32test;
namespace pi = platform::input;

namespace {

constexpr const char* kDblClkClass = "Win32TestLoggingDblClks";
constexpr const char* kCrossClass = "Win32TestLoggingCross";

void RegisterClassOnce(const char* name, UINT style, HCURSOR cursor) {
    WNDCLASSA wc{};
    if (GetClassInfoA(nullptr, name, &wc))
        return;
    wc.style = style;
    wc.lpfnWndProc = LoggingProc;
    wc.lpszClassName = name;
    wc.hCursor = cursor;
    ASSERT_NE(RegisterClassA(&wc), 0);
}

// A top-level window 200 x 100 at (300, 200) with a child 100 x 50 at (50, 20) in it.
class InputTest : public LoggingWindowTest {
protected:
    void SetUp() override {
        LoggingWindowTest::SetUp();
        RegisterClassOnce(kDblClkClass, CS_DBLCLKS, nullptr);
        RegisterClassOnce(kCrossClass, 0, LoadCursorA(nullptr, IDC_CROSS));
        pi::ResetInput();
        SetFocus(nullptr);
        ReleaseCapture();
    }
    void TearDown() override {
        pi::ResetInput();
        LoggingWindowTest::TearDown();
    }
    void MakePair(LPCSTR childClass = kLoggingClass) {
        m_top = Make(WS_OVERLAPPED | WS_VISIBLE, 300, 200, 200, 100);
        m_child = Make(WS_CHILD | WS_VISIBLE, 50, 20, 100, 50, m_top, 5, childClass);
        MessageLog::Instance().ClearEntries();
    }
    std::map<HWND, std::string> Labels() const { return {{m_top, "top"}, {m_child, "child"}}; }
    // The messages that reached the windows since the last call, as "name@window".
    std::vector<std::string> Take(std::vector<UINT> only = {}) {
        std::vector<std::string> names = Log(Labels(), std::move(only));
        MessageLog::Instance().ClearEntries();
        return names;
    }
    // The last logged message of the kind, or null.
    std::optional<LoggedMessage> Last(UINT msg) {
        std::optional<LoggedMessage> found;
        for (const LoggedMessage& e : MessageLog::Instance().Entries())
            if (e.msg == msg)
                found = e;
        return found;
    }
    void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }

    HWND m_top = nullptr;
    HWND m_child = nullptr;
};

TEST_F(InputTest, PointerReachesTheTopmostWindowUnderItInClientCoordinates) {
    static const struct {
        POINT point; // in the top-level's client area
        bool hideChild;
        bool disableChild;
        const char* window; // null: no window gets a message
        POINT client;
    } cases[] = {
        {{60, 30}, false, false, "child", {10, 10}},
        {{50, 20}, false, false, "child", {0, 0}},
        {{149, 69}, false, false, "child", {99, 49}},
        {{150, 70}, false, false, "top", {150, 70}}, // the child's right and bottom are outside
        {{5, 5}, false, false, "top", {5, 5}},
        {{60, 30}, true, false, "top", {60, 30}},
        {{60, 30}, false, true, "top", {60, 30}},
        {{200, 50}, false, false, nullptr, {}},
        {{-1, 50}, false, false, nullptr, {}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << " at (" << cases[i].point.x << ", "
                                        << cases[i].point.y << ")");
        MakePair();
        if (cases[i].hideChild)
            ShowWindow(m_child, SW_HIDE);
        if (cases[i].disableChild)
            EnableWindow(m_child, FALSE);
        MessageLog::Instance().ClearEntries();
        pi::MovePointer(m_top, cases[i].point);
        const std::optional<LoggedMessage> move = Last(WM_MOUSEMOVE);
        std::vector<std::string> got = Take({WM_MOUSEMOVE});
        if (!cases[i].window) {
            EXPECT_TRUE(got.empty());
        } else {
            EXPECT_EQ(got,
                      std::vector<std::string>{std::string("WM_MOUSEMOVE@") + cases[i].window});
            ASSERT_TRUE(move);
            EXPECT_EQ(move->lParam, MAKELPARAM(cases[i].client.x, cases[i].client.y));
        }
        POINT cursor;
        ASSERT_TRUE(GetCursorPos(&cursor));
        EXPECT_EQ(cursor.x, 300 + cases[i].point.x);
        EXPECT_EQ(cursor.y, 200 + cases[i].point.y);
        DestroyWindow(m_top);
    }
}

// Each mouse message is preceded by WM_NCHITTEST and WM_SETCURSOR, which the child's default
// procedure passes to its parent before choosing the class cursor of the window under the
// pointer; a parent that answers TRUE keeps the cursor it set.
TEST_F(InputTest, SetCursorAsksTheParentFirstThenTakesTheClassCursor) {
    MakePair(kCrossClass);
    SetCursor(nullptr);
    pi::MovePointer(m_top, POINT{60, 30});
    EXPECT_EQ(Take(), (std::vector<std::string>{"WM_NCHITTEST@child", "WM_SETCURSOR@child",
                                                "WM_SETCURSOR@top", "WM_MOUSEMOVE@child"}));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_CROSS));

    const HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
    MessageLog::Instance().OnMessage(
        WM_SETCURSOR, [&](HWND hwnd, UINT, WPARAM wParam, LPARAM lParam, LRESULT& r) {
            if (hwnd != m_top)
                return false;
            EXPECT_EQ(wParam, reinterpret_cast<WPARAM>(m_child));
            EXPECT_EQ(lParam, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
            SetCursor(hand);
            r = TRUE;
            return true;
        });
    pi::PressButton(m_top, POINT{60, 30}, pi::Button::Left, 0);
    EXPECT_EQ(GetCursor(), hand);
}

// While a window holds the capture, it gets every mouse message wherever the pointer is, in
// its own client coordinates, and no WM_SETCURSOR.
TEST_F(InputTest, CaptureTakesThePointerEverywhere) {
    MakePair();
    SetCapture(m_child);
    MessageLog::Instance().ClearEntries();
    static const struct {
        POINT point;
        POINT client;
    } cases[] = {{{5, 5}, {-45, -15}}, {{250, -30}, {200, -50}}, {{60, 30}, {10, 10}}};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        pi::MovePointer(m_top, cases[i].point);
        EXPECT_EQ(Log(Labels()), std::vector<std::string>{"WM_MOUSEMOVE@child"});
        EXPECT_EQ(Last(WM_MOUSEMOVE)->lParam, MAKELPARAM(cases[i].client.x, cases[i].client.y));
        MessageLog::Instance().ClearEntries();
    }
    ReleaseCapture();
    pi::MovePointer(m_top, POINT{5, 5});
    EXPECT_EQ(Take({WM_MOUSEMOVE}), std::vector<std::string>{"WM_MOUSEMOVE@top"});
}

// A second press makes a double click only for a class with CS_DBLCLKS, with the same button
// on the same window, within the double-click time and half the double-click rectangle.
TEST_F(InputTest, DoubleClicksFollowClassStyleTimeAndDistance) {
    const DWORD kTime = GetDoubleClickTime();
    const int kHalfWidth = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
    const int kHalfHeight = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    ASSERT_GT(kHalfWidth, 0);
    static const struct {
        const char* name;
        bool dblclks;
        pi::Button second;
        DWORD dt;
        int dx, dy;
        UINT expected;
    } cases[] = {
        {"a pair", true, pi::Button::Left, 100, 0, 0, WM_LBUTTONDBLCLK},
        {"right pair", true, pi::Button::Right, 100, 1, -1, WM_RBUTTONDBLCLK},
        {"class without CS_DBLCLKS", false, pi::Button::Left, 100, 0, 0, WM_LBUTTONDOWN},
        {"at the time's end", true, pi::Button::Left, kTime, 0, 0, WM_LBUTTONDBLCLK},
        {"too late", true, pi::Button::Left, kTime + 1, 0, 0, WM_LBUTTONDOWN},
        {"at the rectangle's edge", true, pi::Button::Left, 100, kHalfWidth, -kHalfHeight,
         WM_LBUTTONDBLCLK},
        {"too far across", true, pi::Button::Left, 100, kHalfWidth + 1, 0, WM_LBUTTONDOWN},
        {"too far down", true, pi::Button::Left, 100, 0, kHalfHeight + 1, WM_LBUTTONDOWN},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].name);
        pi::ResetInput();
        MakePair(cases[i].dblclks ? kDblClkClass : kLoggingClass);
        const POINT at{60, 30};
        const POINT then{at.x + cases[i].dx, at.y + cases[i].dy};
        pi::PressButton(m_top, at, cases[i].second, 1000);
        pi::ReleaseButton(m_top, at, cases[i].second);
        MessageLog::Instance().ClearEntries();
        pi::PressButton(m_top, then, cases[i].second, 1000 + cases[i].dt);
        std::optional<LoggedMessage> got;
        for (const LoggedMessage& e : MessageLog::Instance().Entries())
            if (e.msg >= WM_LBUTTONDOWN && e.msg <= WM_MBUTTONDBLCLK)
                got = e;
        ASSERT_TRUE(got);
        EXPECT_EQ(MessageName(got->msg), MessageName(cases[i].expected));
        EXPECT_EQ(got->hwnd, m_child);
        DestroyWindow(m_top);
    }
}

TEST_F(InputTest, AThirdPressStartsANewPairAndOtherButtonsBreakOne) {
    MakePair(kDblClkClass);
    const POINT at{60, 30};
    static const struct {
        pi::Button button;
        DWORD time;
        UINT expected;
    } presses[] = {
        {pi::Button::Left, 0, WM_LBUTTONDOWN},   {pi::Button::Left, 100, WM_LBUTTONDBLCLK},
        {pi::Button::Left, 200, WM_LBUTTONDOWN}, {pi::Button::Right, 250, WM_RBUTTONDOWN},
        {pi::Button::Left, 300, WM_LBUTTONDOWN}, {pi::Button::Left, 350, WM_LBUTTONDBLCLK},
    };
    std::vector<std::string> expected;
    for (const auto& p : presses) {
        pi::PressButton(m_top, at, p.button, p.time);
        pi::ReleaseButton(m_top, at, p.button);
        expected.push_back(MessageName(p.expected) + "@child");
    }
    EXPECT_EQ(Take({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN}), expected);
}

// A press counts its own button as down, a release does not; the modifier keys show in the
// MK_ flags and in GetKeyState.
TEST_F(InputTest, KeyFlagsAndKeyStateFollowTheDevices) {
    MakePair();
    const POINT at{60, 30};
    static const struct {
        const char* name;
        std::vector<UINT> keys;
        std::vector<pi::Button> buttons;
        WPARAM flags; // of a mouse move after the keys and buttons went down
    } cases[] = {
        {"nothing", {}, {}, 0},
        {"left", {}, {pi::Button::Left}, MK_LBUTTON},
        {"right and middle", {}, {pi::Button::Right, pi::Button::Middle}, MK_RBUTTON | MK_MBUTTON},
        {"shift", {VK_SHIFT}, {}, MK_SHIFT},
        {"control with left", {VK_CONTROL}, {pi::Button::Left}, MK_CONTROL | MK_LBUTTON},
        {"control and shift", {VK_CONTROL, VK_SHIFT}, {}, MK_CONTROL | MK_SHIFT},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].name);
        for (UINT vk : cases[i].keys)
            pi::PressKey(vk);
        for (pi::Button b : cases[i].buttons)
            pi::PressButton(m_top, at, b, 10000 * static_cast<DWORD>(i));
        pi::MovePointer(m_top, at);
        EXPECT_EQ(Last(WM_MOUSEMOVE)->wParam, cases[i].flags);
        EXPECT_EQ(GetKeyState(VK_SHIFT) < 0, (cases[i].flags & MK_SHIFT) != 0);
        EXPECT_EQ(GetKeyState(VK_CONTROL) < 0, (cases[i].flags & MK_CONTROL) != 0);
        EXPECT_EQ(GetKeyState(VK_LBUTTON) < 0, (cases[i].flags & MK_LBUTTON) != 0);
        for (pi::Button b : cases[i].buttons) {
            pi::ReleaseButton(m_top, at, b);
            // The release's flags no longer hold its own button.
            const std::optional<LoggedMessage> up = Last(b == pi::Button::Left    ? WM_LBUTTONUP
                                                         : b == pi::Button::Right ? WM_RBUTTONUP
                                                                                  : WM_MBUTTONUP);
            ASSERT_TRUE(up);
            EXPECT_EQ(up->wParam & (b == pi::Button::Left ? MK_LBUTTON : 0), 0u);
        }
        for (UINT vk : cases[i].keys)
            pi::ReleaseKey(vk);
        EXPECT_GE(GetKeyState(VK_SHIFT), 0);
        EXPECT_GE(GetKeyState(VK_CONTROL), 0);
        MessageLog::Instance().ClearEntries();
    }
}

// The wheel goes to the focus window with the pointer in screen coordinates and the delta in
// the high word; unhandled, it climbs to the parent. With no focus, the window under the
// pointer gets it.
TEST_F(InputTest, TheWheelGoesToTheFocusAndClimbs) {
    MakePair();
    static const struct {
        const char* name;
        bool focusChild;
        POINT point;
        int delta;
        std::vector<std::string> expected;
    } cases[] = {
        {"focus on the child",
         true,
         {5, 5},
         -WHEEL_DELTA,
         {"WM_MOUSEWHEEL@child", "WM_MOUSEWHEEL@top"}},
        {"no focus, over the child",
         false,
         {60, 30},
         2 * WHEEL_DELTA,
         {"WM_MOUSEWHEEL@child", "WM_MOUSEWHEEL@top"}},
        {"no focus, over the top", false, {5, 5}, 30, {"WM_MOUSEWHEEL@top"}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].name);
        SetFocus(cases[i].focusChild ? m_child : nullptr);
        MessageLog::Instance().ClearEntries();
        pi::PressKey(VK_CONTROL);
        pi::TurnWheel(m_top, cases[i].point, cases[i].delta);
        pi::ReleaseKey(VK_CONTROL);
        EXPECT_EQ(Take({WM_MOUSEWHEEL}), cases[i].expected);
    }
    SetFocus(m_child);
    MessageLog::Instance().ClearEntries();
    pi::TurnWheel(m_top, POINT{7, 9}, -WHEEL_DELTA);
    std::optional<LoggedMessage> wheel = Last(WM_MOUSEWHEEL);
    ASSERT_TRUE(wheel);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel->wParam), -WHEEL_DELTA);
    EXPECT_EQ(GET_KEYSTATE_WPARAM(wheel->wParam), 0);
    EXPECT_EQ(wheel->lParam, MAKELPARAM(307, 209));
}

// Keys reach the focus window with the repeat count, the extended-key bit, the previous
// state and the transition in lParam; with no focus they reach no window.
TEST_F(InputTest, KeysGoToTheFocusWithTheirStateBits) {
    MakePair();
    static const struct {
        const char* name;
        UINT vk;
        bool down;
        UINT expected;
        LPARAM lParam;
    } cases[] = {
        {"a letter", 'L', true, WM_KEYDOWN, 0x00000001},
        {"held: a repeat", 'L', true, WM_KEYDOWN, 0x40000001},
        {"released", 'L', false, WM_KEYUP, static_cast<LPARAM>(0xC0000001u)},
        {"an arrow is an extended key", VK_LEFT, true, WM_KEYDOWN, 0x01000001},
        {"its release", VK_LEFT, false, WM_KEYUP, static_cast<LPARAM>(0xC1000001u)},
        {"the add key", VK_ADD, true, WM_KEYDOWN, 0x00000001},
    };
    SetFocus(m_child);
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].name);
        MessageLog::Instance().ClearEntries();
        if (cases[i].down)
            pi::PressKey(cases[i].vk);
        else
            pi::ReleaseKey(cases[i].vk);
        std::optional<LoggedMessage> key = Last(cases[i].expected);
        EXPECT_EQ(Log(Labels()),
                  std::vector<std::string>{MessageName(cases[i].expected) + "@child"});
        ASSERT_TRUE(key);
        EXPECT_EQ(key->wParam, cases[i].vk);
        EXPECT_EQ(static_cast<uint32_t>(key->lParam), static_cast<uint32_t>(cases[i].lParam));
    }
    SetFocus(nullptr);
    MessageLog::Instance().ClearEntries();
    pi::PressKey('L');
    EXPECT_TRUE(Take().empty());
}

// WM_MOUSELEAVE is posted once, when the pointer leaves the tracked window's client area:
// onto its parent, onto a child of its own, off every window; not while the window holds the
// capture; at once when the window asks while the pointer is elsewhere.
TEST_F(InputTest, MouseLeaveIsPostedOnceWhenThePointerLeaves) {
    enum Then { Move, Leave, MoveWhileCaptured };
    static const struct {
        const char* name;
        POINT start;
        Then then;
        POINT to;
        int leaves;
    } cases[] = {
        {"onto the parent", {60, 30}, Move, {5, 5}, 1},
        {"within the child", {60, 30}, Move, {70, 40}, 0},
        {"off every window", {60, 30}, Move, {500, 500}, 1},
        {"the display's window lost it", {60, 30}, Leave, {}, 1},
        {"out while captured", {60, 30}, MoveWhileCaptured, {5, 5}, 0},
        {"asked from elsewhere", {5, 5}, Move, {6, 6}, 1},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].name);
        pi::ResetInput();
        MakePair();
        pi::MovePointer(m_top, cases[i].start);
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, m_child, 0};
        ASSERT_TRUE(TrackMouseEvent(&tme));
        if (cases[i].then == MoveWhileCaptured)
            SetCapture(m_child);
        if (cases[i].then == Leave)
            pi::LeavePointer();
        else
            pi::MovePointer(m_top, cases[i].to);
        pi::MovePointer(m_top, cases[i].to); // a second move sends no second leave
        MessageLog::Instance().ClearEntries();
        Pump();
        std::vector<std::string> expected(static_cast<size_t>(cases[i].leaves),
                                          "WM_MOUSELEAVE@child");
        EXPECT_EQ(Take({WM_MOUSELEAVE}), expected);
        ReleaseCapture();
        DestroyWindow(m_top);
    }
}

TEST_F(InputTest, TrackMouseEventQueriesCancelsAndChecksItsArguments) {
    MakePair();
    pi::MovePointer(m_top, POINT{60, 30});
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, m_child, 0};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    TRACKMOUSEEVENT query{sizeof query, TME_QUERY, nullptr, 0};
    ASSERT_TRUE(TrackMouseEvent(&query));
    EXPECT_EQ(query.dwFlags, DWORD(TME_LEAVE));
    EXPECT_EQ(query.hwndTrack, m_child);

    TRACKMOUSEEVENT cancel{sizeof cancel, TME_LEAVE | TME_CANCEL, m_child, 0};
    ASSERT_TRUE(TrackMouseEvent(&cancel));
    query.dwFlags = TME_QUERY; // the answer replaced the request
    ASSERT_TRUE(TrackMouseEvent(&query));
    EXPECT_EQ(query.dwFlags, 0u);
    pi::MovePointer(m_top, POINT{5, 5});
    MessageLog::Instance().ClearEntries();
    Pump();
    EXPECT_TRUE(Take({WM_MOUSELEAVE}).empty());

    TRACKMOUSEEVENT badSize{sizeof badSize - 1, TME_LEAVE, m_child, 0};
    EXPECT_FALSE(TrackMouseEvent(&badSize));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    TRACKMOUSEEVENT noWindow{sizeof noWindow, TME_LEAVE, nullptr, 0};
    EXPECT_FALSE(TrackMouseEvent(&noWindow));
    EXPECT_FALSE(TrackMouseEvent(nullptr));
}

} // namespace
