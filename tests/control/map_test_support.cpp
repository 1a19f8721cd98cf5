/*
 * Gives the control's tests windows to work in, an immediate paint, and ways to narrow and compare
 * the journal of platform calls. Host windows register their class on first use and log each
 * message into one shared list before default handling. A test typically records calls, filters
 * them with Ops or CallsOf and hands the names to ExpectSequence. The fixture clears journal,
 * faults, counts and messages before each test and compares the number of live objects afterwards.
 */
#include "map_test_support.h"

#include <algorithm>
#include <sstream>

namespace gdm_test {

std::vector<RecordedMessage>& RecordedMessages() {
    static std::vector<RecordedMessage> messages;
    return messages;
}

namespace {

LRESULT CALLBACK RecordingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before default handling, so a message stands ahead of those that its own handling
    // triggers.
    RecordedMessages().push_back(RecordedMessage{hWnd, message, wParam, lParam});
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

LPCSTR RegisterOnce(LPCSTR name, WNDPROC proc) {
    WNDCLASSA wc = {};
    // Registering an existing class name again would fail, so the class is looked up first. If it
    // exists, proc is ignored.
    if (!::GetClassInfoA(NULL, name, &wc)) {
        wc.lpfnWndProc = proc;
        wc.lpszClassName = name;
        ::RegisterClassA(&wc);
    }
    return name;
}

// The drawing calls whose numbers must stay finite under any view.
const char* const kDrawingOps[] = {
    "DrawLine", "DrawRectangle", "FillRectangle", "DrawTextLayout",   "BeginFigure",
    "AddLine",  "FillGeometry",  "DrawBitmap",    "CreateTextLayout", "SetTransform"};

} // namespace

LPCSTR RecordingWindowClass() {
    return RegisterOnce("GdmTestRecordingHost", RecordingProc);
}

LPCSTR ControlWindowClass() {
    return RegisterOnce("GdmTestControl", ::DefWindowProcA);
}

CHostWindow::CHostWindow(int width, int height) {
    CreateEx(0, RecordingWindowClass(), "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, width, height,
             NULL, NULL);
}

CHostWindow::~CHostWindow() {
    DestroyWindow();
}

bool CreateControl(CGlassDefectMap& map, CWnd& host, int width, int height, int x, int y) {
    // RECT holds edges, not sizes: x = 10 and width = 300 give right = 310. The child has no
    // border, so its client area has the full size.
    RECT rc = {x, y, x + width, y + height};
    return map.Create(ControlWindowClass(), "map", WS_CHILD | WS_VISIBLE, rc, &host, 1) != FALSE;
}

// UpdateWindow sends WM_PAINT only when an update region exists, so the invalidation must come
// first.
void Paint(CWnd& wnd) {
    ::InvalidateRect(wnd.GetSafeHwnd(), NULL, FALSE);
    ::UpdateWindow(wnd.GetSafeHwnd());
}

std::vector<std::string> Ops(const std::vector<pt::Call>& calls,
                             const std::vector<std::string>& keep) {
    std::vector<std::string> ops;
    for (const pt::Call& call : calls) {
        if (keep.empty() || std::find(keep.begin(), keep.end(), call.op) != keep.end())
            ops.push_back(call.op);
    }
    return ops;
}

std::vector<pt::Call> CallsOf(const std::vector<pt::Call>& calls, const std::string& op) {
    std::vector<pt::Call> result;
    for (const pt::Call& call : calls) {
        if (call.op == op)
            result.push_back(call);
    }
    return result;
}

void ExpectSequence(const std::vector<std::string>& expected,
                    const std::vector<std::string>& actual) {
    // Compares the common length first. With A, B expected and A, B, C received, n is 2, no entry
    // differs, and the size check then reports C as the first extra.
    size_t n = std::min(expected.size(), actual.size());
    for (size_t i = 0; i < n; ++i) {
        if (expected[i] != actual[i]) {
            ADD_FAILURE() << "call " << i << ": expected " << expected[i] << ", got " << actual[i];
            return;
        }
    }
    if (expected.size() != actual.size()) {
        std::ostringstream msg;
        msg << "expected " << expected.size() << " calls, got " << actual.size();
        if (actual.size() > n)
            msg << "; first extra: " << actual[n];
        else
            msg << "; first missing: " << expected[n];
        ADD_FAILURE() << msg.str();
    }
}

void ExpectFiniteDrawing(const std::vector<pt::Call>& calls) {
    for (const pt::Call& call : calls) {
        if (std::find(std::begin(kDrawingOps), std::end(kDrawingOps), call.op) ==
            std::end(kDrawingOps))
            continue;
        for (size_t i = 0; i < call.values.size(); ++i) {
            EXPECT_TRUE(std::isfinite(call.values[i]))
                << call.op << " value " << i << " is " << call.values[i] << " (" << call.text
                << ")";
        }
    }
}

void MapTest::SetUp() {
    pt::StopJournal();
    pt::ClearJournal();
    pt::ClearFaults();
    pt::ResetCallCounts();
    RecordedMessages().clear();
    m_nLiveAtStart = pt::LiveObjectCount();
}

void MapTest::TearDown() {
    pt::StopJournal();
    pt::ClearFaults();
    // The test body's locals are already destroyed here. Comparing with the count from SetUp, not
    // with zero, tolerates objects that were alive before the test.
    EXPECT_EQ(m_nLiveAtStart, pt::LiveObjectCount()) << "platform objects left alive";
}

} // namespace gdm_test
