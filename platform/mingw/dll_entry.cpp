// The entry point of an MFC extension library built with mingw-w64.
//
// The Microsoft C runtime's DLL start-up calls the library's raw entry hook, _pRawDllMain
// (afxdllx.h), before it initialises the library, that is before the library's static
// constructors register its runtime classes, and again after DllMain on detach.
// mingw-w64's start-up, DllMainCRTStartup, never calls it, so its extension libraries
// would register their classes in the module state's own list instead of their own.
// Every library with a raw hook therefore enters here (gdm_add_dll_entry sets this
// function as the image's entry point) and this glue calls the hook around mingw-w64's
// start-up, in the order of the Microsoft runtime:
//   attach: _pRawDllMain, then DllMainCRTStartup (static constructors, then DllMain);
//           when DllMainCRTStartup fails, _pRawDllMain is told DLL_PROCESS_DETACH;
//   detach: DllMainCRTStartup (DllMain, then static destructors), then _pRawDllMain.
// Thread notifications go to DllMainCRTStartup alone.
#include <windows.h>

extern "C" {
// Defined by the library (afxdllx.h) and by mingw-w64's DLL start-up object.
extern BOOL(WINAPI* const _pRawDllMain)(HANDLE, DWORD, LPVOID);
BOOL WINAPI DllMainCRTStartup(HANDLE hDllHandle, DWORD dwReason, LPVOID lpReserved);

BOOL WINAPI GdmDllEntry(HANDLE hDllHandle, DWORD dwReason, LPVOID lpReserved) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        if (_pRawDllMain != NULL && !_pRawDllMain(hDllHandle, dwReason, lpReserved))
            return FALSE;
        const BOOL bAttached = DllMainCRTStartup(hDllHandle, dwReason, lpReserved);
        if (!bAttached && _pRawDllMain != NULL)
            _pRawDllMain(hDllHandle, DLL_PROCESS_DETACH, lpReserved);
        return bAttached;
    }
    const BOOL bResult = DllMainCRTStartup(hDllHandle, dwReason, lpReserved);
    if (dwReason == DLL_PROCESS_DETACH && _pRawDllMain != NULL)
        _pRawDllMain(hDllHandle, dwReason, lpReserved);
    return bResult;
}
}
