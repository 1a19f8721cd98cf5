// Extension libraries loaded at run time: the raw entry hook, AfxInitExtensionModule and
// CDynLinkLibrary put a library's classes and factories into its own place in the module
// chain, where lookup by name finds them; unloading takes them out; a library whose entry
// point fails does not load and leaves the host's lists as they were.
#include <afxwin.h>

#include <gtest/gtest.h>

#include "mfc_private.h"

namespace {

struct ModuleSnapshot {
    CRuntimeClass* classHead;
    COleObjectFactory* factoryHead;
    CDynLinkLibrary* libraryHead;
    bool pending;
};

ModuleSnapshot Snapshot() {
    AFX_MODULE_STATE* s = AfxGetModuleState();
    return {s->m_classList, s->m_factoryList, s->m_libraryList, mfc::ClassInitPending(s)};
}

void ExpectUnchanged(const ModuleSnapshot& before) {
    const ModuleSnapshot now = Snapshot();
    EXPECT_EQ(before.classHead, now.classHead);
    EXPECT_EQ(before.factoryHead, now.factoryHead);
    EXPECT_EQ(before.libraryHead, now.libraryHead);
    EXPECT_FALSE(now.pending);
}

typedef int (*ExtDllStateFn)(int);

TEST(ExtensionModule, LoadedLibraryEntersTheChainAndLeavesItOnFree) {
    ASSERT_EQ(nullptr, CRuntimeClass::FromName("CExtTestWnd"));
    const ModuleSnapshot before = Snapshot();

    HINSTANCE hLib = AfxLoadLibrary(MFC_TEST_EXT_DLL);
    ASSERT_NE(nullptr, hLib);

    CRuntimeClass* pClass = CRuntimeClass::FromName("CExtTestWnd");
    ASSERT_NE(nullptr, pClass);
    EXPECT_STREQ("CExtTestWnd", pClass->m_lpszClassName);
    EXPECT_TRUE(pClass->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
    EXPECT_EQ(nullptr, pClass->m_pfnCreateObject);

    // The host's own lists are as they were; the library is the new head of the chain,
    // holding its class and its factory.
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    EXPECT_EQ(before.classHead, pState->m_classList.GetHead());
    EXPECT_EQ(before.factoryHead, pState->m_factoryList.GetHead());
    EXPECT_FALSE(mfc::ClassInitPending(pState));
    CDynLinkLibrary* pDLL = pState->m_libraryList;
    ASSERT_NE(nullptr, pDLL);
    EXPECT_EQ(before.libraryHead, pDLL->m_pNextDLL);
    EXPECT_EQ(pClass, pDLL->m_classList.GetHead());
    EXPECT_EQ(nullptr, pClass->m_pNextClass);
    ASSERT_NE(nullptr, pDLL->m_factoryList.GetHead());
    EXPECT_EQ(nullptr, pDLL->m_factoryList.GetHead()->m_pNextFactory);
    EXPECT_EQ(hLib, pDLL->m_hModule);
    EXPECT_FALSE(pDLL->m_bSystem);

    // Through void (*)(), the type that converts to every function type without a warning.
    auto state = reinterpret_cast<ExtDllStateFn>(
        reinterpret_cast<void (*)()>(::GetProcAddress(hLib, "ExtDllState")));
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(TRUE, state(0)); // initialised
    EXPECT_EQ(1, state(1));    // one class of its own
    EXPECT_EQ(1, state(2));    // its factory is the library's first

    EXPECT_TRUE(AfxFreeLibrary(hLib));
    EXPECT_EQ(nullptr, CRuntimeClass::FromName("CExtTestWnd"));
    ExpectUnchanged(before);
    EXPECT_NE(nullptr, CRuntimeClass::FromName("CWnd"));
}

TEST(ExtensionModule, LibraryWhoseEntryPointFailsDoesNotLoad) {
    static const struct {
        const char* what;
        const char* path;
        const char* className;
    } cases[] = {
        {"DllMain fails before AfxInitExtensionModule", MFC_TEST_EXT_FAIL_MAIN_DLL,
         "CExtFailMainWnd"},
        {"AfxInitExtensionModule fails", MFC_TEST_EXT_FAIL_INIT_DLL, "CExtFailInitWnd"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].what);
        const ModuleSnapshot before = Snapshot();
        EXPECT_EQ(nullptr, AfxLoadLibrary(cases[i].path));
        EXPECT_EQ(nullptr, CRuntimeClass::FromName(cases[i].className));
        ExpectUnchanged(before);
        EXPECT_EQ(RUNTIME_CLASS(CWnd), CRuntimeClass::FromName("CWnd"));
        EXPECT_EQ(RUNTIME_CLASS(CWinApp), CRuntimeClass::FromName("CWinApp"));
    }

    // A working library loads normally after the failed ones.
    HINSTANCE hLib = AfxLoadLibrary(MFC_TEST_EXT_DLL);
    ASSERT_NE(nullptr, hLib);
    EXPECT_NE(nullptr, CRuntimeClass::FromName("CExtTestWnd"));
    EXPECT_TRUE(AfxFreeLibrary(hLib));
}

TEST(ExtensionModule, InitAndTermOnARecordDirectly) {
    // A record initialised twice keeps its first handle; Term removes only its own
    // libraries from the chain.
    AFX_EXTENSION_MODULE a = {FALSE, NULL, NULL, NULL, NULL};
    AFX_EXTENSION_MODULE b = {FALSE, NULL, NULL, NULL, NULL};
    HMODULE hA = reinterpret_cast<HMODULE>(0x1000);
    HMODULE hB = reinterpret_cast<HMODULE>(0x2000);
    const ModuleSnapshot before = Snapshot();

    EXPECT_FALSE(AfxInitExtensionModule(a, NULL));
    EXPECT_FALSE(a.bInitialized);
    ASSERT_TRUE(AfxInitExtensionModule(a, hA));
    EXPECT_TRUE(AfxInitExtensionModule(a, hB));
    EXPECT_EQ(hA, a.hModule);
    EXPECT_EQ(hA, a.hResource);
    ASSERT_TRUE(AfxInitExtensionModule(b, hB));

    auto* pA = new CDynLinkLibrary(a);
    auto* pB = new CDynLinkLibrary(b);
    EXPECT_EQ(pB, AfxGetModuleState()->m_libraryList.GetHead());
    EXPECT_EQ(pA, pB->m_pNextDLL);

    AfxTermExtensionModule(a);
    EXPECT_FALSE(a.bInitialized);
    EXPECT_EQ(pB, AfxGetModuleState()->m_libraryList.GetHead());
    EXPECT_EQ(before.libraryHead, pB->m_pNextDLL);
    AfxTermExtensionModule(b);
    ExpectUnchanged(before);
}

} // namespace
