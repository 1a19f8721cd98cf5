// The raw entry hook of an MFC extension library. Include this header in exactly one
// source file of the library (the one with its DllMain).
//
// The library's entry glue (on Windows, the C runtime's DLL start-up) calls _pRawDllMain
// before the library's static constructors run and DllMain after them. On DLL_PROCESS_ATTACH the
// hook sets the module state's class and factory lists aside and leaves both empty, so that the
// static constructors of the library register its classes and factories into lists of their own;
// AfxInitExtensionModule, called from DllMain, then takes those into the library's
// AFX_EXTENSION_MODULE and puts the set-aside lists back. For every other reason the
// hook does nothing. It always succeeds.
#pragma once

#include "afxwin.h"

static BOOL WINAPI ExtRawDllMain(HANDLE, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        AFX_MODULE_STATE* pModuleState = AfxGetModuleState();
        pModuleState->m_pClassInit = pModuleState->m_classList;
        pModuleState->m_pFactoryInit = pModuleState->m_factoryList;
        pModuleState->m_classList.m_pHead = NULL;
        pModuleState->m_factoryList.m_pHead = NULL;
    }
    return TRUE;
}

#ifdef _WIN32
// A PE module resolves the name within itself; the Microsoft C runtime's DLL start-up calls
// the hook, and with mingw-w64 the entry glue of platform/mingw does.
extern "C" BOOL(WINAPI* const _pRawDllMain)(HANDLE, DWORD, LPVOID) = &ExtRawDllMain;
#else
// Hidden, so that the entry glue of each library finds its own library's hook even when
// the host or another loaded library defines one too.
extern "C" __attribute__((visibility("hidden")))
BOOL(WINAPI* const _pRawDllMain)(HANDLE, DWORD, LPVOID) = &ExtRawDllMain;
#endif
