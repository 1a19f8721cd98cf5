// GUID and its aliases, with comparison, as documented for COM.
#pragma once

#include <cstring>

#include "minwindef.h"

typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;

typedef GUID IID;
typedef GUID CLSID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
inline bool operator==(REFGUID a, REFGUID b) {
    return IsEqualGUID(a, b);
}
inline bool operator!=(REFGUID a, REFGUID b) {
    return !IsEqualGUID(a, b);
}

// Defines a GUID constant in every translation unit that includes the header;
// inline variables give them one address across the program.
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                               \
    inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

// __uuidof(T) for the interfaces this layer declares, given as a type: each interface
// names its IID through DECLARE_INTERFACE_IID below.
template <class T> struct InterfaceTraits;
#define __uuidof(T) (InterfaceTraits<T>::iid)
#define DECLARE_INTERFACE_IID(iface, iidname)                                                      \
    template <> struct InterfaceTraits<iface> { static constexpr const GUID& iid = iidname; }
