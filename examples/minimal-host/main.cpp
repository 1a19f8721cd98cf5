// A minimal host: an MFC application with a window of its own and the glass defect map
// as its child. The control forwards left-button presses, releases and mouse moves to the
// window named by SetParentWnd, in its own client pixels; the host asks the control where
// such a point lies on the plate (ClientToGlass).
#include <afxwin.h>

#include <GlassDefectMap.h>

#include <cmath>
#include <cstdio>
#include <memory>

class CHostWnd : public CWnd {
public:
    CGlassDefectMap m_map;
    D2D1_POINT_2F m_ptGlass = {NAN, NAN}; // where the last click landed, in glass units

protected:
    // The centre of the clicked pixel, through the view the control shows. FALSE when the
    // view shows no point (a zero zoom or plate size): the last position then stays.
    afx_msg void OnLButtonDown(UINT, CPoint point) { m_map.ClientToGlass(point, m_ptGlass); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHostWnd, CWnd)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class CHostApp : public CWinApp {
public:
    BOOL InitInstance() override {
        // Made here, on the thread that runs the windows: the control's constructor
        // initialises COM there as a single-threaded apartment.
        m_pHost = std::make_unique<CHostWnd>();
        CHostWnd& host = *m_pHost;
        CGlassDefectMap& map = host.m_map;
        if (!host.CreateEx(0, AfxRegisterWndClass(0), _T("plate"), WS_POPUP | WS_VISIBLE, 0, 0, 600,
                           400, NULL, NULL))
            return FALSE;

        CDrawData_Glass glass; // the plate: 1500 x 1300 units, origin at the bottom left
        glass.m_fGlassWidth = 1500.0f;
        glass.m_fGlassHeight = 1300.0f;
        glass.m_rcDraw = D2D1::RectF(0.0f, 0.0f, 1500.0f, 1300.0f);
        glass.m_nOriginCorner = 2;
        map.SetDrawData_Glass(glass);
        map.SetParentWnd(&host); // the mouse comes to the host
        if (!map.Create(AfxRegisterWndClass(0), _T(""), WS_CHILD | WS_VISIBLE,
                        CRect(0, 0, 600, 400), &host, 1))
            return FALSE;
        map.SetMapBackColor(0xF0F0F0); // 0xRRGGBB
        map.SetMapZoomLevel(1.0f);
        map.UpdateWindow();

        // A click below the middle of the control, as the user's would arrive: the host
        // hears of it and finds the point a quarter of the plate up from its bottom edge
        // (the centre of pixel (300, 300), half a pixel right of and below (300, 300)).
        map.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 300));
        std::printf("click at (300, 300): glass (%.1f, %.1f)\n", host.m_ptGlass.x,
                    host.m_ptGlass.y);
        // And back: the glass point lies in the clicked pixel.
        D2D1_POINT_2F ptClient = {NAN, NAN};
        const bool bBack = map.GlassToClient(host.m_ptGlass, ptClient) &&
                           std::floor(ptClient.x) == 300.0f && std::floor(ptClient.y) == 300.0f;
        m_nStatus = bBack && std::fabs(host.m_ptGlass.x - 750.0f) < 2.0f &&
                            std::fabs(host.m_ptGlass.y - 325.0f) < 2.0f
                        ? 0
                        : 1;
        return FALSE; // done; a host that stays returns TRUE and runs the message loop
    }

    int ExitInstance() override {
        if (m_pHost && m_pHost->GetSafeHwnd())
            m_pHost->DestroyWindow(); // the control's window goes with it, first
        m_pHost.reset();
        CWinApp::ExitInstance();
        return m_nStatus;
    }

private:
    std::unique_ptr<CHostWnd> m_pHost;
    int m_nStatus = 1;
};

CHostApp theApp;

// Linux has no WinMain: the process's entry hands control to MFC, as the platform layer's
// MFC expects of a host.
int main(int argc, char* argv[]) {
    return AfxWinMain(argc, argv);
}
