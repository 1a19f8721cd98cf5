/*
 * Registers two window classes on first use whose procedures log into one shared list, which tests
 * clear and then count by window and message.
 */
#include "test_window.h"

namespace mfctest {

std::vector<ClassCall>& ClassCalls() {
    static std::vector<ClassCall> calls;
    return calls;
}

void ClearClassCalls() {
    ClassCalls().clear();
}

int ClassCallCount(HWND hwnd, UINT message) {
    int n = 0;
    for (const ClassCall& c : ClassCalls()) {
        if (c.hwnd == hwnd && c.message == message)
            ++n;
    }
    return n;
}

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before DefWindowProcA runs, which can send further messages, so an outer call
    // precedes its nested ones.
    ClassCalls().push_back({hwnd, message, wParam, lParam});
    if (message == kProbeMessage)
        return kProbeAnswer + static_cast<LRESULT>(wParam);
    if (message == kUnmappedMessage)
        return kUnmappedAnswer;
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

static LRESULT CALLBACK FailCreateProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Answered before recording, so this class's WM_CREATE is missing from the list; -1 makes
    // Windows destroy the window and CreateWindowExA return NULL.
    if (message == WM_CREATE)
        return -1;
    return RecordingProc(hwnd, message, wParam, lParam);
}

static LPCSTR Register(LPCSTR name, WNDPROC proc) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = name;
    AfxRegisterClass(&wc);
    return name;
}

LPCSTR RecordingClass() {
    static LPCSTR name = Register("MfcTestRecording", &RecordingProc);
    return name;
}

LPCSTR FailCreateClass() {
    static LPCSTR name = Register("MfcTestFailCreate", &FailCreateProc);
    return name;
}

HWND CreateRawWindow(HWND hParent) {
    // WS_CHILD needs a parent, so a null hParent gives a top-level window instead.
    return ::CreateWindowExA(0, RecordingClass(), "raw", hParent ? WS_CHILD : WS_OVERLAPPED, 0, 0,
                             100, 80, hParent, NULL, AfxGetInstanceHandle(), NULL);
}

} // namespace mfctest
