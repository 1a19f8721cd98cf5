// The averaged copy of a tiled bitmap kept in tiles as the bitmap is (averaged_tiles.cpp),
// and the block averages that make every averaged copy. Internal to the platform layer.
//
// A 4x layer drawn into a window is its averaged copy composed over the frame. Made as one
// surface, the copy is written whole (every one-colour tile filled) and then read whole
// by the composition, although most of a layer is one colour or nothing: the copy of a
// default glass layer at 1920 x 1080 is 8 MB written to hold 1 MB of pixels that differ
// from their tile's colour. Kept in tiles, a tile that is empty stays empty and is skipped
// when composed, a one-colour tile stays one colour (a fill, where it is opaque), and
// only the tiles with pixels are averaged and composed pixel by pixel.
#pragma once

#include <windows.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "d2d/surface.h"
#include "d2d/tiles.h"

namespace platform::d2d {

// One output row of blocks of kx x ky source pixels (at most 256 of them): output pixels
// [x0, x1) of `out` from the ky source rows starting at `src`, `srcStride` bytes apart,
// each the rounded average of its block.
void AverageRow(const uint8_t* src, size_t srcStride, uint32_t* out, int x0, int x1, int kx,
                int ky);

// Below this many source bytes a reduction stays on the calling thread. The reduction is
// bound by memory bandwidth, which a second core raises only a little: on this machine a
// 1920 x 1080 layer (133 MB) takes 9.5 ms on one core and 7.5 ms on two, while a
// 600 x 400 one (15 MB) is slower on two, the worker's start and the scheduling included.
constexpr size_t kBandedBytes = size_t(32) << 20;

// The cores the process may run on, by its affinity (what `taskset` or the host allows, not
// what the machine has); 1 when that cannot be told.
inline int UsableCores() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        return 1;
    const int count = static_cast<int>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    return count > 0 ? count : 1;
}

// Runs `rows(first, last)` over the rows [y0, y1): on two threads, the caller taking the top
// band and a worker the bottom one, when the rows hold at least kBandedBytes and the
// process may run on a second core; on the caller alone otherwise, or when no thread can be
// started. Either way every row is done once before this returns. Used by the reductions of
// bitmap.cpp and by the averaged copy kept in tiles.
template <class Rows> void InBands(int y0, int y1, size_t bytesPerRow, const Rows& rows) {
    const int count = y1 - y0;
    if (count < 2 || bytesPerRow * static_cast<size_t>(count) < kBandedBytes ||
        UsableCores() < 2) {
        rows(y0, y1);
        return;
    }
    const int middle = y0 + count / 2;
    std::thread worker;
    try {
        worker = std::thread([&rows, middle, y1] { rows(middle, y1); });
    } catch (const std::system_error&) {
        rows(y0, y1);
        return;
    }
    rows(y0, middle);
    worker.join();
}

class AveragedTiles {
public:
    // `store` averaged by whole blocks of kx x ky pixels (each dividing the store's step), its
    // pixels a premultiplied copy of store width / kx by height / ky pixels; null without
    // the memory.
    static std::unique_ptr<AveragedTiles> Make(const TileStore& store, int kx, int ky);

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Composes the copy over the pixels of `target`, its pixel (0, 0) on the target's pixel
    // (x, y): pixman's "over" of every pixel of the copy that lands within `target.box`,
    // as cairo composes a bitmap drawn one to one. With a `background` (a Clear not painted
    // yet), every pixel of the target becomes that colour first, row by row just before the
    // copy is composed over the row, so that the target's memory is gone through once.
    void ComposeOver(const PixelRows& target, int x, int y,
                     const uint32_t* background = nullptr) const;

private:
    struct Tile {
        TileStore::Kind kind = TileStore::Kind::Empty;
        uint32_t colour = 0;
        size_t block = 0; // Pixels: the first pixel of its block in m_pixels
    };

    AveragedTiles() = default;

    int m_width = 0, m_height = 0;
    int m_tileWidth = 0, m_tileHeight = 0; // a tile's pixels, and a block's row length
    int m_columns = 0, m_rows = 0;
    std::vector<Tile> m_tiles;
    std::vector<uint32_t> m_pixels;
};

// Composes `store` itself over `target` as AveragedTiles::ComposeOver composes an averaged
// copy: a tiled bitmap drawn one to one reads its own tiles, with no copy of them made (at
// the largest clients its layers' copies would hold as much as the tiles). False, nothing
// done, without the memory for the tiles' index.
bool ComposeTilesOver(const TileStore& store, const PixelRows& target, int x, int y,
                      const uint32_t* background = nullptr);

} // namespace platform::d2d
