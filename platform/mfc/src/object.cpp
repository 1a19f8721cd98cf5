// CObject and runtime classes: identity, derivation, creation by name, and registration
// into the class lists of the module state and the extension libraries.
#include "mfc_private.h"

#include <cstring>

CRuntimeClass CObject::classCObject = {
    "CObject", sizeof(CObject), 0xFFFF, NULL, &CObject::_GetBaseClass, NULL, NULL};
static AFX_CLASSINIT _init_CObject(&CObject::classCObject);

CRuntimeClass* PASCAL CObject::_GetBaseClass() {
    return NULL;
}
CRuntimeClass* PASCAL CObject::GetThisClass() {
    return &CObject::classCObject;
}
CRuntimeClass* CObject::GetRuntimeClass() const {
    return &CObject::classCObject;
}

void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}
void CObject::Dump(CDumpContext&) const {}

BOOL CObject::IsSerializable() const {
    return GetRuntimeClass()->m_wSchema != 0xFFFF;
}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const {
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

CObject* CRuntimeClass::CreateObject() {
    if (m_pfnCreateObject == NULL)
        return NULL;
    return (*m_pfnCreateObject)();
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    if (pBaseClass == NULL)
        return FALSE;
    for (const CRuntimeClass* p = this; p != NULL;
         p = p->m_pfnGetBaseClass != NULL ? (*p->m_pfnGetBaseClass)() : NULL) {
        if (p == pBaseClass)
            return TRUE;
    }
    return FALSE;
}

static CRuntimeClass* FindInList(CRuntimeClass* pHead, LPCSTR lpszClassName) {
    for (CRuntimeClass* p = pHead; p != NULL; p = p->m_pNextClass) {
        if (std::strcmp(p->m_lpszClassName, lpszClassName) == 0)
            return p;
    }
    return NULL;
}

CRuntimeClass* PASCAL CRuntimeClass::FromName(LPCSTR lpszClassName) {
    if (lpszClassName == NULL)
        return NULL;
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    if (CRuntimeClass* p = FindInList(pState->m_classList, lpszClassName))
        return p;
    // While a library loads, the host's classes sit in the set-aside list; a static
    // constructor of the library may still ask for them.
    if (mfc::ClassInitPending(pState)) {
        if (CRuntimeClass* p = FindInList(pState->m_pClassInit, lpszClassName))
            return p;
    }
    for (CDynLinkLibrary* pDLL = pState->m_libraryList; pDLL != NULL; pDLL = pDLL->m_pNextDLL) {
        if (CRuntimeClass* p = FindInList(pDLL->m_classList, lpszClassName))
            return p;
    }
    return NULL;
}

CObject* PASCAL CRuntimeClass::CreateObject(LPCSTR lpszClassName) {
    CRuntimeClass* pClass = FromName(lpszClassName);
    return pClass != NULL ? pClass->CreateObject() : NULL;
}

CRuntimeClass* AFXAPI AfxClassForName(LPCSTR lpszClassName) {
    return CRuntimeClass::FromName(lpszClassName);
}

void AFXAPI AfxClassInit(CRuntimeClass* pNewClass) {
    AfxGetModuleState()->m_classList.AddHead(pNewClass);
}

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass) : m_pClass(pNewClass) {
    AfxClassInit(pNewClass);
}

// The record goes away with its module; it must not stay reachable from any list, whether
// the module unloads through the extension-library path or not.
AFX_CLASSINIT::~AFX_CLASSINIT() {
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    if (pState->m_classList.Remove(m_pClass))
        return;
    if (mfc::ClassInitPending(pState)) {
        CRuntimeClassList pending = {pState->m_pClassInit};
        if (pending.Remove(m_pClass)) {
            pState->m_pClassInit = pending.m_pHead;
            return;
        }
    }
    for (CDynLinkLibrary* pDLL = pState->m_libraryList; pDLL != NULL; pDLL = pDLL->m_pNextDLL) {
        if (pDLL->m_classList.Remove(m_pClass))
            return;
    }
}
