// A small MFC extension library for the module-chain tests. Built three times: as a
// working library, and (with EXT_DLL_FAIL) as one whose entry point fails, either before
// AfxInitExtensionModule (1) or through it, with a null module handle (2).
#include <afxwin.h>
#include <afxdllx.h>

#include "ext_dll.h"

#ifndef EXT_DLL_FAIL
#define EXT_DLL_FAIL 0
#endif

EXT_IMPLEMENT_DYNAMIC(EXT_DLL_CLASS, CWnd)

static AFX_EXTENSION_MODULE g_extDll = {FALSE, NULL, NULL, NULL, NULL};

// A factory record of the library: it must end up in the library's own list, not the
// host's.
static const CLSID kFactoryClsid = {0x0bd1a0c1, 0x1d2e, 0x4f30, {1, 2, 3, 4, 5, 6, 7, 8}};
static COleObjectFactory g_factory(kFactoryClsid, RUNTIME_CLASS(EXT_DLL_CLASS), FALSE, "Ext.Test");

extern "C" AFX_EXT_API int ExtDllState(int what) {
    switch (what) {
    case 0:
        return g_extDll.bInitialized;
    case 1: {
        int n = 0;
        for (CRuntimeClass* p = g_extDll.pFirstSharedClass; p != NULL; p = p->m_pNextClass)
            ++n;
        return n;
    }
    case 2:
        return g_extDll.pFirstSharedFactory == &g_factory;
    default:
        return -1;
    }
}

extern "C" int APIENTRY DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        if (EXT_DLL_FAIL == 1)
            return 0;
        if (!AfxInitExtensionModule(g_extDll, EXT_DLL_FAIL == 2 ? NULL : hInstance))
            return 0;
        new CDynLinkLibrary(g_extDll, FALSE);
    } else if (dwReason == DLL_PROCESS_DETACH) {
        AfxTermExtensionModule(g_extDll, FALSE);
    }
    return 1;
}
