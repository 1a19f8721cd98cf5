// COM apartments, one per thread: CoInitializeEx enters one (S_OK), enters it again
// (S_FALSE, counted) when the thread already has one of the same kind, and refuses a
// different kind (RPC_E_CHANGED_MODE, not counted); each counted call is balanced by a
// CoUninitialize, and the last one leaves the apartment.
#include "com/com_private.h"

#include "common/seam.h"

using namespace platform;

namespace {

thread_local DWORD t_mode = 0; // COINIT_APARTMENTTHREADED or COINIT_MULTITHREADED while initialised

HRESULT Initialize(LPVOID pvReserved, DWORD dwCoInit) {
    if (pvReserved)
        return E_INVALIDARG;
    int& count = seam::ThreadComInitCount();
    DWORD mode = dwCoInit & COINIT_APARTMENTTHREADED;
    if (count > 0) {
        if (mode != t_mode)
            return RPC_E_CHANGED_MODE;
        ++count;
        return S_FALSE;
    }
    t_mode = mode;
    count = 1;
    return S_OK;
}

} // namespace

extern "C" {

// Journal: object = null; result = the HRESULT; no values; text "reserved=null" or
// "reserved=<pointer>". A fault returns the injected HRESULT and initialises nothing.
HRESULT WINAPI CoInitialize(LPVOID pvReserved) {
    HRESULT hr = static_cast<HRESULT>(seam::Fault("CoInitialize"));
    if (!hr)
        hr = Initialize(pvReserved, COINIT_APARTMENTTHREADED);
    if (seam::JournalOn())
        seam::Record("CoInitialize", nullptr, hr, {},
                     pvReserved ? "reserved=set" : "reserved=null");
    return hr;
}

// Journal: object = null; result = the HRESULT; values = dwCoInit; text as CoInitialize.
HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
    HRESULT hr = static_cast<HRESULT>(seam::Fault("CoInitializeEx"));
    if (!hr)
        hr = Initialize(pvReserved, dwCoInit);
    if (seam::JournalOn())
        seam::Record("CoInitializeEx", nullptr, hr, {double(dwCoInit)},
                     pvReserved ? "reserved=set" : "reserved=null");
    return hr;
}

// Journal: object = null; result = 0; text "count=<apartment count after the call>".
// A fault makes the call do nothing.
void WINAPI CoUninitialize() {
    int& count = seam::ThreadComInitCount();
    if (!seam::Fault("CoUninitialize") && count > 0) {
        if (--count == 0)
            t_mode = 0;
    }
    if (seam::JournalOn())
        seam::Record("CoUninitialize", nullptr, 0, {}, "count=" + std::to_string(count));
}

} // extern "C"
