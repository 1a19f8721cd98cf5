// The floors every figure of the control is compared with, measured in the same program and
// run: raw copies of the memory a paint and a rebuild must at least touch, and the same
// scenes drawn directly with cairo and Pango, as the picture alone at 1x (pic1x) and as the
// layer design done plainly at 4x (fair4x).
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

// One cached pair of floor scenes at a time: the largest holds two 530 MB layers.
struct FloorScenes {
    ClientSize size{0, 0};
    int cells = -1;
    std::unique_ptr<Picture1x> picture;
    std::unique_ptr<Fair4x> fair;
    float zoom = kZoomA;
};

CairoText& Text() {
    static CairoText text;
    return text;
}

std::unique_ptr<FloorScenes>& CurrentScene() {
    static std::unique_ptr<FloorScenes> scene;
    return scene;
}

std::unique_ptr<CopyBuffers>& CurrentBuffers() {
    static std::unique_ptr<CopyBuffers> buffers;
    return buffers;
}

// Both floors of `size` and `cells`, made and drawn once, so that no timed step pays for
// the first touch of its surfaces.
// With `pictureOnly`, the 1x picture alone: at the widest clients the fair 4x design's
// layers would be wider than cairo's surfaces may be and hold gigabytes.
FloorScenes& SceneFor(const ClientSize& size, int cells, bool pictureOnly = false) {
    EnterSize(size);
    std::unique_ptr<FloorScenes>& scene = CurrentScene();
    if (scene && scene->size.width == size.width && scene->size.height == size.height &&
        scene->cells == cells && (pictureOnly || scene->fair))
        return *scene;
    scene.reset();
    scene = std::make_unique<FloorScenes>();
    scene->size = size;
    scene->cells = cells;
    scene->picture = std::make_unique<Picture1x>(size, cells);
    scene->picture->Step(scene->zoom, Text());
    if (!pictureOnly) {
        scene->fair = std::make_unique<Fair4x>(size, cells);
        scene->fair->Step(scene->zoom, Text());
    }
    return *scene;
}

// Times `body` once per iteration.
template <class Body> void Timed(benchmark::State& state, const Body& body) {
    Stopwatch clock;
    for (auto _ : state) {
        clock.Start();
        body();
        state.SetIterationTime(clock.Seconds());
    }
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
    Timed(state, [&] {
        std::memcpy(b.to.data(), b.from.data(), bytes);
        benchmark::DoNotOptimize(b.to.data());
        benchmark::ClobberMemory();
    });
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

void RegisterWideFloors(const ClientSize& size) {
    const size_t frameBytes = static_cast<size_t>(size.width) * size.height * 4;
    Register(Name("bound", "frame_memcpy", size), size, Weight::Frame,
             [=](benchmark::State& st) { CopyBench(st, size, frameBytes); });
    Register(Name("pic1x", "zoom_step", size, 1), size, Weight::Build,
             [size](benchmark::State& st) {
                 FloorScenes& s = SceneFor(size, 1, true);
                 Timed(st, [&] {
                     s.zoom = (s.zoom == kZoomA) ? kZoomB : kZoomA;
                     s.picture->Step(s.zoom, Text());
                 });
             });
}

void RegisterFloor(const ClientSize& size, Measure measure, int cells) {
    const Weight build = cells >= 10000 ? Weight::DenseBuild : Weight::Build;
    switch (measure) {
    case Measure::CachedPaint:
        // The picture has no cached paint of its own: presenting it is the frame's memcpy.
        Register(Name("fair4x", "cached_paint", size), size, Weight::Frame,
                 [size](benchmark::State& st) {
                     FloorScenes& s = SceneFor(size, 1);
                     Timed(st, [&] { s.fair->Paint(); });
                 });
        break;
    case Measure::ZoomStep:
        for (const char* who : {"pic1x", "fair4x"}) {
            const bool picture = who[0] == 'p';
            Register(Name(who, "zoom_step", size, cells), size, build,
                     [size, cells, picture](benchmark::State& st) {
                         FloorScenes& s = SceneFor(size, cells);
                         Timed(st, [&] {
                             s.zoom = (s.zoom == kZoomA) ? kZoomB : kZoomA;
                             if (picture)
                                 s.picture->Step(s.zoom, Text());
                             else
                                 s.fair->Step(s.zoom, Text());
                         });
                     });
        }
        break;
    case Measure::PanStep:
    case Measure::ZoomAtStep: {
        // A pan draws the whole picture again for the moved view, as a zoom step does;
        // zooming about a point changes the zoom as well.
        const bool zooms = measure == Measure::ZoomAtStep;
        for (const char* who : {"pic1x", "fair4x"}) {
            const bool picture = who[0] == 'p';
            Register(Name(who, zooms ? "zoom_at_step" : "pan_step", size), size, Weight::Build,
                     [size, picture, zooms](benchmark::State& st) {
                         FloorScenes& s = SceneFor(size, 1);
                         bool bMoved = false;
                         Timed(st, [&] {
                             bMoved = !bMoved;
                             if (zooms)
                                 s.zoom = (s.zoom == kZoomA) ? kZoomB : kZoomA;
                             const float x = bMoved ? kPanStepX : 0.0f;
                             const float y = bMoved ? kPanStepY : 0.0f;
                             if (picture) {
                                 s.picture->SetPan(x, y);
                                 s.picture->Step(s.zoom, Text());
                             } else {
                                 s.fair->SetPan(x, y);
                                 s.fair->Step(s.zoom, Text());
                             }
                         });
                         s.picture->SetPan(0.0f, 0.0f);
                         s.fair->SetPan(0.0f, 0.0f);
                         s.zoom = kZoomA;
                     });
        }
        break;
    }
    case Measure::ResizeStep:
        // A new size: the floor's surfaces made for it and the whole picture drawn.
        for (const char* who : {"pic1x", "fair4x"}) {
            const bool picture = who[0] == 'p';
            Register(Name(who, "resize_step", size), size, Weight::Build,
                     [size, picture](benchmark::State& st) {
                         EnterSize(size);
                         DropCairoScene();
                         bool bResized = false;
                         Timed(st, [&] {
                             bResized = !bResized;
                             const ClientSize to = bResized ? ResizedClient(size) : size;
                             if (picture)
                                 Picture1x(to, 1).Step(kZoomA, Text());
                             else
                                 Fair4x(to, 1).Step(kZoomA, Text());
                         });
                     });
        }
        break;
    case Measure::GlassLayer:
        for (const char* who : {"pic1x", "fair4x"}) {
            const bool picture = who[0] == 'p';
            Register(Name(who, "glass_layer", size), size, Weight::Build,
                     [size, picture](benchmark::State& st) {
                         FloorScenes& s = SceneFor(size, 1);
                         Timed(st, [&] {
                             if (picture)
                                 s.picture->GlassAlone(kZoomA, Text());
                             else
                                 s.fair->GlassAlone(kZoomA, Text());
                         });
                     });
        }
        break;
    case Measure::CellLayer:
        for (const char* who : {"pic1x", "fair4x"}) {
            const bool picture = who[0] == 'p';
            Register(Name(who, "cell_layer", size, cells), size, build,
                     [size, cells, picture](benchmark::State& st) {
                         FloorScenes& s = SceneFor(size, cells);
                         Timed(st, [&] {
                             if (picture)
                                 s.picture->CellsAlone(kZoomA);
                             else
                                 s.fair->CellsAlone(kZoomA);
                         });
                     });
        }
        break;
    case Measure::Rulers:
        // The rulers alone, drawn again and again into one surface, as the control's are
        // into one reused bitmap target.
        for (const char* who : {"pic1x", "fair4x"}) {
            const int density = who[0] == 'p' ? 1 : kLayerDensity;
            Register(Name(who, "rulers_1000", size), size, Weight::Build,
                     [size, density](benchmark::State& st) {
                         EnterSize(size);
                         Surface layer(NewSurface(size.width * density, size.height * density));
                         const Glass glass = DenseRulerGlass();
                         DrawRulersInto(layer.get(), density, size, glass, kZoomA, Text());
                         Timed(st, [&] {
                             DrawRulersInto(layer.get(), density, size, glass, kZoomA, Text());
                         });
                     });
        }
        break;
    }
}

} // namespace gdm_bench
