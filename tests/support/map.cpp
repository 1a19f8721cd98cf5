/*
 * Provides host windows that log what they receive, creates the control inside them and frames
 * each test with a reset and a leak check. The window procedures append to process-wide lists
 * shared by all windows of their class, which MapTest::SetUp empties before each test.
 */
#include "support/map.h"

namespace gdm_test {

namespace {

LRESULT CALLBACK RecordingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recording comes before the default handling, so messages that DefWindowProcA sends in turn
    // appear after the one that caused them.
    RecordedMessages().push_back(RecordedMessage{hWnd, message, wParam, lParam});
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

LRESULT CALLBACK MouseHostProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_MOUSEMOVE) {
        HostWindow::Received().push_back(HostWindow::Message{message, wParam, lParam});
        // An empty std::function throws when called, hence the test. The handler receives a
        // reference into the list, which holds only until the list grows or is cleared.
        if (HostWindow::OnMouse())
            HostWindow::OnMouse()(HostWindow::Received().back());
    }
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

} // namespace

std::vector<RecordedMessage>& RecordedMessages() {
    // A local static is built on first use, so the list exists however early a window procedure
    // runs.
    static std::vector<RecordedMessage> messages;
    return messages;
}

LPCSTR RecordingWindowClass() {
    return RegisterOnce("GdmTestRecordingHost", RecordingProc);
}

CHostWindow::CHostWindow(int width, int height) {
    CreateEx(0, RecordingWindowClass(), "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, width, height,
             NULL, NULL);
}

CHostWindow::~CHostWindow() {
    DestroyWindow();
}

HostWindow::HostWindow(int width, int height) {
    LPCSTR hostClass = RegisterOnce("GdmTestMouseHost", MouseHostProc);
    m_hwnd = ::CreateWindowExA(0, hostClass, "host", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                               NULL, NULL, NULL, NULL);
    if (m_hwnd != NULL)
        m_wnd.Attach(m_hwnd);
}

HostWindow::~HostWindow() {
    if (m_hwnd != NULL) {
        // Detaching first takes the handle away from m_wnd, whose own destructor would otherwise
        // destroy the window as well.
        m_wnd.Detach();
        ::DestroyWindow(m_hwnd);
    }
}

std::vector<HostWindow::Message>& HostWindow::Received() {
    static std::vector<Message> messages;
    return messages;
}

std::function<void(const HostWindow::Message&)>& HostWindow::OnMouse() {
    static std::function<void(const Message&)> handler;
    return handler;
}

bool CreateControl(CGlassDefectMap& map, CWnd& host, int width, int height, int x, int y) {
    // Turns position and size into edges: 600 x 400 at (10, 20) becomes {10, 20, 610, 420}. The
    // child style has no border, so the client area gets the full size.
    RECT rc = {x, y, x + width, y + height};
    return map.Create(ControlWindowClass(), "map", WS_CHILD | WS_VISIBLE, rc, &host, 1) != FALSE;
}

void Paint(CWnd& wnd) {
    PaintNow(wnd.GetSafeHwnd());
}

void ExpectDeclaredOrder(const std::vector<MemberPlace>& members, std::ptrdiff_t start) {
    std::ptrdiff_t end = start;
    const char* previous = "the start";
    for (const MemberPlace& member : members) {
        // Gaps are accepted, as alignment may need them; only overlap or wrong order fails. After
        // a 4-byte member at 8 the end is 12, so the next one may lie at 16 but not at 10.
        EXPECT_GE(member.offset, end) << member.name << " lies at " << member.offset
                                      << ", before the end of " << previous << " at " << end;
        end = member.offset + static_cast<std::ptrdiff_t>(member.size);
        previous = member.name;
    }
}

void MapTest::SetUp() {
    pt::StopJournal();
    pt::ClearJournal();
    pt::ClearFaults();
    pt::ResetCallCounts();
    RecordedMessages().clear();
    HostWindow::Received().clear();
    // Drops the previous test's handler, which may refer to objects that are gone.
    HostWindow::OnMouse() = nullptr;
    // Later objects are measured against this count, so whatever already lives before the test is
    // not reported as its leak.
    m_nLiveAtStart = pt::LiveObjectCount();
}

void MapTest::TearDown() {
    pt::StopJournal();
    pt::ClearFaults();
    // A derived fixture must destroy its windows and controls before calling this, or they count
    // as left alive. The comparison is for equality, so ending with fewer objects fails too.
    EXPECT_EQ(m_nLiveAtStart, pt::LiveObjectCount()) << "platform objects left alive";
}

} // namespace gdm_test
