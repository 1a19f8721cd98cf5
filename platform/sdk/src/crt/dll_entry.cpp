// The entry glue of a Windows-style shared library: what a Win32 DLL's C runtime start-up
// does around the library's DllMain. Every library with a DllMain links this object last
// (gdm_add_dll_entry), and each gets its own copy, so that "this module" below is the
// library itself.
//
// Order on load:
//   1. _pRawDllMain(DLL_PROCESS_ATTACH), when the library defines it: a constructor of
//      priority 101, which the linker places before every constructor without a priority,
//      so it runs before the library's static constructors.
//   2. the library's static constructors;
//   3. DllMain(DLL_PROCESS_ATTACH): a constructor without a priority in this object, which
//      comes last in the link, so its constructor runs after those of the library's own
//      objects. (Static libraries linked into the module come after it; their
//      constructors run after DllMain.)
// Order on unload (FreeLibrary, or process exit):
//   1. DllMain(DLL_PROCESS_DETACH): registered with __cxa_atexit right after the static
//      constructors ran, so it runs before their destructors;
//   2. the static destructors;
//   3. _pRawDllMain(DLL_PROCESS_DETACH): a destructor of priority 101, which runs after the
//      destructors of static objects.
// A failing attach is reported to the window manager's module loader: LoadLibraryA then
// fails, and a library linked into the program stops it from starting. As on Win32, a
// DllMain whose attach failed still gets DLL_PROCESS_DETACH when the library is unloaded.
#include <windows.h>

#include <dlfcn.h>

#include "win32/win32_private.h"

// Both references are weak (a library need not define either) and hidden, so that they
// resolve within this library only, never to another module's definitions.
extern "C" {
extern BOOL(WINAPI* const _pRawDllMain)(HANDLE, DWORD, LPVOID)
    __attribute__((weak, visibility("hidden")));
int APIENTRY DllMain(HINSTANCE, DWORD, LPVOID) __attribute__((weak, visibility("hidden")));
extern void* __dso_handle;
int __cxa_atexit(void (*)(void*), void*, void*);
}

namespace {

bool g_rawFailed = false;

HINSTANCE ThisModule() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ThisModule), &info))
        return nullptr;
    return static_cast<HINSTANCE>(info.dli_fbase);
}

BOOL(WINAPI* RawHook())(HANDLE, DWORD, LPVOID) {
    return &_pRawDllMain ? _pRawDllMain : nullptr;
}

void DetachDllMain(void*) {
    DllMain(ThisModule(), DLL_PROCESS_DETACH, nullptr);
}

__attribute__((constructor(101))) void AttachRaw() {
    if (auto raw = RawHook())
        g_rawFailed = !raw(ThisModule(), DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((constructor)) void AttachDllMain() {
    if (g_rawFailed) {
        platform::win32::GdmReportDllAttach(ThisModule(), FALSE, "_pRawDllMain");
        return;
    }
    if (!DllMain)
        return;
    __cxa_atexit(&DetachDllMain, nullptr, &__dso_handle);
    platform::win32::GdmReportDllAttach(
        ThisModule(), DllMain(ThisModule(), DLL_PROCESS_ATTACH, nullptr), "DllMain");
}

__attribute__((destructor(101))) void DetachRaw() {
    if (auto raw = RawHook())
        raw(ThisModule(), DLL_PROCESS_DETACH, nullptr);
}

} // namespace
