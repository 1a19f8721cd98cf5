// An extension library linked to the test program at build time: a window class with a
// message map, from which the test program derives its own (a class in one shared library
// deriving from CWnd in another, and the host deriving from that).
#include <afxwin.h>
#include <afxdllx.h>

#include "base_wnd_dll.h"

IMPLEMENT_DYNAMIC(CBaseLibWnd, CWnd)

BEGIN_MESSAGE_MAP(CBaseLibWnd, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

void CBaseLibWnd::OnLButtonDown(UINT nFlags, CPoint point) {
    m_log += "base:L";
    m_lastFlags = nFlags;
    m_lastPoint = point;
    CWnd::OnLButtonDown(nFlags, point);
}

void CBaseLibWnd::OnRButtonDown(UINT nFlags, CPoint point) {
    m_log += "base:R";
    m_lastFlags = nFlags;
    m_lastPoint = point;
    CWnd::OnRButtonDown(nFlags, point);
}

static AFX_EXTENSION_MODULE g_baseDll = {FALSE, NULL, NULL, NULL, NULL};

extern "C" int APIENTRY DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(g_baseDll, hInstance))
            return 0;
        new CDynLinkLibrary(g_baseDll, FALSE);
    } else if (dwReason == DLL_PROCESS_DETACH) {
        AfxTermExtensionModule(g_baseDll, FALSE);
    }
    return 1;
}
