// The control's interaction from real input (the platform's system input): a host that
// turns nothing on gets only the forwarding it always got; a host that turns everything on
// gets each notification with the right values; the navigation keeps the glass point under
// the pointer; the selection, the band and the tooltip on pixels; the mended hit-test and
// class styles; the getters and the zoom limits.
#include "support/map.h"

#include <platform/input.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>

using namespace gdm_test;
namespace pi = platform::input;

namespace {

constexpr UINT kMapId = 7;
constexpr int kWidth = 600, kHeight = 400;

// A host written as an MFC host writes one: ON_NOTIFY handlers that keep what came.
class CNotifyHost : public CWnd {
public:
    struct Note {
        UINT code;
        NMGLASSDEFECTMAP nm;
        std::string tip; // GDMN_GETTIPTEXT: the control's text
    };
    std::vector<Note> m_notes;
    std::string m_tipText;                // written into GDMN_GETTIPTEXT's buffer if set
    std::function<void(UINT)> m_onNotify; // runs in each handler after it kept the note

    CNotifyHost() {
        CreateEx(0, RecordingWindowClass(), "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, kWidth,
                 kHeight, NULL, NULL);
    }
    ~CNotifyHost() { DestroyWindow(); }
    std::vector<UINT> Codes() const {
        std::vector<UINT> codes;
        for (const Note& n : m_notes)
            codes.push_back(n.code);
        return codes;
    }
    std::optional<Note> Last(UINT code) const {
        for (auto it = m_notes.rbegin(); it != m_notes.rend(); ++it)
            if (it->code == code)
                return *it;
        return std::nullopt;
    }

protected:
    afx_msg void OnMap(NMHDR* pNMHDR, LRESULT* pResult) {
        Note note{pNMHDR->code, *reinterpret_cast<NMGLASSDEFECTMAP*>(pNMHDR), {}};
        if (pNMHDR->code == GDMN_GETTIPTEXT) {
            NMGLASSDEFECTMAPTIP* pTip = reinterpret_cast<NMGLASSDEFECTMAPTIP*>(pNMHDR);
            note.tip = pTip->pszText;
            if (!m_tipText.empty())
                std::snprintf(pTip->pszText, static_cast<size_t>(pTip->cchTextMax), "%s",
                              m_tipText.c_str());
        }
        m_notes.push_back(note);
        *pResult = 0;
        if (m_onNotify)
            m_onNotify(pNMHDR->code);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNotifyHost, CWnd)
ON_NOTIFY(GDMN_HOVER, kMapId, &CNotifyHost::OnMap)
ON_NOTIFY(GDMN_CLICK, kMapId, &CNotifyHost::OnMap)
ON_NOTIFY(GDMN_DBLCLK, kMapId, &CNotifyHost::OnMap)
ON_NOTIFY(GDMN_RCLICK, kMapId, &CNotifyHost::OnMap)
ON_NOTIFY(GDMN_SELCHANGE, kMapId, &CNotifyHost::OnMap)
ON_NOTIFY(GDMN_VIEWCHANGE, kMapId, &CNotifyHost::OnMap)
ON_NOTIFY(GDMN_GETTIPTEXT, kMapId, &CNotifyHost::OnMap)
END_MESSAGE_MAP()

// The control's window class asks for double clicks, as a host that wants them registers it.
LPCSTR DoubleClickClass() {
    return AfxRegisterWndClass(CS_DBLCLKS);
}

// Steps of a gesture, in the host's client coordinates (the control fills it).
struct Step {
    enum Kind { Move, Press, Release, RPress, RRelease, Wheel, Key, KeyUp, Leave } kind;
    int x = 0, y = 0;
    int value = 0; // the wheel's delta, the key, or a press's time in ms
};

class InteractionTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        pi::ResetInput();
        m_host.reset(new CNotifyHost());
        m_map.reset(new CTestMap());
        RECT rc = {0, 0, kWidth, kHeight};
        ASSERT_TRUE(m_map->Create(DoubleClickClass(), "map", WS_CHILD | WS_VISIBLE, rc,
                                  m_host.get(), kMapId));
        // Three point defects and a sized one, apart on the default plate.
        m_defects = {MakeDefect(11, 1, 300, 400), MakeDefect(12, 2, 900, 300),
                     MakeDefect(13, 3, 1200, 1000), MakeDefect(14, 4, 600, 900, 120, 60)};
        m_map->SetDefects(m_defects.data(), m_defects.size());
        Paint(*m_map);
    }
    void TearDown() override {
        pi::ResetInput();
        ::ReleaseCapture();
        m_map.reset();
        m_host.reset();
        MapTest::TearDown();
    }
    void EnableAll() {
        m_map->SetNotifyMask(GDM_NOTIFY_ALL);
        m_map->EnableNavigation(GDM_NAV_ALL);
        m_map->SetTooltipsEnabled(TRUE);
    }
    // The client pixel that holds the glass point.
    CPoint At(float gx, float gy) {
        D2D1_POINT_2F c{NAN, NAN};
        EXPECT_TRUE(m_map->GlassToClient(D2D1::Point2F(gx, gy), c));
        return CPoint(static_cast<int>(std::floor(c.x)), static_cast<int>(std::floor(c.y)));
    }
    CPoint AtDefect(size_t i) { return At(m_defects[i].m_ptPos.x, m_defects[i].m_ptPos.y); }
    void Run(const std::vector<Step>& steps) {
        HWND top = m_host->GetSafeHwnd();
        for (const Step& s : steps) {
            const POINT p{s.x, s.y};
            switch (s.kind) {
            case Step::Move:
                pi::MovePointer(top, p);
                break;
            case Step::Press:
                pi::PressButton(top, p, pi::Button::Left, static_cast<DWORD>(s.value));
                break;
            case Step::Release:
                pi::ReleaseButton(top, p, pi::Button::Left);
                break;
            case Step::RPress:
                pi::PressButton(top, p, pi::Button::Right, static_cast<DWORD>(s.value));
                break;
            case Step::RRelease:
                pi::ReleaseButton(top, p, pi::Button::Right);
                break;
            case Step::Wheel:
                pi::TurnWheel(top, p, s.value);
                break;
            case Step::Key:
                pi::PressKey(static_cast<UINT>(s.value));
                break;
            case Step::KeyUp:
                pi::ReleaseKey(static_cast<UINT>(s.value));
                break;
            case Step::Leave:
                pi::LeavePointer();
                break;
            }
            Pump();
        }
    }
    // Hands out what is posted (WM_MOUSELEAVE) and paints what is invalid.
    void Pump() {
        MSG msg;
        while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            ::DispatchMessageA(&msg);
    }

    std::unique_ptr<CNotifyHost> m_host;
    std::unique_ptr<CTestMap> m_map;
    std::vector<CDrawData_Defect> m_defects;
};

Step Move(int x, int y) {
    return {Step::Move, x, y, 0};
}
Step Press(int x, int y, int t = 0) {
    return {Step::Press, x, y, t};
}
Step Release(int x, int y) {
    return {Step::Release, x, y, 0};
}
Step RPress(int x, int y) {
    return {Step::RPress, x, y, 0};
}
Step RRelease(int x, int y) {
    return {Step::RRelease, x, y, 0};
}
Step Wheel(int x, int y, int delta) {
    return {Step::Wheel, x, y, delta};
}
Step Key(UINT vk) {
    return {Step::Key, 0, 0, static_cast<int>(vk)};
}
Step KeyUp(UINT vk) {
    return {Step::KeyUp, 0, 0, static_cast<int>(vk)};
}
Step Leave() {
    return {Step::Leave, 0, 0, 0};
}

// The plate in micrometres (1850 x 1500 mm), where float precision runs out first.
CDrawData_Glass MicrometrePlate() {
    CDrawData_Glass glass;
    glass.m_fGlassWidth = 1850000.0f;
    glass.m_fGlassHeight = 1500000.0f;
    glass.m_rcDraw = D2D1::RectF(0.0f, 0.0f, 1850000.0f, 1500000.0f);
    glass.m_fRulerPitchX = glass.m_fRulerPitchY = 250000.0f;
    return glass;
}

// With nothing turned on, every gesture gives the forwarding the control always did, and
// nothing else: no call of its own in the journal, no capture, no focus, no repaint, the
// same view and the same frame.
TEST_F(InteractionTest, AHostThatTurnsNothingOnGetsTheForwardingAlone) {
    const platform::testing::Image before = platform::testing::CaptureWindow(m_map->GetSafeHwnd());
    const float zoom = m_map->GetMapZoomLevel();
    const D2D1_POINT_2F centre = m_map->GetMapViewCenter();
    const CPoint d = AtDefect(0);
    static const UINT forwarded[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP};
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"hover over a defect", {Move(d.x, d.y), Move(d.x + 30, d.y)}},
        {"click", {Press(d.x, d.y), Release(d.x, d.y)}},
        {"left drag", {Press(100, 100), Move(150, 140), Move(200, 180), Release(200, 180)}},
        {"double click",
         {Press(d.x, d.y, 0), Release(d.x, d.y), Press(d.x, d.y, 100), Release(d.x, d.y)}},
        {"right drag", {RPress(100, 100), Move(200, 180), RRelease(200, 180)}},
        {"Ctrl with a left drag",
         {Key(VK_CONTROL), Press(100, 100), Move(200, 180), Release(200, 180), KeyUp(VK_CONTROL)}},
        {"the wheel", {Wheel(d.x, d.y, WHEEL_DELTA), Wheel(d.x, d.y, -2 * WHEEL_DELTA)}},
        {"keys", {Key(VK_LEFT), Key(VK_ADD), Key(VK_HOME), KeyUp(VK_HOME)}},
        {"leaving", {Move(10, 10), Leave()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The keys reach the control only with the focus; a host may give it.
        ::SetFocus(c.name == std::string("keys") ? m_map->GetSafeHwnd() : NULL);
        Pump(); // the host's own first paint
        platform::testing::StartJournal();
        Run(c.steps);
        platform::testing::StopJournal();
        const std::vector<platform::testing::Call> calls = platform::testing::Journal();
        for (const platform::testing::Call& call : calls) {
            ASSERT_EQ(call.op, "SendMessageA") << "the control made a call of its own";
            ASSERT_EQ(call.object, m_host->GetSafeHwnd());
            const UINT msg = static_cast<UINT>(call.values.at(0));
            EXPECT_NE(std::find(std::begin(forwarded), std::end(forwarded), msg),
                      std::end(forwarded))
                << "message " << msg << " was forwarded";
        }
        EXPECT_EQ(::GetCapture(), (HWND)NULL);
        EXPECT_FALSE(::GetUpdateRect(m_map->GetSafeHwnd(), NULL, FALSE)) << "a repaint was asked";
        EXPECT_EQ(zoom, m_map->GetMapZoomLevel());
        EXPECT_EQ(centre.x, m_map->GetMapViewCenter().x);
        EXPECT_EQ(centre.y, m_map->GetMapViewCenter().y);
        std::vector<size_t> selected;
        EXPECT_EQ(0u, m_map->GetSelectedDefects(selected));
        EXPECT_TRUE(m_host->m_notes.empty());
    }
    ::SetFocus(NULL);
    Paint(*m_map);
    EXPECT_TRUE(FramesMatch(platform::testing::CaptureWindow(m_map->GetSafeHwnd()), before, 0,
                            "nothing turned on"));
}

// With everything on, each gesture brings its notifications, in order, each naming the
// control, the defect under the pointer, the pointer, its glass point and the flags.
TEST_F(InteractionTest, EachGestureBringsItsNotificationsWithTheirValues) {
    EnableAll();
    const CPoint a = AtDefect(0), b = AtDefect(1);
    const CPoint empty(40, 40); // off the plate: no defect
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<UINT> codes; // GDMN_GETTIPTEXT left out
        int defect;              // of the last notification of the list
        CPoint at;               // its pointer
    } cases[] = {
        {"onto a defect", {Move(a.x, a.y)}, {GDMN_HOVER}, 0, a},
        {"off it", {Move(empty.x, empty.y)}, {GDMN_HOVER}, -1, empty},
        {"a click on a defect selects it",
         {Move(a.x, a.y), Press(a.x, a.y, 0), Release(a.x, a.y)},
         {GDMN_HOVER, GDMN_SELCHANGE, GDMN_CLICK},
         0,
         a},
        {"a press and release a pixel apart is still a click",
         {Press(b.x, b.y, 5000), Move(b.x + 1, b.y), Release(b.x + 1, b.y)},
         {GDMN_HOVER, GDMN_SELCHANGE, GDMN_CLICK},
         1,
         CPoint(b.x + 1, b.y)},
        {"a click on nothing clears the selection",
         {Move(empty.x, empty.y), Press(empty.x, empty.y, 9000), Release(empty.x, empty.y)},
         {GDMN_HOVER, GDMN_SELCHANGE, GDMN_CLICK},
         -1,
         empty},
        {"a right click",
         {Move(b.x, b.y), RPress(b.x, b.y), RRelease(b.x, b.y)},
         {GDMN_HOVER, GDMN_RCLICK},
         1,
         b},
        {"a double click zooms",
         {Press(b.x, b.y, 20000), Release(b.x, b.y), Press(b.x, b.y, 20100), Release(b.x, b.y)},
         {GDMN_SELCHANGE, GDMN_CLICK, GDMN_VIEWCHANGE, GDMN_DBLCLK},
         1,
         b},
        {"the wheel zooms", {Wheel(b.x, b.y, WHEEL_DELTA)}, {GDMN_VIEWCHANGE}, -1, b},
        {"leaving", {Leave()}, {GDMN_HOVER}, -1, b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_host->m_notes.clear();
        Run(c.steps);
        std::vector<UINT> codes;
        for (UINT code : m_host->Codes())
            if (code != GDMN_GETTIPTEXT)
                codes.push_back(code);
        EXPECT_EQ(c.codes, codes);
        std::optional<CNotifyHost::Note> last = m_host->Last(c.codes.back());
        ASSERT_TRUE(last);
        EXPECT_EQ(last->nm.hdr.hwndFrom, m_map->GetSafeHwnd());
        EXPECT_EQ(last->nm.hdr.idFrom, kMapId);
        if (c.codes.back() == GDMN_VIEWCHANGE) {
            const D2D1_POINT_2F centre = m_map->GetMapViewCenter();
            EXPECT_EQ(last->nm.ptGlass.x, centre.x);
            EXPECT_EQ(last->nm.ptGlass.y, centre.y);
            continue;
        }
        EXPECT_EQ(last->nm.nDefect, c.defect);
        EXPECT_EQ(last->nm.ptClient.x, c.at.x);
        EXPECT_EQ(last->nm.ptClient.y, c.at.y);
        D2D1_POINT_2F glass;
        ASSERT_TRUE(m_map->ClientToGlass(c.at, glass));
        EXPECT_NEAR(last->nm.ptGlass.x, glass.x, 1e-3);
        EXPECT_NEAR(last->nm.ptGlass.y, glass.y, 1e-3);
    }
    // The selection the clicks left: nothing, after the click on nothing.
    std::vector<size_t> selected;
    EXPECT_EQ(1u, m_map->GetSelectedDefects(selected)) << "the double click's first click";
}

// GDMN_VIEWCHANGE comes for a change of zoom, centre or client size by any means, once the
// paint shows it, and for nothing else.
TEST_F(InteractionTest, AViewChangedByAnyMeansIsNotified) {
    m_map->SetNotifyMask(GDM_NOTIFY_VIEW);
    const struct {
        const char* name;
        std::function<void()> change;
        bool notified;
    } cases[] = {
        {"SetMapZoomLevel", [&] { m_map->SetMapZoomLevel(1.7f); }, true},
        {"SetMapViewCenter", [&] { m_map->SetMapViewCenter(D2D1::Point2F(500, 500)); }, true},
        {"ZoomToRect", [&] { m_map->ZoomToRect(D2D1::RectF(100, 100, 700, 500)); }, true},
        {"ZoomAt", [&] { m_map->ZoomAt(1.5f, CPoint(20, 30)); }, true},
        {"a resize", [&] { m_map->MoveWindow(0, 0, 500, 300, FALSE); }, true},
        {"SetMapDefaultValue", [&] { m_map->SetMapDefaultValue(); }, true},
        {"the background", [&] { m_map->SetMapBackColor(0x101010); }, false},
        {"the legend", [&] { m_map->SetLegendVisible(TRUE); }, false},
        {"the same zoom again", [&] { m_map->SetMapZoomLevel(1.0f); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_host->m_notes.clear();
        c.change();
        EXPECT_TRUE(m_host->m_notes.empty()) << "before the paint";
        Paint(*m_map);
        EXPECT_EQ(c.notified ? std::vector<UINT>{GDMN_VIEWCHANGE} : std::vector<UINT>{},
                  m_host->Codes());
    }
    // Without the bit, nothing.
    m_map->SetNotifyMask(GDM_NOTIFY_ALL & ~GDM_NOTIFY_VIEW);
    m_host->m_notes.clear();
    m_map->SetMapZoomLevel(3.0f);
    Paint(*m_map);
    EXPECT_TRUE(m_host->m_notes.empty());
}

// The navigation keeps the glass point under the pointer where it is: within half a pixel
// for the wheel (at the default largest zoom of a plate in micrometres too), a drag and a
// double click.
TEST_F(InteractionTest, TheGlassPointUnderThePointerStaysThere) {
    EnableAll();
    const double kHalfPixel = 0.5;
    const struct {
        const char* name;
        bool micrometres;
        bool atMaxZoom;
        CPoint pointer;
        std::vector<Step> steps; // the pointer ends at `pointer`
        CPoint grabbed;          // the pixel whose glass point must end under the pointer
    } cases[] = {
        {"wheel in", false, false, {130, 90}, {Wheel(130, 90, WHEEL_DELTA)}, {130, 90}},
        {"wheel out twice",
         false,
         false,
         {470, 310},
         {Wheel(470, 310, -2 * WHEEL_DELTA)},
         {470, 310}},
        {"half a notch", false, false, {50, 350}, {Wheel(50, 350, WHEEL_DELTA / 2)}, {50, 350}},
        {"micrometres, wheel at the largest zoom",
         true,
         true,
         {411, 77},
         {Wheel(411, 77, WHEEL_DELTA), Wheel(411, 77, -WHEEL_DELTA), Wheel(411, 77, -WHEEL_DELTA),
          Wheel(411, 77, WHEEL_DELTA)},
         {411, 77}},
        {"a drag",
         false,
         false,
         {431, 277},
         {Press(200, 150, 0), Move(210, 150), Move(330, 260), Move(431, 277), Release(431, 277)},
         {200, 150}},
        {"micrometres, a drag at the largest zoom",
         true,
         true,
         {90, 330},
         {Press(300, 200, 0), Move(250, 250), Move(90, 330), Release(90, 330)},
         {300, 200}},
        {"a double click",
         false,
         false,
         {420, 120},
         {Press(420, 120, 0), Release(420, 120), Press(420, 120, 50), Release(420, 120)},
         {420, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pi::ResetInput();
        m_map->SetDrawData_Glass(c.micrometres ? MicrometrePlate() : CDrawData_Glass());
        m_map->RefreshMap();
        m_map->SetMapDefaultValue();
        if (c.atMaxZoom) {
            float fMin, fMax;
            m_map->GetZoomLimits(fMin, fMax);
            m_map->ZoomAt(fMax / m_map->GetMapZoomLevel(), CPoint(kWidth / 2, kHeight / 2));
            EXPECT_EQ(fMax, m_map->GetMapZoomLevel());
        }
        const float zoom = m_map->GetMapZoomLevel();
        D2D1_POINT_2F grabbed;
        ASSERT_TRUE(m_map->ClientToGlass(c.grabbed, grabbed));
        Run(c.steps);
        if (!c.atMaxZoom) {
            // The drags move the view, the others zoom it.
            const bool bDrag = std::string(c.name).find("drag") != std::string::npos;
            EXPECT_EQ(bDrag, zoom == m_map->GetMapZoomLevel());
        }
        D2D1_POINT_2F shown;
        ASSERT_TRUE(m_map->GlassToClient(grabbed, shown));
        EXPECT_NEAR(c.pointer.x + 0.5, shown.x, kHalfPixel);
        EXPECT_NEAR(c.pointer.y + 0.5, shown.y, kHalfPixel);
    }
}

// The default largest zoom is what keeps the wheel exact: on the plate in micrometres, a
// zoom far beyond it (let through by wider limits) moves the glass point under the pointer
// by more than half a pixel in a few wheel steps, float precision being exhausted.
TEST_F(InteractionTest, BeyondTheDefaultLargestZoomTheWheelDrifts) {
    EnableAll();
    m_map->SetDrawData_Glass(MicrometrePlate());
    m_map->RefreshMap();
    float fMin, fMax;
    m_map->GetZoomLimits(fMin, fMax);
    const struct {
        float zoomOverMax;
        bool drifts;
    } cases[] = {{1.0f, false}, {0.25f, false}, {64.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoomOverMax << " times the default largest zoom");
        m_map->SetZoomLimits(fMin, fMax * 64.0f);
        m_map->SetMapDefaultValue();
        m_map->SetMapViewCenter(D2D1::Point2F(1234567.0f, 987654.0f));
        m_map->ZoomAt(fMax * c.zoomOverMax / m_map->GetMapZoomLevel(), CPoint(300, 200));
        double worst = 0.0;
        const CPoint at(411, 77);
        for (int i = 0; i < 8; ++i) {
            D2D1_POINT_2F grabbed, shown;
            ASSERT_TRUE(m_map->ClientToGlass(at, grabbed));
            Run({Wheel(at.x, at.y, (i % 2) ? -WHEEL_DELTA : WHEEL_DELTA)});
            ASSERT_TRUE(m_map->GlassToClient(grabbed, shown));
            worst = (std::max)(worst, std::hypot(shown.x - (at.x + 0.5), shown.y - (at.y + 0.5)));
        }
        EXPECT_EQ(c.drifts, worst > 0.5) << "the worst step moved the point " << worst << " px";
    }
}

// A wheel step beyond the largest zoom stops at it; the host's limits replace the defaults.
TEST_F(InteractionTest, ZoomLimitsHoldForTheWheelZoomAtAndZoomToRect) {
    EnableAll();
    float fMin = 0, fMax = 0;
    m_map->GetZoomLimits(fMin, fMax);
    EXPECT_EQ(0.01f, fMin);
    EXPECT_GT(fMax, 1000.0f) << "the default plate zooms far before floats run out";
    m_map->SetZoomLimits(0.5f, 3.0f);
    m_map->GetZoomLimits(fMin, fMax);
    EXPECT_EQ(0.5f, fMin);
    EXPECT_EQ(3.0f, fMax);
    const struct {
        const char* name;
        std::function<void()> act;
        float zoom;
    } cases[] = {
        {"ten notches in", [&] { Run({Wheel(300, 200, 10 * WHEEL_DELTA)}); }, 3.0f},
        {"ZoomAt beyond", [&] { m_map->ZoomAt(8.0f, CPoint(10, 10)); }, 3.0f},
        {"ten notches out", [&] { Run({Wheel(300, 200, -10 * WHEEL_DELTA)}); }, 0.5f},
        {"ZoomToRect of a speck", [&] { m_map->ZoomToRect(D2D1::RectF(10, 10, 10.5f, 10.5f)); },
         3.0f},
        {"SetMapZoomLevel is not limited", [&] { m_map->SetMapZoomLevel(7.0f); }, 7.0f},
        {"and ZoomAt comes back inside", [&] { m_map->ZoomAt(0.5f, CPoint(10, 10)); }, 3.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_FLOAT_EQ(c.zoom, m_map->GetMapZoomLevel());
    }
    // Refused: nothing changes.
    m_map->SetZoomLimits(4.0f, 2.0f);
    m_map->SetZoomLimits(0.0f, 2.0f);
    m_map->SetZoomLimits(NAN, 2.0f);
    m_map->GetZoomLimits(fMin, fMax);
    EXPECT_EQ(0.5f, fMin);
    EXPECT_EQ(3.0f, fMax);
}

// The selection gestures: Shift adds and removes with a click, Ctrl with a drag selects the
// defects drawn in the rectangle, Shift adds those.
TEST_F(InteractionTest, SelectionGesturesFollowShiftAndCtrl) {
    EnableAll();
    const CPoint a = AtDefect(0), b = AtDefect(1), c3 = AtDefect(2);
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<size_t> selected;
    } cases[] = {
        {"click", {Press(a.x, a.y, 0), Release(a.x, a.y)}, {0}},
        {"Shift click adds",
         {Key(VK_SHIFT), Press(b.x, b.y, 1000), Release(b.x, b.y), KeyUp(VK_SHIFT)},
         {0, 1}},
        {"Shift click again removes",
         {Key(VK_SHIFT), Press(a.x, a.y, 2000), Release(a.x, a.y), KeyUp(VK_SHIFT)},
         {1}},
        {"Ctrl drag around the third",
         {Key(VK_CONTROL), Press(c3.x - 20, c3.y - 20, 3000), Move(c3.x + 20, c3.y + 20),
          Release(c3.x + 20, c3.y + 20), KeyUp(VK_CONTROL)},
         {2}},
        {"Ctrl and Shift drag around the first adds it",
         {Key(VK_CONTROL), Key(VK_SHIFT), Press(a.x + 15, a.y + 15, 4000), Move(a.x - 15, a.y - 15),
          Release(a.x - 15, a.y - 15), KeyUp(VK_SHIFT), KeyUp(VK_CONTROL)},
         {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c.steps);
        std::vector<size_t> selected;
        m_map->GetSelectedDefects(selected);
        EXPECT_EQ(c.selected, selected);
    }
    // A Ctrl drag does not pan.
    EXPECT_EQ(m_map->GetMapViewCenter().x, 750.0f);
    // A new list clears the selection.
    m_map->SetDefects(m_defects.data(), 2);
    std::vector<size_t> selected;
    EXPECT_EQ(0u, m_map->GetSelectedDefects(selected));
}

// A right drag draws its band over the cached layers while it lasts and zooms to it at the
// release; the cursor is a cross meanwhile, and a hand while a left drag pans.
TEST_F(InteractionTest, TheBandIsOnTheFrameAndTheCursorsFollowTheGesture) {
    EnableAll();
    Run({RPress(150, 100), Move(270, 180)});
    EXPECT_EQ(::GetCursor(), ::LoadCursor(NULL, IDC_CROSS));
    // No layer is rebuilt; the one target the paint may make is the composed copy of the
    // unchanged layers that the band's repaints are drawn from.
    const ID2D1Bitmap* layers[] = {m_map->m_pGlassLayer, m_map->m_pCellLayer,
                                   m_map->m_pDefectLayer};
    platform::testing::StartJournal();
    Paint(*m_map);
    platform::testing::StopJournal();
    const std::vector<std::string> ops = platform::testing::JournalOps();
    EXPECT_GE(1, std::count(ops.begin(), ops.end(), "CreateCompatibleRenderTarget"))
        << "the band rebuilt a layer";
    EXPECT_EQ(layers[0], m_map->m_pGlassLayer);
    EXPECT_EQ(layers[1], m_map->m_pCellLayer);
    EXPECT_EQ(layers[2], m_map->m_pDefectLayer);
    const pt::Image frame = pt::CaptureWindow(m_map->GetSafeHwnd());
    // The outline's pixels are the band's blue; inside, the wash lets the map show through.
    const uint32_t kBlue = 0xFF0078D7;
    EXPECT_EQ(kBlue, frame.at(200, 100) & 0xFFFFFFFF);
    EXPECT_EQ(kBlue, frame.at(270, 140));
    EXPECT_EQ(kBlue, frame.at(150, 140));
    EXPECT_NE(kBlue, frame.at(200, 140));
    const float zoom = m_map->GetMapZoomLevel();
    Run({RRelease(270, 180)});
    EXPECT_NEAR(zoom * 5.0f, m_map->GetMapZoomLevel(), zoom * 1e-3f);
    Paint(*m_map);
    EXPECT_NE(kBlue, pt::CaptureWindow(m_map->GetSafeHwnd()).at(200, 100));

    Run({Press(300, 200, 0), Move(340, 230)});
    EXPECT_EQ(::GetCursor(), ::LoadCursor(NULL, IDC_HAND));
    EXPECT_EQ(::GetCapture(), m_map->GetSafeHwnd());
    Run({Release(340, 230)});
    EXPECT_EQ(::GetCapture(), (HWND)NULL);
}

// The selection is drawn over the cached layers: its outline around each selected defect's
// mark, square and apart from the highlight's ring; a new selection repaints without
// rebuilding a layer, with a hundred thousand selected as with one.
TEST_F(InteractionTest, TheSelectionIsOnTheFrameWithoutRebuildingLayers) {
    const uint32_t kSelection = 0xFF00A2FF;
    const CPoint a = AtDefect(0);
    // The default 5-pixel mark: the outline's 2 pixels lie 2 pixels outside it.
    const int kOutline = 2 + 2 + 1; // half the mark rounded down, the gap, into the outline
    const struct {
        const char* name;
        std::vector<size_t> selected;
        bool drawn;
    } cases[] = {
        {"nothing selected", {}, false},
        {"the first defect", {0}, true},
        {"another one", {1}, false},
        {"both, repeated, out of range", {1, 0, 0, 99}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_map->SetSelectedDefects(c.selected);
        platform::testing::StartJournal();
        Paint(*m_map);
        platform::testing::StopJournal();
        const std::vector<std::string> ops = platform::testing::JournalOps();
        EXPECT_EQ(0, std::count(ops.begin(), ops.end(), "CreateCompatibleRenderTarget"));
        const pt::Image frame = pt::CaptureWindow(m_map->GetSafeHwnd());
        EXPECT_EQ(c.drawn, frame.at(a.x + kOutline, a.y) == kSelection);
        EXPECT_EQ(c.drawn, frame.at(a.x, a.y - kOutline) == kSelection);
        // The mark itself is left as drawn.
        EXPECT_NE(kSelection, frame.at(a.x, a.y));
    }
    std::vector<size_t> selected;
    EXPECT_EQ(2u, m_map->GetSelectedDefects(selected));
    EXPECT_EQ((std::vector<size_t>{0, 1}), selected);

    // A hundred thousand defects on a grid, all selected: one layer upload, no rebuild.
    std::vector<CDrawData_Defect> many;
    for (int i = 0; i < 100000; ++i)
        many.push_back(MakeDefect(i, 1, 10.0f + (i % 400) * 3.7f, 10.0f + (i / 400) * 5.1f));
    m_map->SetDefects(many.data(), many.size());
    Paint(*m_map);
    std::vector<size_t> all(many.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    m_map->SetSelectedDefects(all);
    platform::testing::StartJournal();
    Paint(*m_map);
    platform::testing::StopJournal();
    const std::vector<std::string> ops = platform::testing::JournalOps();
    EXPECT_EQ(0, std::count(ops.begin(), ops.end(), "CreateCompatibleRenderTarget"));
    EXPECT_EQ(1, std::count(ops.begin(), ops.end(), "CreateBitmap"));
    // A paint with nothing changed draws the cached selection again.
    platform::testing::StartJournal();
    Paint(*m_map);
    platform::testing::StopJournal();
    const std::vector<std::string> again = platform::testing::JournalOps();
    EXPECT_EQ(0, std::count(again.begin(), again.end(), "CreateBitmap"));
    EXPECT_EQ(100000u, m_map->GetSelectedDefects(selected));
}

// The tooltip: a box by the pointer, inside the client area even in its corner, with the
// control's text or the host's from GDMN_GETTIPTEXT.
TEST_F(InteractionTest, TheTooltipIsABoxByThePointerInsideTheClient) {
    const uint32_t kTipBack = 0xFFFFFFE1;
    m_map->SetTooltipsEnabled(TRUE);
    const CPoint a = AtDefect(0);
    // How far right of the pointer the box reaches on the row through it.
    auto boxEnd = [&](const pt::Image& image, int y) {
        int x = a.x + 20;
        while (x + 1 < image.width && image.at(x + 1, y) != 0xFF767676u)
            ++x;
        return x;
    };
    Run({Move(a.x, a.y)});
    Paint(*m_map);
    pt::Image frame = pt::CaptureWindow(m_map->GetSafeHwnd());
    // Right of and below the pointer.
    EXPECT_EQ(kTipBack, frame.at(a.x + 20, a.y + 24));
    std::optional<CNotifyHost::Note> tip = m_host->Last(GDMN_GETTIPTEXT);
    ASSERT_TRUE(tip);
    EXPECT_EQ(0, tip->nm.nDefect);
    EXPECT_EQ("Class 1\nid 11\nat (300, 400)\nsize 0 x 0", tip->tip);
    const int ownEnd = boxEnd(frame, a.y + 24);

    // Off the defect the box goes.
    Run({Move(40, 40)});
    Paint(*m_map);
    EXPECT_NE(kTipBack, pt::CaptureWindow(m_map->GetSafeHwnd()).at(a.x + 20, a.y + 24));

    // Near the bottom-right corner it is left of and above the pointer, inside the client.
    // The view moved so that the third defect lies at about (570, 385).
    D2D1_POINT_2F p0, p1;
    const D2D1_POINT_2F d2 = m_defects[2].m_ptPos;
    ASSERT_TRUE(m_map->GlassToClient(d2, p0));
    ASSERT_TRUE(m_map->GlassToClient(D2D1::Point2F(d2.x + 100, d2.y + 100), p1));
    const float sx = (p1.x - p0.x) / 100, sy = (p1.y - p0.y) / 100;
    m_map->SetMapViewCenter(D2D1::Point2F(d2.x - 270 / sx, d2.y - 185 / sy));
    const CPoint c = AtDefect(2);
    ASSERT_GT(c.x, kWidth - 60);
    ASSERT_GT(c.y, kHeight - 40);
    Run({Move(c.x, c.y)});
    Paint(*m_map);
    frame = pt::CaptureWindow(m_map->GetSafeHwnd());
    EXPECT_EQ(kTipBack, frame.at(c.x - 20, c.y - 24));
    EXPECT_NE(kTipBack, frame.at(kWidth - 1, kHeight - 1)) << "the frame line stays";

    // The host's text replaces the control's: a longer text makes a wider box.
    m_map->SetMapDefaultValue();
    m_map->SetMapZoomLevel(0.9f);
    m_host->m_tipText = "a much longer text of the host, wider than the control's own";
    Run({Move(40, 40), Move(a.x, a.y)});
    Paint(*m_map);
    frame = pt::CaptureWindow(m_map->GetSafeHwnd());
    EXPECT_EQ(kTipBack, frame.at(a.x + 20, a.y + 24));
    EXPECT_GT(boxEnd(frame, a.y + 24), ownEnd + 50);
}

// The keys navigate with the focus: the control asks for the arrows and characters, the
// arrows pan by an eighth of the client, + and - zoom, Home resets.
TEST_F(InteractionTest, KeysNavigateWithTheFocus) {
    EXPECT_EQ(0u, static_cast<UINT>(m_map->SendMessage(WM_GETDLGCODE)));
    EnableAll();
    EXPECT_EQ(static_cast<UINT>(DLGC_WANTARROWS | DLGC_WANTCHARS),
              static_cast<UINT>(m_map->SendMessage(WM_GETDLGCODE)));
    // A click gives the focus.
    Run({Press(5, 5, 0), Release(5, 5)});
    ASSERT_EQ(::GetFocus(), m_map->GetSafeHwnd());
    const D2D1_POINT_2F c0 = m_map->GetMapViewCenter();
    const float z0 = m_map->GetMapZoomLevel();
    D2D1_POINT_2F left, middle;
    ASSERT_TRUE(m_map->ClientToGlass(CPoint(kWidth / 2 - kWidth / 8, kHeight / 2), left));
    ASSERT_TRUE(m_map->ClientToGlass(CPoint(kWidth / 2, kHeight / 2), middle));
    Run({Key(VK_LEFT), KeyUp(VK_LEFT)});
    EXPECT_NEAR(m_map->GetMapViewCenter().x, c0.x - (middle.x - left.x), 0.01);
    EXPECT_EQ(m_map->GetMapViewCenter().y, c0.y);
    Run({Key(VK_ADD), KeyUp(VK_ADD)});
    EXPECT_FLOAT_EQ(z0 * 1.25f, m_map->GetMapZoomLevel());
    Run({Key(VK_OEM_MINUS), KeyUp(VK_OEM_MINUS), Key(VK_OEM_MINUS), KeyUp(VK_OEM_MINUS)});
    EXPECT_FLOAT_EQ(z0 / 1.25f, m_map->GetMapZoomLevel());
    Run({Key(VK_HOME), KeyUp(VK_HOME)});
    EXPECT_EQ(1.0f, m_map->GetMapZoomLevel());
}

// HitTestDefect finds only what is drawn; the highlight and selection follow. GetDefectClass
// gives the values drawn.
TEST_F(InteractionTest, HitTestFindsWhatIsDrawnAndClassesGiveTheirDrawnStyle) {
    const CPoint a = AtDefect(0);
    const struct {
        const char* name;
        int mode;
        BOOL layer;
        BOOL classVisible;
        int expected;
    } cases[] = {
        {"marks", GDM_DEFECTS_MARKS, TRUE, TRUE, 0},
        {"density", GDM_DEFECTS_DENSITY, TRUE, TRUE, -1},
        {"defect layer hidden", GDM_DEFECTS_MARKS, FALSE, TRUE, -1},
        {"class hidden", GDM_DEFECTS_MARKS, TRUE, FALSE, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_map->SetDefectViewMode(c.mode);
        m_map->SetLayerVisible(GDM_LAYER_DEFECT, c.layer);
        CDrawData_DefectClass style;
        style.m_bVisible = c.classVisible;
        m_map->SetDefectClass(1, style);
        EXPECT_EQ(c.expected, m_map->HitTestDefect(a));
    }

    const struct {
        float size, opacity;
        int shape;
        float drawnSize, drawnOpacity;
        int drawnShape;
    } styles[] = {
        {100.0f, 2.0f, 9, 64.0f, 1.0f, 0},
        {0.2f, -1.0f, 3, 1.0f, 0.0f, 3},
        {NAN, NAN, -4, 5.0f, 1.0f, 0},
        {12.5f, 0.25f, 1, 12.5f, 0.25f, 1},
    };
    for (const auto& s : styles) {
        SCOPED_TRACE(testing::Message() << "size " << s.size << " shape " << s.shape);
        CDrawData_DefectClass set;
        set.m_strName = "named";
        set.m_fMarkSize = s.size;
        set.m_fOpacity = s.opacity;
        set.m_nShape = s.shape;
        set.m_nColor = 0xFF123456;
        m_map->SetDefectClass(8, set);
        CDrawData_DefectClass got;
        EXPECT_TRUE(m_map->GetDefectClass(8, got));
        EXPECT_EQ(s.drawnSize, got.m_fMarkSize);
        EXPECT_EQ(s.drawnOpacity, got.m_fOpacity);
        EXPECT_EQ(s.drawnShape, got.m_nShape);
        EXPECT_EQ(0x123456u, got.m_nColor);
        EXPECT_EQ(CString("named"), got.m_strName);
    }
}

// The getters give what the setters set; the visible glass rectangle is the client's.
TEST_F(InteractionTest, GettersGiveWhatWasSet) {
    m_map->SetMapBackColor(0x102030);
    m_map->SetRulerStyle(GDM_RULERS_READABLE);
    m_map->SetRulerFontSize(15.0f);
    m_map->SetLegendVisible(TRUE);
    m_map->SetLayerVisible(GDM_LAYER_CELL, FALSE);
    m_map->SetHighlightDefect(2);
    m_map->SetMapZoomLevel(1.5f);
    EXPECT_EQ(0x102030u, m_map->GetMapBackColor());
    EXPECT_EQ(GDM_RULERS_READABLE, m_map->GetRulerStyle());
    EXPECT_EQ(15.0f, m_map->GetRulerFontSize());
    EXPECT_TRUE(m_map->IsLegendVisible());
    EXPECT_TRUE(m_map->IsLayerVisible(GDM_LAYER_GLASS));
    EXPECT_FALSE(m_map->IsLayerVisible(GDM_LAYER_CELL));
    EXPECT_FALSE(m_map->IsLayerVisible(7));
    EXPECT_EQ(2, m_map->GetHighlightDefect());
    EXPECT_EQ(1.5f, m_map->GetMapZoomLevel());
    EXPECT_EQ(GDM_DEFECTS_MARKS, m_map->GetDefectViewMode());
    EXPECT_EQ(1500.0f, m_map->GetDrawData_Glass().m_fGlassWidth);

    D2D1_RECT_F rc;
    ASSERT_TRUE(m_map->GetVisibleGlassRect(rc));
    D2D1_POINT_2F topLeft, bottomRight;
    ASSERT_TRUE(m_map->GlassToClient(D2D1::Point2F(rc.left, rc.top), topLeft));
    ASSERT_TRUE(m_map->GlassToClient(D2D1::Point2F(rc.right, rc.bottom), bottomRight));
    EXPECT_NEAR(0.0, topLeft.x, 1e-3);
    EXPECT_NEAR(0.0, topLeft.y, 1e-3);
    EXPECT_NEAR(kWidth, bottomRight.x, 1e-3);
    EXPECT_NEAR(kHeight, bottomRight.y, 1e-3);
    // Mirrored, the rectangle keeps left < right and top < bottom.
    CDrawData_Glass glass = m_map->GetDrawData_Glass();
    glass.m_nOriginCorner = 3;
    m_map->SetDrawData_Glass(glass);
    ASSERT_TRUE(m_map->GetVisibleGlassRect(rc));
    EXPECT_LT(rc.left, rc.right);
    EXPECT_LT(rc.top, rc.bottom);
}

// RefreshMap after SetDrawData_Glass shows the new plate at the next paint.
TEST_F(InteractionTest, RefreshMapShowsANewGlassRecord) {
    CDrawData_Glass glass = m_map->GetDrawData_Glass();
    glass.m_nFillColor = 0x20C040;
    m_map->SetDrawData_Glass(glass);
    m_map->RefreshMap();
    EXPECT_TRUE(::GetUpdateRect(m_map->GetSafeHwnd(), NULL, FALSE));
    Paint(*m_map);
    const CPoint p = At(1400, 1250);
    EXPECT_EQ(0xFF20C040u, pt::CaptureWindow(m_map->GetSafeHwnd()).at(p.x, p.y));
}

// A host may destroy the control from inside any notification.
TEST_F(InteractionTest, AHostMayDestroyTheControlInANotification) {
    const CPoint a = AtDefect(0);
    const struct {
        UINT code;
        std::vector<Step> steps;
    } cases[] = {
        {GDMN_HOVER, {Move(a.x, a.y)}},
        {GDMN_GETTIPTEXT, {Move(a.x, a.y)}},
        {GDMN_SELCHANGE, {Press(a.x, a.y, 0), Release(a.x, a.y)}},
        {GDMN_CLICK, {Press(a.x, a.y, 0), Release(a.x, a.y)}},
        {GDMN_VIEWCHANGE, {Wheel(a.x, a.y, WHEEL_DELTA)}},
        {GDMN_DBLCLK,
         {Press(a.x, a.y, 0), Release(a.x, a.y), Press(a.x, a.y, 10), Release(a.x, a.y)}},
        {GDMN_RCLICK, {RPress(a.x, a.y), RRelease(a.x, a.y)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << static_cast<int>(c.code));
        pi::ResetInput();
        if (!m_map) {
            m_map.reset(new CTestMap());
            RECT rc = {0, 0, kWidth, kHeight};
            ASSERT_TRUE(m_map->Create(DoubleClickClass(), "map", WS_CHILD | WS_VISIBLE, rc,
                                      m_host.get(), kMapId));
            m_map->SetDefects(m_defects.data(), m_defects.size());
        }
        EnableAll();
        m_host->m_onNotify = [&](UINT code) {
            if (code == c.code)
                m_map.reset();
        };
        Run(c.steps);
        m_host->m_onNotify = nullptr;
        EXPECT_FALSE(m_map) << "the notification never came";
    }
}

} // namespace
