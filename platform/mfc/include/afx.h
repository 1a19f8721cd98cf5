// The core of the MFC subset: character types, diagnostics, CObject with its runtime-class
// records, and the narrow CString.
//
// This layer is written against the Win32 calls only, so it builds the same over this
// platform's window manager and over a real one. Everything the rest of the subset needs
// from the process (the module state, the class lists) lives in libGlassMfc, one copy per
// process, shared by the host and every extension library it loads.
#pragma once

#include <windows.h>

#include <cassert>
#include <cstdarg>
#include <cstddef>

// Character-set names of a multi-byte build: TCHAR is char throughout.
#ifndef _TCHAR_DEFINED
#define _TCHAR_DEFINED
typedef char TCHAR;
typedef char* LPTSTR;
typedef const char* LPCTSTR;
#endif
#ifndef _T
#define _T(x) x
#endif
#ifndef _TEXT
#define _TEXT(x) x
#endif
#ifndef TEXT
#define TEXT(x) x
#endif

#ifndef PASCAL
#define PASCAL
#endif
#define AFXAPI
#define AFX_CDECL
#define AFX_DATA
#define AFX_MSG_CALL
#define AFX_COMDAT
#define AFX_NOVTABLE
#define afx_msg

// Exports across shared libraries. An extension library marks what it exports with
// AFX_EXT_CLASS, AFX_EXT_API and AFX_EXT_DATA; the MFC subset, a shared library of its
// own (GlassMfc), marks its classes and functions with GLASSMFC_API.
#ifdef _WIN32
// On Windows a mark exports while its library builds (_AFXEXT for an extension library,
// GLASSMFC_BUILD for the subset) and imports everywhere else that includes the header.
#define AFX_CLASS_EXPORT __declspec(dllexport)
#define AFX_CLASS_IMPORT __declspec(dllimport)
#define AFX_API_EXPORT __declspec(dllexport)
#define AFX_API_IMPORT __declspec(dllimport)
#define AFX_DATA_EXPORT __declspec(dllexport)
#define AFX_DATA_IMPORT __declspec(dllimport)
#ifdef _AFXEXT
#define AFX_EXT_CLASS AFX_CLASS_EXPORT
#define AFX_EXT_API AFX_API_EXPORT
#define AFX_EXT_DATA AFX_DATA_EXPORT
#else
#define AFX_EXT_CLASS AFX_CLASS_IMPORT
#define AFX_EXT_API AFX_API_IMPORT
#define AFX_EXT_DATA AFX_DATA_IMPORT
#endif
#ifdef GLASSMFC_BUILD
#define GLASSMFC_API __declspec(dllexport)
#else
#define GLASSMFC_API __declspec(dllimport)
#endif
#else
// On ELF systems an exported class needs its members, static data, virtual table and
// runtime-class record visible to the host: default visibility, whichever side of the
// boundary includes the header.
#define AFX_CLASS_EXPORT __attribute__((visibility("default")))
#define AFX_CLASS_IMPORT __attribute__((visibility("default")))
#define AFX_API_EXPORT __attribute__((visibility("default")))
#define AFX_API_IMPORT __attribute__((visibility("default")))
#define AFX_DATA_EXPORT __attribute__((visibility("default")))
#define AFX_DATA_IMPORT __attribute__((visibility("default")))
#define AFX_EXT_CLASS __attribute__((visibility("default")))
#define AFX_EXT_API __attribute__((visibility("default")))
#define AFX_EXT_DATA __attribute__((visibility("default")))
#define GLASSMFC_API __attribute__((visibility("default")))
#endif
#define AFX_EXT_DATADEF

// Diagnostics. Debug builds check ASSERT conditions with the C assertion; VERIFY always
// evaluates its expression; TRACE writes nothing.
#ifdef NDEBUG
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#else
#define ASSERT(f) assert(f)
#define VERIFY(f) assert(f)
#endif
#define ASSERT_VALID(pOb) ASSERT((pOb) != NULL)
#define ASSERT_KINDOF(class_name, object) ASSERT((object)->IsKindOf(RUNTIME_CLASS(class_name)))
#define ASSERT_POINTER(p, type) ASSERT((p) != NULL)
#define ENSURE(cond) ASSERT(cond)
#define ENSURE_VALID(pOb) ASSERT_VALID(pOb)
#define UNUSED(x) ((void)(x))
#define UNUSED_ALWAYS(x) ((void)(x))
inline void AFX_CDECL AfxTrace(LPCTSTR, ...) {}
#define TRACE(...) ((void)0)
#define TRACE0(sz) ((void)0)
#define TRACE1(sz, p1) ((void)0)
#define TRACE2(sz, p1, p2) ((void)0)
#define TRACE3(sz, p1, p2, p3) ((void)0)

class CObject;
class CArchive;
class CDumpContext;
struct CRuntimeClass;
struct AFX_CLASSINIT;

// ---------------------------------------------------------------------------------------
// Runtime classes.

// One static record per class that declares DECLARE_DYNAMIC or DECLARE_DYNCREATE. The
// records of a module are chained through m_pNextClass into the class list of the module
// state (or of the extension library that owns them), where CRuntimeClass::FromName looks.
struct GLASSMFC_API CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;                        // 0xFFFF for classes that cannot be serialized
    CObject*(PASCAL* m_pfnCreateObject)(); // null when the class is not dynamically creatable
    CRuntimeClass*(PASCAL* m_pfnGetBaseClass)();
    CRuntimeClass* m_pNextClass;
    const AFX_CLASSINIT* m_pClassInit;

    // A new object of the class, or null when the class has no creation function or the
    // creation fails.
    CObject* CreateObject();
    // True when this class is pBaseClass or derives from it.
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

    // The runtime class of that name among the classes of the process: those of the host
    // and of MFC itself first, then those of each extension library in the module chain.
    static CRuntimeClass* PASCAL FromName(LPCSTR lpszClassName);
    static CObject* PASCAL CreateObject(LPCSTR lpszClassName);
};

// A static object of this type enters a runtime class into the class list of the current
// module state when the module's static constructors run, and takes it out of whatever
// list holds it when the module's static destructors run.
struct GLASSMFC_API AFX_CLASSINIT {
    explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
    ~AFX_CLASSINIT();
    AFX_CLASSINIT(const AFX_CLASSINIT&) = delete;
    AFX_CLASSINIT& operator=(const AFX_CLASSINIT&) = delete;

private:
    CRuntimeClass* m_pClass;
};

GLASSMFC_API void AFXAPI AfxClassInit(CRuntimeClass* pNewClass);
GLASSMFC_API CRuntimeClass* AFXAPI AfxClassForName(LPCSTR lpszClassName);

// The virtual functions that the class macros declare carry no `override`, as hosts
// written for MFC expect; clang's warning about a class that marks only some of its
// overrides is silenced for those declarations alone.
#ifdef __clang__
#define AFX_MACRO_OVERRIDES_BEGIN                                                                  \
    _Pragma("clang diagnostic push")                                                               \
        _Pragma("clang diagnostic ignored \"-Winconsistent-missing-override\"")
#define AFX_MACRO_OVERRIDES_END _Pragma("clang diagnostic pop")
#else
#define AFX_MACRO_OVERRIDES_BEGIN
#define AFX_MACRO_OVERRIDES_END
#endif

#define _RUNTIME_CLASS(class_name) (&class_name::class##class_name)
#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

// The declaration of a class's runtime record. The record is not const: its list link is
// written when the class is registered, which a read-only record would not allow.
#define DECLARE_DYNAMIC(class_name)                                                                \
protected:                                                                                         \
    static CRuntimeClass* PASCAL _GetBaseClass();                                                  \
                                                                                                   \
public:                                                                                            \
    static CRuntimeClass class##class_name;                                                        \
    static CRuntimeClass* PASCAL GetThisClass();                                                   \
    AFX_MACRO_OVERRIDES_BEGIN                                                                      \
    virtual CRuntimeClass* GetRuntimeClass() const;                                                \
    AFX_MACRO_OVERRIDES_END

#define DECLARE_DYNCREATE(class_name)                                                              \
    DECLARE_DYNAMIC(class_name)                                                                    \
    static CObject* PASCAL CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew, class_init)           \
    CRuntimeClass* PASCAL class_name::_GetBaseClass() {                                            \
        return RUNTIME_CLASS(base_class_name);                                                     \
    }                                                                                              \
    AFX_COMDAT CRuntimeClass class_name::class##class_name = {                                     \
        #class_name, sizeof(class class_name), wSchema, pfnNew, &class_name::_GetBaseClass, NULL,  \
        class_init};                                                                               \
    CRuntimeClass* PASCAL class_name::GetThisClass() {                                             \
        return _RUNTIME_CLASS(class_name);                                                         \
    }                                                                                              \
    CRuntimeClass* class_name::GetRuntimeClass() const {                                           \
        return _RUNTIME_CLASS(class_name);                                                         \
    }                                                                                              \
    static AFX_CLASSINIT _init_##class_name(_RUNTIME_CLASS(class_name));

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                             \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, NULL, NULL)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                           \
    CObject* PASCAL class_name::CreateObject() {                                                   \
        return new class_name;                                                                     \
    }                                                                                              \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject, NULL)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                     \
    CObject* PASCAL class_name::CreateObject() {                                                   \
        return new class_name;                                                                     \
    }                                                                                              \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject, NULL)

// ---------------------------------------------------------------------------------------
// CObject: the root of the class tree, with runtime-class identity.
class GLASSMFC_API CObject {
public:
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;

protected:
    CObject() = default;

private:
    // Objects of the tree are not copyable unless a class says so itself.
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

public:
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const;
    virtual void Dump(CDumpContext& dc) const;

    BOOL IsSerializable() const;
    BOOL IsKindOf(const CRuntimeClass* pClass) const;

    static CRuntimeClass classCObject;
    static CRuntimeClass* PASCAL GetThisClass();
    static CRuntimeClass* PASCAL _GetBaseClass();
};

// ---------------------------------------------------------------------------------------
// CString: a narrow string value. Copies are deep, so no two objects ever share storage;
// the empty string needs no allocation.
class GLASSMFC_API CString {
public:
    typedef char XCHAR;
    typedef char* PXSTR;
    typedef const char* PCXSTR;

    CString() noexcept;
    CString(const CString& str);
    CString(CString&& str) noexcept;
    CString(LPCSTR psz);
    CString(LPCSTR pch, int nLength);
    CString(char ch, int nRepeat = 1);
    ~CString();

    CString& operator=(const CString& str);
    CString& operator=(CString&& str) noexcept;
    CString& operator=(LPCSTR psz);
    CString& operator=(char ch);

    CString& operator+=(const CString& str);
    CString& operator+=(LPCSTR psz);
    CString& operator+=(char ch);

    int GetLength() const noexcept;
    BOOL IsEmpty() const noexcept { return GetLength() == 0; }
    void Empty();
    PCXSTR GetString() const noexcept { return m_pszData; }
    operator PCXSTR() const noexcept { return m_pszData; }
    char GetAt(int iChar) const;
    void SetAt(int iChar, char ch);
    char operator[](int iChar) const { return GetAt(iChar); }

    // printf-style formatting into this string (Format) or onto its end (AppendFormat).
    // A CString argument is passed as its characters (GetString() or a cast to LPCSTR):
    // C++ compilers other than Microsoft's do not pass class objects through "...".
    void AFX_CDECL Format(LPCSTR pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void AFX_CDECL AppendFormat(LPCSTR pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(LPCSTR pszFormat, va_list args);
    void AppendFormatV(LPCSTR pszFormat, va_list args);

    void Append(LPCSTR psz);
    void Append(LPCSTR psz, int nLength);
    void AppendChar(char ch);

    // Direct access to the characters. GetBuffer(n) makes room for at least n characters
    // and a terminating zero; ReleaseBuffer(-1) takes the length up to the first zero,
    // ReleaseBuffer(n) sets it to n.
    PXSTR GetBuffer();
    PXSTR GetBuffer(int nMinBufferLength);
    PXSTR GetBufferSetLength(int nLength);
    void ReleaseBuffer(int nNewLength = -1);
    void ReleaseBufferSetLength(int nNewLength) { ReleaseBuffer(nNewLength); }
    void Preallocate(int nLength);
    void FreeExtra() {}

    int Compare(LPCSTR psz) const;
    int CompareNoCase(LPCSTR psz) const;
    int Find(char ch, int iStart = 0) const;
    int Find(LPCSTR pszSub, int iStart = 0) const;
    int ReverseFind(char ch) const;

    CString Left(int nCount) const;
    CString Mid(int iFirst) const;
    CString Mid(int iFirst, int nCount) const;
    CString Right(int nCount) const;
    CString& MakeUpper();
    CString& MakeLower();
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();

    friend CString operator+(const CString& str1, const CString& str2);
    friend CString operator+(const CString& str1, LPCSTR psz2);
    friend CString operator+(LPCSTR psz1, const CString& str2);
    friend CString operator+(const CString& str1, char ch2);
    friend CString operator+(char ch1, const CString& str2);

private:
    // The characters are preceded by a header holding the length and the capacity; the
    // shared empty header has capacity 0 and is never written.
    struct Data {
        int nDataLength;
        int nAllocLength;
        char* chars() { return reinterpret_cast<char*>(this + 1); }
    };
    Data* GetData() const noexcept { return reinterpret_cast<Data*>(m_pszData) - 1; }
    void Reserve(int nLength, bool bKeep);
    void SetLength(int nLength);
    void Assign(LPCSTR pch, int nLength);

    PXSTR m_pszData;
};

// The concatenations again, as the library's exports (a class's export does not cover
// its friends).
GLASSMFC_API CString operator+(const CString& str1, const CString& str2);
GLASSMFC_API CString operator+(const CString& str1, LPCSTR psz2);
GLASSMFC_API CString operator+(LPCSTR psz1, const CString& str2);
GLASSMFC_API CString operator+(const CString& str1, char ch2);
GLASSMFC_API CString operator+(char ch1, const CString& str2);

inline bool operator==(const CString& a, const CString& b) {
    return a.Compare(b) == 0;
}
inline bool operator==(const CString& a, LPCSTR b) {
    return a.Compare(b) == 0;
}
inline bool operator==(LPCSTR a, const CString& b) {
    return b.Compare(a) == 0;
}
inline bool operator!=(const CString& a, const CString& b) {
    return a.Compare(b) != 0;
}
inline bool operator!=(const CString& a, LPCSTR b) {
    return a.Compare(b) != 0;
}
inline bool operator!=(LPCSTR a, const CString& b) {
    return b.Compare(a) != 0;
}
inline bool operator<(const CString& a, const CString& b) {
    return a.Compare(b) < 0;
}
inline bool operator<(const CString& a, LPCSTR b) {
    return a.Compare(b) < 0;
}
inline bool operator<(LPCSTR a, const CString& b) {
    return b.Compare(a) > 0;
}
inline bool operator>(const CString& a, const CString& b) {
    return a.Compare(b) > 0;
}
inline bool operator>(const CString& a, LPCSTR b) {
    return a.Compare(b) > 0;
}
inline bool operator>(LPCSTR a, const CString& b) {
    return b.Compare(a) < 0;
}
inline bool operator<=(const CString& a, const CString& b) {
    return a.Compare(b) <= 0;
}
inline bool operator>=(const CString& a, const CString& b) {
    return a.Compare(b) >= 0;
}

typedef CString CStringA;
