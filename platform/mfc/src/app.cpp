// The application and thread objects, the message loop, and the entry points AfxWinMain
// (the Windows one, and the one a Linux main calls with its arguments).
#include "mfc_private.h"

#include <mutex>
#include <string>

#ifndef _WIN32
// Windows' C runtime has these already; elsewhere AfxWinMain(argc, argv) fills them in.
extern "C" {
int __argc = 0;
char** __argv = NULL;
}
#endif

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

CWinThread::CWinThread() noexcept
    : m_pMainWnd(NULL), m_pActiveWnd(NULL), m_bAutoDelete(FALSE), m_hThread(NULL),
      m_nThreadID(::GetCurrentThreadId()), m_msgCur() {
    // The first thread object made on a thread claims its slot, and later ones leave it alone.
    // CWinApp's constructor runs this base part first, so an application object also becomes the
    // current thread object if the slot is still free.
    mfc::ThreadState& ts = mfc::GetThreadState();
    if (ts.pCurrentThread == NULL)
        ts.pCurrentThread = this;
}

CWinThread::~CWinThread() {
    mfc::ThreadState& ts = mfc::GetThreadState();
    // Destroying a second object that never held the slot must not unregister the one that does.
    if (ts.pCurrentThread == this)
        ts.pCurrentThread = NULL;
}

BOOL CWinThread::InitInstance() {
    return FALSE;
}
int CWinThread::ExitInstance() {
    // After the loop ends on WM_QUIT, m_msgCur still holds that message, and its wParam is the
    // code given to PostQuitMessage. If no message was ever fetched, the zeroed m_msgCur gives 0.
    return static_cast<int>(m_msgCur.wParam);
}
BOOL CWinThread::PreTranslateMessage(MSG*) {
    return FALSE;
}

// TRUE asks Run for another idle call. Count 0 only returns TRUE; count 1 deletes the temporary
// objects and returns FALSE, so pointers to them must not be kept across idle time.
BOOL CWinThread::OnIdle(LONG lCount) {
    if (lCount >= 1)
        AfxDeleteTempMap();
    return lCount < 1;
}

BOOL CWinThread::PumpMessage() {
    // GetMessageA gives 0 for WM_QUIT and -1 on failure; both end the loop.
    if (::GetMessageA(&m_msgCur, NULL, 0, 0) <= 0)
        return FALSE;
    // TRUE from PreTranslateMessage means the message is used up, so it is neither translated nor
    // dispatched.
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageA(&m_msgCur);
    }
    return TRUE;
}

// Painting leaves the idle state as it was: a repaint is not user activity.
static BOOL IsIdleMessage(const MSG* pMsg) {
    return pMsg->message != WM_PAINT && pMsg->message != 0x0118;
}

int CWinThread::Run() {
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    for (;;) {
        MSG peek;
        // PM_NOREMOVE leaves the message queued for PumpMessage. With an empty queue, OnIdle(0)
        // and OnIdle(1) run, bIdle turns FALSE, and PumpMessage then blocks in GetMessageA instead
        // of spinning. An override that keeps returning TRUE is called again until a message
        // arrives.
        while (bIdle && !::PeekMessageA(&peek, NULL, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(lIdleCount++))
                bIdle = FALSE;
        }
        // Drains the queue before idle work is considered again. A message that counts as activity
        // restarts the idle count at 0; after a lone WM_PAINT the loop goes straight back to
        // waiting.
        do {
            if (!PumpMessage())
                return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                bIdle = TRUE;
                lIdleCount = 0;
            }
        } while (::PeekMessageA(&peek, NULL, 0, 0, PM_NOREMOVE));
    }
}

CWinApp::CWinApp(LPCTSTR lpszAppName) noexcept
    : m_hInstance(NULL), m_hPrevInstance(NULL), m_lpCmdLine(NULL), m_nCmdShow(SW_SHOWNORMAL),
      m_pszAppName(lpszAppName), m_pszExeName(NULL) {
    // Unlike the thread slot, this one goes to the application object constructed last.
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    pState->m_pCurrentWinApp = this;
    pState->m_lpszCurrentAppName = lpszAppName;
}

CWinApp::~CWinApp() {
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    if (pState->m_pCurrentWinApp == this)
        pState->m_pCurrentWinApp = NULL;
}

BOOL CWinApp::InitApplication() {
    return TRUE;
}
BOOL CWinApp::InitInstance() {
    // Reverses the CWinThread default, so an application without an override goes on to Run.
    return TRUE;
}
int CWinApp::ExitInstance() {
    return static_cast<int>(m_msgCur.wParam);
}
int CWinApp::Run() {
    return CWinThread::Run();
}

CWinApp* AFXAPI AfxGetApp() {
    return AfxGetModuleState()->m_pCurrentWinApp;
}

// The answer depends on the calling thread: one that has no CWinThread object of its own gets
// NULL, and so does AfxGetMainWnd there.
CWinThread* AFXAPI AfxGetThread() {
    CWinThread* pThread = mfc::GetThreadState().pCurrentThread;
    return pThread != NULL ? pThread : NULL;
}

CWnd* AFXAPI AfxGetMainWnd() {
    CWinThread* pThread = AfxGetThread();
    return pThread != NULL ? pThread->GetMainWnd() : NULL;
}

HINSTANCE AFXAPI AfxGetInstanceHandle() {
    // A host that never ran AfxWinInit gets the program's own module, looked up once: the
    // first windows may be made by several threads at the same time.
    static std::once_flag s_once;
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    // A handle already stored by AfxWinInit is kept, since the lookup fills in only a NULL one.
    std::call_once(s_once, [pState] {
        if (pState->m_hCurrentInstanceHandle == NULL)
            pState->m_hCurrentInstanceHandle = ::GetModuleHandleA(NULL);
    });
    return pState->m_hCurrentInstanceHandle;
}

HINSTANCE AFXAPI AfxGetResourceHandle() {
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    return pState->m_hCurrentResourceHandle != NULL ? pState->m_hCurrentResourceHandle
                                                    : AfxGetInstanceHandle();
}

void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource) {
    // Passing NULL makes AfxGetResourceHandle fall back to the instance handle.
    AfxGetModuleState()->m_hCurrentResourceHandle = hInstResource;
}

LPCTSTR AFXAPI AfxGetAppName() {
    return AfxGetModuleState()->m_lpszCurrentAppName;
}

void AFXAPI AfxPostQuitMessage(int nExitCode) {
    ::PostQuitMessage(nExitCode);
}

BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine,
                       int nCmdShow) {
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    pState->m_hCurrentInstanceHandle = hInstance;
    pState->m_hCurrentResourceHandle = hInstance;
    // The module handles above are set even when no application object exists.
    if (CWinApp* pApp = AfxGetApp()) {
        pApp->m_hInstance = hInstance;
        pApp->m_hPrevInstance = hPrevInstance;
        pApp->m_lpCmdLine = lpCmdLine;
        pApp->m_nCmdShow = nCmdShow;
    }
    return TRUE;
}

int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine,
                      int nCmdShow) {
    // The application object must exist by now, usually as a global; without one the result is -1.
    CWinApp* pApp = AfxGetApp();
    if (pApp == NULL || !AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow))
        return -1;
    if (!pApp->InitApplication())
        return -1;
    // A refused start never enters Run, so a main window already made is destroyed here and
    // ExitInstance is called directly. On the normal path Run calls ExitInstance itself.
    if (!pApp->InitInstance()) {
        if (pApp->m_pMainWnd != NULL)
            pApp->m_pMainWnd->DestroyWindow();
        return pApp->ExitInstance();
    }
    return pApp->Run();
}

int AFXAPI AfxWinMain(int argc, char* argv[]) {
#ifndef _WIN32
    __argc = argc;
    __argv = argv;
#endif

    // The command line as Windows would pass it: the arguments after the program name,
    // separated by spaces, those with spaces in them quoted.
    static std::string s_cmdLine;
    // The string is static because m_lpCmdLine is handed its buffer and the application object can
    // outlive this call. Clearing it keeps a repeated call from appending to the old text.
    s_cmdLine.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            s_cmdLine += ' ';
        // A NULL argument counts as empty. Arguments a b and c after the program name give "a b"
        // c.
        const std::string arg = argv[i] != NULL ? argv[i] : "";
        if (arg.find(' ') != std::string::npos)
            s_cmdLine += '"' + arg + '"';
        else
            s_cmdLine += arg;
    }
    if (CWinApp* pApp = AfxGetApp()) {
        if (argc > 0 && argv[0] != NULL) {
            // Keeps what follows the last slash: /usr/bin/demo gives demo, and a name without a
            // slash is used whole.
            const char* pszExe = argv[0];
            for (const char* p = argv[0]; *p != '\0'; ++p) {
                if (*p == '/')
                    pszExe = p + 1;
            }
            pApp->m_pszExeName = pszExe;
            if (pApp->m_pszAppName == NULL)
                pApp->m_pszAppName = pszExe;
        }
    }
    // Taking the address of element 0 gives a writable pointer, and with no arguments it points at
    // the terminating null.
    return AfxWinMain(::GetModuleHandleA(NULL), NULL, &s_cmdLine[0], SW_SHOWNORMAL);
}
