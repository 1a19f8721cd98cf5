#include "map_driver.h"

#include "support/map.h"

#include <GlassDefectMap.h>
#include <platform/testing.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace gdm_fuzz {
namespace {

namespace pt = platform::testing;
using Clock = std::chrono::steady_clock;

// Bounds that keep one input cheap, so that the fuzzer tries many of them: a paint may
// build two layers of sixteen times the client's pixels.
constexpr int kMaxActions = 96;
constexpr int kMaxPaints = 24;
constexpr size_t kMaxCells = 48;
constexpr int kMaxPumpRounds = 8;
// Drawing calls (lines and labels) an input may make; once past it, the input paints and
// draws no more. Records go to the control as they are, so a paint may draw every ruler
// position a view shows, up to the control's own bound of 10,000 per ruler: a fraction of
// a second under the sanitizers. The budget keeps an input that repeats such paints
// quick; ordinary inputs make a few hundred calls.
constexpr long kMaxDrawingCalls = 150000;
// Paints made in full past the input's time for painting because the glass record changed.
constexpr int kMaxFreePaints = 2;

// The control with its protected members opened up, as a host's derived class would.
using gdm_test::CTestMap;

// Values that sit on the edges of what the control computes with: zero, signs, NaN,
// infinities, the float limits, values without a 32-bit integer, 16-bit limits, bitmap
// limits and the record defaults.
const float kFloats[] = {0.0f,
                         -0.0f,
                         1.0f,
                         -1.0f,
                         0.5f,
                         0.9f,
                         2.0f,
                         10.0f,
                         300.0f,
                         1500.0f,
                         1300.0f,
                         std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         FLT_MAX,
                         -FLT_MAX,
                         FLT_MIN,
                         std::numeric_limits<float>::denorm_min(),
                         1e-6f,
                         1e6f,
                         1e30f,
                         -1e30f,
                         2147483648.0f,
                         -2147483904.0f,
                         65536.0f,
                         16384.0f,
                         4097.0f,
                         1e-30f,
                         0.01f,
                         -300.0f,
                         0.001f,
                         100.0f};
constexpr unsigned kFloatCount = sizeof(kFloats) / sizeof(kFloats[0]);

const int kInts[] = {0,     1,     2,     3,     4,      -1,     INT_MIN, INT_MAX,
                     32767, 32768, 65535, 65536, -32768, -32769, 5,       100};
constexpr unsigned kIntCount = sizeof(kInts) / sizeof(kInts[0]);

// Client sizes: empty, tiny, small, and beyond what a fourfold layer (or any bitmap) may
// hold. The wide ones are one or two pixels tall so that they stay small in memory. None
// is large: a paint's cost grows with the client's area (a 300 x 200 paint that builds both
// layers takes some 50 ms in the fuzzing build, a 64 x 48 one 5 ms), and the code under
// test does not depend on the size beyond these cases.
struct ClientSize {
    int width;
    int height;
};
const ClientSize kSizes[] = {{0, 0},    {1, 1},    {1, 0},     {0, 1},     {2, 2},     {3, 7},
                             {16, 9},   {64, 48},  {40, 90},   {90, 40},   {120, 80},  {128, 96},
                             {4097, 2}, {4100, 1}, {16384, 1}, {16385, 1}, {1, 16385}, {40000, 1}};
constexpr unsigned kSizeCount = sizeof(kSizes) / sizeof(kSizes[0]);

// Operations that fault injection can make fail: every fallible platform call the control
// or its window makes.
const char* const kFaultOps[] = {"CoInitialize",
                                 "CoCreateInstance",
                                 "D2D1CreateFactory",
                                 "DWriteCreateFactory",
                                 "CreateHwndRenderTarget",
                                 "GetClientRect",
                                 "CreateCompatibleRenderTarget",
                                 "CreateSolidColorBrush",
                                 "CreateTextFormat",
                                 "CreateTextLayout",
                                 "SetTextAlignment",
                                 "CreatePathGeometry",
                                 "Open",
                                 "Close",
                                 "EndDraw",
                                 "GetBitmap",
                                 "MultiByteToWideChar",
                                 "BeginPaint",
                                 "EndPaint",
                                 "InvalidateRect",
                                 "SendMessageA",
                                 "CreateWindowExA",
                                 "SetWindowsHookExA",
                                 "CallWindowProcA",
                                 "DefWindowProcA",
                                 "UpdateWindow",
                                 "DestroyWindow",
                                 "PtInRect",
                                 "SetWindowLongPtrA",
                                 "CallNextHookEx",
                                 "Resize"};
constexpr unsigned kFaultOpCount = sizeof(kFaultOps) / sizeof(kFaultOps[0]);

const long kFaultResults[] = {
    static_cast<long>(E_FAIL), static_cast<long>(E_OUTOFMEMORY), static_cast<long>(E_INVALIDARG),
    static_cast<long>(D2DERR_RECREATE_TARGET), static_cast<long>(RPC_E_CHANGED_MODE)};
constexpr unsigned kFaultResultCount = sizeof(kFaultResults) / sizeof(kFaultResults[0]);

const UINT kOtherMessages[] = {WM_SIZE,          WM_MOVE,       WM_ERASEBKGND, WM_SETFOCUS,
                               WM_KILLFOCUS,     WM_SHOWWINDOW, WM_MOUSEWHEEL, WM_RBUTTONDOWN,
                               WM_LBUTTONDBLCLK, WM_CLOSE,      WM_NULL,       WM_TIMER,
                               WM_KEYDOWN,       WM_CHAR};
constexpr unsigned kOtherMessageCount = sizeof(kOtherMessages) / sizeof(kOtherMessages[0]);

// Reads the input front to back; past its end every read gives zero.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Done() const { return m_pos >= m_size; }

    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

    uint32_t U32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | Byte();
        return value;
    }

    // One byte picks a special value; 0xFF says that four raw bytes follow (any float,
    // signalling NaNs and payloads included).
    float Float() {
        uint8_t pick = Byte();
        if (pick != 0xFF)
            return kFloats[pick % kFloatCount];
        uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    int Int() {
        uint8_t pick = Byte();
        if (pick != 0xFF)
            return kInts[pick % kIntCount];
        return static_cast<int>(U32());
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

HWND MakeTopLevel(int width, int height) {
    return ::CreateWindowExA(0, gdm_test::RegisterOnce("GdmFuzzHost", ::DefWindowProcA), "host",
                             WS_POPUP | WS_VISIBLE, 0, 0, width, height, NULL, NULL, NULL, NULL);
}

class Session {
public:
    Session(const uint8_t* data, size_t size, std::string* trace, const Budget& budget)
        : m_in(data, size), m_trace(trace), m_budget(budget), m_drawingAtStart(DrawingCalls()) {}

    void Play(RunResult& result) {
        SetUpParents();
        m_map.reset(new CTestMap(m_hostWnd.m_hWnd ? &m_hostWnd : NULL));
        while (!m_in.Done() && result.actions < kMaxActions) {
            Step(m_in.Byte());
            ++result.actions;
        }
        TearDown();
        result.paints = m_paints;
        result.paintsLeftOut = m_paintsLeftOut;
        if (m_budget.paintMilliseconds > 0)
            result.overtimeMilliseconds =
                (std::max)(0.0, std::chrono::duration<double, std::milli>(m_paintTime).count() -
                                    m_budget.paintMilliseconds);
    }

private:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (!m_trace)
            return;
        char line[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        *m_trace += line;
        *m_trace += '\n';
    }

    HWND MapWindow() const { return m_map ? m_map->GetSafeHwnd() : NULL; }

    // Parents a host may hand to SetParentWnd: none, the host window, a second live
    // window, a window object without a window, and one whose window is gone. The control
    // itself is left out: forwarding to itself would recurse without end, on any platform.
    void SetUpParents() {
        HWND host = MakeTopLevel(320, 240);
        if (host)
            m_hostWnd.Attach(host);
        HWND other = MakeTopLevel(100, 80);
        if (other)
            m_otherWnd.Attach(other);
        HWND dead = MakeTopLevel(10, 10);
        if (dead) {
            m_deadWnd.Attach(dead);
            ::DestroyWindow(dead);
        }
    }

    CWnd* Parent(uint8_t pick) {
        switch (pick % 5) {
        case 0:
            return NULL;
        case 1:
            return &m_hostWnd;
        case 2:
            return &m_otherWnd;
        case 3:
            return &m_emptyWnd;
        default:
            return &m_deadWnd;
        }
    }

    void DestroyMap(bool windowFirst) {
        if (!m_map)
            return;
        // Both orders are a host's: destroy the window and then the object, or let the
        // object's destructor destroy the window it still owns.
        if (windowFirst && m_map->GetSafeHwnd())
            m_map->DestroyWindow();
        m_map.reset();
    }

    void TearDown() {
        pt::ClearFaults();
        DestroyMap(true);
        if (m_hostWnd.m_hWnd) {
            HWND hwnd = m_hostWnd.Detach();
            ::DestroyWindow(hwnd);
        }
        if (m_otherWnd.m_hWnd) {
            HWND hwnd = m_otherWnd.Detach();
            ::DestroyWindow(hwnd);
        }
        m_deadWnd.Detach();
        pt::StopJournal();
        pt::ClearJournal();
    }

    void SetField(CDrawData& data, uint8_t field) {
        switch (field % 12) {
        case 0:
            data.m_nID = m_in.Int();
            break;
        case 1: {
            char name[33] = {};
            size_t length = m_in.Byte() % 33;
            for (size_t i = 0; i < length; ++i)
                name[i] = static_cast<char>(m_in.Byte() | 1); // no terminator inside
            data.m_strName = name;
            break;
        }
        case 2:
            data.m_nLineColor = m_in.U32();
            break;
        case 3:
            data.m_nFillColor = m_in.U32();
            break;
        case 4:
            data.m_fLineWidth = m_in.Float();
            break;
        case 5:
            data.m_fLineOpacity = m_in.Float();
            break;
        case 6:
            data.m_fFillOpacity = m_in.Float();
            break;
        case 7:
            data.m_rcDraw.left = m_in.Float();
            break;
        case 8:
            data.m_rcDraw.top = m_in.Float();
            break;
        case 9:
            data.m_rcDraw.right = m_in.Float();
            break;
        case 10:
            data.m_rcDraw.bottom = m_in.Float();
            break;
        default:
            data = CDrawData();
            break;
        }
    }

    void SetGlassField(CDrawData_Glass& glass, uint8_t field) {
        switch (field % 21) {
        case 11:
            glass.m_nOriginCorner = m_in.Int();
            break;
        case 12:
            glass.m_nMarkCorner = m_in.Int();
            break;
        case 13:
            glass.m_fGlassWidth = m_in.Float();
            break;
        case 14:
            glass.m_fGlassHeight = m_in.Float();
            break;
        case 15:
            glass.m_fRulerPitchX = m_in.Float();
            break;
        case 16:
            glass.m_fRulerPitchY = m_in.Float();
            break;
        case 17:
            glass.m_fRulerLineWidth = m_in.Float();
            break;
        case 18:
            glass.m_fMarkSize = m_in.Float();
            break;
        case 19:
            glass.m_nMarkColor = m_in.U32();
            break;
        case 20:
            glass = CDrawData_Glass();
            break;
        default:
            SetField(glass, field % 21);
            break;
        }
    }

    static long DrawingCalls() { return pt::DrawingCallCount(); }
    bool DrawingBudgetSpent() const {
        return DrawingCalls() - m_drawingAtStart >= kMaxDrawingCalls;
    }

    // Whether another paint may be made: within the counts, and within the input's time
    // for painting, except for the first paint and the first after the glass record
    // changed, a few times an input (a paint left out for the time is counted). So an
    // input that hands over a crowded record draws it once, and does not draw it again
    // and again. A paint made within the time stops drawing lines and labels where the
    // time runs out (the platform's drawing stop), so that one paint of thousands of them
    // cannot take the input's time many times over; the free paints draw in full.
    bool MayPaint() {
        if (m_paints >= kMaxPaints || DrawingBudgetSpent())
            return false;
        const double spentMs = std::chrono::duration<double, std::milli>(m_paintTime).count();
        const bool bounded = m_budget.paintMilliseconds > 0;
        const bool spent = bounded && spentMs >= m_budget.paintMilliseconds;
        const bool free = m_budget.freePaints &&
                          (m_paints == 0 || (m_recordChanged && m_freePaints < kMaxFreePaints));
        m_recordChanged = false;
        if (!spent) {
            if (bounded && !free)
                pt::StopDrawingAt(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double, std::milli>(
                                                         m_budget.paintMilliseconds - spentMs)));
            else
                pt::ClearDrawingStop();
            return true;
        }
        if (free) {
            ++m_freePaints;
            pt::ClearDrawingStop();
            return true;
        }
        ++m_paintsLeftOut;
        return false;
    }

    // Times what runs while it lives as painting; drawing goes on after it.
    class PaintTimer {
    public:
        explicit PaintTimer(Session& s) : m_session(s), m_start(Clock::now()) {}
        ~PaintTimer() {
            m_session.m_paintTime += Clock::now() - m_start;
            pt::ClearDrawingStop();
        }
        PaintTimer(const PaintTimer&) = delete;
        PaintTimer& operator=(const PaintTimer&) = delete;

    private:
        Session& m_session;
        Clock::time_point m_start;
    };

    D2D1_SIZE_F SizeArg() {
        float w = m_in.Float();
        float h = m_in.Float();
        return D2D1::SizeF(w, h);
    }

    void Paint(uint8_t how) {
        HWND hwnd = MapWindow();
        if (!hwnd || !MayPaint())
            return;
        PaintTimer timer(*this);
        ++m_paints;
        switch (how % 6) {
        case 0:
            Log("paint: UpdateWindow");
            ::UpdateWindow(hwnd);
            break;
        case 1:
            Log("paint: InvalidateRect + UpdateWindow");
            ::InvalidateRect(hwnd, NULL, FALSE);
            ::UpdateWindow(hwnd);
            break;
        case 2:
            Log("paint: SendMessageA(WM_PAINT)");
            ::SendMessageA(hwnd, WM_PAINT, 0, 0);
            break;
        case 3:
            Log("paint: RedrawWindow");
            ::RedrawWindow(hwnd, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
            break;
        case 4: {
            Log("paint: message pump");
            MSG msg;
            // Each message may be a paint (a lost device makes the control invalidate
            // itself again), so each counts against the paints of the input.
            for (int round = 0;
                 round < kMaxPumpRounds && MayPaint() &&
                 ::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE);
                 ++round) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
                ++m_paints;
            }
            break;
        }
        default:
            Log("paint: OnPaint called directly");
            m_map->OnPaint();
            break;
        }
    }

    // Protected drawing members, called the way their callers call them: on the window
    // render target between BeginDraw and EndDraw, under a transform the input chooses.
    void DrawDirect(uint8_t which) {
        ID2D1HwndRenderTarget* rt = m_map->m_pRenderTarget;
        if (!rt || !MayPaint())
            return;
        PaintTimer timer(*this);
        ++m_paints;
        rt->BeginDraw();
        if (m_in.Byte() & 1) {
            D2D1_MATRIX_3X2_F m;
            m._11 = m_in.Float();
            m._12 = m_in.Float();
            m._21 = m_in.Float();
            m._22 = m_in.Float();
            m._31 = m_in.Float();
            m._32 = m_in.Float();
            rt->SetTransform(m);
        }
        switch (which % 9) {
        case 0: {
            CDrawData data;
            SetField(data, m_in.Byte());
            SetField(data, m_in.Byte());
            float scale = m_in.Float();
            Log("UpdateDrawData scale %g", scale);
            m_map->UpdateDrawData(rt, &data, scale);
            break;
        }
        case 1: {
            D2D1_SIZE_F scale = SizeArg();
            Log("UpdateGlassRuler scale (%g, %g)", scale.width, scale.height);
            m_map->UpdateGlassRuler(rt, &m_glass, scale);
            break;
        }
        case 2: {
            D2D1_SIZE_F scale = SizeArg();
            Log("UpdateGlassCorner scale (%g, %g)", scale.width, scale.height);
            // The mark is made with the Direct2D factory, which exists whenever a render
            // target does; the member is not tested, as its one caller does not.
            if (m_map->m_pD2DFactory)
                m_map->UpdateGlassCorner(rt, &m_glass, scale);
            break;
        }
        case 3:
            Log("UpdateGlassLayer");
            m_map->UpdateGlassLayer(rt);
            break;
        case 4:
            Log("UpdateCellLayer");
            m_map->UpdateCellLayer(rt);
            break;
        case 5:
            Log("UpdateDefectLayer");
            m_map->UpdateDefectLayer(rt);
            break;
        default: {
            D2D1_RECT_F dest;
            dest.left = m_in.Float();
            dest.top = m_in.Float();
            dest.right = m_in.Float();
            dest.bottom = m_in.Float();
            Log("Draw%sLayer", which % 9 == 6 ? "Glass" : which % 9 == 7 ? "Cell" : "Defect");
            if (which % 9 == 6)
                m_map->DrawGlassLayer(rt, &dest);
            else if (which % 9 == 7)
                m_map->DrawCellLayer(rt, &dest);
            else
                m_map->DrawDefectLayer(m_in.Byte() & 1 ? rt : NULL, &dest);
            break;
        }
        }
        rt->EndDraw();
    }

    void Cells(uint8_t how) {
        std::vector<CDrawData>& cells = m_map->m_vecCell;
        switch (how % 5) {
        case 0:
            if (cells.size() < kMaxCells) {
                CDrawData cell = cells.empty() ? CDrawData() : cells.back();
                SetField(cell, m_in.Byte());
                cells.push_back(cell);
            }
            Log("cells: add (%zu)", cells.size());
            break;
        case 1:
            if (!cells.empty())
                cells.pop_back();
            Log("cells: remove last (%zu)", cells.size());
            break;
        case 2:
            cells.clear();
            Log("cells: clear");
            break;
        case 3:
            if (!cells.empty()) {
                // One read per statement: the order of reads within an expression is
                // unspecified, and an input must play the same under every compiler.
                size_t index = m_in.Byte() % cells.size();
                SetField(cells[index], m_in.Byte());
            }
            Log("cells: change one");
            break;
        default:
            // A host that changes the cells drops the layers so that the change shows.
            Log("cells: release layers");
            m_map->ReleaseAllLayers();
            break;
        }
    }

    // Navigation and the ruler style, on the action bytes 240 to 244, which the older
    // actions (chosen modulo 24) do not need: the seeds use 0 to 23, and the kept findings
    // play as they did (byte 255 stays ClearFaults, as one of them needs).
    void Navigate(uint8_t selector) {
        switch (selector % 5) {
        case 0: {
            float x = m_in.Float();
            float y = m_in.Float();
            Log("SetMapViewCenter %g, %g", x, y);
            m_map->SetMapViewCenter(D2D1::Point2F(x, y));
            break;
        }
        case 1: {
            float factor = m_in.Float();
            int x = m_in.Int();
            int y = m_in.Int();
            Log("ZoomAt %g at %d, %d", factor, x, y);
            m_map->ZoomAt(factor, CPoint(x, y));
            break;
        }
        case 2: {
            float l = m_in.Float();
            float t = m_in.Float();
            float r = m_in.Float();
            float b = m_in.Float();
            Log("ZoomToRect %g, %g, %g, %g", l, t, r, b);
            m_map->ZoomToRect(D2D1::RectF(l, t, r, b));
            break;
        }
        case 3: {
            int style = m_in.Int();
            Log("SetRulerStyle %d", style);
            m_map->SetRulerStyle(style);
            break;
        }
        default: {
            float size = m_in.Float();
            Log("SetRulerFontSize %g", size);
            m_map->SetRulerFontSize(size);
            break;
        }
        }
    }

    // Defects, their classes and views, and the cells, on the action bytes 245 to 254.
    void Defects(uint8_t selector) {
        switch (selector) {
        case 0: { // a list: count pick, then each defect's position, size and class
            static const size_t kCounts[] = {0, 1, 3, 40, 5000};
            const size_t n = kCounts[m_in.Byte() % 5];
            std::vector<CDrawData_Defect> defects(n);
            for (size_t k = 0; k < n; ++k) {
                // The first few take their values from the input, the rest spread out.
                const bool bOwn = k < 4;
                defects[k].m_ptPos =
                    D2D1::Point2F(bOwn ? m_in.Float() : static_cast<float>(k % 1500),
                                  bOwn ? m_in.Float() : static_cast<float>(k * 7 % 1300));
                if (bOwn && (m_in.Byte() & 1))
                    defects[k].m_szSize = D2D1::SizeF(m_in.Float(), m_in.Float());
                defects[k].m_nClass = bOwn ? static_cast<UINT>(m_in.Int()) : k % 5;
            }
            Log("SetDefects %zu", n);
            m_map->SetDefects(defects.data(), defects.size());
            break;
        }
        case 1: {
            CDrawData_DefectClass style;
            const UINT nClass = static_cast<UINT>(m_in.Int());
            style.m_nColor = m_in.U32();
            style.m_fOpacity = m_in.Float();
            style.m_nShape = m_in.Int();
            style.m_fMarkSize = m_in.Float();
            style.m_bVisible = m_in.Byte() & 1;
            Log("SetDefectClass %u", nClass);
            m_map->SetDefectClass(nClass, style);
            break;
        }
        case 2: {
            const int x = m_in.Int(), y = m_in.Int(), tolerance = m_in.Int();
            Log("HitTestDefect %d, %d, %d", x, y, tolerance);
            m_map->HitTestDefect(CPoint(x, y), tolerance);
            break;
        }
        case 3: {
            const float l = m_in.Float(), t = m_in.Float(), r = m_in.Float(), b = m_in.Float();
            std::vector<size_t> found;
            Log("GetDefectsInRect %g, %g, %g, %g", l, t, r, b);
            m_map->GetDefectsInRect(D2D1::RectF(l, t, r, b), found);
            break;
        }
        case 4: {
            const int n = m_in.Int();
            Log("SetHighlightDefect %d", n);
            m_map->SetHighlightDefect(n);
            break;
        }
        case 5: {
            const int layer = m_in.Int();
            const BOOL show = m_in.Byte() & 1;
            Log("SetLayerVisible %d, %d", layer, show);
            m_map->SetLayerVisible(layer, show);
            break;
        }
        case 6: {
            const int mode = m_in.Int();
            Log("SetDefectViewMode %d", mode);
            m_map->SetDefectViewMode(mode);
            break;
        }
        case 7: {
            const BOOL show = m_in.Byte() & 1;
            Log("SetLegendVisible %d", show);
            m_map->SetLegendVisible(show);
            break;
        }
        case 8: { // cells: count, each from the input
            std::vector<CDrawData> cells(m_in.Byte() % 4);
            for (CDrawData& cell : cells)
                cell.m_rcDraw = D2D1::RectF(m_in.Float(), m_in.Float(), m_in.Float(), m_in.Float());
            Log("SetCells %zu", cells.size());
            m_map->SetCells(cells);
            break;
        }
        default: { // the conversions and the density counts
            const int x = m_in.Int(), y = m_in.Int();
            D2D1_POINT_2F glass = {0, 0}, client = {0, 0};
            std::vector<UINT> counts;
            UINT columns = 0, rows = 0;
            Log("ClientToGlass %d, %d; GlassToClient; GetDefectDensity", x, y);
            m_map->ClientToGlass(CPoint(x, y), glass);
            m_map->GlassToClient(glass, client);
            m_map->GetDefectDensity(counts, columns, rows);
            break;
        }
        }
    }

    void Step(uint8_t action) {
        HWND hwnd = MapWindow();
        if (action >= 245 && action < 255) {
            Defects(static_cast<uint8_t>(action - 245));
            return;
        }
        if (action >= 240 && action < 255) {
            Navigate(static_cast<uint8_t>(action - 240));
            return;
        }
        switch (action % 24) {
        case 0: { // create the window: size pick, parent pick
            ClientSize size = kSizes[m_in.Byte() % kSizeCount];
            CWnd* parent = (m_in.Byte() & 1) ? &m_otherWnd : &m_hostWnd;
            if (hwnd || !parent->m_hWnd)
                return;
            Log("create window %d x %d", size.width, size.height);
            RECT rc = {0, 0, size.width, size.height};
            m_map->Create(gdm_test::ControlWindowClass(), "map", WS_CHILD | WS_VISIBLE, rc, parent,
                          1);
            break;
        }
        case 1:
            Paint(m_in.Byte());
            break;
        case 2: {
            float zoom = m_in.Float();
            Log("SetMapZoomLevel %g", zoom);
            m_map->SetMapZoomLevel(zoom);
            break;
        }
        case 3: {
            int x = m_in.Int();
            int y = m_in.Int();
            Log("SetMapCenterPoint %d, %d", x, y);
            m_map->SetMapCenterPoint(CPoint(x, y));
            break;
        }
        case 4:
            Log("SetMapDefaultValue");
            m_map->SetMapDefaultValue();
            break;
        case 5: {
            UINT color = m_in.U32();
            Log("SetMapBackColor %08x", color);
            m_map->SetMapBackColor(color);
            break;
        }
        case 6: { // glass record: field pick, value
            uint8_t field = m_in.Byte();
            SetGlassField(m_glass, field);
            Log("SetDrawData_Glass (field %d)", field % 21);
            m_map->SetDrawData_Glass(m_glass);
            m_recordChanged = true;
            break;
        }
        case 7:
            Log("ReleaseAllLayers");
            m_map->ReleaseAllLayers();
            break;
        case 8: {
            Log("CalTransformMatrix, CalCornerTransformMatrix");
            m_map->CalTransformMatrix();
            D2D1_SIZE_F scale = SizeArg();
            D2D1_SIZE_F client = SizeArg();
            float centreX = m_in.Float();
            float centreY = m_in.Float();
            D2D1_POINT_2F centre = D2D1::Point2F(centreX, centreY);
            D2D1_MATRIX_3X2_F corner;
            m_map->CalCornerTransformMatrix(m_map->m_szTranslate, scale, centre, client, &m_glass,
                                            corner);
            break;
        }
        case 9: { // mouse message through the window: kind, wParam, lParam
            static const UINT kMouse[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE};
            UINT message = kMouse[m_in.Byte() % 3];
            WPARAM flags = m_in.U32();
            uint32_t position = m_in.U32();
            // A 32-bit lParam, zero- or sign-extended as a 64-bit host may pass it.
            LPARAM lParam = (m_in.Byte() & 1) ? static_cast<LPARAM>(static_cast<int32_t>(position))
                                              : static_cast<LPARAM>(position);
            Log("mouse message %04x at %08x", message, position);
            if (hwnd)
                ::SendMessageA(hwnd, message, flags, lParam);
            break;
        }
        case 10: { // mouse handler called directly, with any point
            uint8_t which = m_in.Byte();
            UINT flags = m_in.U32();
            int x = m_in.Int();
            int y = m_in.Int();
            Log("mouse handler %d at %d, %d", which % 3, x, y);
            if (!hwnd)
                return;
            if (which % 3 == 0)
                m_map->OnLButtonDown(flags, CPoint(x, y));
            else if (which % 3 == 1)
                m_map->OnLButtonUp(flags, CPoint(x, y));
            else
                m_map->OnMouseMove(flags, CPoint(x, y));
            break;
        }
        case 11: {
            uint8_t pick = m_in.Byte();
            Log("SetParentWnd %d", pick % 5);
            m_map->SetParentWnd(Parent(pick));
            break;
        }
        case 12: { // resize the control's window (WM_SIZE: the control follows it)
            ClientSize size = kSizes[m_in.Byte() % kSizeCount];
            Log("resize to %d x %d", size.width, size.height);
            if (hwnd)
                ::SetWindowPos(hwnd, NULL, 0, 0, size.width, size.height, SWP_NOZORDER);
            break;
        }
        case 13:
            Log("DestroyWindow");
            if (hwnd)
                m_map->DestroyWindow();
            break;
        case 14: { // fault: operation, nth call (0 every call), result
            const char* op = kFaultOps[m_in.Byte() % kFaultOpCount];
            uint8_t nth = m_in.Byte() % 17;
            long hr = kFaultResults[m_in.Byte() % kFaultResultCount];
            Log("FailCall %s %d %08lx", op, nth, static_cast<unsigned long>(hr) & 0xFFFFFFFFul);
            pt::FailCall(op, nth, hr);
            break;
        }
        case 15:
            Log("ClearFaults");
            pt::ClearFaults();
            break;
        case 16:
            Cells(m_in.Byte());
            break;
        case 17:
            DrawDirect(m_in.Byte());
            break;
        case 18:
            Log("InitGlassDefectMap");
            m_map->InitGlassDefectMap();
            break;
        case 19: { // a new control object in place of the old one
            if (++m_controls > 6)
                return;
            uint8_t pick = m_in.Byte();
            Log("new control (parent %d)", pick % 5);
            DestroyMap(pick & 0x80);
            m_map.reset(new CTestMap(Parent(pick)));
            break;
        }
        case 20: { // other window messages, with harmless parameters where they carry handles
            UINT message = kOtherMessages[m_in.Byte() % kOtherMessageCount];
            WPARAM wParam = message == WM_ERASEBKGND ? 0 : m_in.U32();
            LPARAM lParam = static_cast<LPARAM>(m_in.U32());
            Log("message %04x", message);
            if (hwnd)
                ::SendMessageA(hwnd, message, wParam, lParam);
            break;
        }
        case 21: {
            bool show = m_in.Byte() & 1;
            Log("ShowWindow %d", show);
            if (hwnd)
                ::ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
            break;
        }
        case 22:
            if (m_in.Byte() & 1) {
                Log("StartJournal");
                pt::StartJournal();
            } else {
                Log("StopJournal");
                pt::StopJournal();
                pt::ClearJournal();
            }
            break;
        default: { // a posted message, which the next message pump delivers
            Log("PostMessage to the control");
            if (hwnd)
                ::PostMessageA(hwnd, WM_NULL, 0, 0);
            break;
        }
        }
    }

    Input m_in;
    std::string* m_trace;
    std::unique_ptr<CTestMap> m_map;
    CWnd m_hostWnd;
    CWnd m_otherWnd;
    CWnd m_emptyWnd;
    CWnd m_deadWnd;
    CDrawData_Glass m_glass;
    Budget m_budget;
    Clock::duration m_paintTime{};
    int m_paints = 0;
    int m_paintsLeftOut = 0;
    bool m_recordChanged = false;
    int m_freePaints = 0;
    long m_drawingAtStart = 0;
    int m_controls = 0;
};

} // namespace

RunResult RunInput(const uint8_t* data, size_t size, std::string* trace, const Budget& budget) {
    RunResult result;
    pt::ClearFaults();
    result.liveBefore = pt::LiveObjectCount();
    result.comBefore = pt::ComInitCount();
    const long stoppedBefore = pt::StoppedCallCount();
    {
        Session session(data, size, trace, budget);
        session.Play(result);
    }
    result.callsStopped = pt::StoppedCallCount() - stoppedBefore;
    // Temporary window objects that MFC made for handles without an object.
    AfxDeleteTempMap();
    result.liveAfter = pt::LiveObjectCount();
    result.comAfter = pt::ComInitCount();
    return result;
}

Budget FreePaintRation::Next(const Budget& budget) const {
    Budget next = budget;
    if (m_overtimeMilliseconds > m_share * m_inputMilliseconds + m_creditMilliseconds)
        next.freePaints = false;
    return next;
}

void FreePaintRation::Count(double inputMilliseconds, const RunResult& result) {
    m_inputMilliseconds += inputMilliseconds;
    m_overtimeMilliseconds += result.overtimeMilliseconds;
}

} // namespace gdm_fuzz
