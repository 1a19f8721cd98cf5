// The pixel memory of targets and bitmaps: new surfaces and tiles, and the pool that hands
// released ones back out.
//
// Why this matters: a zoom step releases both layers and their averaged copies and makes
// new ones of the same sizes at once. A fresh surface of 2400 x 1600 pixels or more is a
// fresh mapping of the process, and the kernel zeroes and maps it one 4 KiB page at a time
// as drawing first touches it. Two things avoid it: large surfaces are mapped with
// transparent huge pages where the system allows them (512 times fewer faults), and a
// released surface or tile goes back to its device's pool, where the next one of the same
// size is taken from (a surface with only the part that was drawn on cleared again, a tile
// as it is: a store fills what it uses).
#include "d2d/d2d_private.h"
#include "d2d/tiles.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform::d2d {

namespace {

// Surfaces from this size on get a mapping of their own, aligned to and advised for huge
// pages. Below it, cairo's allocation (the C heap) is as fast and wastes nothing.
constexpr size_t kHugePage = size_t(2) << 20;

// What a surface mapped here must give back when cairo destroys it.
struct Mapping {
    void* address;
    size_t length;
};

const cairo_user_data_key_t kMappingKey = {};

void Unmap(void* data) {
    Mapping* m = static_cast<Mapping*>(data);
    munmap(m->address, m->length);
    delete m;
}

// A zeroed mapping of `bytes` (rounded up to whole pages), starting on a huge-page boundary
// so that the kernel can back every whole 2 MiB of it with a huge page; the rest stays in
// small pages rather than rounding the surface up by as much as 2 MiB. Null when the system
// has no memory for it.
void* MapZeroed(size_t bytes, size_t* length) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t rounded = (bytes + page - 1) / page * page;
    // Map one huge page more than needed and trim both ends to the boundary.
    void* raw = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t(kHugePage) - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const uintptr_t end = start + rounded + kHugePage;
    if (end > aligned + rounded)
        munmap(reinterpret_cast<void*>(aligned + rounded), end - (aligned + rounded));
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the mapping works the same, in small pages.
    madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);
#endif
    *length = rounded;
    return reinterpret_cast<void*>(aligned);
}

cairo_surface_t* MakeMappedSurface(int width, int height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (stride <= 0)
        return nullptr;
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    size_t length = 0;
    void* data = MapZeroed(bytes, &length);
    if (!data)
        return nullptr;
    Mapping* mapping = new (std::nothrow) Mapping{data, length};
    if (!mapping) {
        munmap(data, length);
        return nullptr;
    }
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(data), CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(s, &kMappingKey, mapping, Unmap) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        Unmap(mapping);
        return nullptr;
    }
    return s;
}

} // namespace

HRESULT MakeSurface(UINT32 width, UINT32 height, cairo_surface_t** surface) {
    *surface = nullptr;
    if (width > kMaxBitmapSize || height > kMaxBitmapSize)
        return D2DERR_MAX_TEXTURE_SIZE_EXCEEDED;
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    if (bytes >= kHugePage) {
        // A new mapping reads as zeroes: the surface is fully transparent already.
        cairo_surface_t* s = MakeMappedSurface(static_cast<int>(width), static_cast<int>(height));
        if (!s)
            return E_OUTOFMEMORY;
        *surface = s;
        return S_OK;
    }
    // cairo allocates image surfaces zeroed, so a new surface is fully transparent already.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                    static_cast<int>(height));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return E_OUTOFMEMORY;
    }
    *surface = s;
    return S_OK;
}

void ClearPixels(cairo_surface_t* surface, const PixelBox& box) {
    const PixelBox b = box.Intersect(PixelBox::Whole(cairo_image_surface_get_width(surface),
                                                     cairo_image_surface_get_height(surface)));
    if (b.Empty())
        return;
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
    const size_t rowBytes = static_cast<size_t>(b.x1 - b.x0) * 4;
    uint8_t* first = data + static_cast<size_t>(b.y0) * stride + static_cast<size_t>(b.x0) * 4;
    if (rowBytes == stride) {
        std::memset(first, 0, stride * static_cast<size_t>(b.y1 - b.y0));
    } else {
        for (int y = b.y0; y < b.y1; ++y)
            std::memset(first + static_cast<size_t>(y - b.y0) * stride, 0, rowBytes);
    }
    cairo_surface_mark_dirty(surface);
}

namespace {

const cairo_user_data_key_t kTileDataKey = {};

} // namespace

bool MakeTilePixels(int width, int height, TilePixels* tile) {
    // Memory of its own, not zeroed: every tile fills what it uses.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (stride <= 0 || height <= 0)
        return false;
    void* data = std::malloc(static_cast<size_t>(stride) * static_cast<size_t>(height));
    if (!data)
        return false;
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(data), CAIRO_FORMAT_ARGB32, width, height, stride);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(s, &kTileDataKey, data, std::free) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        std::free(data);
        return false;
    }
    cairo_t* cr = cairo_create(s);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        return false;
    }
    // As every target's context starts (draw.cpp): Direct2D's flat caps and miter joins,
    // its miter limit of 10 half widths being cairo's 5 whole ones.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 5.0);
    tile->surface = s;
    tile->cr = cr;
    return true;
}

void DestroyTilePixels(TilePixels& tile) {
    if (tile.cr)
        cairo_destroy(tile.cr);
    if (tile.surface)
        cairo_surface_destroy(tile.surface);
    tile = TilePixels();
}

// ---------------------------------------------------------------------------------------
// SurfacePool

SurfacePool* SurfacePool::Create() {
    SurfacePool* pool = new (std::nothrow) SurfacePool();
    if (!pool)
        return nullptr;
    try {
        pool->m_idle.reserve(kMaxIdle);
    } catch (const std::bad_alloc&) {
        delete pool;
        return nullptr;
    }
    return pool;
}

SurfacePool::~SurfacePool() {
    for (Entry& e : m_idle)
        cairo_surface_destroy(e.surface);
    for (auto& size : m_idleTiles)
        for (TilePixels& t : size.second)
            DestroyTilePixels(t);
}

void SurfacePool::AddRef() {
    m_refs.fetch_add(1, std::memory_order_relaxed);
}

void SurfacePool::Release() {
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

bool SurfacePool::Pooled(UINT32 width, UINT32 height) {
    return static_cast<size_t>(width) * height * 4 >= kMinPooledBytes;
}

HRESULT SurfacePool::Acquire(UINT32 width, UINT32 height, bool clear, cairo_surface_t** surface,
                             PixelBox* left) {
    *surface = nullptr;
    if (left)
        *left = PixelBox();
    if (width > kMaxBitmapSize || height > kMaxBitmapSize)
        return D2DERR_MAX_TEXTURE_SIZE_EXCEEDED;
    if (!Pooled(width, height))
        return MakeSurface(width, height, surface);
    Entry found{nullptr, PixelBox()};
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Of the surfaces of this size, the one released longest ago. Layers are released
        // and made again in the same order, so each gets back its own surface: the one that
        // drew a few cells keeps its few resident pages, where taking the emptiest surface
        // would let a layer that covers everything make them all resident.
        size_t best = m_idle.size();
        for (size_t i = 0; i < m_idle.size(); ++i) {
            const Entry& e = m_idle[i];
            if (cairo_image_surface_get_width(e.surface) == static_cast<int>(width) &&
                cairo_image_surface_get_height(e.surface) == static_cast<int>(height)) {
                best = i;
                break;
            }
        }
        if (best < m_idle.size()) {
            found = m_idle[best];
            m_idle.erase(m_idle.begin() + static_cast<std::ptrdiff_t>(best));
        } else {
            // A size nobody released: the sizes in use have changed (a resize, another
            // DPI), and what the pool holds would only keep memory from the system.
            for (Entry& e : m_idle)
                cairo_surface_destroy(e.surface);
            m_idle.clear();
        }
    }
    if (!found.surface)
        return MakeSurface(width, height, surface);
    if (clear)
        ClearPixels(found.surface, found.drawn);
    else if (left)
        *left = found.drawn;
    *surface = found.surface;
    return S_OK;
}

void SurfacePool::Recycle(cairo_surface_t* surface, const PixelBox& drawn) {
    if (!surface)
        return;
    // A surface that someone else still holds cannot be handed out again.
    if (cairo_surface_get_reference_count(surface) != 1 ||
        cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        !Pooled(static_cast<UINT32>(cairo_image_surface_get_width(surface)),
                static_cast<UINT32>(cairo_image_surface_get_height(surface)))) {
        cairo_surface_destroy(surface);
        return;
    }
    cairo_surface_t* dropped = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_idle.size() == kMaxIdle) {
            // The one released longest ago goes.
            dropped = m_idle.front().surface;
            m_idle.erase(m_idle.begin());
        }
        m_idle.push_back(Entry{surface, drawn});
    }
    if (dropped)
        cairo_surface_destroy(dropped);
}

namespace {

size_t TileBytes(const TilePixels& tile) {
    return static_cast<size_t>(cairo_image_surface_get_stride(tile.surface)) *
           static_cast<size_t>(cairo_image_surface_get_height(tile.surface));
}

uint32_t SizeKey(int width, int height) {
    return static_cast<uint32_t>(width) << 16 | static_cast<uint32_t>(height);
}

} // namespace

bool SurfacePool::AcquireTile(int width, int height, TilePixels* tile) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_idleTiles.find(SizeKey(width, height));
        if (it != m_idleTiles.end() && !it->second.empty()) {
            *tile = it->second.back();
            it->second.pop_back();
            m_idleTileBytes -= TileBytes(*tile);
            return true;
        }
    }
    return MakeTilePixels(width, height, tile);
}

void SurfacePool::RecycleTile(TilePixels& tile) {
    if (!tile.surface)
        return;
    // A context in an error state is not handed out again. (Nothing else holds a tile's
    // surface: drawing reads tiles by copying them.)
    if (cairo_status(tile.cr) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_status(tile.surface) == CAIRO_STATUS_SUCCESS) {
        std::lock_guard<std::mutex> lock(m_lock);
        const size_t bytes = TileBytes(tile);
        if (m_idleTileBytes + bytes <= kMaxIdleTileBytes) {
            try {
                m_idleTiles[SizeKey(cairo_image_surface_get_width(tile.surface),
                                    cairo_image_surface_get_height(tile.surface))]
                    .push_back(tile);
                m_idleTileBytes += bytes;
                tile = TilePixels();
                return;
            } catch (const std::bad_alloc&) {
            }
        }
    }
    DestroyTilePixels(tile);
}

} // namespace platform::d2d
