#include "map_host.h"
namespace glassmap {
namespace {

// Child-window identifier of the control inside the host window.
constexpr UINT kControlId = 1;

} // namespace

void CMapControl::ApplyGlass(const CDrawData_Glass& glass) {
    SetDrawData_Glass(glass);
    ReleaseAllLayers();
}

BEGIN_MESSAGE_MAP(CHostWnd, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_NOTIFY(GDMN_HOVER, kControlId, &CHostWnd::OnMapNotify)
ON_NOTIFY(GDMN_CLICK, kControlId, &CHostWnd::OnMapNotify)
ON_NOTIFY(GDMN_DBLCLK, kControlId, &CHostWnd::OnMapNotify)
ON_NOTIFY(GDMN_RCLICK, kControlId, &CHostWnd::OnMapNotify)
ON_NOTIFY(GDMN_SELCHANGE, kControlId, &CHostWnd::OnMapNotify)
ON_NOTIFY(GDMN_VIEWCHANGE, kControlId, &CHostWnd::OnMapNotify)
END_MESSAGE_MAP()

void CHostWnd::OnLButtonDown(UINT nFlags, CPoint point) {
    Notify(WM_LBUTTONDOWN, nFlags, point);
}

void CHostWnd::OnLButtonUp(UINT nFlags, CPoint point) {
    Notify(WM_LBUTTONUP, nFlags, point);
}

void CHostWnd::OnMouseMove(UINT nFlags, CPoint point) {
    Notify(WM_MOUSEMOVE, nFlags, point);
}

void CHostWnd::OnMapNotify(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = 0;
    if (m_notifyListener)
        m_notifyListener(pNMHDR->code, *reinterpret_cast<const NMGLASSDEFECTMAP*>(pNMHDR));
}

void CHostWnd::Notify(UINT message, UINT flags, CPoint point) {
    if (m_listener)
        m_listener(message, flags, point);
}

MapHost::MapHost() : m_host(new CHostWnd), m_control(new CMapControl) {}

MapHost::~MapHost() {
    // The child goes before its parent, and each window before its object.
    if (m_control->GetSafeHwnd())
        m_control->DestroyWindow();
    if (m_host->GetSafeHwnd())
        m_host->DestroyWindow();
    m_control.reset();
    m_host.reset();
}

bool MapHost::Create(const Options& options, std::string& error) {
    m_width = options.width;
    m_height = options.height;

    // A popup window has no frame, so its client area is the size asked for.
    LPCTSTR hostClass = AfxRegisterWndClass(0);
    // With a top-level control the host stays hidden: only the control shows.
    const DWORD hostStyle = m_bTopLevelControl ? WS_POPUP : WS_POPUP | WS_VISIBLE;
    if (!m_host->CreateEx(0, hostClass, _T("glassmap"), hostStyle, 0, 0, m_width,
                          m_height + m_extraHeight, NULL, NULL)) {
        error = "cannot create the host window";
        return false;
    }

    // The record is in place before the window exists, so the first paint already uses it.
    CDrawData_Glass glass = m_control->Glass();
    if (options.origin)
        glass.m_nOriginCorner = *options.origin;
    if (options.mark)
        glass.m_nMarkCorner = *options.mark;
    if (options.plateWidth) {
        glass.m_fGlassWidth = *options.plateWidth;
        glass.m_fGlassHeight = *options.plateHeight;
        glass.m_rcDraw = D2D1::RectF(0.0f, 0.0f, *options.plateWidth, *options.plateHeight);
    }
    if (options.pitchX) {
        glass.m_fRulerPitchX = *options.pitchX;
        glass.m_fRulerPitchY = *options.pitchY;
    }
    m_control->SetDrawData_Glass(glass);
    m_control->SetParentWnd(m_host.get());

    if (!CreateControl(error))
        return false;

    // View settings in a fixed order, whatever the order on the command line: a reset
    // first, so that an explicit zoom given with it wins.
    if (options.back)
        m_control->SetMapBackColor(*options.back);
    if (options.rulers == RulerStyle::Readable)
        m_control->SetRulerStyle(GDM_RULERS_READABLE);
    if (options.rulers == RulerStyle::Readable && options.autoPitch)
        m_control->SetRulerPitchMode(GDM_PITCH_AUTO);
    if (options.minMark)
        m_control->SetDefectMinimumMark(TRUE);
    if (options.scaleBar)
        m_control->SetScaleBarVisible(TRUE);
    if (options.legendCorner)
        m_control->SetLegendPosition(*options.legendCorner);
    if (options.densityCell)
        m_control->SetDensityCellSize(*options.densityCell);
    if (options.reset)
        m_control->SetMapDefaultValue();
    if (options.zoom)
        m_control->SetMapZoomLevel(*options.zoom);
    if (options.centerX)
        m_control->SetMapViewCenter(D2D1::Point2F(*options.centerX, *options.centerY));
    if (options.legend)
        m_control->SetLegendVisible(TRUE);
    if (options.density)
        m_control->SetDefectViewMode(GDM_DEFECTS_DENSITY);
    if (options.zoomRect) {
        const std::array<float, 4>& r = *options.zoomRect;
        m_control->ZoomToRect(D2D1::RectF(r[0], r[1], r[2], r[3]));
    }
    return true;
}

bool MapHost::CreateControl(std::string& error) {
    // Double clicks reach a window only when its class asks for them.
    LPCTSTR controlClass = AfxRegisterWndClass(CS_DBLCLKS);
    const BOOL bCreated =
        m_bTopLevelControl
            ? m_control->CreateEx(0, controlClass, _T("glassmap"), WS_POPUP | WS_VISIBLE, 0, 0,
                                  m_width, m_height, NULL, NULL)
            : m_control->Create(controlClass, _T(""), WS_CHILD | WS_VISIBLE,
                                CRect(0, 0, m_width, m_height), m_host.get(), kControlId);
    if (!bCreated) {
        error = "cannot create the map control's window";
        return false;
    }
    return true;
}

bool MapHost::Resize(int width, int height, std::string& error) {
    if (width == m_width && height == m_height)
        return true;
    if (!m_control->GetSafeHwnd()) {
        error = "the map control has no window to resize";
        return false;
    }
    m_width = width;
    m_height = height;
    m_host->MoveWindow(0, 0, width, height + m_extraHeight, FALSE);
    // The control follows its window's size (WM_SIZE): the same control, refitted.
    m_control->MoveWindow(0, 0, width, height, FALSE);
    return true;
}

bool MapHost::Paint(bool force) {
    HWND hwnd = m_control->GetSafeHwnd();
    if (!hwnd)
        return false;
    if (force)
        ::InvalidateRect(hwnd, NULL, FALSE);
    else if (!::GetUpdateRect(hwnd, NULL, FALSE))
        return false;
    ::UpdateWindow(hwnd);
    return true;
}

} // namespace glassmap
