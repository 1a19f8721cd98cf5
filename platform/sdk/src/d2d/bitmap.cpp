// Bitmaps, their surfaces, and the cached averaged copy that makes drawing a large bitmap
// into a small rectangle both smooth and cheap.
#include "d2d/d2d_private.h"

#include "d2d/averaged_tiles.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace platform::d2d {

Bitmap::Bitmap(ID2D1Factory* factory, DeviceId device, SurfacePool* pool, cairo_surface_t* surface,
               const PixelBox& drawn, FLOAT dpiX, FLOAT dpiY, D2D1_ALPHA_MODE alphaMode)
    : Resource<ID2D1Bitmap>("ID2D1Bitmap", factory), m_device(device), m_pool(pool),
      m_surface(surface), m_drawn(drawn), m_width(cairo_image_surface_get_width(surface)),
      m_height(cairo_image_surface_get_height(surface)), m_dpiX(dpiX), m_dpiY(dpiY),
      m_alphaMode(alphaMode) {
    if (m_pool)
        m_pool->AddRef();
}

Bitmap::Bitmap(ID2D1Factory* factory, DeviceId device, SurfacePool* pool, TileStore* tiles,
               FLOAT dpiX, FLOAT dpiY, D2D1_ALPHA_MODE alphaMode)
    : Resource<ID2D1Bitmap>("ID2D1Bitmap", factory), m_device(device), m_pool(pool), m_tiles(tiles),
      m_width(tiles->width()), m_height(tiles->height()), m_dpiX(dpiX), m_dpiY(dpiY),
      m_alphaMode(alphaMode) {
    if (m_pool)
        m_pool->AddRef();
}

Bitmap::~Bitmap() {
    DropCache();
    // The view reads the pixels of another surface without holding it; it goes first.
    if (m_opaqueView)
        cairo_surface_destroy(m_opaqueView);
    auto recycle = [this](cairo_surface_t* s, const PixelBox& drawn) {
        if (!s)
            return;
        if (m_pool)
            m_pool->Recycle(s, drawn);
        else
            cairo_surface_destroy(s);
    };
    recycle(m_flat, PixelBox::Whole(m_width, m_height));
    recycle(m_surface, m_drawn);
    delete m_tiles;
    if (m_pool)
        m_pool->Release();
}

HRESULT MakeBitmap(ID2D1Factory* factory, DeviceId device, SurfacePool* pool, D2D1_SIZE_U size,
                   const void* srcData, UINT32 pitch, FLOAT dpiX, FLOAT dpiY,
                   D2D1_ALPHA_MODE alphaMode, ID2D1Bitmap** bitmap) {
    cairo_surface_t* surface = nullptr;
    HRESULT hr = pool ? pool->Acquire(size.width, size.height, !srcData, &surface)
                      : MakeSurface(size.width, size.height, &surface);
    if (FAILED(hr))
        return hr;
    if (srcData) {
        uint8_t* dst = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (UINT32 y = 0; y < size.height; ++y)
            std::memcpy(dst + static_cast<size_t>(y) * stride,
                        static_cast<const uint8_t*>(srcData) + static_cast<size_t>(y) * pitch,
                        static_cast<size_t>(size.width) * 4);
        cairo_surface_mark_dirty(surface);
    }
    if (!(dpiX > 0.0f) || !(dpiY > 0.0f) || !std::isfinite(dpiX) || !std::isfinite(dpiY))
        dpiX = dpiY = kDefaultDpi;
    const PixelBox drawn =
        srcData ? PixelBox::Whole(static_cast<int>(size.width), static_cast<int>(size.height))
                : PixelBox();
    Bitmap* b =
        new (std::nothrow) Bitmap(factory, device, pool, surface, drawn, dpiX, dpiY, alphaMode);
    if (!b) {
        cairo_surface_destroy(surface);
        return E_OUTOFMEMORY;
    }
    *bitmap = b;
    return hr;
}

cairo_surface_t* Bitmap::Flat() {
    if (!m_tiles)
        return m_surface;
    if (!m_flat) {
        const UINT32 w = static_cast<UINT32>(m_width), h = static_cast<UINT32>(m_height);
        if (FAILED(m_pool ? m_pool->Acquire(w, h, false, &m_flat) : MakeSurface(w, h, &m_flat))) {
            m_flat = nullptr;
            return nullptr;
        }
        m_flatVersion = m_version + 1;
    }
    if (m_flatVersion != m_version) {
        cairo_surface_flush(m_flat);
        m_tiles->CopyTo(PixelBox::Whole(m_width, m_height), cairo_image_surface_get_data(m_flat),
                        static_cast<size_t>(cairo_image_surface_get_stride(m_flat)));
        cairo_surface_mark_dirty(m_flat);
        m_flatVersion = m_version;
    }
    return m_flat;
}

cairo_surface_t* Bitmap::FlattenTiles() {
    if (!m_tiles)
        return m_surface;
    if (!Flat())
        return nullptr;
    m_surface = m_flat;
    m_flat = nullptr;
    // One surface keeps no account of what was drawn: all of it counts.
    m_drawn = PixelBox::Whole(m_width, m_height);
    delete m_tiles;
    m_tiles = nullptr;
    m_averaged.reset();
    return m_surface;
}

cairo_surface_t* Bitmap::source() {
    cairo_surface_t* pixels = Flat();
    if (!pixels || m_alphaMode != D2D1_ALPHA_MODE_IGNORE || m_width == 0 || m_height == 0)
        return pixels;
    if (!m_opaqueView) {
        // RGB24 reads the same 32-bit pixels and takes every one as opaque.
        cairo_surface_flush(pixels);
        cairo_surface_t* view = cairo_image_surface_create_for_data(
            cairo_image_surface_get_data(pixels), CAIRO_FORMAT_RGB24, m_width, m_height,
            cairo_image_surface_get_stride(pixels));
        if (cairo_surface_status(view) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(view);
            return pixels;
        }
        m_opaqueView = view;
    }
    return m_opaqueView;
}

PixelBox Bitmap::Content(cairo_surface_t* pixels) const {
    if (m_alphaMode == D2D1_ALPHA_MODE_IGNORE)
        return pixels == m_cache ? PixelBox::Whole(m_cacheWidth, m_cacheHeight)
                                 : PixelBox::Whole(m_width, m_height);
    if (pixels == m_cache)
        return m_cacheDrawn;
    return m_tiles ? m_tiles->content() : m_drawn;
}

bool Bitmap::HasInterface(REFIID iid) const {
    return iid == IID_ID2D1Bitmap || iid == IID_ID2D1Image || iid == IID_ID2D1Resource;
}

D2D1_SIZE_F Bitmap::GetSize() const {
    return D2D1::SizeF(static_cast<FLOAT>(m_width * kDefaultDpi / m_dpiX),
                       static_cast<FLOAT>(m_height * kDefaultDpi / m_dpiY));
}

D2D1_SIZE_U Bitmap::GetPixelSize() const {
    return D2D1::SizeU(static_cast<UINT32>(m_width), static_cast<UINT32>(m_height));
}

D2D1_PIXEL_FORMAT Bitmap::GetPixelFormat() const {
    return D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, m_alphaMode);
}

void Bitmap::GetDpi(FLOAT* dpiX, FLOAT* dpiY) const {
    if (dpiX)
        *dpiX = m_dpiX;
    if (dpiY)
        *dpiY = m_dpiY;
}

// Journal: "CopyFromBitmap", values destPoint's x, y (none when it is null: the origin),
// then srcRect's left, top, right, bottom (none when null: the whole source); text
// "destPoint=null" / "srcRect=null" / "bitmap=null".
HRESULT Bitmap::CopyFromBitmap(const D2D1_POINT_2U* destPoint, ID2D1Bitmap* bitmap,
                               const D2D1_RECT_U* srcRect) {
    seam::Entry entry("CopyFromBitmap", this);
    if (destPoint)
        entry.Values({double(destPoint->x), double(destPoint->y)});
    if (srcRect)
        entry.Values({double(srcRect->left), double(srcRect->top), double(srcRect->right),
                      double(srcRect->bottom)});
    std::string note = destPoint ? "" : "destPoint=null";
    if (!srcRect)
        note += note.empty() ? "srcRect=null" : " srcRect=null";
    if (!bitmap)
        note += note.empty() ? "bitmap=null" : " bitmap=null";
    entry.Note(note);
    // Another bitmap of ours, of the same device and pixel format (no conversion is made).
    // Copying a bitmap onto itself is not defined by the interface: it is refused here, so
    // that code relying on it fails where it is tested.
    auto* src = dynamic_cast<Bitmap*>(bitmap);
    if (!src || src == this || src->alphaMode() != m_alphaMode)
        return entry.Return(E_INVALIDARG);
    if (src->device() != m_device)
        return entry.Return(D2DERR_WRONG_RESOURCE_DOMAIN);
    const UINT32 sw = static_cast<UINT32>(src->width()), sh = static_cast<UINT32>(src->height());
    const D2D1_RECT_U r = srcRect ? *srcRect : D2D1::RectU(0, 0, sw, sh);
    const D2D1_POINT_2U at = destPoint ? *destPoint : D2D1::Point2U(0, 0);
    // The region must lie within the source, and fit in this bitmap at the point.
    if (r.left > r.right || r.top > r.bottom || r.right > sw || r.bottom > sh ||
        at.x > static_cast<UINT32>(m_width) || at.y > static_cast<UINT32>(m_height) ||
        r.right - r.left > static_cast<UINT32>(m_width) - at.x ||
        r.bottom - r.top > static_cast<UINT32>(m_height) - at.y)
        return entry.Return(E_INVALIDARG);
    if (long injected = entry.Fault())
        return entry.Return(static_cast<HRESULT>(injected));
    const int w = static_cast<int>(r.right - r.left), h = static_cast<int>(r.bottom - r.top);
    if (w == 0 || h == 0)
        return entry.Return(S_OK);
    // Pixels of a bitmap not known to be opaque may be translucent.
    if (!src->opaque())
        m_opaqueContent = false;
    const PixelBox from{static_cast<int>(r.left), static_cast<int>(r.top),
                        static_cast<int>(r.right), static_cast<int>(r.bottom)};
    const PixelBox to{static_cast<int>(at.x), static_cast<int>(at.y), static_cast<int>(at.x) + w,
                      static_cast<int>(at.y) + h};
    // Tiles to tiles: tile by tile, so that the parts of one colour stay without pixels.
    if (src->tiles() && m_tiles) {
        const HRESULT hr = m_tiles->CopyFromStore(to, *src->tiles(), from.x0, from.y0);
        MarkChanged();
        return entry.Return(hr);
    }
    // The source's rows: a surface's own, or those of tiles copied out first.
    std::vector<uint8_t> rows;
    const uint8_t* sdata;
    size_t sstride;
    if (src->tiles()) {
        sstride = static_cast<size_t>(w) * 4;
        try {
            rows.resize(sstride * h);
        } catch (const std::bad_alloc&) {
            return entry.Return(E_OUTOFMEMORY);
        }
        src->tiles()->CopyTo(from, rows.data(), sstride);
        sdata = rows.data();
    } else {
        cairo_surface_flush(src->surface());
        sstride = static_cast<size_t>(cairo_image_surface_get_stride(src->surface()));
        sdata = cairo_image_surface_get_data(src->surface()) +
                static_cast<size_t>(from.y0) * sstride + static_cast<size_t>(from.x0) * 4;
    }
    HRESULT hr = S_OK;
    if (m_tiles) {
        hr = m_tiles->CopyFrom(to, sdata, sstride);
    } else {
        cairo_surface_flush(m_surface);
        const size_t dstride = static_cast<size_t>(cairo_image_surface_get_stride(m_surface));
        uint8_t* ddata = cairo_image_surface_get_data(m_surface) +
                         static_cast<size_t>(to.y0) * dstride + static_cast<size_t>(to.x0) * 4;
        for (int y = 0; y < h; ++y)
            std::memcpy(ddata + static_cast<size_t>(y) * dstride,
                        sdata + static_cast<size_t>(y) * sstride, static_cast<size_t>(w) * 4);
        cairo_surface_mark_dirty_rectangle(m_surface, to.x0, to.y0, w, h);
        m_drawn.Add(to);
    }
    MarkChanged();
    return entry.Return(hr);
}

HRESULT Bitmap::CopyFromRenderTarget(const D2D1_POINT_2U*, ID2D1RenderTarget*, const D2D1_RECT_U*) {
    return E_NOTIMPL;
}

// Journal: "CopyFromMemory", values dstRect's left, top, right, bottom (none when it is
// null: the whole bitmap), then pitch; text "dstRect=null" / "srcData=null".
HRESULT Bitmap::CopyFromMemory(const D2D1_RECT_U* dstRect, const void* srcData, UINT32 pitch) {
    seam::Entry entry("CopyFromMemory", this);
    if (dstRect)
        entry.Values({double(dstRect->left), double(dstRect->top), double(dstRect->right),
                      double(dstRect->bottom)});
    else
        entry.Note("dstRect=null");
    entry.Value(pitch);
    if (!srcData)
        entry.Note(dstRect ? "srcData=null" : " srcData=null");
    // The rectangle must lie within the bitmap, corners in order; the source rows hold
    // its width of 4-byte pixels each, `pitch` bytes apart.
    const UINT32 w = static_cast<UINT32>(m_width), h = static_cast<UINT32>(m_height);
    const D2D1_RECT_U r = dstRect ? *dstRect : D2D1::RectU(0, 0, w, h);
    if (!srcData || r.left > r.right || r.top > r.bottom || r.right > w || r.bottom > h)
        return entry.Return(E_INVALIDARG);
    const size_t rowBytes = static_cast<size_t>(r.right - r.left) * 4;
    if (r.bottom - r.top > 1 && pitch < rowBytes)
        return entry.Return(E_INVALIDARG);
    if (long injected = entry.Fault())
        return entry.Return(static_cast<HRESULT>(injected));
    if (rowBytes == 0 || r.bottom == r.top)
        return entry.Return(S_OK);

    const PixelBox box{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                       static_cast<int>(r.bottom)};
    m_opaqueContent = false;
    if (m_tiles) {
        // A target's bitmap: the tiles take the rows (pixels only where they are not the
        // colour a tile already is).
        const HRESULT hr = m_tiles->CopyFrom(box, static_cast<const uint8_t*>(srcData), pitch);
        MarkChanged();
        return entry.Return(hr);
    }
    // The pixels replace what the box held.
    cairo_surface_flush(m_surface);
    uint8_t* dst = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    for (UINT32 y = r.top; y < r.bottom; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * stride + static_cast<size_t>(r.left) * 4,
                    static_cast<const uint8_t*>(srcData) + static_cast<size_t>(y - r.top) * pitch,
                    rowBytes);
    cairo_surface_mark_dirty_rectangle(m_surface, static_cast<int>(r.left), static_cast<int>(r.top),
                                       static_cast<int>(r.right - r.left),
                                       static_cast<int>(r.bottom - r.top));
    m_drawn.Add(box);
    MarkChanged();
    return entry.Return(S_OK);
}

void Bitmap::DropCache() {
    if (m_cache) {
        if (m_pool)
            m_pool->Recycle(m_cache, m_cacheDrawn);
        else
            cairo_surface_destroy(m_cache);
    }
    m_cache = nullptr;
    m_cacheDrawn = PixelBox();
    m_cacheWidth = m_cacheHeight = 0;
}

namespace {

// One output pixel's share of a source row or column under an exact area average: the
// source pixels [first, first + count) with their weights, which sum to 1.
struct Taps {
    int first;
    int count;
    size_t weights; // index of the first weight
};

void BuildTaps(int source, int target, std::vector<Taps>& taps, std::vector<float>& weights) {
    const double scale = static_cast<double>(source) / target;
    taps.resize(static_cast<size_t>(target));
    weights.clear();
    for (int i = 0; i < target; ++i) {
        const double a = i * scale;
        const double b = (i + 1) * scale;
        int first = static_cast<int>(std::floor(a));
        int last = std::min(source - 1, static_cast<int>(std::ceil(b)) - 1);
        taps[i] = Taps{first, last - first + 1, weights.size()};
        for (int j = first; j <= last; ++j) {
            const double overlap = std::min(b, j + 1.0) - std::max(a, static_cast<double>(j));
            weights.push_back(static_cast<float>(std::max(0.0, overlap) / scale));
        }
    }
}

inline uint8_t Round255(float v) {
    return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// Whole blocks of kx x ky source pixels (at most 256 of them) for the output pixels of
// `box`; the rest of `dst` is left as it is. This is the path of the 4x layers, run once per
// layer and size.
void AverageBlocks(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int kx, int ky,
                   const PixelBox& box) {
    if (box.Empty())
        return;
    const size_t sStride = static_cast<size_t>(srcStride);
    const size_t dStride = static_cast<size_t>(dstStride);
    const size_t bytesPerRow = sStride * static_cast<size_t>(ky);
    InBands(box.y0, box.y1, bytesPerRow, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const uint8_t* in = src + static_cast<size_t>(y) * bytesPerRow;
            uint32_t* out = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dStride);
            AverageRow(in, sStride, out, box.x0, box.x1, kx, ky);
        }
    });
}

// Any ratio: area weights along x, then along y, one output row at a time, so that the
// scratch memory stays two rows however large the bitmap is. A source row that straddles
// two output rows is filtered twice; this runs once per cached size, not per paint.
void AverageAreas(const uint8_t* src, int srcStride, int srcWidth, int srcHeight, uint8_t* dst,
                  int dstStride, int width, int height) {
    std::vector<Taps> xTaps, yTaps;
    std::vector<float> xWeights, yWeights;
    BuildTaps(srcWidth, width, xTaps, xWeights);
    BuildTaps(srcHeight, height, yTaps, yWeights);
    std::vector<float> row(static_cast<size_t>(width) * 4);
    std::vector<float> acc(static_cast<size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        const Taps& t = yTaps[y];
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int k = 0; k < t.count; ++k) {
            const uint8_t* in = src + static_cast<size_t>(t.first + k) * srcStride;
            for (int x = 0; x < width; ++x) {
                const Taps& tx = xTaps[x];
                float c0 = 0, c1 = 0, c2 = 0, c3 = 0;
                for (int j = 0; j < tx.count; ++j) {
                    const uint8_t* p = in + static_cast<size_t>(tx.first + j) * 4;
                    const float w = xWeights[tx.weights + j];
                    c0 += w * p[0];
                    c1 += w * p[1];
                    c2 += w * p[2];
                    c3 += w * p[3];
                }
                row[x * 4 + 0] = c0;
                row[x * 4 + 1] = c1;
                row[x * 4 + 2] = c2;
                row[x * 4 + 3] = c3;
            }
            const float w = yWeights[t.weights + k];
            for (size_t i = 0; i < acc.size(); ++i)
                acc[i] += w * row[i];
        }
        uint8_t* out = dst + static_cast<size_t>(y) * dstStride;
        for (size_t i = 0; i < acc.size(); ++i)
            out[i] = Round255(acc[i]);
    }
}

} // namespace

PixelBox Bitmap::AverageTiles(int kx, int ky, uint8_t* dst, int dstStride, int width, int height,
                              const PixelBox& left) {
    const TileStore& t = *m_tiles;
    const size_t dStride = static_cast<size_t>(dstStride);
    // Only pixel tiles cost a pass over their memory; the work is split by tile rows.
    const size_t tileBytes = size_t(t.side()) * t.side() * 4;
    const size_t bytesPerRow =
        t.rows() > 0 ? static_cast<size_t>(t.pixelTiles()) * tileBytes / t.rows() : 0;
    InBands(0, t.rows(), bytesPerRow, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
            for (int c = 0; c < t.columns(); ++c) {
                const TileStore::Kind kind = t.kind(c, r);
                const PixelBox box = t.TileBox(c, r);
                // The tile's output pixels: whole blocks, as the tile's size is a multiple
                // of both factors and so is the bitmap's.
                const int ox = box.x0 / kx, oy = box.y0 / ky;
                const int ow = std::min((box.x1 - box.x0) / kx, width - ox);
                const int oh = std::min((box.y1 - box.y0) / ky, height - oy);
                uint8_t* out =
                    dst + static_cast<size_t>(oy) * dStride + static_cast<size_t>(ox) * 4;
                if (kind == TileStore::Kind::Empty) {
                    // Transparent, unless the copy's last use left something there.
                    if (!PixelBox{ox, oy, ox + ow, oy + oh}.Intersect(left).Empty())
                        FillPixels(out, dStride, ow, oh, 0);
                    continue;
                }
                if (kind == TileStore::Kind::Uniform) {
                    // The average of one colour is that colour.
                    FillPixels(out, dStride, ow, oh, t.colour(c, r));
                    continue;
                }
                // The valid part averaged; the rest of the tile is its colour.
                PixelBox valid;
                cairo_surface_t* pixels = t.pixels(c, r, &valid);
                FillPixels(out, dStride, ow, oh, t.colour(c, r));
                const uint8_t* src = cairo_image_surface_get_data(pixels);
                const size_t sStride = static_cast<size_t>(cairo_image_surface_get_stride(pixels));
                // The surface begins at the valid box's corner: its blocks are the output
                // pixels [vx0, vx1) of the rows the box covers.
                const int vx0 = valid.x0 / kx, vx1 = std::min(valid.x1 / kx, ow);
                for (int y = valid.y0 / ky; y < std::min(valid.y1 / ky, oh); ++y) {
                    const uint8_t* in = src + static_cast<size_t>(y * ky - valid.y0) * sStride;
                    uint32_t* row =
                        reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * dStride) + vx0;
                    AverageRow(in, sStride, row, 0, vx1 - vx0, kx, ky);
                }
            }
        }
    });
    const PixelBox& d = t.content();
    return PixelBox{d.x0 / kx, d.y0 / ky, (d.x1 + kx - 1) / kx, (d.y1 + ky - 1) / ky}.Intersect(
        PixelBox::Whole(width, height));
}

const AveragedTiles* Bitmap::AveragedCopy(int width, int height) {
    if (!m_tiles || width <= 0 || height <= 0 || width > m_width || height > m_height ||
        m_width % width != 0 || m_height % height != 0)
        return nullptr;
    const int kx = m_width / width, ky = m_height / height;
    if (m_tiles->step() % kx != 0 || m_tiles->step() % ky != 0)
        return nullptr;
    if (!m_averaged || m_averaged->width() != width || m_averaged->height() != height ||
        m_averagedVersion != m_version) {
        m_averaged = AveragedTiles::Make(*m_tiles, kx, ky);
        m_averagedVersion = m_version;
    }
    return m_averaged.get();
}

cairo_surface_t* Bitmap::Downscaled(int width, int height) {
    if (width <= 0 || height <= 0 || width > m_width || height > m_height)
        return nullptr;
    if (m_cache && m_cacheWidth == width && m_cacheHeight == height && m_cacheVersion == m_version)
        return m_cache;
    DropCache();
    const int kx = m_width / width, ky = m_height / height;
    const bool blocks = m_width % width == 0 && m_height % height == 0 && kx * ky <= 256;
    // Tiles are averaged one by one where whole blocks fit in a tile; anything else reads the
    // bitmap as one surface.
    const bool byTiles =
        m_tiles && blocks && m_tiles->step() % kx == 0 && m_tiles->step() % ky == 0;
    cairo_surface_t* whole = nullptr;
    if (!byTiles && !(whole = Flat()))
        return nullptr;
    // Whole blocks are averaged only where the bitmap was drawn on, so their copy must start
    // transparent (by tiles, every tile's blocks are written that the copy's last use
    // reached); the area path writes every pixel.
    cairo_surface_t* scaled = nullptr;
    PixelBox left;
    const UINT32 w = static_cast<UINT32>(width), h = static_cast<UINT32>(height);
    if (FAILED(m_pool ? m_pool->Acquire(w, h, blocks && !byTiles, &scaled, &left)
                      : MakeSurface(w, h, &scaled)))
        return nullptr;
    cairo_surface_flush(scaled);
    uint8_t* dst = cairo_image_surface_get_data(scaled);
    const int dstStride = cairo_image_surface_get_stride(scaled);
    PixelBox written = PixelBox::Whole(width, height);
    if (byTiles) {
        written = AverageTiles(kx, ky, dst, dstStride, width, height, left);
    } else {
        cairo_surface_flush(whole);
        const uint8_t* src = cairo_image_surface_get_data(whole);
        const int srcStride = cairo_image_surface_get_stride(whole);
        if (blocks) {
            // The output pixels whose blocks reach into the drawn box; every other block is
            // transparent black, and so is its average.
            const PixelBox d = m_tiles ? m_tiles->content() : m_drawn;
            written = PixelBox{d.x0 / kx, d.y0 / ky, (d.x1 + kx - 1) / kx, (d.y1 + ky - 1) / ky}
                          .Intersect(written);
            AverageBlocks(src, srcStride, dst, dstStride, kx, ky, written);
        } else {
            try {
                AverageAreas(src, srcStride, m_width, m_height, dst, dstStride, width, height);
            } catch (const std::bad_alloc&) {
                cairo_surface_destroy(scaled);
                return nullptr;
            }
        }
    }
    if (m_alphaMode == D2D1_ALPHA_MODE_IGNORE) {
        for (int y = 0; y < height; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
            for (int x = 0; x < width; ++x)
                row[x] |= 0xFF000000u;
        }
        written = PixelBox::Whole(width, height);
    }
    cairo_surface_mark_dirty(scaled);
    m_cache = scaled;
    m_cacheDrawn = written;
    m_cacheWidth = width;
    m_cacheHeight = height;
    m_cacheVersion = m_version;
    return m_cache;
}

} // namespace platform::d2d
