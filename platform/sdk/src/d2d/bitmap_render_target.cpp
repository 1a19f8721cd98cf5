// Bitmap render targets: the compatible targets whose content is a bitmap, and the sizes
// and DPI they are made with.
#include "d2d/render_target.h"

#include <new>

namespace platform::d2d {

namespace {

class BitmapRenderTarget final : public RenderTarget<ID2D1BitmapRenderTarget> {
public:
    explicit BitmapRenderTarget(const TargetSetup& setup)
        : RenderTarget<ID2D1BitmapRenderTarget>("ID2D1BitmapRenderTarget", setup) {}

    // Journal: "GetBitmap", no values. The bitmap is the target's own (the same object
    // every time), with a reference for the caller; it stays drawable after the target
    // is released.
    STDMETHOD(GetBitmap)(ID2D1Bitmap** bitmap) override {
        seam::Entry entry("GetBitmap", this);
        HRESULT hr = S_OK;
        if (!bitmap) {
            hr = E_POINTER;
        } else if (long injected = entry.Fault()) {
            *bitmap = nullptr;
            hr = injected;
        } else {
            *bitmap = canvas().ownBitmap();
            (*bitmap)->AddRef();
        }
        return entry.Return(hr);
    }

protected:
    bool HasInterface(REFIID iid) const override {
        return iid == IID_ID2D1BitmapRenderTarget || iid == IID_ID2D1RenderTarget ||
               iid == IID_ID2D1Resource;
    }
};

} // namespace

HRESULT CreateBitmapRenderTarget(ID2D1Factory* factory, DeviceId device, SurfacePool* pool,
                                 UINT32 pixelWidth, UINT32 pixelHeight, FLOAT dpiX, FLOAT dpiY,
                                 D2D1_ALPHA_MODE alphaMode, ID2D1BitmapRenderTarget** target) {
    *target = nullptr;
    if (pixelWidth > kMaxBitmapSize || pixelHeight > kMaxBitmapSize)
        return D2DERR_MAX_TEXTURE_SIZE_EXCEEDED;
    TargetSetup setup;
    setup.factory = factory;
    setup.device = device;
    setup.pool = pool;
    setup.dpiX = dpiX;
    setup.dpiY = dpiY;
    setup.alphaMode = alphaMode;
    // The pixels are tiles, all empty: a new target is fully transparent and holds no
    // memory for them. (A test seam keeps them in one surface instead, as a reference.)
    Bitmap* bitmap = nullptr;
    if (seam::g_targetsFlat.load(std::memory_order_relaxed)) {
        cairo_surface_t* surface = nullptr;
        const HRESULT hr = pool ? pool->Acquire(pixelWidth, pixelHeight, true, &surface)
                                : MakeSurface(pixelWidth, pixelHeight, &surface);
        if (FAILED(hr))
            return hr;
        // The bitmap and the target each hold the surface; the bitmap counts all of it as
        // drawn on.
        bitmap = new (std::nothrow)
            Bitmap(factory, device, pool, cairo_surface_reference(surface),
                   PixelBox::Whole(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight)),
                   dpiX, dpiY, alphaMode);
        if (!bitmap) {
            cairo_surface_destroy(surface);
            cairo_surface_destroy(surface);
            return E_OUTOFMEMORY;
        }
        setup.surface = surface;
    } else {
        // A target of three pixels per DIP (both ways) is averaged by blocks of three, which
        // its tiles' side and steps must hold whole.
        const int side = TileSideFor(dpiX / kDefaultDpi) == TileSideFor(dpiY / kDefaultDpi)
                             ? TileSideFor(dpiX / kDefaultDpi)
                             : kTileSize;
        TileStore* tiles = TileStore::Create(static_cast<int>(pixelWidth),
                                             static_cast<int>(pixelHeight), pool, side);
        if (!tiles)
            return E_OUTOFMEMORY;
        bitmap = new (std::nothrow) Bitmap(factory, device, pool, tiles, dpiX, dpiY, alphaMode);
        if (!bitmap) {
            delete tiles;
            return E_OUTOFMEMORY;
        }
        setup.tiles = tiles;
    }
    setup.bitmap = bitmap;
    BitmapRenderTarget* t = new (std::nothrow) BitmapRenderTarget(setup);
    if (!t) {
        bitmap->Release();
        if (setup.surface)
            cairo_surface_destroy(setup.surface);
        return E_OUTOFMEMORY;
    }
    HRESULT hr = t->ContextStatus();
    if (FAILED(hr)) {
        t->Release();
        return hr;
    }
    *target = t;
    return S_OK;
}

HRESULT CreateCompatibleTarget(ID2D1Factory* factory, const Canvas& c,
                               const D2D1_SIZE_F* desiredSize, const D2D1_SIZE_U* desiredPixelSize,
                               D2D1_ALPHA_MODE alphaMode, ID2D1BitmapRenderTarget** target) {
    double pixelW, pixelH;
    if (desiredPixelSize) {
        pixelW = desiredPixelSize->width;
        pixelH = desiredPixelSize->height;
    } else if (desiredSize) {
        pixelW = std::ceil(double(desiredSize->width) * c.dpiX() / kDefaultDpi);
        pixelH = std::ceil(double(desiredSize->height) * c.dpiY() / kDefaultDpi);
    } else {
        pixelW = c.pixelWidth();
        pixelH = c.pixelHeight();
    }
    double dpiX = c.dpiX(), dpiY = c.dpiY();
    if (desiredSize && desiredSize->width > 0.0f && pixelW > 0)
        dpiX = kDefaultDpi * pixelW / desiredSize->width;
    if (desiredSize && desiredSize->height > 0.0f && pixelH > 0)
        dpiY = kDefaultDpi * pixelH / desiredSize->height;
    if (pixelW > kMaxBitmapSize || pixelH > kMaxBitmapSize)
        return D2DERR_MAX_TEXTURE_SIZE_EXCEEDED;
    if (!std::isfinite(static_cast<FLOAT>(dpiX)) || !std::isfinite(static_cast<FLOAT>(dpiY)))
        return E_INVALIDARG;
    return CreateBitmapRenderTarget(factory, c.device(), c.pool(), static_cast<UINT32>(pixelW),
                                    static_cast<UINT32>(pixelH), static_cast<FLOAT>(dpiX),
                                    static_cast<FLOAT>(dpiY), alphaMode, target);
}

} // namespace platform::d2d
