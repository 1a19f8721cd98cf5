// The exported window class of the build-time-linked test extension library.
#pragma once

#include <afxwin.h>

class AFX_EXT_CLASS CBaseLibWnd : public CWnd {
    DECLARE_DYNAMIC(CBaseLibWnd)

public:
    CString m_log;
    UINT m_lastFlags = 0;
    CPoint m_lastPoint;

protected:
    DECLARE_MESSAGE_MAP()

public:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
};
