// Following the window's size: WM_SIZE resizes the render target, measures the client area
// again and drops the layers; creation itself costs nothing more than it always did.
#include "support/map.h"
#include "support/probes.h"

#include <memory>

namespace gdm_test {
namespace {

// How far inside or outside the plate's edge a probe sits, in pixels: past the one-pixel
// outline and its antialiased neighbours, and clear of every tick and label.
const int kProbeInset = 3;

// Probes the plate's four edges on the client's middle row and column: plate fill just
// inside, background just outside. A frame painted for another size and stretched over
// this one puts the edges elsewhere and fails them.
void ExpectUndistortedPlate(const pt::Image& image, int width, int height) {
    ASSERT_EQ(width, image.width);
    ASSERT_EQ(height, image.height);
    const View v = FitView(width, height, 1500.0f, 1300.0f, 0.9f, 0);
    const int left = static_cast<int>(std::lround(v.Left(1500.0f)));
    const int right = static_cast<int>(std::lround(v.Right(1500.0f)));
    const int top = static_cast<int>(std::lround(v.Top(1300.0f)));
    const int bottom = static_cast<int>(std::lround(v.Bottom(1300.0f)));
    const int midX = width / 2;
    const int midY = height / 2;
    ExpectProbes(
        image, {
                   {"inside the left edge", left + kProbeInset, midY, kPlate, kFlatTolerance},
                   {"outside the left edge", left - kProbeInset, midY, kWhite, kFlatTolerance},
                   {"inside the right edge", right - kProbeInset, midY, kPlate, kFlatTolerance},
                   {"outside the right edge", right + kProbeInset, midY, kWhite, kFlatTolerance},
                   {"inside the top edge", midX, top + kProbeInset, kPlate, kFlatTolerance},
                   {"outside the top edge", midX, top - kProbeInset, kWhite, kFlatTolerance},
                   {"inside the bottom edge", midX, bottom - kProbeInset, kPlate, kFlatTolerance},
                   {"outside the bottom edge", midX, bottom + kProbeInset, kWhite, kFlatTolerance},
               });
}

class WindowSizeTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        m_host.reset(new CHostWindow(2000, 1200));
        m_map.reset(new CTestMap());
    }
    void TearDown() override {
        m_map.reset();
        m_host.reset();
        MapTest::TearDown();
    }

    pt::Image PaintAndCapture() {
        Paint(*m_map);
        return pt::CaptureWindow(m_map->GetSafeHwnd());
    }

    std::unique_ptr<CHostWindow> m_host;
    std::unique_ptr<CTestMap> m_map;
};

TEST_F(WindowSizeTest, CreationCostsNoSecondBuildAndNoResize) {
    pt::StartJournal();
    ASSERT_TRUE(CreateControl(*m_map, *m_host, 600, 400));
    std::vector<pt::Call> creation = pt::Journal();
    pt::ClearJournal();
    Paint(*m_map);
    std::vector<pt::Call> firstPaint = pt::Journal();
    pt::StopJournal();

    // The WM_SIZE of creation reports the size just measured: no second measurement, no
    // resize and no invalidation by the control.
    EXPECT_EQ(1u, CallsOf(creation, "GetClientRect").size());
    EXPECT_EQ(1u, CallsOf(creation, "CreateHwndRenderTarget").size());
    EXPECT_EQ(0u, CallsOf(creation, "Resize").size());
    for (const pt::Call& call : CallsOf(creation, "InvalidateRect"))
        EXPECT_NE(m_map->GetSafeHwnd(), call.object) << "creation invalidated the control";
    // The first paint builds each layer once.
    EXPECT_EQ(2u, CallsOf(firstPaint, "CreateCompatibleRenderTarget").size());
    EXPECT_EQ(0u, CallsOf(firstPaint, "Resize").size());
}

TEST_F(WindowSizeTest, FollowsLargerSmallerZeroAndBack) {
    ASSERT_TRUE(CreateControl(*m_map, *m_host, 600, 400));
    const pt::Image original = PaintAndCapture();
    ID2D1HwndRenderTarget* pTarget = m_map->m_pRenderTarget;

    static const struct {
        int width, height;
        const char* what;
    } cases[] = {
        {800, 500, "larger"}, {300, 200, "smaller"}, {1000, 300, "wider than the plate"},
        {0, 0, "zero"},       {0, 250, "no width"},  {600, 400, "back to the size of creation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_map->MoveWindow(0, 0, c.width, c.height, FALSE);
        // The control lives on with the same render target, resized.
        ASSERT_EQ(pTarget, m_map->m_pRenderTarget);
        const D2D1_SIZE_U pixels = pTarget->GetPixelSize();
        EXPECT_EQ(static_cast<UINT32>(c.width), pixels.width);
        EXPECT_EQ(static_cast<UINT32>(c.height), pixels.height);
        EXPECT_EQ(static_cast<UINT32>(c.width), m_map->m_szClientPixel.width);
        EXPECT_EQ(static_cast<UINT32>(c.height), m_map->m_szClientPixel.height);
        EXPECT_EQ(static_cast<UINT32>(4 * c.width), m_map->m_szLayerPixel.width);
        EXPECT_EQ(static_cast<UINT32>(4 * c.height), m_map->m_szLayerPixel.height);
        EXPECT_EQ(static_cast<float>(c.width), m_map->m_szClient.width);
        EXPECT_EQ(static_cast<float>(c.height), m_map->m_szClient.height);
        EXPECT_EQ(static_cast<float>(c.width), m_map->m_rcClient.right);
        EXPECT_EQ(static_cast<float>(c.height), m_map->m_rcClient.bottom);
        // The layers of the old size are gone; the next paint builds new ones.
        EXPECT_EQ(nullptr, m_map->m_pGlassLayer);
        EXPECT_EQ(nullptr, m_map->m_pCellLayer);

        const pt::Image image = PaintAndCapture();
        if (c.width == 0 || c.height == 0) {
            EXPECT_EQ(0, image.width * image.height) << "an empty client shows no pixels";
            continue;
        }
        ExpectUndistortedPlate(image, c.width, c.height);
    }

    // Back at the size of creation, the frame is the one the control painted then.
    const pt::Image back = pt::CaptureWindow(m_map->GetSafeHwnd());
    ASSERT_EQ(original.width, back.width);
    ASSERT_EQ(original.height, back.height);
    EXPECT_TRUE(original.pixels == back.pixels) << "the frame after resizing back differs";
}

TEST_F(WindowSizeTest, ResizeCallsAndRebuild) {
    ASSERT_TRUE(CreateControl(*m_map, *m_host, 600, 400));
    Paint(*m_map);

    pt::StartJournal();
    m_map->MoveWindow(0, 0, 800, 500, FALSE);
    std::vector<pt::Call> resize = pt::Journal();
    pt::ClearJournal();
    Paint(*m_map);
    std::vector<pt::Call> paint = pt::Journal();
    pt::StopJournal();

    std::vector<pt::Call> resizes = CallsOf(resize, "Resize");
    ASSERT_EQ(1u, resizes.size());
    EXPECT_EQ((std::vector<double>{800, 500}), resizes[0].values);
    EXPECT_EQ(S_OK, resizes[0].result);
    bool invalidated = false;
    for (const pt::Call& call : CallsOf(resize, "InvalidateRect"))
        invalidated = invalidated || call.object == m_map->GetSafeHwnd();
    EXPECT_TRUE(invalidated) << "a resize must repaint";

    // Both layers are built once, at four times the new client's pixels.
    std::vector<pt::Call> builds = CallsOf(paint, "CreateCompatibleRenderTarget");
    ASSERT_EQ(2u, builds.size());
    for (const pt::Call& build : builds) {
        ASSERT_GE(build.values.size(), 4u);
        EXPECT_EQ(800.0, build.values[0]);
        EXPECT_EQ(500.0, build.values[1]);
        EXPECT_EQ(3200.0, build.values[2]);
        EXPECT_EQ(2000.0, build.values[3]);
    }
}

TEST_F(WindowSizeTest, SizeMessagesThatChangeNothingCostNothing) {
    ASSERT_TRUE(CreateControl(*m_map, *m_host, 600, 400));
    Paint(*m_map);
    ID2D1Bitmap* pGlassLayer = m_map->m_pGlassLayer;
    ASSERT_NE(nullptr, pGlassLayer);
    const HWND hwnd = m_map->GetSafeHwnd();

    static const struct {
        LPARAM size;
        const char* what;
    } cases[] = {
        {MAKELPARAM(600, 400), "the size the control has"},
        {MAKELPARAM(123, 45), "a size the window does not have"},
        {MAKELPARAM(0, 0), "zero, while the window is not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pt::StartJournal();
        ::SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, c.size);
        std::vector<pt::Call> calls = pt::Journal();
        pt::StopJournal();
        EXPECT_EQ(0u, CallsOf(calls, "Resize").size());
        EXPECT_EQ(0u, CallsOf(calls, "InvalidateRect").size());
        EXPECT_EQ(pGlassLayer, m_map->m_pGlassLayer) << "the layers were dropped";
        EXPECT_EQ(600u, m_map->m_szClientPixel.width);
        EXPECT_EQ(400u, m_map->m_szClientPixel.height);
    }
}

TEST_F(WindowSizeTest, SizeTheTargetCannotTakeKeepsTheMap) {
    ASSERT_TRUE(CreateControl(*m_map, *m_host, 600, 400));
    Paint(*m_map);
    ID2D1Bitmap* pGlassLayer = m_map->m_pGlassLayer;

    // Wider than the largest bitmap: the target refuses, and the control keeps its size
    // and its layers instead of losing the map.
    m_map->MoveWindow(0, 0, 16385, 400, FALSE);
    EXPECT_EQ(600u, m_map->m_szClientPixel.width);
    EXPECT_EQ(600u, m_map->m_pRenderTarget->GetPixelSize().width);
    EXPECT_EQ(pGlassLayer, m_map->m_pGlassLayer);

    // A resize that fails for another reason (out of memory) is the same.
    m_map->MoveWindow(0, 0, 600, 400, FALSE);
    pt::FailCall("Resize", 1, E_OUTOFMEMORY);
    m_map->MoveWindow(0, 0, 300, 200, FALSE);
    pt::ClearFaults();
    EXPECT_EQ(600u, m_map->m_szClientPixel.width);
    EXPECT_EQ(400.0f, m_map->m_szClient.height);
    EXPECT_EQ(pGlassLayer, m_map->m_pGlassLayer);

    // The next size that fits is followed.
    m_map->MoveWindow(0, 0, 500, 300, FALSE);
    ExpectUndistortedPlate(PaintAndCapture(), 500, 300);
}

TEST_F(WindowSizeTest, ControlWithoutRenderTargetIgnoresItsSize) {
    pt::FailCall("CreateHwndRenderTarget", 1, E_FAIL);
    ASSERT_TRUE(CreateControl(*m_map, *m_host, 600, 400));
    pt::ClearFaults();
    ASSERT_EQ(nullptr, m_map->m_pRenderTarget);
    pt::StartJournal();
    m_map->MoveWindow(0, 0, 300, 200, FALSE);
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    EXPECT_EQ(0u, CallsOf(calls, "Resize").size());
    EXPECT_EQ(nullptr, m_map->m_pRenderTarget);
}

} // namespace
} // namespace gdm_test
