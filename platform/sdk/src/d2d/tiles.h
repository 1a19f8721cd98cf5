// The pixels of a bitmap render target, kept in tiles (tiles.cpp). Internal to the platform
// layer.
//
// A 4x layer is sixteen times the client's pixels, and nearly all of them are one colour
// (the plate's fill) or transparent (beyond the plate, between cells). Its tiles therefore
// cost what they hold: a tile nothing has drawn on holds no memory (empty: transparent
// black), a tile that a fill covered whole holds one colour (uniform), and only a tile that
// an edge, line or glyph crosses has pixels of its own, drawn by cairo exactly as the same
// call draws those pixels on one large surface. Even then, as long as drawing stays in the
// part of the tile it first reached, only that part has pixels (the tile's valid box, in
// steps of kValidStep, in a surface of its size); the rest of it is still the tile's colour.
// Reading the store back, averaging it and clearing it touch those parts alone; an empty or uniform
// tile is its colour.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "d2d/surface.h"

namespace platform::d2d {

// The side of a tile, in pixels: a multiple of every supersampling factor averaged tile by
// tile (1, 2, 4, 8, 16). The tiles along the right and bottom edges are smaller when the
// store's size is not a multiple of it.
constexpr int kTileSize = 64;
// A pixel tile holds pixels for a box in steps of this many pixels from the tile's corner:
// a multiple of every factor averaged in place, so that no block is partly valid.
constexpr int kValidStep = 4;
// The same for a store drawn at a multiple of three pixels per DIP (the layers of clients
// too wide for four): a side and a step that three divides too (and 1, 2 and 4 still), so
// that its blocks are averaged tile by tile instead of from one surface of the whole store.
constexpr int kTileSizeThirds = 48;
constexpr int kValidStepThirds = 12;

// The tile side for a store of `density` pixels per DIP.
inline int TileSideFor(double density) {
    const long whole = static_cast<long>(density + 0.5);
    return whole >= 3 && whole % 3 == 0 && density == static_cast<double>(whole) ? kTileSizeThirds
                                                                                 : kTileSize;
}

// Writes `colour` (premultiplied B8G8R8A8) into `rows` rows of `count` pixels starting at
// `dst`, `stride` bytes apart.
void FillPixels(uint8_t* dst, size_t stride, int count, int rows, uint32_t colour);

// Boxes of a pixel tile's valid pixels (in the store's coordinates) each known to be all of
// one colour, as the drawing that last wrote them left them: drawing that writes pixels
// itself (TileStore::Paint) passes over what would not change there, and says what it
// leaves. Three, for a tile that the ends of ticks, the grid lines beyond them and the column
// where the grid lines' caps end share.
struct SolidPart {
    PixelBox box;
    uint32_t colour = 0;
};
struct SolidParts {
    SolidPart part[3];

    // Drawing changed pixels within `box` only: each part keeps the largest box of it that
    // lies beyond `box` (above, below, left or right of it).
    void Exclude(const PixelBox& box) {
        for (SolidPart& p : part) {
            const PixelBox in = p.box.Intersect(box);
            if (in.Empty())
                continue;
            const PixelBox sides[4] = {{p.box.x0, p.box.y0, p.box.x1, in.y0},
                                       {p.box.x0, in.y1, p.box.x1, p.box.y1},
                                       {p.box.x0, p.box.y0, in.x0, p.box.y1},
                                       {in.x1, p.box.y0, p.box.x1, p.box.y1}};
            PixelBox best;
            long area = 0;
            for (const PixelBox& s : sides) {
                const long a = s.Empty() ? 0 : long(s.x1 - s.x0) * (s.y1 - s.y0);
                if (a > area) {
                    area = a;
                    best = s;
                }
            }
            p.box = best;
        }
    }
};

class TileStore {
public:
    enum class Kind : uint8_t { Empty, Uniform, Pixels };

    // A store of `width` x `height` pixels (each at most kMaxBitmapSize) in tiles of `side`
    // (kTileSize or kTileSizeThirds), every tile empty, or null without the memory for its
    // index. `pool` (which may be null) lends the pixel tiles and takes them back.
    static TileStore* Create(int width, int height, SurfacePool* pool, int side = kTileSize);
    ~TileStore();
    TileStore(const TileStore&) = delete;
    TileStore& operator=(const TileStore&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    // A tile's side and the step of its valid boxes, in pixels.
    int side() const { return m_side; }
    int step() const { return m_step; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    // The pixels of tile (column, row) within the store.
    PixelBox TileBox(int column, int row) const;
    // The tiles that meet `box` (pixels; clipped to the store), as [c0, c1) x [r0, r1); false
    // when none does.
    bool TilesMeeting(const PixelBox& box, int& c0, int& r0, int& c1, int& r1) const;

    Kind kind(int column, int row) const { return At(column, row).kind; }
    // The premultiplied B8G8R8A8 colour of a uniform tile (0 for an empty one).
    uint32_t colour(int column, int row) const { return At(column, row).colour; }
    // A pixel tile's surface (flushed: its pixels may be read), whose first pixel is the
    // corner of the tile's valid box (relative to the tile's corner), outside of which every
    // pixel is colour(); null for the other kinds.
    cairo_surface_t* pixels(int column, int row, PixelBox* valid) const;

    // Counts of the tiles of each kind.
    int pixelTiles() const { return m_pixelTiles; }
    int uniformTiles() const { return m_uniformTiles; }

    // The box of every tile that is not empty: outside it every pixel is transparent black.
    const PixelBox& content() const { return m_content; }

    // Drawing. Every part of a tile that one of `boxes` (pixels) meets holds pixels, holding
    // what it held (transparent black, or the tile's colour), and `draw(pixels)` is called
    // once for each tile met with its pixels and context. A tile's surface has a device
    // offset of minus the tile's top-left pixel: the context maps user space to the store's
    // pixels, and cairo moves them onto the tile. Returns E_OUTOFMEMORY, having drawn the
    // tiles before, when a tile's pixels could not be made. `draw` may replace the tile's
    // context (after cairo failed on it).
    template <class Fn> HRESULT Draw(const PixelBox* boxes, int count, const Fn& draw);
    // The same for drawing that writes the pixels itself: `paint(rows, solid)` is called once
    // for each tile met, with all the pixels its surface holds (PixelRows, in the store's
    // coordinates) and the parts of them known to be one colour each (SolidParts, within
    // rows.box; empty boxes where none is known), which `paint` leaves true of the pixels
    // it leaves; the surface is marked changed after. A one-colour tile of the colour
    // `unchanged` (not 0) is left as it is, without pixels: the caller knows its drawing gives
    // such a tile's pixels back as they were (an opaque colour over itself).
    template <class Fn>
    HRESULT Paint(const PixelBox* boxes, int count, const Fn& paint, uint32_t unchanged = 0);
    // The tiles [c0, c1) x [r0, r1) become one colour (premultiplied; 0 makes them empty).
    void SetUniform(int c0, int r0, int c1, int r1, uint32_t colour);
    // For a drawing that is about to cover all of the empty or one-colour tile (column, row)
    // with `colour` but `part` (pixels of the store): `part` keeps pixels holding what the
    // tile held, and the rest of the tile becomes `colour` without them. False, the tile
    // unchanged, for a tile with pixels of its own or without the memory.
    bool Recolour(int column, int row, const PixelBox& part, uint32_t colour);
    // Every tile empty, its pixels back to the pool.
    void Clear() { SetUniform(0, 0, m_columns, m_rows, 0); }

    // Copies the pixels of `box` (within the store) to `dst` (B8G8R8A8, `stride` bytes a row,
    // its first byte the box's top-left pixel).
    void CopyTo(const PixelBox& box, uint8_t* dst, size_t stride) const;
    // The reverse: the pixels of `box` become those of `src`. With `sparing`, a part of an
    // empty or uniform tile that `src` leaves at the tile's colour stays without pixels
    // (each such pixel compared); without, every part of `box` gets pixels. Returns
    // E_OUTOFMEMORY, having copied the tiles before, when a tile's pixels could not be made.
    HRESULT CopyFrom(const PixelBox& box, const uint8_t* src, size_t stride, bool sparing = true);
    // The pixels of `box` (within this store) become those of `src` from (`fromX`, `fromY`)
    // on, tile by tile: a tile whose part of `src` is one colour (every tile of `src` it
    // reads empty or one colour there) stays or becomes that colour without pixels, so that
    // a copy of a layer costs what the layer holds. Returns E_OUTOFMEMORY, having copied the
    // tiles before, when a tile's pixels could not be made.
    HRESULT CopyFromStore(const PixelBox& box, const TileStore& src, int fromX, int fromY);

private:
    struct Tile {
        Kind kind = Kind::Empty;
        uint32_t colour = 0; // of the whole tile; of its pixels outside `valid` for Pixels
        uint32_t visit = 0;  // the Draw call that last reached it
        TilePixels pixels;
        PixelBox valid;   // Pixels: what holds pixels, relative to the tile's corner
        SolidParts solid; // Pixels: parts of `valid` of one colour, in the store's coordinates
    };

    TileStore(int width, int height, SurfacePool* pool, int side);
    Tile& At(int column, int row) { return m_tiles[static_cast<size_t>(row) * m_columns + column]; }
    const Tile& At(int column, int row) const {
        return m_tiles[static_cast<size_t>(row) * m_columns + column];
    }
    // Every part of a tile that one of `boxes` meets holds pixels, then `reach(tile, column,
    // row)` runs once for each tile met (the common work of Draw and Paint).
    // Tiles of the one colour `unchanged` (not 0) are passed over.
    template <class Fn>
    HRESULT Reach(const PixelBox* boxes, int count, const Fn& reach, uint32_t unchanged = 0);
    // Makes `part` (pixels of the store, within the tile) valid pixels of `tile` holding
    // what they held; false without the memory.
    bool Materialise(Tile& tile, int column, int row, const PixelBox& part);
    void Release(Tile& tile);
    // Before `tile` changes: it leaves its row's run of tiles of one colour.
    void Leave(const Tile& tile);
    // Whether every tile that `box` meets has one colour beneath its own pixels, which, and
    // whether any of those pixels lie within `box`.
    bool ColourBeneath(const PixelBox& box, uint32_t& colour, bool& pixels) const;
    // A tile's valid box in the store's pixels.
    PixelBox ValidBox(int column, int row) const;

    int m_width, m_height, m_side, m_step, m_columns, m_rows;
    SurfacePool* m_pool;
    std::vector<Tile> m_tiles;
    // For each row of tiles, columns [c0, c1) known to be uniform tiles of one colour, so
    // that a fill or wide line over tiles already of its colour (thousands of grid lines
    // over each other) costs a check a row.
    struct UniformRun {
        int c0 = 0, c1 = 0;
        uint32_t colour = 0;
    };
    std::vector<UniformRun> m_uniformRuns;
    uint32_t m_visit = 0;
    int m_pixelTiles = 0;
    int m_uniformTiles = 0;
    PixelBox m_content;
};

template <class Fn>
HRESULT TileStore::Reach(const PixelBox* boxes, int count, const Fn& reach, uint32_t unchanged) {
    auto passed = [unchanged](const Tile& t) {
        return unchanged != 0 && t.kind == Kind::Uniform && t.colour == unchanged;
    };
    // First every part the boxes reach holds pixels, then each tile reached is visited once,
    // however many boxes reach it.
    for (int i = 0; i < count; ++i) {
        int c0, r0, c1, r1;
        if (!TilesMeeting(boxes[i], c0, r0, c1, r1))
            continue;
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c)
                if (!passed(At(c, r)) &&
                    !Materialise(At(c, r), c, r, TileBox(c, r).Intersect(boxes[i])))
                    return E_OUTOFMEMORY;
    }
    if (++m_visit == 0) {
        for (Tile& t : m_tiles)
            t.visit = 0;
        m_visit = 1;
    }
    for (int i = 0; i < count; ++i) {
        int c0, r0, c1, r1;
        if (!TilesMeeting(boxes[i], c0, r0, c1, r1))
            continue;
        for (int r = r0; r < r1; ++r) {
            for (int c = c0; c < c1; ++c) {
                Tile& t = At(c, r);
                if (t.visit == m_visit || passed(t))
                    continue;
                t.visit = m_visit;
                m_content.Add(TileBox(c, r));
                reach(t, c, r);
            }
        }
    }
    return S_OK;
}

template <class Fn> HRESULT TileStore::Draw(const PixelBox* boxes, int count, const Fn& draw) {
    return Reach(boxes, count, [&](Tile& t, int, int) {
        t.solid = SolidParts();
        draw(t.pixels);
    });
}

template <class Fn>
HRESULT TileStore::Paint(const PixelBox* boxes, int count, const Fn& paint, uint32_t unchanged) {
    return Reach(
        boxes, count,
        [&](Tile& t, int c, int r) {
            cairo_surface_t* s = t.pixels.surface;
            cairo_surface_flush(s);
            const int x0 = c * m_side + t.valid.x0, y0 = r * m_side + t.valid.y0;
            paint(PixelRows{cairo_image_surface_get_data(s),
                            static_cast<size_t>(cairo_image_surface_get_stride(s)),
                            PixelBox{x0, y0, x0 + (t.valid.x1 - t.valid.x0),
                                     y0 + (t.valid.y1 - t.valid.y0)}},
                  t.solid);
            cairo_surface_mark_dirty(s);
        },
        unchanged);
}

} // namespace platform::d2d
