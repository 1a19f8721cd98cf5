// Basic Windows types for systems that do not have the Windows SDK.
// Declared by this project from the documented Win32 type definitions; sizes follow
// the LLP64 model of 64-bit Windows (LONG and ULONG are 32 bits).
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY
#define STDMETHODCALLTYPE
// Being a macro, this can name HRESULT before the typedef further down; the type only has to exist
// where STDAPI is used.
#define STDAPI extern "C" HRESULT
#define STDAPI_(type) extern "C" type
#define DECLSPEC_NOVTABLE
#define DECLSPEC_UUID(x)
// From here on the preprocessor replaces the plain word interface everywhere, so no variable,
// parameter or member can bear that name after this header.
#define interface struct
// Only the name goes in the parentheses; the parameter list and PURE follow, as in
// STDMETHOD(Draw)(THIS_ int x) PURE.
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define PURE = 0
#define THIS_
// THIS stands for a whole empty parameter list, while THIS_ precedes a first parameter and
// therefore expands to nothing.
#define THIS void
#define CONST const
#define VOID void

#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif
#ifndef NULL
#define NULL nullptr
#endif

#define IN
#define OUT
#define OPTIONAL
#define _In_
#define _In_opt_
#define _Out_
#define _Out_opt_
#define _Inout_
#define _Outptr_
#define _Outptr_opt_
// The argument is dropped unexpanded, so it may name a parameter declared later in the same list.
#define _In_reads_(n)
#define _In_reads_opt_(n)
#define _Out_writes_(n)
#define _Out_writes_opt_(n)
#define _COM_Outptr_
#define _COM_Outptr_opt_
#define _Inout_opt_
#define _In_z_
#define _In_opt_z_
#define _Out_writes_z_(n)
#define _Out_writes_to_(n, c)
#define _Out_writes_bytes_(n)
#define _In_reads_bytes_(n)
#define _Outptr_result_maybenull_
#define _Ret_maybenull_
#define _Field_size_(n)
#define _Field_size_opt_(n)
#define _Check_return_
#define _Success_(x)
#define _Reserved_

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int INT;
// Fixed at 32 bits because the built-in long has 64 on LP64 systems, which would change structure
// layouts and wraparound.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint32_t UINT32;
typedef int32_t INT32;
typedef uint64_t UINT64;
typedef uint8_t UINT8;
typedef uint16_t UINT16;
typedef float FLOAT;
typedef char CHAR;
typedef unsigned char UCHAR;
// UTF-16 units as on Windows, whatever the width of wchar_t; literals for these strings need the u
// prefix, not L.
typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef char* PSTR;
typedef const char* PCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BOOL* LPBOOL;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef BOOL* PBOOL;
typedef WORD* LPWORD;
typedef DWORD* PDWORD;
typedef int* LPINT;
typedef UINT* LPUINT;
typedef INT* PINT;
typedef UINT* PUINT;
typedef FLOAT* PFLOAT;
// One byte, unlike the int-sized BOOL, so pointers to the two are not interchangeable.
typedef BYTE BOOLEAN;
// Signed, so a code with the top bit set, such as 0x80004005, is negative and tests as a failure.
typedef int32_t HRESULT;

typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef DWORD_PTR* PDWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef LONG_PTR SSIZE_T;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;

typedef void* HANDLE;
// Each handle gets its own dummy struct, so passing an HDC for an HWND fails to compile, yet both
// still convert implicitly to HANDLE.
#define DECLARE_HANDLE(name)                                                                       \
    struct name##__ {                                                                              \
        int unused;                                                                                \
    };                                                                                             \
    typedef struct name##__* name
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HHOOK);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HRGN);
DECLARE_HANDLE(HPALETTE);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HMONITOR);
DECLARE_HANDLE(HKEY);
typedef void* HGDIOBJ;
// The same type as HICON, so overloads cannot tell the two apart.
typedef HICON HCURSOR;
typedef HINSTANCE HMODULE;
typedef DWORD COLORREF;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *PSIZE, *LPSIZE;

typedef struct tagPOINTS {
    SHORT x;
    SHORT y;
} POINTS;

#define MAKEWORD(a, b)                                                                             \
    ((WORD)(((BYTE)(((DWORD_PTR)(a)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR)(b)) & 0xff))) << 8))
// The high half is widened to DWORD before the shift, since a promoted int would overflow from
// 0x8000 up; MAKELONG(1, 0x8000) has the bits 0x80000001, a negative LONG.
#define MAKELONG(a, b)                                                                             \
    ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff)))     \
                                                      << 16))
// The result is unsigned: a packed coordinate of -1 reads as 65535 unless it is first cast to
// short.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
// Red takes the lowest byte, so RGB(255, 128, 0) is 0x000080FF; each component is cut to a byte,
// and 256 becomes 0.
#define RGB(r, g, b)                                                                               \
    ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
// The WORD cast drops blue before the shift: 0x000080FF gives 0x80FF, then 0x80.
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
