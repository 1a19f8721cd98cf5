// Shared pieces of the robustness suites: a derived control that reaches the protected
// members, a host window made with the plain Win32 calls, paint and capture helpers, frame
// comparison with failure images, and a hang guard.
#pragma once

#include <GlassDefectMap.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gdm_robust {

namespace pt = platform::testing;

// The control with its protected members opened up, as a host's derived class would.
class CProbeMap : public CGlassDefectMap {
public:
    explicit CProbeMap(CWnd* pParentWnd = NULL) : CGlassDefectMap(pParentWnd) {}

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

    using CGlassDefectMap::m_drawGlass;
    using CGlassDefectMap::m_fZoomLevel;
    using CGlassDefectMap::m_matTransform;
    using CGlassDefectMap::m_pCellLayer;
    using CGlassDefectMap::m_pD2DFactory;
    using CGlassDefectMap::m_pDWriteFactory;
    using CGlassDefectMap::m_pGlassLayer;
    using CGlassDefectMap::m_pParentWnd;
    using CGlassDefectMap::m_pRenderTarget;
    using CGlassDefectMap::m_pWICFactory;
    using CGlassDefectMap::m_rcClient;
    using CGlassDefectMap::m_szClient;
    using CGlassDefectMap::m_szScale;
    using CGlassDefectMap::m_szTranslate;
    using CGlassDefectMap::m_vecCell;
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
    // waits in SendMessageA (a host reacting to a click); reset by RobustnessTest.
    static std::function<void(const Message&)>& OnMouse();

private:
    HWND m_hwnd = NULL;
    CWnd m_wnd;
};

// The class name of a plain child window class (DefWindowProcA) for the control.
LPCSTR ControlClass();

// Creates the control's window as a child of the host, with the given client size.
bool CreateMap(CGlassDefectMap& map, CWnd* parent, int width, int height);

// Runs the paint that is pending, if any (UpdateWindow): the only platform call the
// helpers add to what a host's message loop would do.
void PaintPending(HWND hwnd);
// Invalidates the whole client area without erase, then paints it.
void PaintNow(HWND hwnd);

// Frame comparison. Channels are compared one by one; a pixel differs when any channel
// differs by more than the tolerance.
struct FrameDiff {
    long count = 0;             // differing pixels
    int maxDelta = 0;           // largest channel difference
    RECT bounds = {0, 0, 0, 0}; // bounding box of the differing pixels
    bool sizeMismatch = false;
};
FrameDiff CompareFrames(const pt::Image& actual, const pt::Image& expected, int tolerance);
// The same, counting only pixels outside every rectangle of `ignore`.
FrameDiff CompareFramesOutside(const pt::Image& actual, const pt::Image& expected, int tolerance,
                               const std::vector<RECT>& ignore);

// Expects two frames to match within the tolerance; on failure writes actual, expected and
// difference images named after `name` into the suite's output folder and says where.
::testing::AssertionResult FramesMatch(const pt::Image& actual, const pt::Image& expected,
                                       int tolerance, const std::string& name);
// Writes the three failure images (actual, expected, difference) and returns their prefix.
std::string WriteFailureImages(const pt::Image& actual, const pt::Image& expected,
                               const std::string& name);

// True when every pixel of the frame has the same value (a frame with nothing drawn).
bool IsUniform(const pt::Image& image);

// A file-system friendly form of a case name.
std::string FileSafe(const std::string& name);

// Aborts the process with a message when the scope it guards runs longer than the given
// time. It detects hangs (a paint that never ends), not slowness: the bound is far above
// any sane duration, also under the sanitizers.
class HangGuard {
public:
    HangGuard(std::string what, std::chrono::seconds limit);
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_watch;
};

// Starts each test from a clean seam state and checks at its end that every platform
// object the test made is gone and the COM apartment count is back where it started.
class RobustnessTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    long m_liveAtStart = 0;
    int m_comAtStart = 0;
};

} // namespace gdm_robust
