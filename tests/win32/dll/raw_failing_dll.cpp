// A library whose raw entry hook fails: its DllMain must never run.
#include <windows.h>

#include "events.h"

namespace {

BOOL WINAPI RawHook(HANDLE instance, DWORD reason, LPVOID) {
    RecordDllEvent(reason == DLL_PROCESS_ATTACH ? "raw-attach" : "raw-detach", instance);
    return reason != DLL_PROCESS_ATTACH;
}

} // namespace

extern "C" BOOL(WINAPI* const _pRawDllMain)(HANDLE, DWORD, LPVOID) = &RawHook;

extern "C" int APIENTRY DllMain(HINSTANCE instance, DWORD, LPVOID) {
    RecordDllEvent("dllmain", instance);
    return TRUE;
}
