// A minimal host of the glass defect map control: an MFC application with a window of its
// own and the control as its child, listening to the mouse messages the control forwards.
//
// It paints the map once, clicks into the control, and reports where the forwarded click
// arrived; the exit status is 0 when the click came back in the control's coordinates.
#include <afxwin.h>

#include <GlassDefectMap.h>

#include <cstdio>
#include <memory>

class CHostWnd : public CWnd {
public:
    CPoint m_ptClick{-1, -1};

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point) {
        (void)nFlags;
        m_ptClick = point;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHostWnd, CWnd)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class CMinimalHostApp : public CWinApp {
public:
    BOOL InitInstance() override {
        const int width = 400, height = 300;
        m_pHost = std::make_unique<CHostWnd>();
        m_pMap = std::make_unique<CGlassDefectMap>();
        CHostWnd& wndHost = *m_pHost;
        CGlassDefectMap& map = *m_pMap;
        if (!wndHost.CreateEx(0, AfxRegisterWndClass(0), _T("minimal host"), WS_POPUP | WS_VISIBLE,
                              0, 0, width, height, NULL, NULL))
            return FALSE;

        // The plate: 1000 x 600 units, origin at the bottom-left corner of the view.
        CDrawData_Glass glass;
        glass.m_fGlassWidth = 1000.0f;
        glass.m_fGlassHeight = 600.0f;
        glass.m_rcDraw = D2D1::RectF(0.0f, 0.0f, 1000.0f, 600.0f);
        glass.m_nOriginCorner = 2;
        map.SetDrawData_Glass(glass);
        map.SetParentWnd(&wndHost);
        if (!map.Create(AfxRegisterWndClass(0), _T(""), WS_CHILD | WS_VISIBLE,
                        CRect(0, 0, width, height), &wndHost, 1))
            return FALSE;
        map.SetMapBackColor(0xF0F0F0);
        map.UpdateWindow();

        // A click at the control's own client point (40, 30) comes back to this window.
        map.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
        std::printf("minimal host: forwarded click at (%ld, %ld)\n",
                    static_cast<long>(wndHost.m_ptClick.x), static_cast<long>(wndHost.m_ptClick.y));
        m_nStatus = (wndHost.m_ptClick == CPoint(40, 30)) ? 0 : 1;

        return FALSE; // nothing more to do: no message loop
    }

    int ExitInstance() override {
        // The control's window goes before its parent's, each before its object.
        if (m_pMap && m_pMap->GetSafeHwnd())
            m_pMap->DestroyWindow();
        if (m_pHost && m_pHost->GetSafeHwnd())
            m_pHost->DestroyWindow();
        m_pMap.reset();
        m_pHost.reset();
        CWinApp::ExitInstance();
        return m_nStatus;
    }

private:
    // Made in InitInstance rather than with the application object, so that the control's
    // factories are created once MFC runs, not during static initialisation.
    std::unique_ptr<CHostWnd> m_pHost;
    std::unique_ptr<CGlassDefectMap> m_pMap;
    int m_nStatus = 1;
};

CMinimalHostApp theApp;

int main(int argc, char* argv[]) {
    return AfxWinMain(argc, argv);
}
