// A host that shows a plate's defects: it hands the control its defect classes and a list of
// defects, shows the legend of the classes and the readable rulers, zooms to a region of the
// plate, and hears of the user's clicks from the control's own notifications (WM_NOTIFY,
// caught with ON_NOTIFY): the defect under the pointer comes with the click, which the host
// rings (SetHighlightDefect) and reads back (GetDefect). The control's navigation (wheel,
// drag, rectangle zoom, keys) and its selection and tooltips are turned on as well.
#include <afxwin.h>

#include <GlassDefectMap.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

// Defect classes, as an inspection program numbers them.
enum { kParticle = 0, kScratch = 1, kStain = 2 };

// The control's child-window ID in the host: ON_NOTIFY names it.
const UINT IDC_MAP = 1;

class CHostWnd : public CWnd {
public:
    CGlassDefectMap m_map;
    int m_nClickedID = -1; // the id of the defect under the last click, or -1
    size_t m_nSelected = 0;

protected:
    // A click without a drag: the defect under the pointer (-1 for none), the client pixel
    // and its glass point come with it.
    afx_msg void OnMapClick(NMHDR* pNMHDR, LRESULT* pResult) {
        const NMGLASSDEFECTMAP* pNM = reinterpret_cast<const NMGLASSDEFECTMAP*>(pNMHDR);
        *pResult = 0;
        m_map.SetHighlightDefect(pNM->nDefect); // -1 takes the ring away
        const CDrawData_Defect* pDefect =
            pNM->nDefect >= 0 ? m_map.GetDefect(static_cast<size_t>(pNM->nDefect)) : NULL;
        if (pDefect == NULL) {
            std::printf("click at (%d, %d): no defect\n", static_cast<int>(pNM->ptClient.x),
                        static_cast<int>(pNM->ptClient.y));
            m_nClickedID = -1;
            return;
        }
        CDrawData_DefectClass style;
        m_map.GetDefectClass(pDefect->m_nClass, style);
        std::printf("click at (%d, %d): defect %d, id %d, %s at (%.1f, %.1f)\n",
                    static_cast<int>(pNM->ptClient.x), static_cast<int>(pNM->ptClient.y),
                    pNM->nDefect, pDefect->m_nID, static_cast<LPCSTR>(style.m_strName),
                    pDefect->m_ptPos.x, pDefect->m_ptPos.y);
        m_nClickedID = pDefect->m_nID;
    }
    // The selection changed (GDM_NAV_SELECT: the click selected the defect under it).
    afx_msg void OnMapSelChange(NMHDR*, LRESULT* pResult) {
        std::vector<size_t> selected;
        m_nSelected = m_map.GetSelectedDefects(selected);
        *pResult = 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHostWnd, CWnd)
ON_NOTIFY(GDMN_CLICK, IDC_MAP, &CHostWnd::OnMapClick)
ON_NOTIFY(GDMN_SELCHANGE, IDC_MAP, &CHostWnd::OnMapSelChange)
END_MESSAGE_MAP()

// The styles of the three classes. A class the host gives no style is drawn in a colour of
// the control's palette as a 5-pixel square.
void SetClasses(CGlassDefectMap& map) {
    CDrawData_DefectClass particle;
    particle.m_strName = "Particle";
    particle.m_nColor = 0x0072B2; // 0xRRGGBB
    particle.m_nShape = 1;        // a circle
    particle.m_fMarkSize = 7.0f;  // pixels, whatever the zoom
    map.SetDefectClass(kParticle, particle);

    CDrawData_DefectClass scratch;
    scratch.m_strName = "Scratch";
    scratch.m_nColor = 0xD55E00;
    scratch.m_nShape = 2; // a cross
    scratch.m_fMarkSize = 9.0f;
    map.SetDefectClass(kScratch, scratch);

    CDrawData_DefectClass stain;
    stain.m_strName = "Stain";
    stain.m_nColor = 0xE69F00;
    stain.m_fOpacity = 0.6f; // the plate shows through
    map.SetDefectClass(kStain, stain);
}

// Particles on a grid, a scratch across the plate and two stains, which have an extent in
// glass units and are drawn as that rectangle. The defect the example clicks on is the
// scratch's point at (1000, 400), id 4242.
std::vector<CDrawData_Defect> MakeDefects() {
    std::vector<CDrawData_Defect> defects;
    int nID = 1;
    for (int y = 50; y < 1300; y += 100)
        for (int x = 50; x < 1500; x += 100) {
            CDrawData_Defect particle;
            particle.m_nID = nID++;
            particle.m_nClass = kParticle;
            particle.m_ptPos = D2D1::Point2F(static_cast<FLOAT>(x), static_cast<FLOAT>(y));
            defects.push_back(particle);
        }
    for (int k = 0; k <= 40; ++k) {
        CDrawData_Defect scratch;
        scratch.m_nClass = kScratch;
        scratch.m_ptPos = D2D1::Point2F(600.0f + 20.0f * k, 200.0f + 10.0f * k);
        scratch.m_nID = k == 20 ? 4242 : nID++;
        defects.push_back(scratch);
    }
    CDrawData_Defect stain;
    stain.m_nClass = kStain;
    stain.m_nID = nID++;
    stain.m_ptPos = D2D1::Point2F(300.0f, 900.0f);
    stain.m_szSize = D2D1::SizeF(160.0f, 90.0f); // glass units
    defects.push_back(stain);
    stain.m_nID = nID++;
    stain.m_ptPos = D2D1::Point2F(1150.0f, 1000.0f);
    stain.m_szSize = D2D1::SizeF(60.0f, 240.0f);
    defects.push_back(stain);
    return defects;
}

// A press and a release at one client pixel, as the window system delivers a click.
void Click(CGlassDefectMap& map, CPoint pt) {
    map.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    map.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
}

class CHostApp : public CWinApp {
public:
    BOOL InitInstance() override {
        m_pHost = std::make_unique<CHostWnd>();
        CHostWnd& host = *m_pHost;
        CGlassDefectMap& map = host.m_map;
        if (!host.CreateEx(0, AfxRegisterWndClass(0), _T("defects"), WS_POPUP | WS_VISIBLE, 0, 0,
                           800, 600, NULL, NULL))
            return FALSE;
        map.SetParentWnd(&host); // the mouse and the notifications come to the host
        // Double clicks reach a window whose class asks for them.
        if (!map.Create(AfxRegisterWndClass(CS_DBLCLKS), _T(""), WS_CHILD | WS_VISIBLE,
                        CRect(0, 0, 800, 600), &host, IDC_MAP))
            return FALSE;
        // The control's own interaction, off until the host asks: clicks and the selection
        // as notifications, every gesture of the navigation, and tooltips.
        map.SetNotifyMask(GDM_NOTIFY_CLICK | GDM_NOTIFY_SELECTION);
        map.EnableNavigation(GDM_NAV_ALL);
        map.SetTooltipsEnabled(TRUE);

        // Classes first, so that the legend names them; the defects are copied.
        SetClasses(map);
        const std::vector<CDrawData_Defect> defects = MakeDefects();
        map.SetDefects(defects.data(), defects.size());
        map.SetLegendVisible(TRUE);
        // Upright labels of a fixed size, kept in view along the client's edge.
        map.SetRulerStyle(GDM_RULERS_READABLE);
        map.SetRulerFontSize(13.0f);
        // The region around the scratch's middle, as large as it fits, centred.
        map.ZoomToRect(D2D1::RectF(800.0f, 250.0f, 1200.0f, 550.0f));
        map.UpdateWindow();

        std::vector<size_t> found;
        map.GetDefectsInRect(D2D1::RectF(800.0f, 250.0f, 1200.0f, 550.0f), found);
        std::printf("%zu defects, %zu of them in the region shown\n", map.GetDefectCount(),
                    found.size());

        // The user clicks on the scratch's point at (1000, 400): where the view shows it,
        // in client pixels, a press and a release as the click would arrive.
        D2D1_POINT_2F ptClient = {0.0f, 0.0f};
        if (!map.GlassToClient(D2D1::Point2F(1000.0f, 400.0f), ptClient))
            return FALSE;
        Click(map, CPoint(static_cast<int>(ptClient.x), static_cast<int>(ptClient.y)));
        map.UpdateWindow(); // the ring and the selection are drawn over the cached layers
        const int nHit = host.m_nClickedID;
        const size_t nSelected = host.m_nSelected;
        // And a click on bare glass, between the particles, which clears the selection.
        if (!map.GlassToClient(D2D1::Point2F(1060.0f, 330.0f), ptClient))
            return FALSE;
        Click(map, CPoint(static_cast<int>(ptClient.x), static_cast<int>(ptClient.y)));
        m_nStatus =
            nHit == 4242 && nSelected == 1 && host.m_nClickedID == -1 && host.m_nSelected == 0 ? 0
                                                                                               : 1;
        return FALSE; // done; a host that stays returns TRUE and runs the message loop
    }

    int ExitInstance() override {
        if (m_pHost && m_pHost->GetSafeHwnd())
            m_pHost->DestroyWindow();
        m_pHost.reset();
        CWinApp::ExitInstance();
        return m_nStatus;
    }

private:
    std::unique_ptr<CHostWnd> m_pHost;
    int m_nStatus = 1;
};

CHostApp theApp;

// Linux has no WinMain: the process's entry hands control to MFC.
int main(int argc, char* argv[]) {
    return AfxWinMain(argc, argv);
}
