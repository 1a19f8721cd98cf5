#include "scene.h"

#include <cmath>
#include <cstdint>

namespace gdm_bench {

std::string SizeName(const ClientSize& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::vector<Cell> MakeCells(int count, const Glass& glass) {
    std::vector<Cell> cells;
    if (count <= 0)
        return cells;
    cells.reserve(static_cast<size_t>(count));
    // The control's default cell.
    cells.push_back({{100.0f, 100.0f, 400.0f, 400.0f}, 0x969696, 0xD2D237, 1.0f, 1.0f, 1.0f});
    // Every further cell has the same size, one slot of a grid that holds the largest
    // list over the whole plate, filled row by row: so each record costs the same and a
    // build's cost is linear in the number of records.
    const int slots = SceneCellCounts().back();
    int columns = static_cast<int>(std::ceil(std::sqrt(slots * glass.width / glass.height)));
    if (columns < 1)
        columns = 1;
    const int rows = (slots + columns - 1) / columns;
    const float pitchX = glass.width / static_cast<float>(columns);
    const float pitchY = glass.height / static_cast<float>(rows);
    for (int i = 0; i < count - 1; ++i) {
        const int slot = i % slots;
        const float x = static_cast<float>(slot % columns) * pitchX;
        const float y = static_cast<float>(slot / columns) * pitchY;
        // A margin of a tenth of the pitch keeps neighbours apart, as real cells are.
        const RectF rc = {x + pitchX * 0.1f, y + pitchY * 0.1f, x + pitchX * 0.9f,
                          y + pitchY * 0.9f};
        // Alternate two fills so that the list is not one colour.
        const uint32_t fill = (i % 2) ? 0x37A0D2u : 0xD2D237u;
        cells.push_back({rc, 0x969696, fill, 1.0f, 1.0f, 0.8f});
    }
    return cells;
}

Glass DenseRulerGlass() {
    Glass glass;
    glass.pitchX = kDenseRulerPitchX;
    glass.pitchY = kDenseRulerPitchY;
    return glass;
}

int RulerPositions(float size, float pitch) {
    const float quotient = size / pitch + 0.5f;
    if (!(quotient >= -2147483648.0f && quotient < 2147483648.0f))
        return 0;
    const int tried = static_cast<int>(quotient) + 1;
    int drawn = 0;
    for (int i = 0; i < tried; ++i) {
        const float position = static_cast<float>(i) * pitch;
        if (!(position > size))
            ++drawn;
    }
    return drawn;
}

View FitView(float clientWidth, float clientHeight, float zoom, const Glass& glass) {
    const float a = clientWidth / glass.width;
    const float b = clientHeight / glass.height;
    const float fitted = (b > a) ? a : b;
    float sx = zoom * fitted;
    float sy = zoom * fitted;
    float tx = (clientWidth - sx * glass.width) * 0.5f;
    float ty = (clientHeight - sy * glass.height) * 0.5f;
    switch (glass.originCorner) {
    case 0:
        break;
    case 1:
        tx = clientWidth - tx;
        sx = -sx;
        break;
    case 2:
        ty = clientHeight - ty;
        sy = -sy;
        break;
    case 3:
        tx = clientWidth - tx;
        ty = clientHeight - ty;
        sx = -sx;
        sy = -sy;
        break;
    default:
        return {sx, sy, 0.0f, 0.0f};
    }
    return {sx, sy, tx, ty};
}

View CornerView(float clientWidth, float clientHeight, const View& view, const Glass& glass) {
    const float ax = std::fabs(view.sx);
    const float ay = std::fabs(view.sy);
    return {ax, ay, (clientWidth - ax * glass.width) * 0.5f,
            (clientHeight - ay * glass.height) * 0.5f};
}

} // namespace gdm_bench
