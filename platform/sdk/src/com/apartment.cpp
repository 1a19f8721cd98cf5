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
    seam::Entry entry("CoInitialize", nullptr);
    entry.Note(pvReserved ? "reserved=set" : "reserved=null");
    HRESULT hr = static_cast<HRESULT>(entry.Fault());
    if (!hr)
        hr = Initialize(pvReserved, COINIT_APARTMENTTHREADED);
    return entry.Return(hr);
}

// Journal: object = null; result = the HRESULT; values = dwCoInit; text as CoInitialize.
HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
    seam::Entry entry("CoInitializeEx", nullptr);
    entry.Value(dwCoInit).Note(pvReserved ? "reserved=set" : "reserved=null");
    HRESULT hr = static_cast<HRESULT>(entry.Fault());
    if (!hr)
        hr = Initialize(pvReserved, dwCoInit);
    return entry.Return(hr);
}

// Journal: object = null; result = 0; text "count=<apartment count after the call>".
// A fault makes the call do nothing.
void WINAPI CoUninitialize() {
    seam::Entry entry("CoUninitialize", nullptr);
    int& count = seam::ThreadComInitCount();
    if (!entry.Fault() && count > 0) {
        if (--count == 0)
            t_mode = 0;
    }
    entry.Notef("count=%d", count);
}

} // extern "C"
