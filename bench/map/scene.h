// The scenes the benchmarks measure, described once so that the control's benchmarks and
// the cairo floors draw exactly the same thing: client sizes, cell lists, the plate record
// and the view that fits it. Nothing here depends on the control or the platform layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gdm_bench {

struct ClientSize {
    int width;
    int height;
};

// The client sizes of every scene, smallest first.
inline const std::vector<ClientSize>& SceneSizes() {
    static const std::vector<ClientSize> sizes = {{600, 400}, {1920, 1080}, {3840, 2160}};
    return sizes;
}

// Clients wider than a quarter of the largest bitmap (16384), whose layers cannot be four
// times their size: each figure is held per pixel to the widest client that still has 4x
// layers (the first). 4104 and 5120 take 3x layers, 5462 and 8192 2x, 16384 1x.
inline const std::vector<ClientSize>& WideSizes() {
    static const std::vector<ClientSize> sizes = {{4096, 2304}, {4104, 2308}, {5120, 2880},
                                                  {5462, 3072}, {8192, 4608}, {16384, 2304}};
    return sizes;
}

// The cell counts of every scene: the default control (one cell) and three dense lists.
inline const std::vector<int>& SceneCellCounts() {
    static const std::vector<int> counts = {1, 100, 10000, 100000};
    return counts;
}

std::string SizeName(const ClientSize& size);

struct RectF {
    float left, top, right, bottom;
};

// One rectangle with its style, as a draw record holds it.
struct Cell {
    RectF rc;
    uint32_t lineColor;
    uint32_t fillColor;
    float lineWidth;
    float lineOpacity;
    float fillOpacity;
};

// The plate record: the default glass record of the control unless a benchmark changes it.
struct Glass {
    RectF rc = {0.0f, 0.0f, 1500.0f, 1300.0f};
    uint32_t lineColor = 0x969696;
    uint32_t fillColor = 0xC0C0C0;
    float lineWidth = 1.0f;
    float lineOpacity = 1.0f;
    float fillOpacity = 1.0f;
    int originCorner = 0;
    int markCorner = 3;
    float width = 1500.0f;
    float height = 1300.0f;
    float pitchX = 300.0f;
    float pitchY = 300.0f;
    float rulerLineWidth = 1.0f;
    float markSize = 10.0f;
    uint32_t markColor = 0xC00000;
};

// `count` cells: the control's default cell first, then cells of one size in a regular
// grid over the plate, row by row, so that each record costs the same.
std::vector<Cell> MakeCells(int count, const Glass& glass);

// Ruler pitches that give the two rulers of the default plate exactly 1,000 positions
// together (501 along X, 499 along Y); DenseRulerPositions checks the count.
constexpr float kDenseRulerPitchX = 3.0f;
constexpr float kDenseRulerPitchY = 2.6104f;
Glass DenseRulerGlass();

// How many positions one ruler draws for a plate extent and a pitch, counted as the
// control counts them: trunc(size / pitch + 0.5) + 1 tried, those beyond the plate skipped.
int RulerPositions(float size, float pitch);

// The view that fits the plate into the client area (scale mode 0) at a zoom level, as a
// row-vector matrix with only scale and translation: (x, y) -> (sx x + tx, sy y + ty).
struct View {
    float sx, sy, tx, ty;
};
View FitView(float clientWidth, float clientHeight, float zoom, const Glass& glass);
// The same view without mirroring: the transform of the corner mark.
View CornerView(float clientWidth, float clientHeight, const View& view, const Glass& glass);

// Zoom levels a zoom step alternates between, so that every step changes the stored value.
constexpr float kZoomA = 0.9f;
constexpr float kZoomB = 0.95f;

// A pan step alternates the view between its place and this offset in client DIPs; a zoom
// step at a point adds the same offset to the zoom step's change.
constexpr float kPanStepX = 24.0f;
constexpr float kPanStepY = 16.0f;
// A resize step alternates the client between its size and this one.
inline ClientSize ResizedClient(const ClientSize& size) {
    return ClientSize{size.width - 32, size.height - 24};
}

// Bytes the two supersampled layers of a client size hold: 16 x width x height x 4 each.
inline double LayerBytes(const ClientSize& size) {
    return 2.0 * 16.0 * size.width * size.height * 4.0;
}

} // namespace gdm_bench
