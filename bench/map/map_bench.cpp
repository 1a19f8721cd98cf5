// The control's own figures: every scene painted through a real host window, the control as
// its child, and WM_PAINT delivered by UpdateWindow; the layers alone through a bench-only
// derived class that reaches the protected builders.
#include <afxwin.h>

#include "GlassDefectMap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_util.h"
#include "benches.h"
#include "cairo_scene.h"

#include <platform/testing.h>

namespace gdm_bench {
namespace {

// Takes the address of the pointer so that it can null it after the release. A null pointer is how
// HasTarget and HasLayers tell that something does not exist, and a second call on the same
// pointer does nothing.
template <class T> void SafeRelease(T** pp) {
    if (*pp) {
        (*pp)->Release();
        *pp = NULL;
    }
}

// The members of CDrawData not assigned here keep what its constructor gives them.
CDrawData ToRecord(const Cell& cell) {
    CDrawData d;
    d.m_nLineColor = cell.lineColor;
    d.m_nFillColor = cell.fillColor;
    d.m_fLineWidth = cell.lineWidth;
    d.m_fLineOpacity = cell.lineOpacity;
    d.m_fFillOpacity = cell.fillOpacity;
    d.m_rcDraw = D2D1::RectF(cell.rc.left, cell.rc.top, cell.rc.right, cell.rc.bottom);
    return d;
}

CDrawData_Glass ToGlassRecord(const Glass& g) {
    CDrawData_Glass d;
    d.m_rcDraw = D2D1::RectF(g.rc.left, g.rc.top, g.rc.right, g.rc.bottom);
    d.m_nLineColor = g.lineColor;
    d.m_nFillColor = g.fillColor;
    d.m_fLineWidth = g.lineWidth;
    d.m_fLineOpacity = g.lineOpacity;
    d.m_fFillOpacity = g.fillOpacity;
    d.m_nOriginCorner = g.originCorner;
    d.m_nMarkCorner = g.markCorner;
    d.m_fGlassWidth = g.width;
    d.m_fGlassHeight = g.height;
    d.m_fRulerPitchX = g.pitchX;
    d.m_fRulerPitchY = g.pitchY;
    d.m_fRulerLineWidth = g.rulerLineWidth;
    d.m_fMarkSize = g.markSize;
    d.m_nMarkColor = g.markColor;
    return d;
}

// The control with a cell list of the bench's choosing and timed access to its builders.
class CBenchMap : public CGlassDefectMap {
public:
    // The list is cleared before it is filled, so the control holds exactly the cells passed in,
    // whatever the base constructor put there.
    explicit CBenchMap(const std::vector<Cell>& cells) {
        m_vecCell.clear();
        m_vecCell.reserve(cells.size());
        for (const Cell& c : cells)
            m_vecCell.push_back(ToRecord(c));
    }

    bool HasTarget() const { return m_pRenderTarget != NULL; }

    // "layers 2400 x 1600 pixels each (largest bitmap 16384)", from the layers themselves.
    std::string DescribeLayers() const {
        // The sizes below are read through these pointers, so all three must exist.
        if (!m_pGlassLayer || !m_pCellLayer || !m_pRenderTarget)
            return "no layers";
        const D2D1_SIZE_U g = m_pGlassLayer->GetPixelSize();
        const D2D1_SIZE_U c = m_pCellLayer->GetPixelSize();
        const platform::testing::BitmapStorage gs =
            platform::testing::DescribeBitmap(m_pGlassLayer);
        const platform::testing::BitmapStorage cs = platform::testing::DescribeBitmap(m_pCellLayer);
        char text[400];
        // The megabytes count 4 bytes for a held pixel: a layer holding all of 2400 x 1600 pixels
        // gives 3,840,000 * 4 / 1,048,576, printed as 14.6 MB. snprintf cuts the text at the
        // buffer's size.
        std::snprintf(text, sizeof text,
                      "glass layer %u x %u pixels, cell layer %u x %u pixels (largest bitmap %u); "
                      "tiles with pixels / of one colour / empty: glass %d / %d / %d holding "
                      "%.1f MB, cells %d / %d / %d holding %.1f MB",
                      g.width, g.height, c.width, c.height, m_pRenderTarget->GetMaximumBitmapSize(),
                      gs.pixelTiles, gs.uniformTiles, gs.emptyTiles,
                      gs.pixelsHeld * 4.0 / (1 << 20), cs.pixelTiles, cs.uniformTiles,
                      cs.emptyTiles, cs.pixelsHeld * 4.0 / (1 << 20));
        return text;
    }
    bool HasLayers() const { return m_pGlassLayer != NULL && m_pCellLayer != NULL; }

    // One glass layer build inside the window target's drawing, as DrawGlassLayer makes it.
    double TimeGlassLayer() {
        // The old layer goes before the clock starts, so its release is not in the figure and the
        // builder begins with a null pointer.
        SafeRelease(&m_pGlassLayer);
        // The transform is worked out outside the timed part, so the figure holds the builder
        // alone.
        CalTransformMatrix();
        m_pRenderTarget->BeginDraw();
        Stopwatch clock;
        clock.Start();
        UpdateGlassLayer(m_pRenderTarget);
        // The clock is read before EndDraw, which keeps the window target's own flush and
        // presentation out of the figure.
        const double seconds = clock.Seconds();
        m_pRenderTarget->EndDraw();
        return seconds;
    }

    // Times the cells in the same order of steps as TimeGlassLayer. The glass layer is left as it
    // is, so a scene that had both layers has both again afterwards if the build succeeds.
    double TimeCellLayer() {
        SafeRelease(&m_pCellLayer);
        CalTransformMatrix();
        m_pRenderTarget->BeginDraw();
        Stopwatch clock;
        clock.Start();
        UpdateCellLayer(m_pRenderTarget);
        const double seconds = clock.Seconds();
        m_pRenderTarget->EndDraw();
        return seconds;
    }

    // The rulers into one layer-sized bitmap target made once and drawn again and again.
    bool BeginRulers() {
        // Leaves m_matTransform ready for TimeRulers, which does not compute it again.
        CalTransformMatrix();
        // Giving both a size and a pixel size makes Direct2D derive the DPI from their ratio: 2400
        // x 1600 pixels for a 600 x 400 client means 384 DPI, four times 96. Drawing can then stay
        // in client units.
        HRESULT hr = m_pRenderTarget->CreateCompatibleRenderTarget(
            &m_szClient, &m_szLayerPixel, NULL, D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE,
            &m_pRulerTarget);
        return SUCCEEDED(hr) && m_pRulerTarget;
    }
    // Needs a successful BeginRulers first. Unlike the layer timings, this one includes BeginDraw
    // and EndDraw, so drawing that the target batches until EndDraw is counted. Nothing is cleared
    // between calls: each draws over the last one's rulers.
    double TimeRulers() {
        Stopwatch clock;
        clock.Start();
        m_pRulerTarget->BeginDraw();
        m_pRulerTarget->SetTransform(m_matTransform);
        UpdateGlassRuler(m_pRulerTarget, &m_drawGlass, m_szScale);
        m_pRulerTarget->EndDraw();
        return clock.Seconds();
    }
    void EndRulers() { SafeRelease(&m_pRulerTarget); }

private:
    // Owned by this class and non-null just between BeginRulers and EndRulers. It is a raw
    // pointer, so every successful BeginRulers needs its EndRulers before the next one.
    ID2D1BitmapRenderTarget* m_pRulerTarget = NULL;
};

// A host top-level window with the control as its child, at one client size.
struct MapScene {
    ClientSize size{0, 0};
    // Together with size this is the key SceneFor compares. Negative values match no real cell
    // count: -1 before Create, -2 for the dense-ruler scene.
    int cells = -1;
    CWnd host;
    std::unique_ptr<CBenchMap> map;
    // The level ZoomStep set last. ZoomAtStep changes the control's zoom without touching this
    // member.
    float zoom = kZoomA;
    // Each flag tells which of its two states a step left behind, so successive calls alternate
    // and each one gives the control a real change to work on.
    bool panned = false, zoomedIn = false, resized = false;

    // The host comes first because a WS_CHILD window needs an existing parent, and the glass
    // record is handed over before the control's window is made. On false the scene may be half
    // built; the destructor copes with that.
    bool Create(const ClientSize& s, int cellCount, const Glass& glass) {
        size = s;
        cells = cellCount;
        if (!host.CreateEx(0, AfxRegisterWndClass(0), "gdm_bench", WS_POPUP | WS_VISIBLE, 0, 0,
                           s.width, s.height, NULL, NULL))
            return false;
        map = std::make_unique<CBenchMap>(MakeCells(cellCount, glass));
        map->SetDrawData_Glass(ToGlassRecord(glass));
        map->SetParentWnd(&host);
        const RECT rc = {0, 0, s.width, s.height};
        if (!map->Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, rc, &host, 1))
            return false;
        // A window without a render target counts as a failure, since the timing methods use the
        // target without checking it.
        return map->HasTarget();
    }

    void Paint() {
        // UpdateWindow sends WM_PAINT straight to the window procedure, but just when some area is
        // invalid. Invalidating the whole client guarantees the paint, and it is finished when
        // UpdateWindow returns, so a caller may read its clock then.
        map->InvalidateRect(NULL, FALSE);
        map->UpdateWindow();
    }

    void ZoomStep() {
        // The exact float comparison holds because zoom is only ever assigned one of these two
        // constants.
        zoom = (zoom == kZoomA) ? kZoomB : kZoomA;
        map->SetMapZoomLevel(zoom);
        map->UpdateWindow();
    }

    // SetMapViewCenter between the plate's centre and a point beside it, and the paint.
    void PanStep() {
        panned = !panned;
        // The two centres lie 80 x 50 glass units apart, the distance that the report's reading
        // guide quotes.
        map->SetMapViewCenter(panned ? D2D1::Point2F(830.0f, 700.0f)
                                     : D2D1::Point2F(750.0f, 650.0f));
        map->UpdateWindow();
    }

    // ZoomAt between the two zoom levels of a zoom step, about a point off the centre.
    void ZoomAtStep() {
        zoomedIn = !zoomedIn;
        // Multiplying before dividing keeps the integer arithmetic exact enough: at 600 x 400 the
        // point is (420, 240), while the centre is (300, 200).
        const CPoint at(size.width * 7 / 10, size.height * 6 / 10);
        // The two factors are reciprocals, so a pair of steps brings the level back to its start,
        // apart from rounding.
        map->ZoomAt(zoomedIn ? kZoomB / kZoomA : kZoomA / kZoomB, at);
        map->UpdateWindow();
    }

    // The control's window between its size and a smaller one (WM_SIZE), and the paint.
    void ResizeStep() {
        // The member size keeps the full size even while the window is smaller. SceneFor compares
        // that member, so a user of a shared scene has to undo an odd number of these steps before
        // leaving it.
        resized = !resized;
        const ClientSize to = resized ? ResizedClient(size) : size;
        // FALSE keeps MoveWindow from asking for a repaint itself, so the paint below depends on
        // an area being invalidated while the control handles its new size.
        map->MoveWindow(0, 0, to.width, to.height, FALSE);
        map->UpdateWindow();
    }

    // The control's window is destroyed while its object is still whole, so its message handlers
    // can run, and before the host, whose destruction would take the child window along. The map
    // is null when the host window could not be made.
    ~MapScene() {
        if (map) {
            map->DestroyWindow();
            map.reset();
        }
        host.DestroyWindow();
    }
};

void InitialiseMfc() {
    // Lets every entry point call this freely: AfxWinInit runs once in the process.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The parameter is a non-const pointer, hence a writable array; being static, it outlives the
    // call.
    static char commandLine[] = "";
    AfxWinInit(GetModuleHandleA(NULL), NULL, commandLine, SW_SHOW);
}

// Holds at most one scene for all the benchmarks. Being a function static, it is made on first
// use.
std::unique_ptr<MapScene>& CurrentScene() {
    static std::unique_ptr<MapScene> scene;
    return scene;
}

// The cached scene of `size` and `cells`, made and painted once (both layers built).
MapScene* SceneFor(benchmark::State& state, const ClientSize& size, int cells,
                   const Glass& glass = Glass(), bool dense = false) {
    EnterSize(size);
    InitialiseMfc();
    std::unique_ptr<MapScene>& scene = CurrentScene();
    // The dense-ruler scene has a glass record of its own, so it is never shared.
    if (!dense && scene && scene->size.width == size.width && scene->size.height == size.height &&
        scene->cells == cells)
        return scene.get();
    // The old scene goes before the new one is made, so that two sets of windows and layers are
    // never alive together.
    scene.reset();
    scene = std::make_unique<MapScene>();
    if (!scene->Create(size, cells, glass)) {
        // The benchmark is marked as failed and the cache emptied, so a later request tries again.
        // Callers must return at once on a null result.
        state.SkipWithError("the control's window or render target could not be made");
        scene.reset();
        return nullptr;
    }
    // This paint takes the first build of the layers out of the figures; the cached paint
    // benchmark relies on finding them built.
    scene->Paint();
    if (!scene->map->HasLayers()) {
        state.SkipWithError("the first paint built no layers");
        scene.reset();
        return nullptr;
    }
    // The default scene's layers (the dense-ruler scene's would take their place).
    if (cells == 1 && !dense)
        Notes()["layers at " + SizeName(size)] = scene->map->DescribeLayers();
    // Done after Create, which stored the real count. With -2 no later request for an ordinary
    // scene can match this one, and a dense request skips the cache test anyway.
    if (dense)
        scene->cells = -2;
    return scene.get();
}

} // namespace

bool HaveControl() {
    return true;
}

// Does nothing when there is no scene; otherwise its destructor takes down both windows.
void DropMapScene() {
    CurrentScene().reset();
}

// Registers one benchmark for one measure. The cell count matters for the zoom step and the cell
// layer; the other measures use a single cell and ignore it. The lambdas copy what they need
// because they run after this function has returned.
void RegisterMap(const ClientSize& size, Measure measure, int cells) {
    const Weight build = cells >= 10000 ? Weight::DenseBuild : Weight::Build;
    switch (measure) {
    case Measure::CachedPaint:
        Register(Name("map", "cached_paint", size), size, Weight::Frame,
                 [size](benchmark::State& st) {
                     MapScene* s = SceneFor(st, size, 1);
                     if (!s)
                         return;
                     Stopwatch clock;
                     for (auto _ : st) {
                         // The clock is restarted in each iteration and its seconds handed over as
                         // manual time, so the loop's own work stays out.
                         clock.Start();
                         s->Paint();
                         st.SetIterationTime(clock.Seconds());
                     }
                 });
        break;
    case Measure::ZoomStep:
        Register(Name("map", "zoom_step", size, cells), size, build,
                 [size, cells](benchmark::State& st) {
                     MapScene* s = SceneFor(st, size, cells);
                     if (!s)
                         return;
                     Stopwatch clock;
                     for (auto _ : st) {
                         clock.Start();
                         s->ZoomStep();
                         st.SetIterationTime(clock.Seconds());
                     }
                 });
        break;
    case Measure::PanStep:
    case Measure::ZoomAtStep:
    case Measure::ResizeStep: {
        // These strings are also the keys under which BuildReport looks the figures up, so a name
        // changed here must be changed there.
        const char* figure = measure == Measure::PanStep      ? "pan_step"
                             : measure == Measure::ZoomAtStep ? "zoom_at_step"
                                                              : "resize_step";
        Register(Name("map", figure, size), size, Weight::Build,
                 [size, measure](benchmark::State& st) {
                     MapScene* s = SceneFor(st, size, 1);
                     if (!s)
                         return;
                     Stopwatch clock;
                     for (auto _ : st) {
                         clock.Start();
                         if (measure == Measure::PanStep)
                             s->PanStep();
                         else if (measure == Measure::ZoomAtStep)
                             s->ZoomAtStep();
                         else
                             s->ResizeStep();
                         st.SetIterationTime(clock.Seconds());
                     }
                     // The scene is shared with the other figures: back to its own view.
                     if (s->resized)
                         s->ResizeStep();
                     // The level is set after the defaults, so kZoomA stands whatever level the
                     // defaults bring.
                     s->map->SetMapDefaultValue();
                     s->map->SetMapZoomLevel(kZoomA);
                     // The calls above went to the control directly, not through the step methods,
                     // so the scene's own record of its state is put back by hand.
                     s->zoom = kZoomA;
                     s->panned = s->zoomedIn = false;
                     // Paints now, outside any timed part, so that the next figure on this scene
                     // does not pay for the changed view.
                     s->map->UpdateWindow();
                 });
        break;
    }
    case Measure::GlassLayer:
        Register(Name("map", "glass_layer", size), size, Weight::Build,
                 [size](benchmark::State& st) {
                     MapScene* s = SceneFor(st, size, 1);
                     if (!s)
                         return;
                     for (auto _ : st)
                         st.SetIterationTime(s->map->TimeGlassLayer());
                 });
        break;
    case Measure::CellLayer:
        Register(Name("map", "cell_layer", size, cells), size, build,
                 [size, cells](benchmark::State& st) {
                     MapScene* s = SceneFor(st, size, cells);
                     if (!s)
                         return;
                     for (auto _ : st)
                         st.SetIterationTime(s->map->TimeCellLayer());
                 });
        break;
    case Measure::Rulers:
        Register(Name("map", "rulers_1000", size), size, Weight::Build,
                 [size](benchmark::State& st) {
                     // The dense flag forces a new scene with its own glass record, each time the
                     // benchmark function is entered.
                     MapScene* s = SceneFor(st, size, 1, DenseRulerGlass(), true);
                     if (!s)
                         return;
                     // One target serves all iterations, so making it is not timed. On failure
                     // there is nothing to release.
                     if (!s->map->BeginRulers()) {
                         st.SkipWithError("no bitmap render target for the rulers");
                         return;
                     }
                     for (auto _ : st)
                         st.SetIterationTime(s->map->TimeRulers());
                     s->map->EndRulers();
                 });
        break;
    }
}

namespace {

// How far a floor's frame is from the control's: antialiased edges and glyphs may differ by
// rounding (and the 1x picture antialiases each edge once at 1x); anything larger would mean
// the floor draws another scene.
void NoteDifference(const platform::testing::Image& ours, cairo_surface_t* frame,
                    const char* floorName, const ClientSize& size) {
    constexpr int kVisibleDifference = 32;
    const std::string key =
        std::string(floorName) + "'s frame against the control's at " + SizeName(size);
    // Also protects the loop below, which reads both images up to the given size.
    if (ours.width != size.width || ours.height != size.height) {
        Notes()[key] = "no frame captured";
        return;
    }
    const uint8_t* data = cairo_image_surface_get_data(frame);
    const int stride = cairo_image_surface_get_stride(frame);
    int worst = 0;
    long visible = 0;
    for (int y = 0; y < size.height; ++y) {
        // The stride is in bytes and may exceed four times the width, so the row is found by bytes
        // before the cast to pixels.
        const uint32_t* row =
            reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < size.width; ++x) {
            const uint32_t a = ours.at(x, y);
            const uint32_t b = row[x];
            int d = 0;
            // Shifts 0, 8 and 16 cover the three colour channels and leave out the top byte. For
            // 0xFF8040 against 0xF08060 the differences are 32, 0 and 15, so d is 32: it counts
            // towards the worst value but is not above the visible limit.
            for (int shift = 0; shift < 24; shift += 8) {
                const int da = static_cast<int>((a >> shift) & 0xFF);
                const int db = static_cast<int>((b >> shift) & 0xFF);
                d = std::max(d, std::abs(da - db));
            }
            worst = std::max(worst, d);
            if (d > kVisibleDifference)
                ++visible;
        }
    }
    char note[200];
    std::snprintf(note, sizeof note,
                  "largest channel difference %d of 255; %ld of %d pixels differ by more than %d",
                  worst, visible, size.width * size.height, kVisibleDifference);
    Notes()[key] = note;
}

} // namespace

void CompareWithFloor() {
    const ClientSize size = SceneSizes().front();
    // A scene of its own is used here instead of the cached one, so no earlier step can have moved
    // its view.
    DropAllScenes();
    InitialiseMfc();
    MapScene scene;
    if (!scene.Create(size, 1, Glass()))
        return;
    scene.Paint();
    const platform::testing::Image ours = platform::testing::CaptureWindow(scene.map->m_hWnd);

    CairoText text;
    Fair4x fair(size, 1);
    // The floors are drawn at kZoomA while Create sets no level, so the comparison rests on the
    // control starting at that same level.
    fair.Step(kZoomA, text);
    NoteDifference(ours, fair.frame(), "fair 4x", size);
    Picture1x picture(size, 1);
    picture.Step(kZoomA, text);
    NoteDifference(ours, picture.frame(), "1x picture", size);
}

int RunMapMemoryScene(const ClientSize& size, int cells) {
    InitialiseMfc();
    {
        MapScene scene;
        if (!scene.Create(size, cells, Glass()))
            return 1;
        scene.Paint();
        // A run without layers must fail, or its peak would be reported as a figure that is too
        // small.
        if (!scene.map->HasLayers())
            return 1;
        // Rebuilding the layers belongs to the run, so a peak reached during the rebuild is
        // counted too.
        scene.ZoomStep();
        if (!scene.map->HasLayers())
            return 1;
    }
    // Printed in the key=N form that OutputValue reads. The scene is already gone, but the peak is
    // a high-water mark and does not fall with it.
    std::printf("peak_kb=%ld\n", PeakResidentKb());
    return 0;
}

} // namespace gdm_bench
