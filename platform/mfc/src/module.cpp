// The module state and the chain of extension libraries: AfxInitExtensionModule,
// AfxTermExtensionModule, CDynLinkLibrary, AfxLoadLibrary and the factory records.
#include "mfc_private.h"

namespace mfc {

CRuntimeClass g_noClassInit = {"", 0, 0xFFFF, NULL, NULL, NULL, NULL};

bool ClassInitPending(const AFX_MODULE_STATE* pState) {
    return pState->m_pClassInit != &g_noClassInit;
}

void RestorePendingLists(AFX_MODULE_STATE* pState) {
    if (!ClassInitPending(pState))
        return;
    pState->m_classList.m_pHead = pState->m_pClassInit;
    pState->m_factoryList.m_pHead = pState->m_pFactoryInit;
    pState->m_pClassInit = &g_noClassInit;
    pState->m_pFactoryInit = NULL;
}

} // namespace mfc

// Constant-initialised, so that the static constructors of every module, this one's
// included, find it ready whatever their order.
static AFX_MODULE_STATE g_moduleState = {
    NULL, NULL, NULL, NULL, FALSE, FALSE, {NULL}, {NULL}, &mfc::g_noClassInit, NULL, {NULL}};

AFX_MODULE_STATE* AFXAPI AfxGetModuleState() {
    return &g_moduleState;
}
AFX_MODULE_STATE* AFXAPI AfxGetAppModuleState() {
    return &g_moduleState;
}
AFX_MODULE_STATE* AFXAPI AfxGetStaticModuleState() {
    return &g_moduleState;
}

BOOL AFXAPI AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule) {
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    // What was registered since the raw entry hook belongs to the library. Without a hook
    // (a library that did not include afxdllx.h) nothing can be told apart, and the
    // module state keeps everything.
    CRuntimeClass* pOwnClasses = NULL;
    COleObjectFactory* pOwnFactories = NULL;
    if (mfc::ClassInitPending(pState)) {
        pOwnClasses = pState->m_classList.m_pHead;
        pOwnFactories = pState->m_factoryList.m_pHead;
        mfc::RestorePendingLists(pState);
    }
    if (state.bInitialized)
        return TRUE;
    if (hModule == NULL)
        return FALSE;

    state.hModule = hModule;
    state.hResource = hModule;
    state.pFirstSharedClass = pOwnClasses;
    state.pFirstSharedFactory = pOwnFactories;
    state.bInitialized = TRUE;
    return TRUE;
}

void AFXAPI AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll) {
    if (!bAll && !state.bInitialized)
        return;
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    CDynLinkLibrary* pDLL = pState->m_libraryList;
    while (pDLL != NULL) {
        CDynLinkLibrary* pNext = pDLL->m_pNextDLL;
        if (bAll || pDLL->m_hModule == state.hModule)
            delete pDLL;
        pDLL = pNext;
    }
    state.bInitialized = FALSE;
    state.pFirstSharedClass = NULL;
    state.pFirstSharedFactory = NULL;
}

IMPLEMENT_DYNAMIC(CDynLinkLibrary, CCmdTarget)

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_classList{state.pFirstSharedClass},
      m_factoryList{state.pFirstSharedFactory}, m_bSystem(bSystem), m_pNextDLL(NULL) {
    AfxGetModuleState()->m_libraryList.AddHead(this);
}

CDynLinkLibrary::CDynLinkLibrary(HINSTANCE hModule, HINSTANCE hResource)
    : m_hModule(hModule), m_hResource(hResource), m_classList{NULL}, m_factoryList{NULL},
      m_bSystem(FALSE), m_pNextDLL(NULL) {
    AfxGetModuleState()->m_libraryList.AddHead(this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
    AfxGetModuleState()->m_libraryList.Remove(this);
}

HINSTANCE AFXAPI AfxLoadLibrary(LPCTSTR lpszModuleName) {
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    CDynLinkLibrary* pChainBefore = pState->m_libraryList;
    HINSTANCE hInst = ::LoadLibraryA(lpszModuleName);
    if (hInst == NULL) {
        // A library whose entry point failed is gone again. If it failed before
        // AfxInitExtensionModule, the host's lists are still set aside; if it failed after
        // entering the chain, its entry points into unmapped memory.
        mfc::RestorePendingLists(pState);
        while (pState->m_libraryList.m_pHead != NULL &&
               pState->m_libraryList.m_pHead != pChainBefore)
            delete pState->m_libraryList.m_pHead;
    }
    return hInst;
}

BOOL AFXAPI AfxFreeLibrary(HINSTANCE hInstLib) {
    return ::FreeLibrary(hInstLib);
}

IMPLEMENT_DYNAMIC(COleObjectFactory, CCmdTarget)

COleObjectFactory::COleObjectFactory(REFCLSID clsid, CRuntimeClass* pRuntimeClass,
                                     BOOL bMultiInstance, LPCTSTR lpszProgID)
    : m_pNextFactory(NULL), m_clsid(clsid), m_pRuntimeClass(pRuntimeClass),
      m_bMultiInstance(bMultiInstance), m_lpszProgID(lpszProgID) {
    AfxGetModuleState()->m_factoryList.AddHead(this);
}

COleObjectFactory::~COleObjectFactory() {
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    if (pState->m_factoryList.Remove(this))
        return;
    if (mfc::ClassInitPending(pState)) {
        COleObjectFactoryList pending = {pState->m_pFactoryInit};
        if (pending.Remove(this)) {
            pState->m_pFactoryInit = pending.m_pHead;
            return;
        }
    }
    for (CDynLinkLibrary* pDLL = pState->m_libraryList; pDLL != NULL; pDLL = pDLL->m_pNextDLL) {
        if (pDLL->m_factoryList.Remove(this))
            return;
    }
}
