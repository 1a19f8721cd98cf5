// Device-context objects: CDC carries a handle; CPaintDC brackets a paint cycle with
// BeginPaint and EndPaint; CClientDC holds GetDC's context until ReleaseDC.
#include "mfc_private.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)

CDC::CDC() noexcept : m_hDC(NULL), m_hAttribDC(NULL) {}

// The handle belongs to whoever made it (BeginPaint, GetDC or the caller of Attach).
CDC::~CDC() {
    Detach();
}

BOOL CDC::Attach(HDC hDC) {
    if (m_hDC != NULL || hDC == NULL)
        return FALSE;
    m_hDC = hDC;
    m_hAttribDC = hDC;
    return TRUE;
}

HDC CDC::Detach() {
    HDC hDC = m_hDC;
    m_hDC = NULL;
    m_hAttribDC = NULL;
    return hDC;
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd != NULL ? pWnd->m_hWnd : NULL) {
    std::memset(&m_ps, 0, sizeof(m_ps));
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
    ::EndPaint(m_hWnd, &m_ps);
    Detach();
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd != NULL ? pWnd->m_hWnd : NULL) {
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC() {
    HDC hDC = Detach();
    if (hDC != NULL)
        ::ReleaseDC(m_hWnd, hDC);
}
