// The control's defect figures, through a host window at 1920 x 1080 with the control as
// its child, and a bench-only derived class that times the defect layer's builder.
#include <afxwin.h>

#include "GlassDefectMap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <random>

#include "benches.h"
#include "defects_bench.h"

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

struct DefectScene {
    int count = -1;
    CWnd host;
    std::unique_ptr<CDefectBenchMap> map;
    float zoom = kZoomA;

    bool Create(int n) {
        count = n;
        if (!host.CreateEx(0, AfxRegisterWndClass(0), "gdm_bench defects", WS_POPUP | WS_VISIBLE, 0,
                           0, kDefectClient.width, kDefectClient.height, NULL, NULL))
            return false;
        map = std::make_unique<CDefectBenchMap>();
        map->SetParentWnd(&host);
        const RECT rc = {0, 0, kDefectClient.width, kDefectClient.height};
        if (!map->Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, rc, &host, 1) ||
            !map->HasTarget())
            return false;
        if (n > 0) {
            const std::vector<DefectRecord>& records = DefectRecords(n);
            const size_t before = HeapBytesInUse();
            map->SetDefects(AsDefects(records), records.size());
            if (n == kDefectsMillion && g_bytesPerDefect < 0)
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

DefectScene* DefectSceneFor(benchmark::State& state, int n) {
    EnterSize(kDefectClient);
    InitialiseMfc();
    std::unique_ptr<DefectScene>& scene = CurrentDefectScene();
    if (scene && scene->count == n)
        return scene.get();
    scene.reset();
    // Ten million records and the control's copy take half a gigabyte: one count at a time.
    if (n != kDefectsTenMillion)
        DropDefectRecords();
    scene = std::make_unique<DefectScene>();
    if (!scene->Create(n)) {
        scene.reset();
        state.SkipWithError("no defect scene");
        return nullptr;
    }
    return scene.get();
}

std::string DefectName(const char* figure, int n) {
    return Name("map", figure, kDefectClient) + "/defects:" + std::to_string(n);
}

void LayerBuild(benchmark::State& state, int n) {
    DefectScene* scene = DefectSceneFor(state, n);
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
}

void ZoomStep(benchmark::State& state, int n) {
    DefectScene* scene = DefectSceneFor(state, n);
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

void SetDefects(benchmark::State& state, int n) {
    DefectScene* scene = DefectSceneFor(state, n);
    if (!scene)
        return;
    // Two lists that differ in their first record, handed over in turn.
    std::vector<DefectRecord> other = DefectRecords(n);
    other[0].x += 1.0f;
    const std::vector<DefectRecord>& records = DefectRecords(n);
    bool bOther = false;
    for (auto _ : state) {
        bOther = !bOther;
        const std::vector<DefectRecord>& list = bOther ? other : records;
        Stopwatch clock;
        clock.Start();
        scene->map->SetDefects(AsDefects(list), list.size());
        state.SetIterationTime(clock.Seconds());
    }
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

} // namespace

void RegisterDefectMap(bool quick) {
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

void DropDefectMapScene() {
    CurrentDefectScene().reset();
}

double DefectBytesPerDefect() {
    return g_bytesPerDefect;
}

} // namespace gdm_bench
