// The control's defect figures, through a host window at 1920 x 1080 with the control as
// its child, and a bench-only derived class that times the defect layer's builder.
#include <afxwin.h>

#include "GlassDefectMap.h"
#include "control/map_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <memory>
#include <random>

#include <sched.h>

#include "benches.h"
#include "defects_bench.h"
#include "random_plate.h"

namespace gdm_bench {
namespace {

static_assert(sizeof(DefectRecord) == sizeof(CDrawData_Defect), "the floors read the same bytes");

// Hit-tests timed one by one in each iteration; the iteration reports their median.
constexpr int kHitTestsPerIteration = 4096;

double g_bytesPerDefect = -1;

const CDrawData_Defect* AsDefects(const std::vector<DefectRecord>& records) {
    return reinterpret_cast<const CDrawData_Defect*>(records.data());
}

// Bytes the allocator has handed out and not taken back: the heap's chunks in use plus the
// blocks it maps on their own. The resident set would not do: memory freed by an earlier
// benchmark stays resident and is handed out again without the set growing.
size_t HeapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

class CDefectBenchMap : public CGlassDefectMap {
public:
    bool HasTarget() const { return m_pRenderTarget != NULL; }
    // FALSE: every repaint draws each cached layer again, as before the composed copy.
    void AllowComposedLayers(BOOL bAllow) { m_pState->m_bFlatLayerAllowed = bAllow; }
    // FALSE: a pan by whole pixels draws the whole defect layer again, as before the strips.
    void AllowStripPans(BOOL bAllow) { m_pState->m_bStripPanAllowed = bAllow; }
    using CGlassDefectMap::ReleaseLayer;

    double TimeDefectLayer() {
        if (m_pDefectLayer) {
            m_pDefectLayer->Release();
            m_pDefectLayer = NULL;
        }
        CalTransformMatrix();
        m_pRenderTarget->BeginDraw();
        Stopwatch clock;
        clock.Start();
        UpdateDefectLayer(m_pRenderTarget);
        const double seconds = clock.Seconds();
        m_pRenderTarget->EndDraw();
        return m_pDefectLayer ? seconds : -1.0;
    }
};

// The records of a plate: uniform point defects (DefectRecords) or glassmap's generated
// plate (clusters, scratches, a sprinkle and sized stains in seven classes, seed 1), made
// once and kept while scenes of that plate and count are measured.
const std::vector<CDrawData_Defect>& GeneratedPlate(int n) {
    static int count = -1;
    static std::vector<CDrawData_Defect> records;
    if (count != n) {
        std::vector<CDrawData_Defect>().swap(records);
        records = glassmap::RandomPlate(static_cast<size_t>(n), 1, 1500.0f, 1300.0f);
        count = n;
    }
    return records;
}
void DropGeneratedPlate() {
    GeneratedPlate(0);
}

// The generated plate's defects spread over kStylesMany classes, one a defect in turn, and
// the classes' styles: the five shapes at 64 sizes from 2 to 17.75 pixels.
std::vector<CDrawData_Defect> StylesManyPlate(int n) {
    std::vector<CDrawData_Defect> records = GeneratedPlate(n);
    for (size_t i = 0; i < records.size(); ++i)
        records[i].m_nClass = static_cast<UINT>(i % kStylesMany);
    return records;
}
CDrawData_DefectClass StylesManyClass(int k) {
    CDrawData_DefectClass style;
    style.m_nColor = 0x0072B2u + static_cast<UINT>(k) * 0x010203u;
    style.m_nShape = k % 5;
    style.m_fMarkSize = 2.0f + 0.25f * static_cast<float>(k / 5);
    return style;
}

struct DefectScene {
    Plate plate = Plate::Uniform;
    ClientSize size = kDefectClient;
    int count = -1;
    CWnd host;
    std::unique_ptr<CDefectBenchMap> map;
    float zoom = kZoomA;
    // Client points whose hit-test finds a defect, and points that find none (on the plate
    // and beside it), found once per scene.
    std::vector<CPoint> hits, misses;

    bool Create(Plate p, const ClientSize& s, int n) {
        plate = p;
        size = s;
        count = n;
        if (!host.CreateEx(0, AfxRegisterWndClass(0), "gdm_bench defects", WS_POPUP | WS_VISIBLE, 0,
                           0, size.width, size.height, NULL, NULL))
            return false;
        map = std::make_unique<CDefectBenchMap>();
        map->SetParentWnd(&host);
        const RECT rc = {0, 0, size.width, size.height};
        if (!map->Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, rc, &host, 1) ||
            !map->HasTarget())
            return false;
        if (plate == Plate::Generated)
            for (const auto& entry : glassmap::RandomPlateClasses())
                map->SetDefectClass(entry.first, entry.second);
        if (plate == Plate::StylesMany)
            for (int k = 0; k < kStylesMany; ++k)
                map->SetDefectClass(static_cast<UINT>(k), StylesManyClass(k));
        std::vector<CDrawData_Defect> styled;
        if (plate == Plate::StylesMany)
            styled = StylesManyPlate(n);
        if (n > 0) {
            // The records are made before the heap is read: only what SetDefects keeps counts.
            const CDrawData_Defect* pRecords = plate == Plate::Generated ? GeneratedPlate(n).data()
                                               : plate == Plate::StylesMany
                                                   ? styled.data()
                                                   : AsDefects(DefectRecords(n));
            const size_t before = HeapBytesInUse();
            map->SetDefects(pRecords, static_cast<size_t>(n));
            if (plate == Plate::Uniform && n == kDefectsMillion && g_bytesPerDefect < 0)
                g_bytesPerDefect =
                    (static_cast<double>(HeapBytesInUse()) - static_cast<double>(before)) / n;
        }
        Paint();
        return true;
    }
    void Paint() {
        map->InvalidateRect(NULL, FALSE);
        map->UpdateWindow();
    }
    void FindHitTestPoints() {
        if (!hits.empty() || !misses.empty())
            return;
        std::mt19937 random(7);
        std::uniform_int_distribution<int> x(0, size.width - 1), y(0, size.height - 1);
        for (int tries = 0; tries < 1000000 && (hits.size() < kHitTestsPerIteration ||
                                                misses.size() < kHitTestsPerIteration);
             ++tries) {
            const CPoint pt(x(random), y(random));
            std::vector<CPoint>& into = map->HitTestDefect(pt) >= 0 ? hits : misses;
            if (into.size() < kHitTestsPerIteration)
                into.push_back(pt);
        }
    }
    ~DefectScene() {
        if (map) {
            map->DestroyWindow();
            map.reset();
        }
        host.DestroyWindow();
    }
};

std::unique_ptr<DefectScene>& CurrentDefectScene() {
    static std::unique_ptr<DefectScene> scene;
    return scene;
}

void InitialiseMfc() {
    static bool done = false;
    if (done)
        return;
    done = true;
    static char commandLine[] = "";
    AfxWinInit(GetModuleHandleA(NULL), NULL, commandLine, SW_SHOW);
}

DefectScene* DefectSceneFor(benchmark::State& state, int n, Plate plate = Plate::Uniform,
                            const ClientSize& size = kDefectClient) {
    EnterSize(size);
    InitialiseMfc();
    std::unique_ptr<DefectScene>& scene = CurrentDefectScene();
    if (scene && scene->count == n && scene->plate == plate && scene->size.width == size.width &&
        scene->size.height == size.height)
        return scene.get();
    scene.reset();
    // Ten million records and the control's copy take half a gigabyte: one list at a time.
    if (plate != Plate::Uniform || n != kDefectsTenMillion)
        DropDefectRecords();
    if (plate == Plate::Uniform)
        DropGeneratedPlate();
    scene = std::make_unique<DefectScene>();
    if (!scene->Create(plate, size, n)) {
        scene.reset();
        state.SkipWithError("no defect scene");
        return nullptr;
    }
    return scene.get();
}

std::string DefectName(const char* figure, int n) {
    return Name("map", figure, kDefectClient) + "/defects:" + std::to_string(n);
}

// The defect layer built alone, again and again, in a scene (null: skipped already).
void TimeLayerBuilds(benchmark::State& state, DefectScene* scene) {
    if (!scene)
        return;
    for (auto _ : state) {
        const double seconds = scene->map->TimeDefectLayer();
        if (seconds < 0) {
            state.SkipWithError("no defect layer");
            return;
        }
        state.SetIterationTime(seconds);
    }
    scene->Paint();
}

// SetMapZoomLevel between the two zoom levels, each with the paint that rebuilds the layers.
void TimeZoomSteps(benchmark::State& state, DefectScene* scene) {
    if (!scene)
        return;
    for (auto _ : state) {
        Stopwatch clock;
        clock.Start();
        scene->zoom = (scene->zoom == kZoomA) ? kZoomB : kZoomA;
        scene->map->SetMapZoomLevel(scene->zoom);
        scene->map->UpdateWindow();
        state.SetIterationTime(clock.Seconds());
    }
}

void LayerBuild(benchmark::State& state, int n) {
    TimeLayerBuilds(state, DefectSceneFor(state, n));
}

void ZoomStep(benchmark::State& state, int n) {
    TimeZoomSteps(state, DefectSceneFor(state, n));
}

// The navigation steps with every layer: SetMapViewCenter between the plate's centre and a
// point beside it, or ZoomAt between the zoom step's two levels about a point off the
// centre, each with the paint that rebuilds the layers.
void NavigationStep(benchmark::State& state, int n, bool zoomAt) {
    DefectScene* scene = DefectSceneFor(state, n);
    if (!scene)
        return;
    bool bOther = false;
    const CPoint at(kDefectClient.width * 7 / 10, kDefectClient.height * 6 / 10);
    for (auto _ : state) {
        Stopwatch clock;
        clock.Start();
        bOther = !bOther;
        if (zoomAt)
            scene->map->ZoomAt(bOther ? kZoomB / kZoomA : kZoomA / kZoomB, at);
        else
            scene->map->SetMapViewCenter(bOther ? D2D1::Point2F(830.0f, 700.0f)
                                                : D2D1::Point2F(750.0f, 650.0f));
        scene->map->UpdateWindow();
        state.SetIterationTime(clock.Seconds());
    }
    // Back to the scene's own view for the figures that share it.
    scene->map->SetMapDefaultValue();
    scene->map->SetMapZoomLevel(scene->zoom);
    scene->map->UpdateWindow();
}

// SetDefects handing over two lists of n records that differ in their first record, in
// turn, the other first (a list equal to the one held returns at once).
void TimeListReplacements(benchmark::State& state, CGlassDefectMap& map,
                          const CDrawData_Defect* pRecords, const CDrawData_Defect* pOther,
                          size_t n) {
    bool bOther = false;
    for (auto _ : state) {
        bOther = !bOther;
        Stopwatch clock;
        clock.Start();
        map.SetDefects(bOther ? pOther : pRecords, n);
        state.SetIterationTime(clock.Seconds());
    }
}

void SetDefects(benchmark::State& state, int n) {
    DefectScene* scene = DefectSceneFor(state, n);
    if (!scene)
        return;
    std::vector<DefectRecord> other = DefectRecords(n);
    other[0].x += 1.0f;
    const std::vector<DefectRecord>& records = DefectRecords(n);
    TimeListReplacements(state, *scene->map, AsDefects(records), AsDefects(other), records.size());
    scene->map->SetDefects(AsDefects(records), records.size());
}

void HitTest(benchmark::State& state, int n) {
    DefectScene* scene = DefectSceneFor(state, n);
    if (!scene)
        return;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(0, kDefectClient.width - 1),
        y(0, kDefectClient.height - 1);
    std::vector<double> calls(kHitTestsPerIteration);
    int hits = 0;
    for (auto _ : state) {
        for (double& seconds : calls) {
            const CPoint pt(x(random), y(random));
            Stopwatch clock;
            clock.Start();
            hits += scene->map->HitTestDefect(pt) >= 0;
            seconds = clock.Seconds();
        }
        std::nth_element(calls.begin(), calls.begin() + calls.size() / 2, calls.end());
        state.SetIterationTime(calls[calls.size() / 2]);
    }
    benchmark::DoNotOptimize(hits);
}

// The processors a figure runs on. The calling thread, and every thread it starts while
// the pin holds (the control's and the platform's workers), may run on the first `count`
// processors the process was allowed when the program started; the figure's threads see
// that count through the process's affinity. Restored when the pin ends.
class CorePin {
public:
    explicit CorePin(int count) : m_allowed(Allowed()) {
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET(cpu, &m_allowed)) {
                CPU_SET(cpu, &pinned);
                ++taken;
            }
        m_ok = taken == count && sched_setaffinity(0, sizeof pinned, &pinned) == 0;
    }
    ~CorePin() { sched_setaffinity(0, sizeof m_allowed, &m_allowed); }
    bool ok() const { return m_ok; }

private:
    static cpu_set_t Allowed() {
        static const cpu_set_t allowed = [] {
            cpu_set_t set;
            CPU_ZERO(&set);
            sched_getaffinity(0, sizeof set, &set);
            return set;
        }();
        return allowed;
    }
    cpu_set_t m_allowed;
    bool m_ok = false;
};

// The scene of one plate figure, on `cores` processors; null (the benchmark skipped) when
// either cannot be had.
struct PlateFigure {
    Plate plate;
    ClientSize size;
    int n;
    int cores;
};

std::string PlateFigureName(const char* who, const char* figure, const PlateFigure& f) {
    return PlateFigureName(who, figure, f.plate, f.size, f.n, f.cores);
}

DefectScene* PlateSceneFor(benchmark::State& state, const PlateFigure& f, const CorePin& pin) {
    if (!pin.ok()) {
        state.SkipWithError("not that many processors");
        return nullptr;
    }
    return DefectSceneFor(state, f.n, f.plate, f.size);
}

void PlateLayerBuild(benchmark::State& state, const PlateFigure& f) {
    const CorePin pin(f.cores);
    TimeLayerBuilds(state, PlateSceneFor(state, f, pin));
}

void PlateZoomStep(benchmark::State& state, const PlateFigure& f) {
    const CorePin pin(f.cores);
    TimeZoomSteps(state, PlateSceneFor(state, f, pin));
}

// A drag's step: the view moved by kPanStepX x kPanStepY client pixels and back, each with
// its paint. With bWhole, the defect layer is drawn whole at every step (the figure before
// the strips).
void PlatePanStep(benchmark::State& state, const PlateFigure& f, bool bWhole) {
    const CorePin pin(f.cores);
    DefectScene* scene = PlateSceneFor(state, f, pin);
    if (!scene)
        return;
    scene->map->AllowStripPans(bWhole ? FALSE : TRUE);
    D2D1_POINT_2F a, b;
    if (!scene->map->GlassToClient(D2D1::Point2F(0.0f, 0.0f), a) ||
        !scene->map->GlassToClient(D2D1::Point2F(100.0f, 100.0f), b) || a.x == b.x || a.y == b.y) {
        state.SkipWithError("no view");
        return;
    }
    const D2D1_POINT_2F centre = scene->map->GetMapViewCenter();
    const D2D1_POINT_2F moved = D2D1::Point2F(centre.x + kPanStepX * 100.0f / (b.x - a.x),
                                              centre.y + kPanStepY * 100.0f / (b.y - a.y));
    bool bMoved = false;
    for (auto _ : state) {
        Stopwatch clock;
        clock.Start();
        bMoved = !bMoved;
        scene->map->SetMapViewCenter(bMoved ? moved : centre);
        scene->map->UpdateWindow();
        state.SetIterationTime(clock.Seconds());
    }
    scene->map->SetMapViewCenter(centre);
    scene->map->UpdateWindow();
    scene->map->AllowStripPans(TRUE);
}

// What a pointer move over the map costs the live view: the hit-test, the ring moved to the
// defect found, and the paint. The pointer goes between two points over different defects.
// With bLayers, every repaint draws each cached layer again (the figure before the
// composed copy of the static layers).
void PlateHoverStep(benchmark::State& state, const PlateFigure& f, bool bLayers) {
    const CorePin pin(f.cores);
    DefectScene* scene = PlateSceneFor(state, f, pin);
    if (!scene)
        return;
    scene->map->AllowComposedLayers(bLayers ? FALSE : TRUE);
    scene->FindHitTestPoints();
    CPoint points[2];
    int found = 0, first = -1;
    for (const CPoint& pt : scene->hits) {
        const int index = scene->map->HitTestDefect(pt);
        if (found == 0 || index != first) {
            points[found++] = pt;
            first = index;
        }
        if (found == 2)
            break;
    }
    if (found < 2) {
        state.SkipWithError("no two defects to hover over");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        Stopwatch clock;
        clock.Start();
        const int index = scene->map->HitTestDefect(points[step++ % 2]);
        scene->map->SetHighlightDefect(index);
        scene->map->UpdateWindow();
        state.SetIterationTime(clock.Seconds());
    }
    scene->map->SetHighlightDefect(-1);
    scene->map->UpdateWindow();
    scene->map->AllowComposedLayers(TRUE);
}

// The selection: kSelected defects of the plate selected, the selection changed to another
// kSelected each step (its layer remade, the frame painted from the cached layers), or the
// frame painted again with nothing changed. Its floor: one pass over a client-sized frame
// and one pixel written for each selected defect.
constexpr size_t kSelected = 100000;

std::vector<size_t> SelectionOf(size_t first, size_t count) {
    std::vector<size_t> indices(count);
    for (size_t i = 0; i < count; ++i)
        indices[i] = first + i * 2; // every other defect, so that the two selections interleave
    return indices;
}

void PlateSelectStep(benchmark::State& state, const PlateFigure& f, bool change) {
    const CorePin pin(f.cores);
    DefectScene* scene = PlateSceneFor(state, f, pin);
    if (!scene)
        return;
    if (scene->map->GetDefectCount() < 2 * kSelected + 1) {
        state.SkipWithError("fewer defects than two selections");
        return;
    }
    const std::vector<size_t> selections[2] = {SelectionOf(0, kSelected),
                                               SelectionOf(1, kSelected)};
    scene->map->SetSelectedDefects(selections[0]);
    scene->Paint();
    int step = 0;
    for (auto _ : state) {
        Stopwatch clock;
        clock.Start();
        if (change)
            scene->map->SetSelectedDefects(selections[++step % 2]);
        else
            scene->map->InvalidateRect(NULL, FALSE);
        scene->map->UpdateWindow();
        state.SetIterationTime(clock.Seconds());
    }
    scene->map->ClearSelection();
    scene->Paint();
}

// A client-sized frame under the scene's view of the 1500 x 1300 plate at kZoomA, which the
// pixel floors clear and write one pixel into where each defect lies. It is made once, as
// the control keeps its buffers from paint to paint.
class FloorFrame {
public:
    explicit FloorFrame(const ClientSize& size)
        : m_width(size.width), m_height(size.height),
          m_pixels(static_cast<size_t>(size.width) * size.height, 1u) {
        const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
        const float fit = (std::min)(w / 1500.0f, h / 1300.0f);
        m_scale = kZoomA * fit;
        m_tx = (w - m_scale * 1500.0f) * 0.5f;
        m_ty = (h - m_scale * 1300.0f) * 0.5f;
    }
    void Clear() { std::memset(m_pixels.data(), 0, m_pixels.size() * sizeof(uint32_t)); }
    void Place(float x, float y, uint32_t colour) {
        const int px = static_cast<int>(x * m_scale + m_tx);
        const int py = static_cast<int>(y * m_scale + m_ty);
        if (static_cast<unsigned>(px) < static_cast<unsigned>(m_width) &&
            static_cast<unsigned>(py) < static_cast<unsigned>(m_height))
            m_pixels[static_cast<size_t>(py) * m_width + px] = colour;
    }
    const uint32_t* Data() const { return m_pixels.data(); }

private:
    int m_width, m_height;
    float m_scale, m_tx, m_ty;
    std::vector<uint32_t> m_pixels;
};

void SelectionFloor(benchmark::State& state, const PlateFigure& f) {
    EnterSize(f.size);
    const std::vector<CDrawData_Defect>& records = GeneratedPlate(f.n);
    FloorFrame frame(f.size);
    const std::vector<size_t> selection = SelectionOf(0, (std::min)(kSelected, records.size() / 2));
    for (auto _ : state) {
        Stopwatch clock;
        clock.Start();
        frame.Clear();
        for (size_t i : selection)
            frame.Place(records[i].m_ptPos.x, records[i].m_ptPos.y, 0xFF00A2FFu);
        benchmark::DoNotOptimize(frame.Data());
        state.SetIterationTime(clock.Seconds());
    }
}

// HitTestDefect timed call by call over the scene's points that hit (or miss); an iteration
// reports the `quantile` of its calls (the median, or the 99th percentile).
void PlateHitTest(benchmark::State& state, const PlateFigure& f, bool hits, double quantile) {
    const CorePin pin(f.cores);
    DefectScene* scene = PlateSceneFor(state, f, pin);
    if (!scene)
        return;
    scene->FindHitTestPoints();
    const std::vector<CPoint>& points = hits ? scene->hits : scene->misses;
    if (points.size() < 100) {
        state.SkipWithError(hits ? "too few points hit a defect" : "too few points miss");
        return;
    }
    std::vector<double> calls(points.size());
    int found = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < points.size(); ++i) {
            Stopwatch clock;
            clock.Start();
            found += scene->map->HitTestDefect(points[i]) >= 0;
            calls[i] = clock.Seconds();
        }
        const size_t at = (std::min)(
            calls.size() - 1, static_cast<size_t>(quantile * static_cast<double>(calls.size())));
        std::nth_element(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(at),
                         calls.end());
        state.SetIterationTime(calls[at]);
    }
    benchmark::DoNotOptimize(found);
}

// The floors of a plate figure, on one core: one pass over a client-sized frame (clearing
// it), and with `pixels` also one pixel written where each defect lies under the scene's
// view.
void PlateFloor(benchmark::State& state, const PlateFigure& f, bool pixels) {
    EnterSize(f.size);
    FloorFrame frame(f.size);
    auto place = [&](float x, float y) { frame.Place(x, y, 0xFF2050D0u); };
    const std::vector<CDrawData_Defect>* generated =
        pixels && f.plate == Plate::Generated ? &GeneratedPlate(f.n) : nullptr;
    const std::vector<DefectRecord>* uniform =
        pixels && f.plate == Plate::Uniform ? &DefectRecords(f.n) : nullptr;
    for (auto _ : state) {
        Stopwatch clock;
        clock.Start();
        frame.Clear();
        if (generated)
            for (const CDrawData_Defect& d : *generated)
                place(d.m_ptPos.x, d.m_ptPos.y);
        if (uniform)
            for (const DefectRecord& d : *uniform)
                place(d.x, d.y);
        benchmark::DoNotOptimize(frame.Data());
        state.SetIterationTime(clock.Seconds());
    }
}

// The floor of a pan by whole pixels that keeps what it can: the frame moved by kPanStepX x
// kPanStepY pixels (one pass reading and writing it) and the strips that come into view
// cleared, with no defect drawn in them.
void PanFloor(benchmark::State& state, const PlateFigure& f) {
    EnterSize(f.size);
    const int width = f.size.width, height = f.size.height;
    const int dx = static_cast<int>(kPanStepX), dy = static_cast<int>(kPanStepY);
    std::vector<uint32_t> frame(static_cast<size_t>(width) * height, 1u);
    uint32_t* const data = frame.data();
    bool bBack = false;
    for (auto _ : state) {
        Stopwatch clock;
        clock.Start();
        bBack = !bBack;
        const int sx = bBack ? -dx : dx, sy = bBack ? -dy : dy;
        const size_t nRow = static_cast<size_t>(width - std::abs(sx)) * sizeof(uint32_t);
        for (int k = 0; k < height - std::abs(sy); ++k) {
            const int y = sy >= 0 ? k : height - 1 - k;
            std::memmove(data + static_cast<size_t>(y) * width + (std::max)(0, -sx),
                         data + static_cast<size_t>(y + sy) * width + (std::max)(0, sx), nRow);
            std::memset(data + static_cast<size_t>(y) * width + (sx >= 0 ? width - sx : 0), 0,
                        static_cast<size_t>(std::abs(sx)) * sizeof(uint32_t));
        }
        const int y0 = sy >= 0 ? height - sy : 0;
        std::memset(data + static_cast<size_t>(y0) * width, 0,
                    static_cast<size_t>(std::abs(sy)) * width * sizeof(uint32_t));
        benchmark::DoNotOptimize(data);
        state.SetIterationTime(clock.Seconds());
    }
}

// The control's memory at each plate size with a million defects of the generated plate,
// in bytes: its heap in use once the layers are built and a pan step painted (the records
// it keeps, their index, every layer and the surfaces kept for the next), and the most the
// process had resident at once beyond what it had before, from the control's creation to its
// first paint and during a pan step (the peak resident set reset before each, with the
// heap's free memory given back first).
std::map<std::string, LayerMemory> g_layerMemory;

// The peak resident set is reset to the resident set now, whose size is returned.
long ResetPeakResident() {
    malloc_trim(0);
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return StatusKb("VmRSS:") * 1024;
}

void PlateLayerMemory(benchmark::State& state, const PlateFigure& f) {
    EnterSize(f.size);
    InitialiseMfc();
    // Only this scene lives meanwhile.
    CurrentDefectScene().reset();
    DropDefectRecords();
    GeneratedPlate(f.n);
    LayerMemory memory;
    for (auto _ : state) {
        const size_t nBefore = HeapBytesInUse();
        const long nResident = ResetPeakResident();
        DefectScene scene;
        if (!scene.Create(f.plate, f.size, f.n)) {
            state.SkipWithError("no defect scene");
            return;
        }
        memory.nBuildPeak = StatusKb("VmHWM:") * 1024 - nResident;
        D2D1_POINT_2F a, b;
        if (!scene.map->GlassToClient(D2D1::Point2F(0.0f, 0.0f), a) ||
            !scene.map->GlassToClient(D2D1::Point2F(100.0f, 100.0f), b) || a.x == b.x ||
            a.y == b.y) {
            state.SkipWithError("no view");
            return;
        }
        const D2D1_POINT_2F centre = scene.map->GetMapViewCenter();
        const long nBeforePan = ResetPeakResident();
        scene.map->SetMapViewCenter(D2D1::Point2F(centre.x + kPanStepX * 100.0f / (b.x - a.x),
                                                  centre.y + kPanStepY * 100.0f / (b.y - a.y)));
        scene.map->UpdateWindow();
        memory.nPanPeak = StatusKb("VmHWM:") * 1024 - nBeforePan;
        memory.nHeld = static_cast<long>(HeapBytesInUse()) - static_cast<long>(nBefore);
        state.SetIterationTime(1e-3);
    }
    g_layerMemory[SizeName(f.size)] = memory;
}

void RegisterPlate(const PlateFigure& f, bool all) {
    const Weight weight = f.n > kDefectsMillion ? Weight::DenseBuild : Weight::Build;
    auto name = [&](const char* figure) { return PlateFigureName("map", figure, f); };
    Register(name("layer"), f.size, weight, [f](benchmark::State& s) { PlateLayerBuild(s, f); });
    Register(name("zoom_step"), f.size, weight, [f](benchmark::State& s) { PlateZoomStep(s, f); });
    if (!all)
        return;
    Register(name("pan_step"), f.size, weight,
             [f](benchmark::State& s) { PlatePanStep(s, f, false); });
    Register(name("pan_step_whole"), f.size, weight,
             [f](benchmark::State& s) { PlatePanStep(s, f, true); });
    if (f.cores == 1 && f.n == kDefectsMillion)
        Register(name("memory"), f.size, Weight::Frame,
                 [f](benchmark::State& s) { PlateLayerMemory(s, f); });
    Register(name("hover_step"), f.size, Weight::Frame,
             [f](benchmark::State& s) { PlateHoverStep(s, f, false); });
    Register(name("hover_step_every_layer"), f.size, Weight::Frame,
             [f](benchmark::State& s) { PlateHoverStep(s, f, true); });
    const struct {
        const char* name;
        bool hits;
        double quantile;
    } tests[] = {{"hit_test_miss_median", false, 0.5},
                 {"hit_test_miss_p99", false, 0.99},
                 {"hit_test_hit_median", true, 0.5},
                 {"hit_test_hit_p99", true, 0.99}};
    for (const auto& t : tests)
        Register(name(t.name), f.size, Weight::Build,
                 [f, t](benchmark::State& s) { PlateHitTest(s, f, t.hits, t.quantile); });
    // The selection of a hundred thousand, once, on one core at the first size.
    if (f.cores != 1 || f.n != kDefectsMillion || f.size.width != kDefectClient.width)
        return;
    Register(PlateFigureName("floor", "selection_pixels", f), f.size, Weight::Frame,
             [f](benchmark::State& s) { SelectionFloor(s, f); });
    Register(name("select_step"), f.size, Weight::Frame,
             [f](benchmark::State& s) { PlateSelectStep(s, f, true); });
    Register(name("selected_paint"), f.size, Weight::Frame,
             [f](benchmark::State& s) { PlateSelectStep(s, f, false); });
}

// SetDefects of the generated plate replacing the same list whose first record differs (a
// list equal to the one held returns at once), on a control without a window;
// and its floor on one processor, the records copied into fresh memory as SetDefects must.
// The scene of the other figures is dropped first: at 50M the lists alone are 3.6 GB.
void PlateSetDefects(benchmark::State& state, const PlateFigure& f) {
    CurrentDefectScene().reset();
    const CorePin pin(f.cores);
    if (!pin.ok()) {
        state.SkipWithError("not that many processors");
        return;
    }
    InitialiseMfc();
    const std::vector<CDrawData_Defect>& records = GeneratedPlate(f.n);
    std::vector<CDrawData_Defect> other = records;
    other[0].m_ptPos.x += 1.0f;
    // The figure is a list replaced by another, as a host hands over the next plate.
    std::unique_ptr<CGlassDefectMap> map = std::make_unique<CGlassDefectMap>();
    map->SetDefects(records.data(), records.size());
    TimeListReplacements(state, *map, records.data(), other.data(), records.size());
    if (map->GetDefectCount() != records.size())
        state.SkipWithError("the list was not taken");
}

void PlateCopyFloor(benchmark::State& state, const PlateFigure& f) {
    CurrentDefectScene().reset();
    const CorePin pin(1);
    TimeRecordCopies(state, GeneratedPlate(f.n));
}

// Cached paints with the legend over twelve defects in twelve named classes, each name
// nNameBytes long (0: no legend, the floor the legend's share stands on). The layers are
// kept: what a paint costs beyond them is the legend's. The names are set once, before the
// timing, as a host sets its classes.
void LegendPaint(benchmark::State& state, size_t nNameBytes) {
    // A scene of its own: the named classes must not reach the other figures' scenes.
    EnterSize(kDefectClient);
    InitialiseMfc();
    std::unique_ptr<DefectScene> own = std::make_unique<DefectScene>();
    if (!own->Create(Plate::Uniform, kDefectClient, 0)) {
        state.SkipWithError("no defect scene");
        return;
    }
    DefectScene* scene = own.get();
    CGlassDefectMap& map = *scene->map;
    std::vector<CDrawData_Defect> defects;
    for (UINT k = 0; k < 12; ++k) {
        CDrawData_DefectClass style;
        style.m_strName =
            std::string((std::max)(nNameBytes, size_t(1)), static_cast<char>('A' + k)).c_str();
        map.SetDefectClass(k, style);
        defects.push_back({static_cast<int>(k), k, {100.0f * k, 600.0f}, {0.0f, 0.0f}});
    }
    map.SetDefects(defects.data(), defects.size());
    map.SetLegendVisible(nNameBytes > 0 ? TRUE : FALSE);
    scene->Paint();
    for (auto _ : state) {
        Stopwatch clock;
        clock.Start();
        scene->Paint();
        state.SetIterationTime(clock.Seconds());
    }
}

} // namespace

void RegisterDefectMap(bool quick) {
    // The legend's paint with twelve names of 10 MB beside the same with names of 16 bytes
    // and the paint without a legend.
    Register(DefectName("legend_paint_names_10mb", 12), kDefectClient, Weight::Frame,
             [](benchmark::State& s) { LegendPaint(s, 10u << 20); });
    Register(DefectName("legend_paint_names_16b", 12), kDefectClient, Weight::Frame,
             [](benchmark::State& s) { LegendPaint(s, 16); });
    Register(DefectName("paint_without_legend", 12), kDefectClient, Weight::Frame,
             [](benchmark::State& s) { LegendPaint(s, 0); });
    std::vector<int> counts = {kDefectsMillion};
    if (!quick)
        counts.push_back(kDefectsTenMillion);
    for (int n : counts)
        Register(DefectName("defect_layer", n), kDefectClient,
                 n > kDefectsMillion ? Weight::DenseBuild : Weight::Build,
                 [n](benchmark::State& s) { LayerBuild(s, n); });
    Register(DefectName("defect_zoom_step", 0), kDefectClient, Weight::Build,
             [](benchmark::State& s) { ZoomStep(s, 0); });
    Register(DefectName("defect_zoom_step", kDefectsMillion), kDefectClient, Weight::Build,
             [](benchmark::State& s) { ZoomStep(s, kDefectsMillion); });
    for (int n : {0, kDefectsMillion}) {
        Register(DefectName("defect_pan_step", n), kDefectClient, Weight::Build,
                 [n](benchmark::State& s) { NavigationStep(s, n, false); });
        Register(DefectName("defect_zoom_at_step", n), kDefectClient, Weight::Build,
                 [n](benchmark::State& s) { NavigationStep(s, n, true); });
    }
    Register(DefectName("set_defects", kDefectsMillion), kDefectClient, Weight::Build,
             [](benchmark::State& s) { SetDefects(s, kDefectsMillion); });
    Register(DefectName("hit_test", kDefectsMillion), kDefectClient, Weight::Build,
             [](benchmark::State& s) { HitTest(s, kDefectsMillion); });
}

void RegisterPlateFigures(bool quick) {
    const std::vector<ClientSize> sizes =
        quick ? std::vector<ClientSize>{kDefectClient} : PlateClientSizes();
    std::vector<int> counts = {kDefectsMillion};
    if (!quick)
        counts.push_back(kDefectsTenMillion);
    for (const ClientSize& size : sizes) {
        for (int n : counts) {
            // Per scene its floors first, then the generated plate's figures on one and on
            // four cores, then the uniform plate's (the build and the zoom step).
            for (Plate plate : {Plate::Generated, Plate::Uniform}) {
                const PlateFigure floor{plate, size, n, 1};
                const Weight weight = n > kDefectsMillion ? Weight::DenseBuild : Weight::Build;
                Register(PlateFigureName("floor", "frame", floor), size, weight,
                         [floor](benchmark::State& s) { PlateFloor(s, floor, false); });
                Register(PlateFigureName("floor", "frame_and_pixels", floor), size, weight,
                         [floor](benchmark::State& s) { PlateFloor(s, floor, true); });
                if (plate == Plate::Generated)
                    Register(PlateFigureName("floor", "frame_moved", floor), size, weight,
                             [floor](benchmark::State& s) { PanFloor(s, floor); });
                for (int cores : PlateCoreCounts())
                    RegisterPlate(PlateFigure{plate, size, n, cores}, plate == Plate::Generated);
            }
        }
    }
    // Many styles against the plate's seven: the zoom step with 200,000 defects.
    for (Plate plate : {Plate::StylesMany, Plate::Generated}) {
        const PlateFigure f{plate, kDefectClient, kStylesDefects, 4};
        Register(PlateFigureName("map", "zoom_step", f), kDefectClient, Weight::Build,
                 [f](benchmark::State& s) { PlateZoomStep(s, f); });
    }
    if (quick)
        return;
    // SetDefects of the generated plate, last: the plate of 50M replaces the others'.
    for (int n : {kDefectsTenMillion, kDefectsFiftyMillion}) {
        const PlateFigure floor{Plate::Generated, kDefectClient, n, 1};
        const PlateFigure f{Plate::Generated, kDefectClient, n, 4};
        Register(PlateFigureName("floor", "copy", floor), kDefectClient, Weight::DenseBuild,
                 [floor](benchmark::State& s) { PlateCopyFloor(s, floor); });
        Register(PlateFigureName("map", "set_defects", f), kDefectClient, Weight::DenseBuild,
                 [f](benchmark::State& s) { PlateSetDefects(s, f); });
    }
}

void DropDefectMapScene() {
    CurrentDefectScene().reset();
    DropGeneratedPlate();
}

double DefectBytesPerDefect() {
    return g_bytesPerDefect;
}

LayerMemory DefectLayerMemory(const ClientSize& size) {
    const auto it = g_layerMemory.find(SizeName(size));
    return it == g_layerMemory.end() ? LayerMemory() : it->second;
}

} // namespace gdm_bench
