// A library whose entry point fails its attach.
#include <windows.h>

#include "events.h"

extern "C" int APIENTRY DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    RecordDllEvent(reason == DLL_PROCESS_ATTACH ? "failing-attach" : "failing-detach", instance);
    return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
}

extern "C" int FailingDllAnswer() {
    return 7;
}
