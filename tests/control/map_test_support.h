// Helpers for the control's tests: a derived class that reaches the protected members,
// windows to host the control in, paint and journal helpers.
#pragma once

#include <GlassDefectMap.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace gdm_test {

namespace pt = platform::testing;

// The control with its protected members opened up, as a host's derived class would.
class CTestMap : public CGlassDefectMap {
public:
    explicit CTestMap(CWnd* pParentWnd = NULL) : CGlassDefectMap(pParentWnd) {}

    using CGlassDefectMap::CalCornerTransformMatrix;
    using CGlassDefectMap::CalTransformMatrix;
    using CGlassDefectMap::InitGlassDefectMap;
    using CGlassDefectMap::ReleaseAllLayers;
    using CGlassDefectMap::UpdateCellLayer;
    using CGlassDefectMap::UpdateDefectLayer;
    using CGlassDefectMap::UpdateDrawData;
    using CGlassDefectMap::UpdateGlassCorner;
    using CGlassDefectMap::UpdateGlassLayer;
    using CGlassDefectMap::UpdateGlassRuler;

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
};

// A window class whose procedure records every message it receives, for host windows
// that must see what the control sends them.
struct RecordedMessage {
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<RecordedMessage>& RecordedMessages();
LPCSTR RecordingWindowClass();

// A plain control window class (DefWindowProcA), as a host would register.
LPCSTR ControlWindowClass();

// A top-level host window whose procedure records its messages.
class CHostWindow : public CWnd {
public:
    CHostWindow(int width = 800, int height = 600);
    ~CHostWindow();
};

// Creates the control's window as a child of the host at (x, y) with the given client size.
bool CreateControl(CGlassDefectMap& map, CWnd& host, int width, int height, int x = 0, int y = 0);

// Invalidates the control's window and runs its paint at once.
void Paint(CWnd& wnd);

// The journal's operation names, keeping only those in `keep` (or all when empty).
std::vector<std::string> Ops(const std::vector<pt::Call>& calls,
                             const std::vector<std::string>& keep = {});
// The journal entries of one operation.
std::vector<pt::Call> CallsOf(const std::vector<pt::Call>& calls, const std::string& op);

// Expects two operation lists to be equal; on a mismatch names the first differing entry.
void ExpectSequence(const std::vector<std::string>& expected,
                    const std::vector<std::string>& actual);

// Every numeric argument of every drawing call in the journal is finite.
void ExpectFiniteDrawing(const std::vector<pt::Call>& calls);

// The first n numbers of a journal entry (or all of them when there are fewer).
inline std::vector<double> Prefix(const std::vector<double>& values, size_t n) {
    return std::vector<double>(values.begin(), values.begin() + std::min(n, values.size()));
}

// Releases a COM pointer that a test took over from the control.
template <class T> void SafeReleaseForTest(T** pp) {
    if (*pp != nullptr) {
        (*pp)->Release();
        *pp = nullptr;
    }
}

// Starts each test from a clean seam state and checks at its end that nothing the test
// made is still alive.
class MapTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    long m_nLiveAtStart = 0;
};

} // namespace gdm_test
