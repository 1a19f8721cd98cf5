// Threads, time and the per-thread last error.
#include "win32/win32_private.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
thread_local DWORD t_threadId = 0;
} // namespace

extern "C" {

// The kernel's thread id: unique among live threads, like a Win32 thread id, and the
// number debuggers and `ps -L` show.
DWORD WINAPI GetCurrentThreadId() {
    if (t_threadId == 0)
        t_threadId = static_cast<DWORD>(syscall(SYS_gettid));
    return t_threadId;
}

DWORD WINAPI GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

HANDLE WINAPI GetCurrentProcess() {
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1));
}

// From the kernel's affinity of the process's main thread (the one `taskset -p` sets, and
// which threads started later inherit): processor n is bit n, for the first 64 processors
// as in one Windows processor group. The system's mask holds every processor configured.
BOOL WINAPI GetProcessAffinityMask(HANDLE hProcess, PDWORD_PTR lpProcessAffinityMask,
                                   PDWORD_PTR lpSystemAffinityMask) {
    if (hProcess != GetCurrentProcess()) {
        t_lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    if (!lpProcessAffinityMask || !lpSystemAffinityMask) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    constexpr int kBits = static_cast<int>(sizeof(DWORD_PTR) * 8);
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(getpid(), sizeof set, &set) != 0) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    DWORD_PTR process = 0;
    for (int n = 0; n < kBits; ++n)
        if (CPU_ISSET(n, &set))
            process |= DWORD_PTR(1) << n;
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    DWORD_PTR system = 0;
    for (long n = 0; n < (std::min)(configured, static_cast<long>(kBits)); ++n)
        system |= DWORD_PTR(1) << n;
    *lpProcessAffinityMask = process;
    *lpSystemAffinityMask = system | process;
    return TRUE;
}

DWORD WINAPI GetLastError() {
    return t_lastError;
}

void WINAPI SetLastError(DWORD dwErrCode) {
    t_lastError = dwErrCode;
}

void WINAPI Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == INFINITE) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

ULONGLONG WINAPI GetTickCount64() {
    using namespace std::chrono;
    return static_cast<ULONGLONG>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DWORD WINAPI GetTickCount() {
    return static_cast<DWORD>(GetTickCount64());
}

} // extern "C"

namespace platform::win32 {

DWORD LastErrorFromFault(long hr) {
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32 && hr < 0)
        return static_cast<DWORD>(HRESULT_CODE(hr));
    return ERROR_INVALID_PARAMETER;
}

} // namespace platform::win32
