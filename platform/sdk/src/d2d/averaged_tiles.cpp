// Block averages, and the averaged copy of a tiled bitmap kept in tiles: made from the
// tiles' kinds and pixels, and composed over a surface tile by tile.
#include "d2d/averaged_tiles.h"

#include <algorithm>
#include <new>

#include "d2d/compose.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::d2d {

namespace {

// One output row of 4 x 4 blocks, the reduction of the 4x layers: output pixels [x0, x1)
// from the four source rows starting at `src`. Sums are exact in 16 bits (16 x 255) and
// rounded to the nearest value like the general path.
void AverageRow4x4(const uint8_t* src, size_t srcStride, uint32_t* out, int x0, int x1) {
    const uint8_t* r0 = src;
    const uint8_t* r1 = src + srcStride;
    const uint8_t* r2 = src + 2 * srcStride;
    const uint8_t* r3 = src + 3 * srcStride;
    int x = x0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(8);
    // The 4 x 4 block of output pixel `i`, as the 16-bit sums of pixels (0 + 2) and (1 + 3)
    // of its four rows: the two halves add up to the block.
    auto block = [&](int i) {
        const size_t at = static_cast<size_t>(i) * 16;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + at));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + at));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r3 + at));
        const __m128i lo =
            _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                          _mm_add_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero)));
        const __m128i hi =
            _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                          _mm_add_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero)));
        return _mm_add_epi16(lo, hi);
    };
    // Two blocks' halves into their two rounded averages, one pixel per 64-bit half.
    auto pair = [&](__m128i p, __m128i q) {
        const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(p, q), _mm_unpackhi_epi64(p, q));
        return _mm_srli_epi16(_mm_add_epi16(sum, half), 4);
    };
    for (; x + 4 <= x1; x += 4) {
        const __m128i first = pair(block(x), block(x + 1));
        const __m128i second = pair(block(x + 2), block(x + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(first, second));
    }
#endif
    for (; x < x1; ++x) {
        uint32_t low = 0, high = 0;
        for (const uint8_t* row : {r0, r1, r2, r3}) {
            const uint32_t* p = reinterpret_cast<const uint32_t*>(row) + static_cast<size_t>(x) * 4;
            for (int k = 0; k < 4; ++k) {
                low += p[k] & 0x00FF00FFu;
                high += (p[k] >> 8) & 0x00FF00FFu;
            }
        }
        const uint32_t b = ((low & 0xFFFFu) + 8) >> 4, r = ((low >> 16) + 8) >> 4;
        const uint32_t g = ((high & 0xFFFFu) + 8) >> 4, a = ((high >> 16) + 8) >> 4;
        out[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

// One output row of blocks of any size up to 256 pixels: integer sums, rounded to the
// nearest value. Two channels are summed at once in the 16-bit halves of one word (blue
// and red, green and alpha), which 256 x 255 never overflows.
void AverageRowBlocks(const uint8_t* src, size_t srcStride, uint32_t* out, int x0, int x1, int kx,
                      int ky) {
    const uint32_t n = static_cast<uint32_t>(kx * ky);
    int shift = -1; // n as a power of two, when it is one
    for (int s = 0; s <= 8; ++s)
        if ((1u << s) == n)
            shift = s;
    auto average = [n, shift](uint32_t sum) {
        return shift >= 0 ? (sum + (n >> 1)) >> shift : (sum + (n >> 1)) / n;
    };
    for (int x = x0; x < x1; ++x) {
        uint32_t low = 0, high = 0;
        for (int j = 0; j < ky; ++j) {
            const uint32_t* p =
                reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(j) * srcStride) +
                static_cast<size_t>(x) * kx;
            for (int k = 0; k < kx; ++k) {
                low += p[k] & 0x00FF00FFu;
                high += (p[k] >> 8) & 0x00FF00FFu;
            }
        }
        const uint32_t b = average(low & 0xFFFFu), r = average(low >> 16);
        const uint32_t g = average(high & 0xFFFFu), a = average(high >> 16);
        out[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

} // namespace

void AverageRow(const uint8_t* src, size_t srcStride, uint32_t* out, int x0, int x1, int kx,
                int ky) {
    if (kx == 4 && ky == 4)
        AverageRow4x4(src, srcStride, out, x0, x1);
    else
        AverageRowBlocks(src, srcStride, out, x0, x1, kx, ky);
}

std::unique_ptr<AveragedTiles> AveragedTiles::Make(const TileStore& t, int kx, int ky) {
    std::unique_ptr<AveragedTiles> a(new (std::nothrow) AveragedTiles);
    if (!a)
        return nullptr;
    a->m_width = t.width() / kx;
    a->m_height = t.height() / ky;
    a->m_tileWidth = t.side() / kx;
    a->m_tileHeight = t.side() / ky;
    a->m_columns = t.columns();
    a->m_rows = t.rows();
    const size_t blockPixels = static_cast<size_t>(a->m_tileWidth) * a->m_tileHeight;
    try {
        a->m_tiles.resize(static_cast<size_t>(a->m_columns) * a->m_rows);
        a->m_pixels.resize(static_cast<size_t>(t.pixelTiles()) * blockPixels);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const size_t blockStride = static_cast<size_t>(a->m_tileWidth) * 4;
    size_t next = 0;
    for (int r = 0; r < a->m_rows; ++r) {
        for (int c = 0; c < a->m_columns; ++c) {
            Tile& out = a->m_tiles[static_cast<size_t>(r) * a->m_columns + c];
            out.kind = t.kind(c, r);
            out.colour = t.colour(c, r);
            if (out.kind != TileStore::Kind::Pixels)
                continue;
            out.block = next;
            next += blockPixels;
        }
    }
    // The pixel tiles' blocks, split by tile rows as the reduction of a surface is.
    const size_t tileBytes = size_t(t.side()) * t.side() * 4;
    const size_t bytesPerRow =
        a->m_rows > 0 ? static_cast<size_t>(t.pixelTiles()) * tileBytes / a->m_rows : 0;
    InBands(0, a->m_rows, bytesPerRow, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
            for (int c = 0; c < a->m_columns; ++c) {
                const Tile& out = a->m_tiles[static_cast<size_t>(r) * a->m_columns + c];
                if (out.kind != TileStore::Kind::Pixels)
                    continue;
                // The tile's output pixels (whole blocks: the tile's size is a multiple of
                // both factors), its colour outside the valid box, the valid box averaged.
                const PixelBox box = t.TileBox(c, r);
                const int ow = (box.x1 - box.x0) / kx, oh = (box.y1 - box.y0) / ky;
                uint32_t* block = a->m_pixels.data() + out.block;
                FillPixels(reinterpret_cast<uint8_t*>(block), blockStride, ow, oh, out.colour);
                PixelBox valid;
                cairo_surface_t* pixels = t.pixels(c, r, &valid);
                const uint8_t* src = cairo_image_surface_get_data(pixels);
                const size_t sStride = static_cast<size_t>(cairo_image_surface_get_stride(pixels));
                const int vx0 = valid.x0 / kx, vx1 = std::min(valid.x1 / kx, ow);
                for (int y = valid.y0 / ky; y < std::min(valid.y1 / ky, oh); ++y)
                    AverageRow(src + static_cast<size_t>(y * ky - valid.y0) * sStride, sStride,
                               block + static_cast<size_t>(y) * a->m_tileWidth + vx0, 0, vx1 - vx0,
                               kx, ky);
            }
        }
    });
    return a;
}

namespace {

// `count` pixels of one colour from `row` on.
void FillRun(uint32_t* row, int count, uint32_t colour) {
    FillPixels(reinterpret_cast<uint8_t*>(row), 0, count, 1, colour);
}

} // namespace

namespace {

// One row of one tile as composition reads it: the tile's kind and colour, and for a tile
// with pixels the row's pixels [x0, x1) (relative to the tile's corner) at `pixels`, each
// pixel of the row outside them being the colour; a row that holds no pixels of its own
// reads as a one-colour tile.
struct TileRow {
    TileStore::Kind kind = TileStore::Kind::Empty;
    uint32_t colour = 0;
    const uint32_t* pixels = nullptr; // the row's pixel x0
    int x0 = 0, x1 = 0;
};

// pixman's "over" of one colour onto a run, as OverPixels composes it pixel by pixel.
void ColourOver(uint32_t* dst, int count, uint32_t colour) {
    if (count <= 0 || colour == 0)
        return;
    if (colour >> 24 == 255)
        FillRun(dst, count, colour);
    else
        ApplyBlend(dst, count, Blend{colour, 255 - (colour >> 24), 0x80});
}

// Composes tiles of `tileWidth` x `tileHeight` pixels making an image of `width` x `height`
// over `target`, the image's pixel (0, 0) on the target's pixel (x, y): pixman's "over" of
// every pixel that lands within `target.box`, as cairo composes a bitmap drawn one to one.
// `rowOf(column, row, y)` gives row y of the tile (column, row). With a `background` (a
// Clear not painted yet), every pixel of the target becomes that colour first, row by row
// just before the image is composed over the row, so that the target's memory is gone
// through once.
template <class RowOf>
void ComposeTileRows(const PixelRows& target, int x, int y, int width, int height, int tileWidth,
                     int tileHeight, const uint32_t* background, const RowOf& rowOf) {
    const PixelBox& all = target.box;
    const PixelBox on = PixelBox{x, y, x + width, y + height}.Intersect(all);
    auto rowAt = [&](int row) {
        return reinterpret_cast<uint32_t*>(target.data +
                                           static_cast<size_t>(row - all.y0) * target.stride);
    };
    // The rows the image does not reach are the background alone.
    const int targetWidth = all.x1 - all.x0;
    if (background) {
        const int top = on.Empty() ? all.y1 : on.y0, bottom = on.Empty() ? all.y1 : on.y1;
        for (int row = all.y0; row < top; ++row)
            FillRun(rowAt(row), targetWidth, *background);
        for (int row = bottom; row < all.y1; ++row)
            FillRun(rowAt(row), targetWidth, *background);
    }
    if (on.Empty())
        return;
    const int c0 = (on.x0 - x) / tileWidth, c1 = (on.x1 - x - 1) / tileWidth + 1;
    for (int row = on.y0; row < on.y1; ++row) {
        uint32_t* dst = rowAt(row);
        if (background)
            FillRun(dst, targetWidth, *background);
        const int r = (row - y) / tileHeight, ry = (row - y) % tileHeight;
        // Pixels from the target's first column; opaque one-colour tiles side by side are
        // filled as one run.
        auto at = [&](int column) { return dst + (column - all.x0); };
        int fillFrom = 0, fillTo = 0;
        uint32_t fillColour = 0;
        auto flush = [&] {
            if (fillTo > fillFrom)
                FillRun(at(fillFrom), fillTo - fillFrom, fillColour);
            fillFrom = fillTo = 0;
        };
        for (int c = c0; c < c1; ++c) {
            const TileRow t = rowOf(c, r, ry);
            const int left = x + c * tileWidth;
            const int from = std::max(on.x0, left);
            const int to = std::min(on.x1, x + std::min((c + 1) * tileWidth, width));
            if (t.kind == TileStore::Kind::Empty)
                continue;
            if (t.kind == TileStore::Kind::Uniform && t.colour >> 24 == 255) {
                if (fillTo == from && fillColour == t.colour) {
                    fillTo = to;
                } else {
                    flush();
                    fillFrom = from;
                    fillTo = to;
                    fillColour = t.colour;
                }
                continue;
            }
            flush();
            if (t.kind == TileStore::Kind::Uniform) {
                ColourOver(at(from), to - from, t.colour);
                continue;
            }
            // The row's pixels where it has them, its colour either side.
            const int p0 = std::clamp(left + t.x0, from, to), p1 = std::clamp(left + t.x1, p0, to);
            ColourOver(at(from), p0 - from, t.colour);
            if (p1 > p0)
                OverPixels(at(p0), t.pixels + (p0 - left - t.x0), p1 - p0);
            ColourOver(at(p1), to - p1, t.colour);
        }
        flush();
    }
}

} // namespace

void AveragedTiles::ComposeOver(const PixelRows& target, int x, int y,
                                const uint32_t* background) const {
    ComposeTileRows(target, x, y, m_width, m_height, m_tileWidth, m_tileHeight, background,
                    [this](int c, int r, int ry) {
                        const Tile& t = m_tiles[static_cast<size_t>(r) * m_columns + c];
                        TileRow row;
                        row.kind = t.kind;
                        row.colour = t.colour;
                        if (t.kind == TileStore::Kind::Pixels) {
                            row.pixels = m_pixels.data() + t.block +
                                         static_cast<size_t>(ry) * m_tileWidth;
                            row.x1 = m_tileWidth;
                        }
                        return row;
                    });
}

bool ComposeTilesOver(const TileStore& store, const PixelRows& target, int x, int y,
                      const uint32_t* background) {
    // Where each pixel tile's rows are, found (and the tiles flushed) once, not per row.
    struct Pixels {
        const uint8_t* data = nullptr;
        size_t stride = 0;
        PixelBox valid;
    };
    std::vector<Pixels> tiles;
    try {
        tiles.resize(static_cast<size_t>(store.columns()) * store.rows());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int r = 0; r < store.rows(); ++r) {
        for (int c = 0; c < store.columns(); ++c) {
            Pixels& p = tiles[static_cast<size_t>(r) * store.columns() + c];
            if (cairo_surface_t* s = store.pixels(c, r, &p.valid)) {
                p.data = cairo_image_surface_get_data(s);
                p.stride = static_cast<size_t>(cairo_image_surface_get_stride(s));
            }
        }
    }
    ComposeTileRows(target, x, y, store.width(), store.height(), store.side(), store.side(),
                    background, [&](int c, int r, int ry) {
                        TileRow row;
                        row.kind = store.kind(c, r);
                        row.colour = store.colour(c, r);
                        const Pixels& p = tiles[static_cast<size_t>(r) * store.columns() + c];
                        // A row outside the valid box is the tile's colour.
                        if (!p.data || ry < p.valid.y0 || ry >= p.valid.y1)
                            return row;
                        row.pixels = reinterpret_cast<const uint32_t*>(
                            p.data + static_cast<size_t>(ry - p.valid.y0) * p.stride);
                        row.x0 = p.valid.x0;
                        row.x1 = p.valid.x1;
                        return row;
                    });
    return true;
}

} // namespace platform::d2d
