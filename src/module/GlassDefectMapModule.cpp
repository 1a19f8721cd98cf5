// The library's entry point: it loads and unloads as an MFC extension DLL, so that the
// host's MFC finds CGlassDefectMap's runtime class and the library's resources.
//
// Including afxdllx.h provides the raw entry hook that runs before the module's static
// constructors and defers its runtime-class and class-factory lists to
// AfxInitExtensionModule below.
#include <afxwin.h>
#include <afxdllx.h>

static AFX_EXTENSION_MODULE GlassDefectMapDLL;

extern "C" int APIENTRY DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
    (void)lpReserved;

    if (dwReason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(GlassDefectMapDLL, hInstance))
            return 0;

        // Enters the library into the host's chain of MFC modules. The chain owns the
        // object from here on; the library never deletes it.
        new CDynLinkLibrary(GlassDefectMapDLL, FALSE);
    } else if (dwReason == DLL_PROCESS_DETACH) {
        AfxTermExtensionModule(GlassDefectMapDLL, FALSE);
    }
    return 1;
}
