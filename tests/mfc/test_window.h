// A window class whose procedure records every message it gets, for the CWnd tests: it
// stands for "the class's own procedure" that CWnd::Default must reach.
#pragma once

#include <afxwin.h>

#include <vector>

namespace mfctest {

struct ClassCall {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Messages the recording procedure answers itself, so that a test can tell its result.
constexpr UINT kProbeMessage = WM_USER + 5;    // answers kProbeAnswer + wParam
constexpr UINT kUnmappedMessage = WM_USER + 6; // answers kUnmappedAnswer
constexpr LRESULT kProbeAnswer = 0x1234;
constexpr LRESULT kUnmappedAnswer = 0x5678;

// Every call of the recording procedure since the last ClearClassCalls, on any window.
std::vector<ClassCall>& ClassCalls();
void ClearClassCalls();
// The calls of the recording procedure for one window and message.
int ClassCallCount(HWND hwnd, UINT message);

// The recording class (registered once); a class that fails WM_CREATE the same way; and
// the recording procedure itself.
LPCSTR RecordingClass();
LPCSTR FailCreateClass();
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A top-level window of the recording class, made without MFC.
HWND CreateRawWindow(HWND hParent = NULL);

} // namespace mfctest
