// Threads, time and the per-thread last error.
#include "win32/win32_private.h"

#include <sys/syscall.h>
#include <unistd.h>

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
