// The test support of the control's suites, the robustness suites and the fuzzer's driver.
//
//   #include "support/map.h"      // this header: the control opened up, host windows, fixture
//   target_link_libraries(... gdm_test_support)   (gdm_add_test_suite links it for you)
//
// What is here:
// - CTestMap: the control with every protected member opened up, as a host's derived
//   class would see it. Use it instead of a derived class of your own.
// - Host windows: CHostWindow (an MFC window that records every message it receives) and
//   HostWindow (a plain Win32 window, as a host not written with MFC makes, that keeps the
//   mouse messages and can act on them); CreateControl makes the control's window in one.
// - MapTest: a fixture that starts from a clean seam state and checks at the end that no
//   platform object the test made is still alive.
// - Through the headers below: journal reading (support/journal.h), frame comparison with
//   failure images (support/frames.h), pixel probes and the view formulas
//   (support/probes.h), window classes and painting (support/host_windows.h). Those four
//   do not need the control; suites of the platform alone link gdm_test_support_platform.
#pragma once

#include "support/frames.h"
#include "support/host_windows.h"
#include "support/journal.h"

#include <GlassDefectMap.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gdm_test {

// The control with its protected members opened up, as a host's derived class would.
class CTestMap : public CGlassDefectMap {
public:
    explicit CTestMap(CWnd* pParentWnd = NULL) : CGlassDefectMap(pParentWnd) {}

    using CGlassDefectMap::CalCornerTransformMatrix;
    using CGlassDefectMap::CalTransformMatrix;
    using CGlassDefectMap::DrawCellLayer;
    using CGlassDefectMap::DrawDefectLayer;
    using CGlassDefectMap::DrawGlassLayer;
    using CGlassDefectMap::InitGlassDefectMap;
    using CGlassDefectMap::ReleaseAllLayers;
    using CGlassDefectMap::UpdateCellLayer;
    using CGlassDefectMap::UpdateDefectLayer;
    using CGlassDefectMap::UpdateDrawData;
    using CGlassDefectMap::UpdateGlassCorner;
    using CGlassDefectMap::UpdateGlassLayer;
    using CGlassDefectMap::UpdateGlassRuler;
    using CGlassDefectMap::UpdateReadableRuler;

    using CGlassDefectMap::m_bShowCellLayer;
    using CGlassDefectMap::m_bShowDefectLayer;
    using CGlassDefectMap::m_bShowGlassLayer;
    using CGlassDefectMap::m_drawGlass;
    using CGlassDefectMap::m_fZoomLevel;
    using CGlassDefectMap::m_matTransform;
    using CGlassDefectMap::m_nMapBackColor;
    using CGlassDefectMap::m_nScaleMode;
    using CGlassDefectMap::m_pCellLayer;
    using CGlassDefectMap::m_pD2DFactory;
    using CGlassDefectMap::m_pDefectLayer;
    using CGlassDefectMap::m_pDWriteFactory;
    using CGlassDefectMap::m_pGlassLayer;
    using CGlassDefectMap::m_pParentWnd;
    using CGlassDefectMap::m_pRenderTarget;
    using CGlassDefectMap::m_ptMapCenter;
    using CGlassDefectMap::m_ptScaleCenter;
    using CGlassDefectMap::m_pWICFactory;
    using CGlassDefectMap::m_rcClient;
    using CGlassDefectMap::m_szClient;
    using CGlassDefectMap::m_szClientPixel;
    using CGlassDefectMap::m_szLayerPixel;
    using CGlassDefectMap::m_szScale;
    using CGlassDefectMap::m_szTranslate;
    using CGlassDefectMap::m_vecCell;

    using CGlassDefectMap::CalViewTransform;
    using CGlassDefectMap::DrawDefectHighlight;
    using CGlassDefectMap::DrawDefectLegend;
    using CGlassDefectMap::ReleaseLayer;
    // The control's own state (src/control/map_state.h, which a suite that reads it
    // includes).
    using CGlassDefectMap::m_pState;
};

// Every message that a CHostWindow (or a window of RecordingWindowClass) received, oldest
// first; MapTest clears it.
struct RecordedMessage {
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<RecordedMessage>& RecordedMessages();
LPCSTR RecordingWindowClass();

// A top-level MFC host window whose procedure records its messages.
class CHostWindow : public CWnd {
public:
    CHostWindow(int width = 800, int height = 600);
    ~CHostWindow();
};

// A top-level host window made with RegisterClassA and CreateWindowExA, as a host that is
// not itself written with MFC would make it. Its procedure keeps the mouse messages it
// receives. A CWnd stays attached to it for the control's SetParentWnd and Create.
class HostWindow {
public:
    HostWindow(int width, int height);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND hwnd() const { return m_hwnd; }
    CWnd* wnd() { return &m_wnd; }

    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // Mouse messages that any host window received, oldest first.
    static std::vector<Message>& Received();
    // Called by the host's procedure for each mouse message, while the control that sent it
    // waits in SendMessageA (a host reacting to a click); reset by MapTest.
    static std::function<void(const Message&)>& OnMouse();

private:
    HWND m_hwnd = NULL;
    CWnd m_wnd;
};

// Creates the control's window as a child of the host at (x, y) with the given client size.
bool CreateControl(CGlassDefectMap& map, CWnd& host, int width, int height, int x = 0, int y = 0);

// Invalidates the control's window and runs its paint at once.
void Paint(CWnd& wnd);

// One data member of an object: its name, where it lies (bytes from the object's start)
// and its size. MemberAt(object, member) makes one; classes that are not standard-layout
// (the control, the derived record) have no offsetof, but their members' addresses show
// the same thing.
struct MemberPlace {
    const char* name;
    std::ptrdiff_t offset;
    size_t size;
};
template <class Object, class Member>
MemberPlace MemberAt(const char* name, const Object& object, const Member& member) {
    return {name, reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&object),
            sizeof(Member)};
}
// Expects the members to lie in the order given, each after the end of the one before,
// the first at or after `start`; names the first that is out of place.
void ExpectDeclaredOrder(const std::vector<MemberPlace>& members, std::ptrdiff_t start);

// Starts each test from a clean seam state (no journal, no faults, call counts and
// recorded messages cleared) and checks at its end that nothing the test made is still
// alive.
class MapTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    long m_nLiveAtStart = 0;
};

// A control of 600 x 400 pixels in a host window, made before each test and destroyed
// before the leak check runs.
class HostedMapTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        m_host.reset(new CHostWindow());
        m_map.reset(new CTestMap());
        ASSERT_TRUE(CreateControl(*m_map, *m_host, 600, 400));
    }
    void TearDown() override {
        m_map.reset();
        m_host.reset();
        MapTest::TearDown();
    }

    std::unique_ptr<CHostWindow> m_host;
    std::unique_ptr<CTestMap> m_map;
};

// A defect record in one expression: id, class, centre and extent (0, 0: a point defect).
inline CDrawData_Defect MakeDefect(int nID, UINT nClass, float x, float y, float w = 0,
                                   float h = 0) {
    CDrawData_Defect d = {nID, nClass, {x, y}, {w, h}};
    return d;
}

} // namespace gdm_test
