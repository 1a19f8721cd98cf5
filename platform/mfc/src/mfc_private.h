// Internal state of the MFC subset, shared by its source files and its tests (hence
// exported): the per-thread state (window-creation hook, the message being handled,
// temporary window objects, the current thread object) and the process-wide permanent
// window map.
#pragma once

#include <afxwin.h>

#include <cstddef>
#include <unordered_map>

namespace mfc {

// The state of one thread's MFC.
struct ThreadState {
    ThreadState() = default;
    ~ThreadState();
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;

    CWnd* pWndInit = nullptr; // the object waiting for HCBT_CREATEWND
    HHOOK hHookCbt = nullptr; // this thread's creation hook while a creation runs
    int nHookDepth = 0;       // nested CWnd::CreateEx calls on this thread
    MSG lastSentMsg = {};     // the message being handled, for CWnd::Default
    CWinThread* pCurrentThread = nullptr;
    std::unordered_map<HWND, CWnd*> tempMap; // FromHandle's temporary objects
};

GLASSMFC_API ThreadState& GetThreadState();

// The value of AFX_MODULE_STATE::m_pClassInit while no extension library is between its
// raw entry hook and AfxInitExtensionModule (the hook sets both set-aside lists at once,
// so this one value tells for the factory list too).
extern GLASSMFC_API CRuntimeClass g_noClassInit;
GLASSMFC_API bool ClassInitPending(const AFX_MODULE_STATE* pState);
// Gives the module state back the lists that a raw entry hook set aside, if one did.
GLASSMFC_API void RestorePendingLists(AFX_MODULE_STATE* pState);

// Permanent map entries, and this thread's temporary objects; for leak checks.
GLASSMFC_API size_t PermanentMapSize();
GLASSMFC_API size_t TempMapSize();

} // namespace mfc
