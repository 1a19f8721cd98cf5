// The class registry and CoCreateInstance. Only in-process servers exist here.
#include "com/com_private.h"

#include "common/seam.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

using namespace platform;

namespace platform::com {

namespace {

// Orders GUIDs by their raw bytes. The order carries no meaning, but it is strict, and two keys
// count as equal only when all 16 bytes match, which is what the map needs.
struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const {
        return std::memcmp(&a, &b, sizeof(GUID)) < 0;
    }
};

struct Registry {
    std::mutex mutex;
    std::map<GUID, ClassFactoryFn, GuidLess> classes;
};

// Built on first use, because ClassRegistration calls in from static initializers, whose order
// across files is not fixed. It is never deleted, so calls made during static destruction still
// find a live map and mutex.
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

} // namespace

void RegisterComClass(REFCLSID clsid, ClassFactoryFn create) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.classes[clsid] = create;
}

void UnregisterComClass(REFCLSID clsid) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.classes.erase(clsid);
}

// Null means not registered. The lock covers only the lookup, so the caller runs the factory
// unlocked, and a factory may use the registry itself without deadlocking on the non-recursive
// mutex.
ClassFactoryFn FindComClass(REFCLSID clsid) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.classes.find(clsid);
    return it == r.classes.end() ? nullptr : it->second;
}

std::string GuidText(REFGUID g) {
    // The text takes 38 characters, 32 digits, 4 dashes and 2 braces, plus the terminator.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

} // namespace platform::com

namespace {

HRESULT Create(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // The count belongs to the calling thread; an apartment entered on another thread does not
    // help.
    if (seam::ThreadComInitCount() == 0)
        return CO_E_NOTINITIALIZED;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    com::ClassFactoryFn create = com::FindComClass(rclsid);
    // Other context bits are ignored: CLSCTX_ALL passes, while CLSCTX_LOCAL_SERVER alone fails
    // like an unknown class.
    if (!create || !(dwClsContext & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    return create(riid, ppv);
}

} // namespace

extern "C" {

// Journal: object = null; result = the HRESULT; values = dwClsContext; text
// "clsid={...} iid={...} outer=null|set ppv=null|set". A fault returns the injected
// HRESULT with *ppv null.
HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                REFIID riid, LPVOID* ppv) {
    seam::Entry entry("CoCreateInstance", nullptr);
    entry.Value(dwClsContext);
    if (entry.Journal())
        entry.Note("clsid=" + com::GuidText(rclsid) + " iid=" + com::GuidText(riid))
            .Note(pUnkOuter ? " outer=set" : " outer=null")
            .Note(ppv ? " ppv=set" : " ppv=null");
    HRESULT hr = static_cast<HRESULT>(entry.Fault());
    // An injected fault skips Create, so the output must be cleared here.
    if (hr) {
        if (ppv)
            *ppv = nullptr;
    } else {
        hr = Create(rclsid, pUnkOuter, dwClsContext, riid, ppv);
    }
    return entry.Return(hr);
}

} // extern "C"
