// Loading the library explicitly, as a host that does not link it does: the control's
// runtime class becomes findable by name while the library is loaded, and a failing
// extension-module initialisation fails the load.
#include <afxwin.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Set by a test to make the next extension-module initialisation fail.
bool g_failExtensionInit = false;
int g_extensionInits = 0;

} // namespace

// This program defines AfxInitExtensionModule itself and exports its symbols, so that the
// dynamic linker binds the library entry's call here rather than in MFC. Every call goes on
// to MFC's; a failing one passes no module handle, which MFC refuses as it refuses any
// module it cannot initialise, after taking back the library's runtime classes.
BOOL AFXAPI AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule) {
    using Init = BOOL(AFXAPI*)(AFX_EXTENSION_MODULE&, HMODULE);
    static const Init next = [] {
        Dl_info info = {};
        ::dladdr(reinterpret_cast<void*>(&AfxInitExtensionModule), &info);
        return reinterpret_cast<Init>(::dlsym(RTLD_NEXT, info.dli_sname));
    }();
    ++g_extensionInits;
    return next(state, g_failExtensionInit ? NULL : hModule);
}

namespace {

TEST(ModuleLoadTest, LoadingMakesTheRuntimeClassFindable) {
    EXPECT_EQ(nullptr, CRuntimeClass::FromName("CGlassDefectMap"));

    HINSTANCE hLibrary = AfxLoadLibrary(GDM_LIBRARY_PATH);
    ASSERT_NE(nullptr, hLibrary);
    CRuntimeClass* pClass = CRuntimeClass::FromName("CGlassDefectMap");
    ASSERT_NE(nullptr, pClass);
    EXPECT_STREQ("CGlassDefectMap", pClass->m_lpszClassName);
    EXPECT_TRUE(pClass->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(pClass->IsDerivedFrom(RUNTIME_CLASS(CWinApp)));
    // Not dynamically creatable: hosts construct it themselves.
    EXPECT_EQ(nullptr, pClass->CreateObject());

    EXPECT_TRUE(AfxFreeLibrary(hLibrary));
    EXPECT_EQ(nullptr, CRuntimeClass::FromName("CGlassDefectMap"));
}

// An entry whose AfxInitExtensionModule fails reports the failure: the load fails, and the
// library's runtime class is nowhere to be found. Nothing of it stays behind: the next load
// initialises the module afresh and works.
TEST(ModuleLoadTest, FailingExtensionInitialisationFailsTheLoad) {
    g_failExtensionInit = true;
    g_extensionInits = 0;
    HINSTANCE hFailed = AfxLoadLibrary(GDM_LIBRARY_PATH);
    g_failExtensionInit = false;
    EXPECT_EQ(nullptr, hFailed);
    EXPECT_EQ(1, g_extensionInits);
    EXPECT_EQ(nullptr, CRuntimeClass::FromName("CGlassDefectMap"));
    if (hFailed != nullptr)
        AfxFreeLibrary(hFailed);

    HINSTANCE hLibrary = AfxLoadLibrary(GDM_LIBRARY_PATH);
    ASSERT_NE(nullptr, hLibrary);
    EXPECT_EQ(2, g_extensionInits);
    EXPECT_NE(nullptr, CRuntimeClass::FromName("CGlassDefectMap"));
    EXPECT_TRUE(AfxFreeLibrary(hLibrary));
    EXPECT_EQ(nullptr, CRuntimeClass::FromName("CGlassDefectMap"));
}

} // namespace
