// The class registry behind CoCreateInstance. Internal to the platform layer.
#pragma once

#include <objbase.h>

#include <string>

namespace platform::com {

// Makes a new object of a registered class and returns the interface `iid` of it in *ppv
// (one reference), or an error with *ppv left null.
typedef HRESULT (*ClassFactoryFn)(REFIID iid, void** ppv);

// Registers `clsid` (an in-process server); a second registration replaces the first.
void RegisterComClass(REFCLSID clsid, ClassFactoryFn create);
void UnregisterComClass(REFCLSID clsid);
ClassFactoryFn FindComClass(REFCLSID clsid);

// Registers a class from a static initializer of the file that implements it.
struct ClassRegistration {
    ClassRegistration(REFCLSID clsid, ClassFactoryFn create) { RegisterComClass(clsid, create); }
};

// Text of a GUID in registry form, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
std::string GuidText(REFGUID guid);

} // namespace platform::com
