// The tiles of a bitmap render target: which kind each one is, pixels made for it only where
// a drawing call reaches it, and reading the tiles back as one picture.
#include "d2d/tiles.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

namespace platform::d2d {

// Tiles are filled whenever a drawing call first reaches them, so this runs for every edge
// of a layer; a composed copy's runs of one colour and a waiting Clear fill whole rows of a
// frame. glibc's wmemset writes long runs faster than a loop of vector stores.
void FillPixels(uint8_t* dst, size_t stride, int count, int rows, uint32_t colour) {
    static_assert(sizeof(wchar_t) == sizeof(uint32_t), "a pixel is one wchar_t");
    const size_t bytes = static_cast<size_t>(count) * 4;
    if (colour == 0 && bytes == stride) {
        std::memset(dst, 0, stride * static_cast<size_t>(rows));
        return;
    }
    for (int y = 0; y < rows; ++y) {
        uint8_t* row = dst + static_cast<size_t>(y) * stride;
        if (colour == 0)
            std::memset(row, 0, bytes);
        else
            std::wmemset(reinterpret_cast<wchar_t*>(row), static_cast<wchar_t>(colour),
                         static_cast<size_t>(count));
    }
}

TileStore::TileStore(int width, int height, SurfacePool* pool, int side)
    : m_width(width), m_height(height), m_side(side),
      m_step(side == kTileSizeThirds ? kValidStepThirds : kValidStep),
      m_columns((width + side - 1) / side), m_rows((height + side - 1) / side), m_pool(pool) {
    if (m_pool)
        m_pool->AddRef();
}

TileStore* TileStore::Create(int width, int height, SurfacePool* pool, int side) {
    if (width < 0 || height < 0 || (side != kTileSize && side != kTileSizeThirds))
        return nullptr;
    TileStore* store = new (std::nothrow) TileStore(width, height, pool, side);
    if (!store)
        return nullptr;
    try {
        store->m_tiles.resize(static_cast<size_t>(store->m_columns) * store->m_rows);
        store->m_uniformRuns.resize(static_cast<size_t>(store->m_rows));
    } catch (const std::bad_alloc&) {
        delete store;
        return nullptr;
    }
    return store;
}

TileStore::~TileStore() {
    for (Tile& t : m_tiles)
        Release(t);
    if (m_pool)
        m_pool->Release();
}

PixelBox TileStore::TileBox(int column, int row) const {
    const int x0 = column * m_side, y0 = row * m_side;
    return PixelBox{x0, y0, std::min(x0 + m_side, m_width), std::min(y0 + m_side, m_height)};
}

bool TileStore::TilesMeeting(const PixelBox& box, int& c0, int& r0, int& c1, int& r1) const {
    const PixelBox b = box.Intersect(PixelBox::Whole(m_width, m_height));
    if (b.Empty())
        return false;
    c0 = b.x0 / m_side;
    r0 = b.y0 / m_side;
    c1 = (b.x1 + m_side - 1) / m_side;
    r1 = (b.y1 + m_side - 1) / m_side;
    return true;
}

cairo_surface_t* TileStore::pixels(int column, int row, PixelBox* valid) const {
    const Tile& t = At(column, row);
    if (t.kind != Kind::Pixels)
        return nullptr;
    cairo_surface_flush(t.pixels.surface);
    *valid = t.valid;
    return t.pixels.surface;
}

void TileStore::Leave(const Tile& tile) {
    const size_t index = static_cast<size_t>(&tile - m_tiles.data());
    const int column = static_cast<int>(index % m_columns);
    UniformRun& run = m_uniformRuns[index / m_columns];
    if (column < run.c0 || column >= run.c1)
        return;
    // The longer side of it stays a run.
    if (column - run.c0 >= run.c1 - column - 1)
        run.c1 = column;
    else
        run.c0 = column + 1;
}

void TileStore::Release(Tile& tile) {
    Leave(tile);
    if (tile.pixels.surface) {
        if (m_pool)
            m_pool->RecycleTile(tile.pixels);
        else
            DestroyTilePixels(tile.pixels);
    }
    if (tile.kind == Kind::Pixels)
        --m_pixelTiles;
    else if (tile.kind == Kind::Uniform)
        --m_uniformTiles;
    tile.kind = Kind::Empty;
    tile.colour = 0;
    tile.valid = PixelBox();
    tile.solid = SolidParts();
}

bool TileStore::Materialise(Tile& tile, int column, int row, const PixelBox& part) {
    if (part.Empty())
        return true;
    Leave(tile);
    const PixelBox box = TileBox(column, row);
    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
    // The part relative to the tile, grown to whole steps.
    const int step = m_step;
    auto down = [step](int v) { return v / step * step; };
    auto up = [step](int v, int limit) { return std::min((v + step - 1) / step * step, limit); };
    const PixelBox wanted{down(part.x0 - box.x0), down(part.y0 - box.y0), up(part.x1 - box.x0, w),
                          up(part.y1 - box.y0, h)};
    const PixelBox& v = tile.valid;
    const bool has = tile.kind == Kind::Pixels;
    if (has && wanted.x0 >= v.x0 && wanted.y0 >= v.y0 && wanted.x1 <= v.x1 && wanted.y1 <= v.y1)
        return true;
    // A tile gets pixels for the part first drawn on, and a part beyond them grows them to
    // the box of both; once that is more than half the tile, to the whole tile, so that
    // drawing that goes on all over it (cells by the hundred) moves its pixels a few times
    // at most.
    PixelBox grown = wanted;
    if (has) {
        grown.Add(v);
        if (2L * (grown.x1 - grown.x0) * (grown.y1 - grown.y0) > long(w) * h)
            grown = PixelBox::Whole(w, h);
    }
    TilePixels pixels;
    const int gw = grown.x1 - grown.x0, gh = grown.y1 - grown.y0;
    if (!(m_pool ? m_pool->AcquireTile(gw, gh, &pixels) : MakeTilePixels(gw, gh, &pixels)))
        return false;
    // Pixels from the pool hold another tile's content: they take this tile's colour, and
    // what the tile had drawn before is copied over it.
    cairo_surface_t* s = pixels.surface;
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(s));
    FillPixels(data, stride, gw, gh, tile.colour);
    if (has) {
        cairo_surface_t* old = tile.pixels.surface;
        cairo_surface_flush(old);
        const uint8_t* from = cairo_image_surface_get_data(old);
        const size_t oldStride = static_cast<size_t>(cairo_image_surface_get_stride(old));
        for (int y = 0; y < v.y1 - v.y0; ++y)
            std::memcpy(data + static_cast<size_t>(v.y0 - grown.y0 + y) * stride +
                            static_cast<size_t>(v.x0 - grown.x0) * 4,
                        from + static_cast<size_t>(y) * oldStride,
                        static_cast<size_t>(v.x1 - v.x0) * 4);
        if (m_pool)
            m_pool->RecycleTile(tile.pixels);
        else
            DestroyTilePixels(tile.pixels);
    } else {
        if (tile.kind == Kind::Uniform)
            --m_uniformTiles;
        ++m_pixelTiles;
    }
    cairo_surface_mark_dirty(s);
    // The surface's first pixel is the store's pixel at the valid box's corner: drawing maps
    // user space to the store's pixels, and the offset moves them onto the surface.
    cairo_surface_set_device_offset(s, -(box.x0 + grown.x0), -(box.y0 + grown.y0));
    // New pixels are the tile's colour: all of them at first, and a part of the old ones
    // known to be one colour stays so.
    if (!has)
        tile.solid = SolidParts{{SolidPart{PixelBox{box.x0 + grown.x0, box.y0 + grown.y0,
                                                    box.x0 + grown.x1, box.y0 + grown.y1},
                                           tile.colour},
                                 SolidPart(), SolidPart()}};
    tile.kind = Kind::Pixels;
    tile.pixels = pixels;
    tile.pixels.state = 0;
    tile.valid = grown;
    return true;
}

bool TileStore::Recolour(int column, int row, const PixelBox& part, uint32_t colour) {
    Tile& t = At(column, row);
    if (t.kind == Kind::Pixels || !Materialise(t, column, row, part))
        return false;
    t.colour = colour;
    m_content.Add(TileBox(column, row));
    return true;
}

void TileStore::SetUniform(int c0, int r0, int c1, int r1, uint32_t colour) {
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    c1 = std::min(c1, m_columns);
    r1 = std::min(r1, m_rows);
    if (c1 <= c0 || r1 <= r0)
        return;
    for (int r = r0; r < r1; ++r) {
        UniformRun& run = m_uniformRuns[static_cast<size_t>(r)];
        if (colour != 0 && run.colour == colour && run.c0 <= c0 && c1 <= run.c1)
            continue;
        for (int c = c0; c < c1; ++c) {
            Tile& t = At(c, r);
            // Thousands of wide lines of one colour over each other cover the same tiles.
            if (t.kind == Kind::Uniform && t.colour == colour)
                continue;
            Release(t);
            if (colour != 0) {
                t.kind = Kind::Uniform;
                t.colour = colour;
                ++m_uniformTiles;
            }
        }
        if (colour == 0)
            continue;
        if (run.colour == colour && run.c0 < run.c1 && run.c0 <= c1 && c0 <= run.c1)
            run = UniformRun{std::min(run.c0, c0), std::max(run.c1, c1), colour};
        else if (c1 - c0 > run.c1 - run.c0)
            run = UniformRun{c0, c1, colour};
    }
    if (colour != 0) {
        m_content.Add(PixelBox{c0 * m_side, r0 * m_side, std::min(c1 * m_side, m_width),
                               std::min(r1 * m_side, m_height)});
    } else if (m_pixelTiles == 0 && m_uniformTiles == 0) {
        // Emptied tiles leave the content box as it was (still holding every pixel that is
        // not transparent); once no tile holds anything it is empty again.
        m_content = PixelBox();
    }
}

void TileStore::CopyTo(const PixelBox& box, uint8_t* dst, size_t stride) const {
    int c0, r0, c1, r1;
    if (!TilesMeeting(box, c0, r0, c1, r1))
        return;
    const PixelBox b = box.Intersect(PixelBox::Whole(m_width, m_height));
    for (int r = r0; r < r1; ++r) {
        for (int c = c0; c < c1; ++c) {
            const PixelBox part = TileBox(c, r).Intersect(b);
            if (part.Empty())
                continue;
            uint8_t* out = dst + static_cast<size_t>(part.y0 - box.y0) * stride +
                           static_cast<size_t>(part.x0 - box.x0) * 4;
            const int w = part.x1 - part.x0, h = part.y1 - part.y0;
            const Tile& t = At(c, r);
            FillPixels(out, stride, w, h, t.colour);
            if (t.kind != Kind::Pixels)
                continue;
            // The valid pixels over the colour.
            const int tx = c * m_side, ty = r * m_side;
            const PixelBox valid =
                PixelBox{t.valid.x0 + tx, t.valid.y0 + ty, t.valid.x1 + tx, t.valid.y1 + ty}
                    .Intersect(part);
            if (valid.Empty())
                continue;
            cairo_surface_flush(t.pixels.surface);
            const uint8_t* src = cairo_image_surface_get_data(t.pixels.surface);
            const size_t srcStride =
                static_cast<size_t>(cairo_image_surface_get_stride(t.pixels.surface));
            uint8_t* to = dst + static_cast<size_t>(valid.y0 - box.y0) * stride +
                          static_cast<size_t>(valid.x0 - box.x0) * 4;
            // The surface begins at the valid box's corner.
            const int sx = valid.x0 - tx - t.valid.x0, sy = valid.y0 - ty - t.valid.y0;
            for (int y = 0; y < valid.y1 - valid.y0; ++y)
                std::memcpy(to + static_cast<size_t>(y) * stride,
                            src + static_cast<size_t>(sy + y) * srcStride +
                                static_cast<size_t>(sx) * 4,
                            static_cast<size_t>(valid.x1 - valid.x0) * 4);
        }
    }
}

bool TileStore::ColourBeneath(const PixelBox& box, uint32_t& colour, bool& pixels) const {
    int c0, r0, c1, r1;
    if (!TilesMeeting(box, c0, r0, c1, r1))
        return false;
    pixels = false;
    bool first = true;
    for (int r = r0; r < r1; ++r) {
        for (int c = c0; c < c1; ++c) {
            const Tile& t = At(c, r);
            if (first)
                colour = t.colour;
            else if (t.colour != colour)
                return false;
            first = false;
            if (t.kind == Kind::Pixels && !ValidBox(c, r).Intersect(box).Empty())
                pixels = true;
        }
    }
    return !first;
}

PixelBox TileStore::ValidBox(int column, int row) const {
    const Tile& t = At(column, row);
    const int tx = column * m_side, ty = row * m_side;
    return PixelBox{t.valid.x0 + tx, t.valid.y0 + ty, t.valid.x1 + tx, t.valid.y1 + ty};
}

HRESULT TileStore::CopyFromStore(const PixelBox& box, const TileStore& src, int fromX, int fromY) {
    int c0, r0, c1, r1;
    if (!TilesMeeting(box, c0, r0, c1, r1))
        return S_OK;
    const PixelBox b = box.Intersect(PixelBox::Whole(m_width, m_height));
    const int dx = fromX - box.x0, dy = fromY - box.y0;
    std::vector<uint8_t> rows;
    // The pixels of `from` (of `src`) to `to` (of this store), through `rows`.
    auto copy = [&](const PixelBox& from, const PixelBox& to, bool sparing) {
        const size_t pitch = static_cast<size_t>(to.x1 - to.x0) * 4;
        try {
            rows.resize(pitch * static_cast<size_t>(to.y1 - to.y0));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        src.CopyTo(from, rows.data(), pitch);
        return CopyFrom(to, rows.data(), pitch, sparing);
    };
    for (int r = r0; r < r1; ++r) {
        for (int c = c0; c < c1; ++c) {
            const PixelBox part = TileBox(c, r).Intersect(b);
            if (part.Empty())
                continue;
            const PixelBox from{part.x0 + dx, part.y0 + dy, part.x1 + dx, part.y1 + dy};
            const PixelBox whole = TileBox(c, r);
            const bool bWhole = part.x0 == whole.x0 && part.y0 == whole.y0 && part.x1 == whole.x1 &&
                                part.y1 == whole.y1;
            uint32_t colour = 0;
            bool bPixels = false;
            const bool bBeneath = src.ColourBeneath(from, colour, bPixels);
            if (bBeneath && bWhole) {
                // A tile covered whole takes the colour beneath, and then only the pixels
                // the source tiles hold of their own, so that a thin line stays thin.
                SetUniform(c, r, c + 1, r + 1, colour);
                if (!bPixels)
                    continue;
                int sc0, sr0, sc1, sr1;
                if (!src.TilesMeeting(from, sc0, sr0, sc1, sr1))
                    continue;
                for (int sr = sr0; sr < sr1; ++sr) {
                    for (int sc = sc0; sc < sc1; ++sc) {
                        if (src.kind(sc, sr) != Kind::Pixels)
                            continue;
                        const PixelBox v = src.ValidBox(sc, sr).Intersect(from);
                        if (v.Empty())
                            continue;
                        const HRESULT hr =
                            copy(v, PixelBox{v.x0 - dx, v.y0 - dy, v.x1 - dx, v.y1 - dy}, false);
                        if (FAILED(hr))
                            return hr;
                    }
                }
                continue;
            }
            // A part of a tile of the colour beneath, without pixels there, holds it already.
            const Tile& t = At(c, r);
            if (bBeneath && !bPixels && t.kind != Kind::Pixels && t.colour == colour)
                continue;
            const HRESULT hr = copy(from, part, true);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

HRESULT TileStore::CopyFrom(const PixelBox& box, const uint8_t* src, size_t stride, bool sparing) {
    int c0, r0, c1, r1;
    if (!TilesMeeting(box, c0, r0, c1, r1))
        return S_OK;
    const PixelBox b = box.Intersect(PixelBox::Whole(m_width, m_height));
    for (int r = r0; r < r1; ++r) {
        for (int c = c0; c < c1; ++c) {
            PixelBox part = TileBox(c, r).Intersect(b);
            if (part.Empty())
                continue;
            Tile& t = At(c, r);
            auto from = [&](int x, int y) {
                return src + static_cast<size_t>(y - box.y0) * stride +
                       static_cast<size_t>(x - box.x0) * 4;
            };
            if (sparing && t.kind != Kind::Pixels) {
                // Only the pixels that are not the tile's colour need a home: the box of
                // them, if any.
                int x0 = part.x1, y0 = part.y1, x1 = part.x0, y1 = part.y0;
                for (int y = part.y0; y < part.y1; ++y) {
                    const uint32_t* row = reinterpret_cast<const uint32_t*>(from(part.x0, y));
                    for (int x = part.x0; x < part.x1; ++x) {
                        if (row[x - part.x0] != t.colour) {
                            x0 = std::min(x0, x);
                            x1 = std::max(x1, x + 1);
                            y0 = std::min(y0, y);
                            y1 = y + 1;
                        }
                    }
                }
                if (x1 <= x0)
                    continue;
                part = PixelBox{x0, y0, x1, y1};
            }
            if (!Materialise(t, c, r, part))
                return E_OUTOFMEMORY;
            t.solid = SolidParts();
            m_content.Add(TileBox(c, r));
            cairo_surface_flush(t.pixels.surface);
            uint8_t* data = cairo_image_surface_get_data(t.pixels.surface);
            const size_t tileStride =
                static_cast<size_t>(cairo_image_surface_get_stride(t.pixels.surface));
            // The surface begins at the valid box's corner.
            const int tx = c * m_side + t.valid.x0, ty = r * m_side + t.valid.y0;
            for (int y = part.y0; y < part.y1; ++y)
                std::memcpy(data + static_cast<size_t>(y - ty) * tileStride +
                                static_cast<size_t>(part.x0 - tx) * 4,
                            from(part.x0, y), static_cast<size_t>(part.x1 - part.x0) * 4);
            cairo_surface_mark_dirty(t.pixels.surface);
        }
    }
    return S_OK;
}

} // namespace platform::d2d
