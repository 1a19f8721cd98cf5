// Hosts that act on the control from inside a forwarded mouse message. The control sends
// the message synchronously and goes on with its default handling once the host's
// procedure returns, so whatever the host did in between must leave that handling safe:
// a destroyed window, a changed view, a cleared parent, a paint run from inside.
#include "robustness_support.h"

namespace gdm_robust {
namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 80;

class Reentrancy : public RobustnessTest {
protected:
    void SetUp() override {
        RobustnessTest::SetUp();
        m_host.reset(new HostWindow(kWidth, kHeight));
        m_map.reset(new CTestMap(m_host->wnd()));
        ASSERT_TRUE(CreateControl(*m_map, *m_host->wnd(), kWidth, kHeight));
        PaintPending(m_map->GetSafeHwnd());
    }

    void TearDown() override {
        HostWindow::OnMouse() = nullptr;
        if (m_map && m_map->GetSafeHwnd())
            m_map->DestroyWindow();
        m_map.reset();
        m_host.reset();
        RobustnessTest::TearDown();
    }

    std::unique_ptr<HostWindow> m_host;
    std::unique_ptr<CTestMap> m_map;
};

TEST_F(Reentrancy, HostActsWhileHandlingTheForwardedMessage) {
    static const struct {
        const char* name;
        void (*act)(CTestMap&);
    } cases[] = {
        {"destroys the control's window", [](CTestMap& map) { map.DestroyWindow(); }},
        {"clears the parent", [](CTestMap& map) { map.SetParentWnd(NULL); }},
        {"changes the view and paints at once",
         [](CTestMap& map) {
             map.SetMapZoomLevel(map.m_fZoomLevel * 1.25f);
             ::UpdateWindow(map.GetSafeHwnd());
         }},
        {"releases the layers", [](CTestMap& map) { map.ReleaseAllLayers(); }},
        {"hands over a new record",
         [](CTestMap& map) { map.SetDrawData_Glass(CDrawData_Glass()); }},
    };
    static const UINT kMessages[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE};
    for (const auto& c : cases) {
        for (UINT message : kMessages) {
            SCOPED_TRACE(std::string(c.name) + ", message " + std::to_string(message));
            if (!m_map->GetSafeHwnd()) {
                ASSERT_TRUE(CreateControl(*m_map, *m_host->wnd(), kWidth, kHeight));
            }
            m_map->SetParentWnd(m_host->wnd());
            CTestMap* map = m_map.get();
            void (*act)(CTestMap&) = c.act;
            HostWindow::OnMouse() = [map, act](const HostWindow::Message&) { act(*map); };
            HostWindow::Received().clear();
            ::SendMessageA(m_map->GetSafeHwnd(), message, MK_LBUTTON, MAKELPARAM(10, 20));
            HostWindow::OnMouse() = nullptr;
            EXPECT_EQ(1u, HostWindow::Received().size());
            PaintPending(m_map->GetSafeHwnd());
        }
    }
}

// Closing a view on a click is ordinary host code: the host deletes the control object
// from inside the forwarded message. The handler must then touch nothing of it (the
// sanitizer build would report the freed object), and everything of the control is gone.
TEST_F(Reentrancy, HostDeletesTheControlWhileHandlingTheForwardedMessage) {
    static const UINT kMessages[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE};
    m_map.reset();
    const long nLiveWithoutControl = pt::LiveObjectCount();
    for (UINT message : kMessages) {
        SCOPED_TRACE("message " + std::to_string(message));
        CTestMap* map = new CTestMap(m_host->wnd());
        ASSERT_TRUE(CreateControl(*map, *m_host->wnd(), kWidth, kHeight));
        PaintPending(map->GetSafeHwnd());
        HWND hWnd = map->GetSafeHwnd();
        HostWindow::OnMouse() = [&map](const HostWindow::Message&) {
            delete map;
            map = nullptr;
        };
        HostWindow::Received().clear();
        ::SendMessageA(hWnd, message, MK_LBUTTON, MAKELPARAM(10, 20));
        HostWindow::OnMouse() = nullptr;
        EXPECT_EQ(1u, HostWindow::Received().size());
        ASSERT_EQ(nullptr, map) << "the host's handler did not run";
        EXPECT_FALSE(::IsWindow(hWnd));
        EXPECT_EQ(nLiveWithoutControl, pt::LiveObjectCount());
    }
}

} // namespace
} // namespace gdm_robust
