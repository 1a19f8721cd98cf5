// Construction, window creation and destruction of the control, with its factories,
// render target and COM apartment.
#include "support/map.h"

#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef GDM_STATIC_HOST_PATH
#include <sys/wait.h>
#endif

namespace gdm_test {
namespace {

using LifecycleTest = MapTest;

// Looks at a control that has been constructed but has no window yet: the three factories already
// exist, while the layers and the render target are still null because they depend on a window and
// a paint.
TEST_F(LifecycleTest, NewControlHoldsItsDefaults) {
    CTestMap map;
    EXPECT_EQ(nullptr, map.m_pParentWnd);
    EXPECT_NE(nullptr, map.m_pWICFactory);
    EXPECT_NE(nullptr, map.m_pD2DFactory);
    EXPECT_NE(nullptr, map.m_pDWriteFactory);
    EXPECT_EQ(nullptr, map.m_pGlassLayer);
    EXPECT_EQ(nullptr, map.m_pCellLayer);
    EXPECT_EQ(nullptr, map.m_pDefectLayer);
    EXPECT_EQ(nullptr, map.m_pRenderTarget);
    EXPECT_EQ(nullptr, map.GetSafeHwnd());

    // The sizes start at zero until the window is created.
    EXPECT_EQ(0u, map.m_szClientPixel.width);
    EXPECT_EQ(0u, map.m_szLayerPixel.height);
    EXPECT_EQ(0.0f, map.m_szClient.width);
    EXPECT_EQ(0.0f, map.m_rcClient.right);

    // The six values spell the identity transform: ones on the diagonal, and no shear or
    // translation.
    const D2D1_MATRIX_3X2_F& m = map.m_matTransform;
    EXPECT_EQ(1.0f, m._11);
    EXPECT_EQ(0.0f, m._12);
    EXPECT_EQ(0.0f, m._21);
    EXPECT_EQ(1.0f, m._22);
    EXPECT_EQ(0.0f, m._31);
    EXPECT_EQ(0.0f, m._32);
    EXPECT_EQ(0, map.m_nScaleMode);
    // The f suffix matters. 0.9 has no exact binary form, so comparing the float member with the
    // double 0.9 would fail, while two floats rounded from the same literal are equal.
    EXPECT_EQ(0.9f, map.m_fZoomLevel);
    EXPECT_EQ(0, map.m_ptMapCenter.x);
    EXPECT_EQ(0, map.m_ptMapCenter.y);
    EXPECT_EQ(0.0f, map.m_szTranslate.width);
    EXPECT_EQ(0.0f, map.m_szTranslate.height);
    EXPECT_EQ(1.0f, map.m_szScale.width);
    EXPECT_EQ(1.0f, map.m_szScale.height);
    EXPECT_EQ(0.0f, map.m_ptScaleCenter.x);
    EXPECT_EQ(0.0f, map.m_ptScaleCenter.y);
    EXPECT_EQ(0xFFFFFFu, map.m_nMapBackColor);
    EXPECT_TRUE(map.m_bShowGlassLayer);
    EXPECT_TRUE(map.m_bShowCellLayer);
    EXPECT_TRUE(map.m_bShowDefectLayer);
    EXPECT_EQ(1500.0f, map.m_drawGlass.m_fGlassWidth);
    EXPECT_EQ(3, map.m_drawGlass.m_nMarkCorner);

    // An ASSERT, because the next line indexes element 0 and must not run on an empty vector.
    ASSERT_EQ(1u, map.m_vecCell.size());
    const CDrawData& cell = map.m_vecCell[0];
    EXPECT_EQ(0, cell.m_nID);
    EXPECT_TRUE(cell.m_strName.IsEmpty());
    EXPECT_EQ(0x969696u, cell.m_nLineColor);
    EXPECT_EQ(0xD2D237u, cell.m_nFillColor);
    EXPECT_EQ(1.0f, cell.m_fLineWidth);
    EXPECT_EQ(1.0f, cell.m_fLineOpacity);
    EXPECT_EQ(1.0f, cell.m_fFillOpacity);
    EXPECT_EQ(100.0f, cell.m_rcDraw.left);
    EXPECT_EQ(100.0f, cell.m_rcDraw.top);
    EXPECT_EQ(400.0f, cell.m_rcDraw.right);
    EXPECT_EQ(400.0f, cell.m_rcDraw.bottom);
}

TEST_F(LifecycleTest, ConstructionMakesTheFactoriesInOrder) {
    CHostWindow parent;
    pt::StartJournal();
    {
        CTestMap map(&parent);
        EXPECT_EQ(&parent, map.m_pParentWnd);
    }
    // The journal is read after the control's scope has closed, so it also covers destruction. The
    // filter keeps just the four creation calls, and a factory made twice would still show up as
    // an extra entry.
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    ExpectSequence({"CoInitialize", "CoCreateInstance", "D2D1CreateFactory", "DWriteCreateFactory"},
                   Ops(calls, {"CoInitialize", "CoCreateInstance", "D2D1CreateFactory",
                               "DWriteCreateFactory"}));
}

// Follows the sizes through creation and one resize. The layer's pixel size is expected to be four
// times the client's, so 300 x 200 gives 1200 x 800, and a later width of 500 gives 2000.
TEST_F(LifecycleTest, WindowCreationMeasuresTheClientSizes) {
    CHostWindow host;
    CTestMap map;
    ASSERT_TRUE(CreateControl(map, host, 300, 200));
    ASSERT_NE(nullptr, map.m_pRenderTarget);
    EXPECT_EQ(300u, map.m_szClientPixel.width);
    EXPECT_EQ(200u, map.m_szClientPixel.height);
    EXPECT_EQ(1200u, map.m_szLayerPixel.width);
    EXPECT_EQ(800u, map.m_szLayerPixel.height);
    EXPECT_EQ(300.0f, map.m_szClient.width);
    EXPECT_EQ(200.0f, map.m_szClient.height);
    EXPECT_EQ(0.0f, map.m_rcClient.left);
    EXPECT_EQ(0.0f, map.m_rcClient.top);
    EXPECT_EQ(300.0f, map.m_rcClient.right);
    EXPECT_EQ(200.0f, map.m_rcClient.bottom);
    // Asks the render target itself, so that the control's stored size and the surface it really
    // draws on are both checked.
    D2D1_SIZE_U pixels = map.m_pRenderTarget->GetPixelSize();
    EXPECT_EQ(300u, pixels.width);
    EXPECT_EQ(200u, pixels.height);

    // A later size change is followed by the same render target (window_size_test.cpp).
    ID2D1HwndRenderTarget* pTarget = map.m_pRenderTarget;
    // MoveWindow delivers the size change before it returns, so the new values can be checked at
    // once without pumping messages.
    map.MoveWindow(0, 0, 500, 100);
    EXPECT_EQ(pTarget, map.m_pRenderTarget);
    EXPECT_EQ(500u, map.m_szClientPixel.width);
    EXPECT_EQ(100u, map.m_szClientPixel.height);
    EXPECT_EQ(2000u, map.m_szLayerPixel.width);
    EXPECT_EQ(500.0f, map.m_szClient.width);
    EXPECT_EQ(100.0f, map.m_rcClient.bottom);
    pixels = map.m_pRenderTarget->GetPixelSize();
    EXPECT_EQ(500u, pixels.width);
    EXPECT_EQ(100u, pixels.height);
}

// The window render target's arguments as journaled: every render-target property at its
// default (default type, unknown format and alpha mode, the default DPI 0, no usage, the
// default feature level), the control's window, the client's pixel size, and present
// options none.
void ExpectWindowTargetArguments(const pt::Call& call, HWND hWnd, int width, int height) {
    char properties[128];
    // The text is compared as one whole string, so the order of the fields and the single spaces
    // between them must match the journal's wording exactly.
    std::snprintf(properties, sizeof properties,
                  "type=%d format=%d alpha=%d dpiX=0 dpiY=0 usage=%d minLevel=%d",
                  D2D1_RENDER_TARGET_TYPE_DEFAULT, DXGI_FORMAT_UNKNOWN, D2D1_ALPHA_MODE_UNKNOWN,
                  D2D1_RENDER_TARGET_USAGE_NONE, D2D1_FEATURE_LEVEL_DEFAULT);
    char window[64];
    std::snprintf(window, sizeof window, " hwnd=%p", static_cast<void*>(hWnd));
    EXPECT_EQ(std::string(properties) + window, call.text);
    // The numbers follow the order width, height, present options, so a 300 x 200 client expects
    // {300, 200, 0}. The extra parentheses keep the preprocessor from splitting the macro argument
    // at the commas inside the braces.
    EXPECT_EQ((std::vector<double>{static_cast<double>(width), static_cast<double>(height),
                                   D2D1_PRESENT_OPTIONS_NONE}),
              call.values);
}

TEST_F(LifecycleTest, RenderTargetIsMadeWithDefaultPropertiesForTheClient) {
    CHostWindow host;
    CTestMap map;
    pt::StartJournal();
    ASSERT_TRUE(CreateControl(map, host, 300, 200));
    std::vector<pt::Call> targets = CallsOf(pt::Journal(), "CreateHwndRenderTarget");
    pt::StopJournal();
    // Exactly one target may be made during creation. The ASSERT also guards the indexing of
    // targets[0] below.
    ASSERT_EQ(1u, targets.size());
    EXPECT_EQ(static_cast<const void*>(map.m_pD2DFactory), targets[0].object);
    EXPECT_EQ(S_OK, targets[0].result);
    ExpectWindowTargetArguments(targets[0], map.GetSafeHwnd(), 300, 200);
}

// Each factory, and the render target, failing in turn: window creation still succeeds,
// and a control that cannot draw paints nothing but still validates its window.
TEST_F(LifecycleTest, FactoryFailuresLeaveNullMembersAndAWorkingWindow) {
    // Each row names the call that fails and the members expected to be null afterwards. Without
    // the imaging factory there is no render target either, although the drawing factory exists;
    // without the text factory the target is still made and the control still draws.
    static const struct {
        const char* op;
        bool wicNull, d2dNull, dwriteNull, targetNull;
    } cases[] = {
        {"CoCreateInstance", true, false, false, true},
        {"D2D1CreateFactory", false, true, false, true},
        {"DWriteCreateFactory", false, false, true, false},
        {"CreateHwndRenderTarget", false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        pt::ClearFaults();
        // The fault is armed before the control is constructed, because three of the four calls
        // happen in the constructor. The fourth is reached in CreateControl. Clearing first drops
        // the fault of the previous row.
        pt::FailCall(c.op, 1, E_FAIL);
        CHostWindow host;
        {
            CTestMap map;
            EXPECT_EQ(c.wicNull, map.m_pWICFactory == nullptr);
            EXPECT_EQ(c.d2dNull, map.m_pD2DFactory == nullptr);
            EXPECT_EQ(c.dwriteNull, map.m_pDWriteFactory == nullptr);
            ASSERT_TRUE(CreateControl(map, host, 300, 200));
            EXPECT_EQ(c.targetNull, map.m_pRenderTarget == nullptr);

            pt::StartJournal();
            Paint(map);
            std::vector<std::string> ops = Ops(pt::Journal());
            pt::StopJournal();
            EXPECT_NE(ops.end(), std::find(ops.begin(), ops.end(), "BeginPaint"));
            EXPECT_NE(ops.end(), std::find(ops.begin(), ops.end(), "EndPaint"));
            // Painting must reach BeginDraw exactly when a render target exists, so the expected
            // value is the negation of targetNull.
            bool drew = std::find(ops.begin(), ops.end(), "BeginDraw") != ops.end();
            EXPECT_EQ(!c.targetNull, drew);
            RECT update = {};
            // GetUpdateRect returns FALSE once no update region is left. A paint handler that
            // skipped BeginPaint would leave the region in place, and Windows would keep sending
            // WM_PAINT.
            EXPECT_FALSE(::GetUpdateRect(map.GetSafeHwnd(), &update, FALSE));
            map.DestroyWindow();
        }
        // Checked after the inner scope has destroyed the control, and once per row, so that a
        // leak is reported under the SCOPED_TRACE name of the call that failed rather than only at
        // the end of the test.
        EXPECT_EQ(m_nLiveAtStart, pt::LiveObjectCount());
    }
}

// A window class whose own procedure refuses WM_CREATE.
LRESULT CALLBACK RefusingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Returning -1 from WM_CREATE makes the system destroy the window and CreateWindowEx return
    // NULL, which the control's Create then reports as FALSE.
    if (message == WM_CREATE)
        return -1;
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

TEST_F(LifecycleTest, RefusedCreationMakesNoRenderTarget) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RefusingProc;
    wc.lpszClassName = "GdmTestRefusing";
    ::RegisterClassA(&wc);

    CHostWindow host;
    CTestMap map;
    RECT rc = {0, 0, 300, 200};
    // The counts are reset after the control has been constructed, so that they cover the refused
    // creation alone.
    pt::ResetCallCounts();
    EXPECT_FALSE(map.Create("GdmTestRefusing", "map", WS_CHILD, rc, &host, 1));
    EXPECT_EQ(nullptr, map.m_pRenderTarget);
    EXPECT_EQ(0, pt::CallCount("CreateHwndRenderTarget"));
    // The client size is still zero as well, so measuring also waits for a creation that
    // succeeded.
    EXPECT_EQ(0u, map.m_szClientPixel.width);
    ::UnregisterClassA("GdmTestRefusing", NULL);
}

TEST_F(LifecycleTest, SubclassedWindowNeverGetsARenderTarget) {
    CHostWindow host;
    // The window is complete before a control attaches to it, so its creation messages have
    // already gone to the plain class procedure and the control does not see them.
    HWND hWnd = ::CreateWindowExA(0, ControlWindowClass(), "plain", WS_CHILD | WS_VISIBLE, 0, 0,
                                  300, 200, host.GetSafeHwnd(), NULL, NULL, NULL);
    ASSERT_NE(nullptr, hWnd);
    {
        CTestMap map;
        ASSERT_TRUE(map.SubclassWindow(hWnd));
        EXPECT_EQ(nullptr, map.m_pRenderTarget);

        pt::StartJournal();
        Paint(map);
        std::vector<std::string> ops = Ops(pt::Journal());
        pt::StopJournal();
        // The control must still answer WM_PAINT with BeginPaint, but without a render target it
        // must not start drawing.
        EXPECT_NE(ops.end(), std::find(ops.begin(), ops.end(), "BeginPaint"));
        EXPECT_EQ(ops.end(), std::find(ops.begin(), ops.end(), "BeginDraw"));
        map.DestroyWindow();
    }
}

TEST_F(LifecycleTest, DestructionReleasesInOrderThenLeavesCom) {
    const int nComAtStart = pt::ComInitCount();
    CHostWindow host;
    std::vector<const void*> expected;
    {
        CTestMap map;
        EXPECT_EQ(nComAtStart + 1, pt::ComInitCount());
        ASSERT_TRUE(CreateControl(map, host, 300, 200));
        Paint(map);
        ASSERT_NE(nullptr, map.m_pGlassLayer);
        ASSERT_NE(nullptr, map.m_pCellLayer);
        // The addresses are noted in the expected order of release while the control is alive.
        // Later they serve only for comparison and are not dereferenced. The defect layer is
        // absent because painting does not fill it.
        expected = {map.m_pCellLayer,     map.m_pGlassLayer, map.m_pRenderTarget,
                    map.m_pDWriteFactory, map.m_pD2DFactory, map.m_pWICFactory};
        // The window is destroyed before the journal starts, which leaves the calls of the
        // control's destructor as the ones recorded.
        map.DestroyWindow();
        pt::StartJournal();
    }
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();

    // Platform objects release what they hold when they die (a bitmap its factory, for
    // instance), so the control's own release of an object is that object's last one.
    std::vector<size_t> lastRelease(expected.size(), 0);
    size_t uninit = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        auto it = std::find(expected.begin(), expected.end(), calls[i].object);
        if (calls[i].op == "Release" && it != expected.end())
            lastRelease[static_cast<size_t>(it - expected.begin())] = i + 1;
        if (calls[i].op == "CoUninitialize")
            uninit = i + 1;
    }
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_NE(0u, lastRelease[k]) << "object " << k << " was not released";
        if (k > 0) {
            EXPECT_LT(lastRelease[k - 1], lastRelease[k]) << "object " << k << " released early";
        }
    }
    // The imaging factory is the last entry of expected, so this one comparison, together with the
    // rising order checked above, places CoUninitialize after all six releases.
    EXPECT_GT(uninit, lastRelease.back());
    EXPECT_EQ(1u, CallsOf(calls, "CoUninitialize").size());
    EXPECT_EQ(nComAtStart, pt::ComInitCount());
}

// A painted control with a bitmap in every layer slot: no builder fills the defect layer,
// so the test hands it one made on the control's render target, as a derived class could.
void FillEveryLayer(CTestMap& map) {
    // The ASSERT checks need a function returning void, and a failing one leaves this helper, not
    // the test that called it.
    Paint(map);
    ASSERT_NE(nullptr, map.m_pGlassLayer);
    ASSERT_NE(nullptr, map.m_pCellLayer);
    ASSERT_EQ(nullptr, map.m_pDefectLayer);
    ID2D1BitmapRenderTarget* pTarget = nullptr;
    ASSERT_EQ(S_OK, map.m_pRenderTarget->CreateCompatibleRenderTarget(&pTarget));
    // GetBitmap writes a pointer that carries its own reference, so the bitmap outlives the
    // temporary target released next. The slot has to be null beforehand, as asserted above,
    // because a pointer already in it would be overwritten without a release.
    pTarget->GetBitmap(&map.m_pDefectLayer);
    SafeReleaseForTest(&pTarget);
    ASSERT_NE(nullptr, map.m_pDefectLayer);
}

// Labels each object by its address, for use in readable journal entries. The slots must all be
// filled first: null pointers would share one key, and the map would keep just the first of their
// labels.
std::map<const void*, std::string> LayerNames(const CTestMap& map) {
    return {{map.m_pGlassLayer, "glass layer"},     {map.m_pCellLayer, "cell layer"},
            {map.m_pDefectLayer, "defect layer"},   {map.m_pRenderTarget, "render target"},
            {map.m_pDWriteFactory, "text factory"}, {map.m_pD2DFactory, "drawing factory"},
            {map.m_pWICFactory, "imaging factory"}};
}

// The releases themselves, on the journal: the defect, cell and glass layers, the render
// target, the text, drawing and imaging factories, each once, then CoUninitialize.
TEST_F(LifecycleTest, DestructionReleasesEachObjectOnceInItsOrder) {
    CHostWindow host;
    std::map<const void*, std::string> names;
    {
        CTestMap map;
        ASSERT_TRUE(CreateControl(map, host, 300, 200));
        FillEveryLayer(map);
        // Taken while the control still exists, since its members cannot be read once the scope
        // closes.
        names = LayerNames(map);
        map.DestroyWindow();
        pt::StartJournal();
    }
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    // The whole lists are compared, so a missing, extra or swapped entry fails. The layers go in
    // the order defect, cell, glass here, the reverse of what ReleaseAllLayers does.
    ExpectSequence({"Release defect layer", "Release cell layer", "Release glass layer",
                    "Release render target", "Release text factory", "Release drawing factory",
                    "Release imaging factory", "CoUninitialize"},
                   OpsWithReleases(calls, {"CoUninitialize"}, names));
}

// ReleaseAllLayers releases the glass, cell and defect layers in that order, then
// invalidates; the render target and the factories stay.
TEST_F(LifecycleTest, ReleaseAllLayersReleasesTheLayersInOrderThenInvalidates) {
    CHostWindow host;
    CTestMap map;
    ASSERT_TRUE(CreateControl(map, host, 300, 200));
    FillEveryLayer(map);
    // The labels must be collected before the call, because releasing the layers clears the
    // pointers they are built from.
    const std::map<const void*, std::string> names = LayerNames(map);

    pt::StartJournal();
    map.ReleaseAllLayers();
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    ExpectSequence(
        {"Release glass layer", "Release cell layer", "Release defect layer", "InvalidateRect"},
        OpsWithReleases(calls, {"InvalidateRect"}, names));
    EXPECT_EQ(nullptr, map.m_pDefectLayer);
    EXPECT_NE(nullptr, map.m_pRenderTarget);
    map.DestroyWindow();
}

// The layout hosts are built against: the CWnd part, then the members the first release
// declared, in their order and of their types, then one pointer to the control's own state
// and nothing else. Every feature adds to that state, never to the class, so that a host
// built against this layout (it makes the object; the library's code reads its members)
// keeps working with every later library.
struct FirstReleaseLayout : public CWnd {
    CWnd* m_pParentWnd;
    IWICImagingFactory* m_pWICFactory;
    ID2D1Factory* m_pD2DFactory;
    IDWriteFactory* m_pDWriteFactory;
    ID2D1Bitmap* m_pGlassLayer;
    ID2D1Bitmap* m_pCellLayer;
    ID2D1Bitmap* m_pDefectLayer;
    ID2D1HwndRenderTarget* m_pRenderTarget;
    D2D1_RECT_F m_rcClient;
    D2D1_SIZE_U m_szClientPixel;
    D2D1_SIZE_F m_szClient;
    D2D1_SIZE_U m_szLayerPixel;
    D2D1_MATRIX_3X2_F m_matTransform;
    int m_nScaleMode;
    float m_fZoomLevel;
    CPoint m_ptMapCenter;
    D2D1_SIZE_F m_szTranslate;
    D2D1_SIZE_F m_szScale;
    D2D1_POINT_2F m_ptScaleCenter;
    UINT m_nMapBackColor;
    BOOL m_bShowGlassLayer;
    BOOL m_bShowCellLayer;
    BOOL m_bShowDefectLayer;
    CDrawData_Glass m_drawGlass;
    std::vector<CDrawData> m_vecCell;
};
struct FirstReleaseWithState : public FirstReleaseLayout {
    void* m_pState;
};

TEST_F(LifecycleTest, LayoutIsTheFirstReleasesAndOnePointer) {
    const CTestMap map;
    const CGlassDefectMap& control = map;
    const FirstReleaseWithState first = {};
#define GDM_MEMBER(member)                                                                         \
    { MemberAt(#member, control, map.member), MemberAt(#member, first, first.member) }
    const std::pair<MemberPlace, MemberPlace> members[] = {
        GDM_MEMBER(m_pParentWnd),       GDM_MEMBER(m_pWICFactory),
        GDM_MEMBER(m_pD2DFactory),      GDM_MEMBER(m_pDWriteFactory),
        GDM_MEMBER(m_pGlassLayer),      GDM_MEMBER(m_pCellLayer),
        GDM_MEMBER(m_pDefectLayer),     GDM_MEMBER(m_pRenderTarget),
        GDM_MEMBER(m_rcClient),         GDM_MEMBER(m_szClientPixel),
        GDM_MEMBER(m_szClient),         GDM_MEMBER(m_szLayerPixel),
        GDM_MEMBER(m_matTransform),     GDM_MEMBER(m_nScaleMode),
        GDM_MEMBER(m_fZoomLevel),       GDM_MEMBER(m_ptMapCenter),
        GDM_MEMBER(m_szTranslate),      GDM_MEMBER(m_szScale),
        GDM_MEMBER(m_ptScaleCenter),    GDM_MEMBER(m_nMapBackColor),
        GDM_MEMBER(m_bShowGlassLayer),  GDM_MEMBER(m_bShowCellLayer),
        GDM_MEMBER(m_bShowDefectLayer), GDM_MEMBER(m_drawGlass),
        GDM_MEMBER(m_vecCell),          GDM_MEMBER(m_pState)};
#undef GDM_MEMBER
    for (const auto& member : members) {
        SCOPED_TRACE(member.first.name);
        EXPECT_EQ(member.second.offset, member.first.offset);
        EXPECT_EQ(member.second.size, member.first.size);
    }
    // The pointer is the last member, right after the first release's, and nothing follows.
    EXPECT_EQ(static_cast<std::ptrdiff_t>(sizeof(FirstReleaseLayout)),
              MemberAt("m_pState", control, map.m_pState).offset);
    EXPECT_EQ(sizeof(FirstReleaseWithState), sizeof(CGlassDefectMap));
}

TEST_F(LifecycleTest, ControlsPairTheirComCallsOnAnApartmentThread) {
    // COM initialisation belongs to a thread, so a new thread starts with a count of 0. Two
    // controls raise it to 2, since a repeated CoInitialize also has to be balanced, and their
    // destructors bring it back to 0.
    std::thread worker([] {
        EXPECT_EQ(0, pt::ComInitCount());
        {
            CTestMap first;
            CTestMap second;
            EXPECT_EQ(2, pt::ComInitCount());
        }
        EXPECT_EQ(0, pt::ComInitCount());
    });
    // The thread must be joined before its object goes out of scope, or std::terminate is called.
    // It also ensures that both controls are gone before TearDown counts the live objects.
    worker.join();
}

// A thread that already belongs to the multithreaded apartment: CoInitialize fails with
// RPC_E_CHANGED_MODE, and the control must not undo the host's own initialisation.
TEST_F(LifecycleTest, ControlLeavesAHostsMultithreadedApartmentAlone) {
    std::thread worker([] {
        ASSERT_EQ(S_OK, CoInitializeEx(NULL, COINIT_MULTITHREADED));
        EXPECT_EQ(1, pt::ComInitCount());
        // Forgets earlier calls, so that the CoUninitialize count below covers the control's
        // lifetime alone.
        pt::ResetCallCounts();
        {
            CTestMap map;
            // The control's failed CoInitialize adds nothing to the count, so it stays at the
            // host's 1. The control must still come up with its drawing factory.
            EXPECT_EQ(1, pt::ComInitCount());
            EXPECT_NE(nullptr, map.m_pD2DFactory);
        }
        EXPECT_EQ(0, pt::CallCount("CoUninitialize"));
        EXPECT_EQ(1, pt::ComInitCount());
        // Balances the successful CoInitializeEx at the top of this thread, which is the host's
        // job and not the control's.
        CoUninitialize();
        EXPECT_EQ(0, pt::ComInitCount());
    });
    worker.join();
}

// The same with a control of static storage duration: it is destroyed as the process
// exits, after everything of the thread's own, and must still know not to undo the host's
// initialisation (nor read anything that is already gone: the sanitizer build runs it too).
// (Where the helper program is built: not in the suite that runs on Wine.)
#ifdef GDM_STATIC_HOST_PATH
TEST_F(LifecycleTest, StaticControlOnAMultithreadedThreadLeavesItsApartmentAtExit) {
    const int status = std::system(GDM_STATIC_HOST_PATH);
    ASSERT_NE(-1, status);
    // The result of system is a wait status, not an exit code: on Linux, exit code 3 arrives as
    // 768. WEXITSTATUS means something only after WIFEXITED has held, hence this order.
    ASSERT_TRUE(WIFEXITED(status)) << "the host died of signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status)) << "3: the host's apartment was changed; other: a report";
}
#endif

TEST_F(LifecycleTest, DestroyingAControlWithoutWindowReleasesItsFactories) {
    const int nComAtStart = pt::ComInitCount();
    pt::ResetCallCounts();
    { CTestMap map; }
    // The body checks the COM pairing. That the factories were released is established by the
    // live-object comparison in TearDown.
    EXPECT_EQ(1, pt::CallCount("CoUninitialize"));
    EXPECT_EQ(nComAtStart, pt::ComInitCount());
}

TEST_F(LifecycleTest, SecondWindowCreationDropsTheOldLayers) {
    CHostWindow host;
    CTestMap map;
    ASSERT_TRUE(CreateControl(map, host, 300, 200));
    Paint(map);
    ASSERT_NE(nullptr, map.m_pGlassLayer);
    map.DestroyWindow();
    // Destroying the window alone releases nothing.
    EXPECT_NE(nullptr, map.m_pGlassLayer);
    EXPECT_NE(nullptr, map.m_pRenderTarget);

    // The same control gets a second window while it still holds the first one's layers and
    // target. Creation must drop the layers and leave them null until the next paint.
    ASSERT_TRUE(CreateControl(map, host, 200, 100));
    EXPECT_EQ(nullptr, map.m_pGlassLayer);
    EXPECT_EQ(nullptr, map.m_pCellLayer);
    ASSERT_NE(nullptr, map.m_pRenderTarget);
    // A width of 200 rather than 300 shows that the target belongs to the new window. The layer
    // width follows with 4 x 200 = 800.
    EXPECT_EQ(200u, map.m_pRenderTarget->GetPixelSize().width);
    EXPECT_EQ(800u, map.m_szLayerPixel.width);

    Paint(map);
    EXPECT_NE(nullptr, map.m_pGlassLayer);
    EXPECT_NE(nullptr, map.m_pCellLayer);
}

TEST_F(LifecycleTest, PlainSettersStoreWithoutReleasing) {
    CHostWindow host;
    CHostWindow other;
    CTestMap map(&host);
    ASSERT_TRUE(CreateControl(map, host, 300, 200));
    Paint(map);
    ID2D1Bitmap* pGlass = map.m_pGlassLayer;
    ASSERT_NE(nullptr, pGlass);

    pt::StartJournal();
    CDrawData_Glass glass;
    glass.m_fGlassWidth = 10;
    glass.m_strName = "other";
    map.SetDrawData_Glass(glass);
    map.SetParentWnd(&other);
    std::vector<std::string> ops = Ops(pt::Journal());
    pt::StopJournal();
    EXPECT_EQ(10.0f, map.m_drawGlass.m_fGlassWidth);
    EXPECT_STREQ("other", map.m_drawGlass.m_strName);
    EXPECT_EQ(&other, map.m_pParentWnd);
    // The same bitmap address as before shows that storing new glass data does not by itself
    // rebuild the layer.
    EXPECT_EQ(pGlass, map.m_pGlassLayer);
    EXPECT_EQ(ops.end(), std::find(ops.begin(), ops.end(), "InvalidateRect"));
    EXPECT_EQ(ops.end(), std::find(ops.begin(), ops.end(), "Release"));

    // The background: stored unchanged, the window invalidated without erase, layers kept.
    pt::StartJournal();
    // The top byte is part of the check: a setter that cut the colour down to 24 bits would store
    // 0x102030 and fail.
    map.SetMapBackColor(0xFF102030);
    std::vector<pt::Call> calls = pt::Journal();
    pt::StopJournal();
    EXPECT_EQ(0xFF102030u, map.m_nMapBackColor);
    EXPECT_EQ(pGlass, map.m_pGlassLayer);
    std::vector<pt::Call> invalidations = CallsOf(calls, "InvalidateRect");
    ASSERT_EQ(1u, invalidations.size());
    EXPECT_EQ(static_cast<const void*>(map.GetSafeHwnd()), invalidations[0].object);
}

// Without a window the handle is null, and InvalidateRect with a null handle would make Windows
// redraw every window, so these setters have to skip the call.
TEST_F(LifecycleTest, SettersWithoutAWindowInvalidateNothing) {
    CTestMap map;
    pt::StartJournal();
    map.SetMapBackColor(0x123456);
    map.SetMapZoomLevel(2.0f);
    map.SetMapCenterPoint(CPoint(3, 4));
    map.SetMapDefaultValue();
    std::vector<std::string> ops = Ops(pt::Journal());
    pt::StopJournal();
    EXPECT_EQ(0x123456u, map.m_nMapBackColor);
    // SetMapDefaultValue replaces the zoom of 2 with 1.0, which differs from the 0.9 of a newly
    // constructed control. The background colour set above survives it.
    EXPECT_EQ(1.0f, map.m_fZoomLevel);
    EXPECT_EQ(ops.end(), std::find(ops.begin(), ops.end(), "InvalidateRect"));
}

TEST(ModuleTest, RuntimeClassIsFoundByName) {
    CRuntimeClass* pClass = CRuntimeClass::FromName("CGlassDefectMap");
    ASSERT_NE(nullptr, pClass);
    // Compares addresses: the lookup by name must reach the very object that RUNTIME_CLASS yields,
    // not a second one with the same name.
    EXPECT_EQ(RUNTIME_CLASS(CGlassDefectMap), pClass);
    EXPECT_STREQ("CGlassDefectMap", pClass->m_lpszClassName);
    // Schema 0xFFFF and a null creation function are what IMPLEMENT_DYNAMIC produces: the class
    // supports type queries but not creation through CreateObject.
    EXPECT_EQ(0xFFFFu, pClass->m_wSchema);
    EXPECT_EQ(nullptr, pClass->m_pfnCreateObject);
    EXPECT_TRUE(pClass->IsDerivedFrom(RUNTIME_CLASS(CWnd)));

    CGlassDefectMap map;
    EXPECT_EQ(pClass, map.GetRuntimeClass());
    EXPECT_TRUE(map.IsKindOf(RUNTIME_CLASS(CWnd)));
}

} // namespace
} // namespace gdm_test
