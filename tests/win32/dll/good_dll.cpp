// A library whose entry point succeeds; it records its raw hook, its static constructor
// and destructor and its DllMain calls.
#include <windows.h>

#include "events.h"

namespace {

struct Static {
    Static() { RecordDllEvent("static-ctor", nullptr); }
    ~Static() { RecordDllEvent("static-dtor", nullptr); }
} g_static;

BOOL WINAPI RawHook(HANDLE instance, DWORD reason, LPVOID) {
    RecordDllEvent(reason == DLL_PROCESS_ATTACH ? "raw-attach" : "raw-detach", instance);
    return TRUE;
}

} // namespace

extern "C" BOOL(WINAPI* const _pRawDllMain)(HANDLE, DWORD, LPVOID) = &RawHook;

extern "C" int APIENTRY DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    RecordDllEvent(reason == DLL_PROCESS_ATTACH   ? "attach"
                   : reason == DLL_PROCESS_DETACH ? "detach"
                                                  : "other",
                   instance);
    return TRUE;
}

extern "C" int GoodDllAnswer() {
    return 42;
}
