// Modules over the dynamic loader. A module handle (HMODULE, HINSTANCE) is the address at
// which the shared object is mapped, as a Win32 module handle is the base address of its
// image; the entry glue (glass_dllcrt) passes the same value to the module's DllMain.
#include "win32/win32_private.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace platform::win32 {

namespace {

struct Loaded {
    void* handle;
    int refs;
};

std::mutex& moduleMutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::map<HMODULE, Loaded>& loaded() {
    static auto* l = new std::map<HMODULE, Loaded>;
    return *l;
}

// While LoadLibraryA runs on this thread, entry-point failures are collected here instead
// of ending the process.
thread_local int t_loadDepth = 0;
thread_local std::vector<HINSTANCE> t_failedAttach;

HMODULE BaseOfAddress(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info))
        return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

HMODULE BaseOfHandle(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return nullptr;
    return BaseOfAddress(map->l_ld);
}

std::string ExecutablePath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

struct ObjectInfo {
    HMODULE base = nullptr;
    std::string path; // empty: the executable
    bool found = false;
};

// Finds the loaded object that `match` accepts, walking the loader's list.
template <class Match> ObjectInfo FindObject(Match match) {
    struct Ctx {
        Match* match;
        ObjectInfo result;
    } ctx{&match, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* c = static_cast<Ctx*>(data);
            HMODULE base = BaseOfAddress(info->dlpi_phdr);
            std::string path = info->dlpi_name ? info->dlpi_name : "";
            if ((*c->match)(base, path)) {
                c->result = ObjectInfo{base, path, true};
                return 1;
            }
            return 0;
        },
        &ctx);
    return ctx.result;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

extern "C" void GdmReportDllAttach(HINSTANCE module, BOOL result, const char* stage) {
    if (result)
        return;
    if (t_loadDepth > 0) {
        t_failedAttach.push_back(module);
        return;
    }
    // A library that the program was linked with failed to initialise: like Win32's
    // loader, refuse to start the program.
    Dl_info info{};
    const char* name =
        module && dladdr(module, &info) && info.dli_fname ? info.dli_fname : "a library";
    std::fprintf(stderr,
                 "%s: initialisation of %s failed (%s returned FALSE); the program cannot start.\n",
                 ExecutablePath().c_str(), name, stage ? stage : "DllMain");
    std::fflush(stderr);
    _exit(127);
}

} // namespace platform::win32

using namespace platform::win32;

extern "C" {

// A bare name is looked for next to the executable first, then where the dynamic loader
// looks. The entry points of the library (and of libraries it brings in) run inside the
// call; when one of them fails, the library is unloaded again and the call fails with
// ERROR_DLL_INIT_FAILED.
HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::string> candidates;
    if (!std::strchr(lpLibFileName, '/')) {
        std::string exe = ExecutablePath();
        size_t slash = exe.rfind('/');
        if (slash != std::string::npos)
            candidates.push_back(exe.substr(0, slash + 1) + lpLibFileName);
    }
    candidates.push_back(lpLibFileName);

    void* handle = nullptr;
    size_t mark = t_failedAttach.size();
    ++t_loadDepth;
    for (const std::string& c : candidates) {
        if (c.find('/') != std::string::npos && access(c.c_str(), F_OK) != 0)
            continue;
        handle = dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle || c.find('/') != std::string::npos)
            break;
    }
    --t_loadDepth;
    bool failed = t_failedAttach.size() > mark;
    t_failedAttach.resize(mark);
    if (!handle) {
        bool exists = false;
        for (const std::string& c : candidates)
            exists = exists || (c.find('/') != std::string::npos && access(c.c_str(), F_OK) == 0);
        SetLastError(exists ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (failed) {
        dlclose(handle);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    HMODULE base = BaseOfHandle(handle);
    std::lock_guard<std::mutex> lock(moduleMutex());
    Loaded& l = loaded()[base];
    if (l.refs > 0)
        dlclose(handle); // the loader counts too; keep one of its references per module
    else
        l.handle = handle;
    ++l.refs;
    return base;
}

// Unloads when the last LoadLibraryA reference goes; the module's DllMain then gets
// DLL_PROCESS_DETACH. Only modules loaded with LoadLibraryA can be freed.
BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    void* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(moduleMutex());
        auto it = loaded().find(hLibModule);
        if (it == loaded().end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (--it->second.refs == 0) {
            handle = it->second.handle;
            loaded().erase(it);
        }
    }
    if (handle)
        dlclose(handle);
    return TRUE;
}

// Finds only what the module itself defines, as Win32 finds only what a module exports,
// not what the libraries it uses define.
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    if (!hModule || !lpProcName || (reinterpret_cast<uintptr_t>(lpProcName) >> 16) == 0) {
        SetLastError(hModule ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* handle = nullptr;
    bool temporary = false;
    {
        std::lock_guard<std::mutex> lock(moduleMutex());
        auto it = loaded().find(hModule);
        if (it != loaded().end())
            handle = it->second.handle;
    }
    if (!handle) {
        ObjectInfo o =
            FindObject([hModule](HMODULE base, const std::string&) { return base == hModule; });
        if (!o.found) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        handle = dlopen(o.path.empty() ? nullptr : o.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        temporary = handle != nullptr;
    }
    void* sym = handle ? dlsym(handle, lpProcName) : nullptr;
    if (temporary)
        dlclose(handle);
    if (!sym || BaseOfAddress(sym) != hModule) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

// Null: the executable. A name matches a loaded object's file name (with or without its
// ".so" suffix) or, when it contains a slash, its path.
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    if (!lpModuleName) {
        void* self = dlopen(nullptr, RTLD_LAZY);
        HMODULE base = self ? BaseOfHandle(self) : nullptr;
        if (self)
            dlclose(self);
        return base;
    }
    std::string want = lpModuleName;
    bool byPath = want.find('/') != std::string::npos;
    ObjectInfo o = FindObject([&](HMODULE, const std::string& path) {
        if (path.empty())
            return false;
        if (byPath)
            return path == want;
        std::string name = BaseName(path);
        return name == want || name == want + ".so" || name.rfind(want + ".so.", 0) == 0;
    });
    if (!o.found) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return o.base;
}

// As on Win32: a path that does not fit is cut to nSize - 1 characters and a zero, the
// result is nSize and the last error ERROR_INSUFFICIENT_BUFFER.
DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path;
    if (!hModule) {
        path = ExecutablePath();
    } else {
        ObjectInfo o =
            FindObject([hModule](HMODULE base, const std::string&) { return base == hModule; });
        if (!o.found) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = o.path.empty() ? ExecutablePath() : o.path;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= nSize) {
        path.copy(lpFilename, nSize - 1);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    path.copy(lpFilename, path.size());
    lpFilename[path.size()] = 0;
    return static_cast<DWORD>(path.size());
}

} // extern "C"
