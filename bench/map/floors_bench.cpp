// The floors every figure of the control is compared with, measured in the same program and
// run: raw copies of the memory a paint and a rebuild must at least touch, and the same
// scenes drawn directly with cairo and Pango.
#include <cstring>
#include <memory>
#include <vector>

#include "bench_util.h"
#include "cairo_scene.h"
#include "benches.h"

namespace gdm_bench {
namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Two buffers of `bytes`, both touched, so that a copy measures memory bandwidth and not
// first-touch page faults.
struct CopyBuffers {
    std::vector<uint8_t> from;
    std::vector<uint8_t> to;
    explicit CopyBuffers(size_t bytes) : from(bytes, 0x5A), to(bytes, 0) {}
};

// One cached cairo scene at a time: the largest holds four 530 MB surfaces.
struct CairoScene {
    ClientSize size{0, 0};
    int cells = -1;
    std::vector<Cell> cellList;
    Surface glass4x, cell4x, glass1x, cell1x, frame;
    std::vector<uint8_t> presented;
    float zoom = kZoomA;
};

CairoText& Text() {
    static CairoText text;
    return text;
}

std::unique_ptr<CairoScene>& CurrentScene() {
    static std::unique_ptr<CairoScene> scene;
    return scene;
}

std::unique_ptr<CopyBuffers>& CurrentBuffers() {
    static std::unique_ptr<CopyBuffers> buffers;
    return buffers;
}

void Rebuild(CairoScene& s) {
    // Release first, as a view change drops the layers before the next paint builds them.
    s.glass1x.reset();
    s.cell1x.reset();
    s.glass4x.reset();
    s.cell4x.reset();
    Glass glass;
    s.glass4x.reset(BuildGlassLayer(s.size, glass, s.zoom, Text()));
    s.cell4x.reset(BuildCellLayer(s.size, glass, s.cellList, s.zoom));
    s.glass1x.reset(DownscaleLayer(s.glass4x.get(), s.size));
    s.cell1x.reset(DownscaleLayer(s.cell4x.get(), s.size));
    ComposeFrame(s.frame.get(), s.glass1x.get(), s.cell1x.get(), 0xFFFFFF);
    CopyFramePixels(s.frame.get(), s.presented);
}

CairoScene& SceneFor(const ClientSize& size, int cells) {
    EnterSize(size);
    std::unique_ptr<CairoScene>& scene = CurrentScene();
    if (scene && scene->size.width == size.width && scene->size.height == size.height &&
        scene->cells == cells)
        return *scene;
    scene.reset();
    scene = std::make_unique<CairoScene>();
    scene->size = size;
    scene->cells = cells;
    scene->cellList = MakeCells(cells, Glass());
    scene->frame.reset(NewSurface(size.width, size.height));
    Rebuild(*scene);
    return *scene;
}

CopyBuffers& BuffersFor(const ClientSize& size, size_t bytes) {
    EnterSize(size);
    std::unique_ptr<CopyBuffers>& buffers = CurrentBuffers();
    if (!buffers || buffers->from.size() != bytes) {
        buffers.reset();
        buffers = std::make_unique<CopyBuffers>(bytes);
    }
    return *buffers;
}

void CopyBench(benchmark::State& state, const ClientSize& size, size_t bytes) {
    CopyBuffers& b = BuffersFor(size, bytes);
    Stopwatch clock;
    for (auto _ : state) {
        clock.Start();
        std::memcpy(b.to.data(), b.from.data(), bytes);
        benchmark::DoNotOptimize(b.to.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(clock.Seconds());
    }
}

} // namespace

void DropCairoScene() {
    CurrentScene().reset();
}

void DropCopyBuffers() {
    CurrentBuffers().reset();
}

void RegisterBounds(const ClientSize& size) {
    const size_t frameBytes = static_cast<size_t>(size.width) * size.height * 4;
    const size_t layerBytes = frameBytes * 16;
    Register(Name("bound", "frame_memcpy", size), size, Weight::Frame,
             [=](benchmark::State& st) { CopyBench(st, size, frameBytes); });
    Register(Name("bound", "layer_copy", size), size, Weight::Build,
             [=](benchmark::State& st) { CopyBench(st, size, layerBytes); });
    Register(Name("bound", "layers_copy", size), size, Weight::Build,
             [=](benchmark::State& st) { CopyBench(st, size, 2 * layerBytes); });
}

void RegisterFloor(const ClientSize& size, Measure measure, int cells) {
    const Weight build = cells >= 10000 ? Weight::DenseBuild : Weight::Build;
    switch (measure) {
    case Measure::CachedPaint:
        Register(Name("cairo", "cached_paint", size), size, Weight::Frame,
                 [size](benchmark::State& st) {
                     CairoScene& s = SceneFor(size, 1);
                     Stopwatch clock;
                     for (auto _ : st) {
                         clock.Start();
                         ComposeFrame(s.frame.get(), s.glass1x.get(), s.cell1x.get(), 0xFFFFFF);
                         CopyFramePixels(s.frame.get(), s.presented);
                         st.SetIterationTime(clock.Seconds());
                     }
                 });
        break;
    case Measure::ZoomStep:
        Register(Name("cairo", "zoom_step", size, cells), size, build,
                 [size, cells](benchmark::State& st) {
                     CairoScene& s = SceneFor(size, cells);
                     Stopwatch clock;
                     for (auto _ : st) {
                         clock.Start();
                         s.zoom = (s.zoom == kZoomA) ? kZoomB : kZoomA;
                         Rebuild(s);
                         st.SetIterationTime(clock.Seconds());
                     }
                 });
        break;
    case Measure::GlassLayer:
        // The layers alone are made on fresh surfaces, as every build makes its own.
        Register(Name("cairo", "glass_layer", size), size, Weight::Build,
                 [size](benchmark::State& st) {
                     EnterSize(size);
                     Stopwatch clock;
                     for (auto _ : st) {
                         clock.Start();
                         Surface layer(BuildGlassLayer(size, Glass(), kZoomA, Text()));
                         st.SetIterationTime(clock.Seconds());
                     }
                 });
        break;
    case Measure::CellLayer:
        Register(Name("cairo", "cell_layer", size, cells), size, build,
                 [size, cells](benchmark::State& st) {
                     EnterSize(size);
                     const std::vector<Cell> list = MakeCells(cells, Glass());
                     Stopwatch clock;
                     for (auto _ : st) {
                         clock.Start();
                         Surface layer(BuildCellLayer(size, Glass(), list, kZoomA));
                         st.SetIterationTime(clock.Seconds());
                     }
                 });
        break;
    case Measure::Rulers:
        // The rulers alone, drawn again and again into one layer-sized surface.
        Register(Name("cairo", "rulers_1000", size), size, Weight::Build,
                 [size](benchmark::State& st) {
                     EnterSize(size);
                     Surface layer(NewSurface(size.width * 4, size.height * 4));
                     const Glass glass = DenseRulerGlass();
                     Stopwatch clock;
                     for (auto _ : st) {
                         clock.Start();
                         DrawRulersInto(layer.get(), size, glass, kZoomA, Text());
                         st.SetIterationTime(clock.Seconds());
                     }
                 });
        break;
    }
}

} // namespace gdm_bench
