// The pixel memory of targets and bitmaps (surface.cpp): boxes of pixels, new surfaces, and
// the pool of released ones. Internal to the platform layer.
#pragma once

#include <d2d1.h>
#include <d2derr.h>

#include <cairo.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform::d2d {

// The largest bitmap, in pixels along either axis, that every target accepts
// (GetMaximumBitmapSize); a target or bitmap over it fails to be made.
constexpr UINT32 kMaxBitmapSize = 16384;

// A box of pixels, [x0, x1) x [y0, y1); empty when either side is not positive.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    static PixelBox Whole(int width, int height) { return PixelBox{0, 0, width, height}; }
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    // The smallest box holding both.
    void Add(const PixelBox& b) {
        if (b.Empty())
            return;
        if (Empty()) {
            *this = b;
            return;
        }
        x0 = x0 < b.x0 ? x0 : b.x0;
        y0 = y0 < b.y0 ? y0 : b.y0;
        x1 = x1 > b.x1 ? x1 : b.x1;
        y1 = y1 > b.y1 ? y1 : b.y1;
    }
    PixelBox Intersect(const PixelBox& b) const {
        PixelBox r{x0 > b.x0 ? x0 : b.x0, y0 > b.y0 ? y0 : b.y0, x1 < b.x1 ? x1 : b.x1,
                   y1 < b.y1 ? y1 : b.y1};
        return r.Empty() ? PixelBox() : r;
    }
};

// Pixels written directly (B8G8R8A8, premultiplied): `data` is the target's pixel at the
// corner of `box`, rows are `stride` bytes apart, and `box` holds every pixel there is.
struct PixelRows {
    uint8_t* data;
    size_t stride;
    PixelBox box;
};

// Makes an ARGB32 image surface of the given size, fully transparent, or returns the
// failure: sizes over the maximum give D2DERR_MAX_TEXTURE_SIZE_EXCEEDED, an allocation
// failure E_OUTOFMEMORY. A zero width or height is allowed and gives a surface with no
// pixels.
HRESULT MakeSurface(UINT32 width, UINT32 height, cairo_surface_t** surface);

// Sets the pixels of `box` (clipped to the surface) to transparent black.
void ClearPixels(cairo_surface_t* surface, const PixelBox& box);

// The pixels of one tile of a tiled store (tiles.h): an ARGB32 image surface of the tile's
// size and the one context that draws on it, made with the drawing state every target of
// this layer starts with (flat caps, miter joins with Direct2D's limit).
struct TilePixels {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    // The transform and antialias mode the context holds, as the key a canvas gives them
    // (0: unknown), so that a canvas drawing call after call into the same tile sets them
    // once.
    uint64_t state = 0;
};
// New tile pixels of any content, or false without the memory.
bool MakeTilePixels(int width, int height, TilePixels* tile);
void DestroyTilePixels(TilePixels& tile);

// The released surfaces of one device, kept for the next surfaces of the same size. Only
// surfaces of kMinPooledBytes or more are kept; smaller ones are made and destroyed as they
// come. Thread-safe; reference counted by the targets and bitmaps of the device.
class SurfacePool {
public:
    // Surfaces smaller than this cost little to make and are never pooled.
    static constexpr size_t kMinPooledBytes = size_t(64) << 10;
    // Two layers and their two averaged copies, with room for the layer of another target.
    static constexpr size_t kMaxIdle = 6;

    // A new pool with one reference, or null when there is no memory for it.
    static SurfacePool* Create();
    void AddRef();
    void Release();

    // Whether a surface of this size goes through the pool.
    static bool Pooled(UINT32 width, UINT32 height);

    // An ARGB32 surface of the given size (the failures of MakeSurface): a released one of
    // the same size when the pool holds one, else a new one. With `clear` it is fully
    // transparent; without, old content may remain, inside the box `*left` when given (the
    // caller overwrites or clears it). Asking for a size the pool holds none of lets go of
    // every surface it holds.
    HRESULT Acquire(UINT32 width, UINT32 height, bool clear, cairo_surface_t** surface,
                    PixelBox* left = nullptr);

    // Takes back the reference to `surface`, whose pixels outside `drawn` are all
    // transparent black. A surface referenced elsewhere, or too small, is only released.
    void Recycle(cairo_surface_t* surface, const PixelBox& drawn);

    // The released tiles of stores, kept for the next tiles of the same size: a layer
    // made again after a view change takes the tiles of the one it replaces instead of new
    // memory. At most this many bytes of them are kept.
    static constexpr size_t kMaxIdleTileBytes = size_t(64) << 20;
    // Tile pixels of the given size and any content (MakeTilePixels when none is kept).
    bool AcquireTile(int width, int height, TilePixels* tile);
    void RecycleTile(TilePixels& tile);

private:
    SurfacePool() = default;
    ~SurfacePool();

    struct Entry {
        cairo_surface_t* surface;
        PixelBox drawn;
    };

    std::atomic<long> m_refs{1};
    mutable std::mutex m_lock;
    std::vector<Entry> m_idle; // oldest first; capacity kMaxIdle, reserved up front
    // By size (width << 16 | height): whole tiles, and the parts of tiles drawing reached.
    std::unordered_map<uint32_t, std::vector<TilePixels>> m_idleTiles;
    size_t m_idleTileBytes = 0;
};

} // namespace platform::d2d
