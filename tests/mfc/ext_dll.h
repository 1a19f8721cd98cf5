// The class that each build of the test extension library exports (the name differs per
// build, so that a failed build's class can be told from a working one's).
#pragma once

#include <afxwin.h>

#ifndef EXT_DLL_CLASS
#define EXT_DLL_CLASS CExtTestWnd
#endif

// One level of indirection, so that the class name is expanded before the macros paste it.
#define EXT_DECLARE_DYNAMIC(name) DECLARE_DYNAMIC(name)
#define EXT_IMPLEMENT_DYNAMIC(name, base) IMPLEMENT_DYNAMIC(name, base)

class AFX_EXT_CLASS EXT_DLL_CLASS : public CWnd {
    EXT_DECLARE_DYNAMIC(EXT_DLL_CLASS)
};
