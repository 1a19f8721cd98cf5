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

void AveragedTiles::ComposeOver(const PixelRows& target, int x, int y,
                                const uint32_t* background) const {
    const PixelBox& all = target.box;
    const PixelBox on = PixelBox{x, y, x + m_width, y + m_height}.Intersect(all);
    auto rowAt = [&](int row) {
        return reinterpret_cast<uint32_t*>(target.data +
                                           static_cast<size_t>(row - all.y0) * target.stride);
    };
    // The background goes into each row just before the copy is composed over it, the row
    // still in the cache: the target's memory is gone through once. The rows the copy does not
    // reach are the background alone.
    const int width = all.x1 - all.x0;
    if (background) {
        const int top = on.Empty() ? all.y1 : on.y0, bottom = on.Empty() ? all.y1 : on.y1;
        for (int row = all.y0; row < top; ++row)
            FillRun(rowAt(row), width, *background);
        for (int row = bottom; row < all.y1; ++row)
            FillRun(rowAt(row), width, *background);
    }
    if (on.Empty())
        return;
    const int c0 = (on.x0 - x) / m_tileWidth, c1 = (on.x1 - x - 1) / m_tileWidth + 1;
    for (int row = on.y0; row < on.y1; ++row) {
        uint32_t* dst = rowAt(row);
        if (background)
            FillRun(dst, width, *background);
        const int r = (row - y) / m_tileHeight, ry = (row - y) % m_tileHeight;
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
        const Tile* tiles = m_tiles.data() + static_cast<size_t>(r) * m_columns;
        for (int c = c0; c < c1; ++c) {
            const Tile& t = tiles[c];
            const int from = std::max(on.x0, x + c * m_tileWidth);
            const int to = std::min(on.x1, x + std::min((c + 1) * m_tileWidth, m_width));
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
                ApplyBlend(at(from), to - from, Blend{t.colour, 255 - (t.colour >> 24), 0x80});
            } else {
                const uint32_t* src = m_pixels.data() + t.block +
                                      static_cast<size_t>(ry) * m_tileWidth +
                                      (from - x - c * m_tileWidth);
                OverPixels(at(from), src, to - from);
            }
        }
        flush();
    }
}

} // namespace platform::d2d
