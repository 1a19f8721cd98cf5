// COM's apartment and activation functions.
#pragma once

#include "unknwn.h"

#include <type_traits>

// COINIT_MULTITHREADED is zero, the absence of the apartment bit, so it cannot be tested with a
// bitwise and; check that COINIT_APARTMENTTHREADED is clear instead.
typedef enum tagCOINIT {
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_MULTITHREADED = 0x0,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
} COINIT;

typedef enum tagCLSCTX {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
} CLSCTX;
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
// The four bits together give 0x17; 0x8 is not among them.
#define CLSCTX_ALL                                                                                 \
    (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

extern "C" {
// Under COM's rules each successful initialization on a thread, S_FALSE included, needs its own
// CoUninitialize on that same thread.
HRESULT WINAPI CoInitialize(LPVOID pvReserved);
HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
void WINAPI CoUninitialize();
// A created object arrives in ppv with a reference that the caller must Release. riid has to match
// the pointer type behind ppv, which IID_PPV_ARGS ensures by deriving both from one argument.
HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                REFIID riid, LPVOID* ppv);
}

// The interface identifier and the output pointer of a typed interface pointer, as one
// argument pair: CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&p)).
#define IID_PPV_ARGS(pp)                                                                           \
    InterfaceTraits<                                                                               \
        std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>>>::iid,   \
        reinterpret_cast<void**>(pp)
