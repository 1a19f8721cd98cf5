// Window render targets: the client area's pixels at 96 DPI, presented as the window's
// frame at every EndDraw.
#include "d2d/render_target.h"

#include <windows.h>

#include <new>

#include "win32/present.h"

namespace platform::d2d {

namespace {

class HwndRenderTarget final : public RenderTarget<ID2D1HwndRenderTarget> {
public:
    // Every present option behaves alike here: presenting copies the pixels, so the target
    // keeps its content (as D2D1_PRESENT_OPTIONS_RETAIN_CONTENTS asks) and never waits.
    HwndRenderTarget(const TargetSetup& setup, HWND hwnd)
        : RenderTarget<ID2D1HwndRenderTarget>("ID2D1HwndRenderTarget", setup), m_hwnd(hwnd) {}

    STDMETHOD_(D2D1_WINDOW_STATE, CheckWindowState)() override {
        return IsWindow(m_hwnd) && !IsWindowVisible(m_hwnd) ? D2D1_WINDOW_STATE_OCCLUDED
                                                            : D2D1_WINDOW_STATE_NONE;
    }

    // Journal: "Resize", values pixelSize.width, pixelSize.height. The content is lost,
    // as a swap chain's is; the DPI stays, so the size in DIPs follows the pixels. A
    // failure (also an injected one) leaves the target as it was: its size, its content
    // and its drawing state.
    STDMETHOD(Resize)(const D2D1_SIZE_U* pixelSize) override {
        seam::Entry entry("Resize", this);
        entry.Arg(pixelSize, "pixelSize=null");
        HRESULT hr = S_OK;
        cairo_surface_t* surface = nullptr;
        if (!pixelSize)
            hr = E_INVALIDARG;
        else if (canvas().drawing())
            hr = D2DERR_WRONG_STATE;
        else if (long injected = entry.Fault())
            hr = static_cast<HRESULT>(injected);
        else if (SUCCEEDED(hr = MakeSurface(pixelSize->width, pixelSize->height, &surface)))
            canvas().ReplaceSurface(surface);
        else if (hr == E_OUTOFMEMORY)
            platform::win32::FrameOutOfMemory(m_hwnd);
        return entry.Return(hr);
    }

    STDMETHOD_(HWND, GetHwnd)() const override { return m_hwnd; }

protected:
    bool HasInterface(REFIID iid) const override {
        return iid == IID_ID2D1HwndRenderTarget || iid == IID_ID2D1RenderTarget ||
               iid == IID_ID2D1Resource;
    }

    HRESULT Present(HRESULT hr) override {
        Canvas& c = canvas();
        const int w = c.pixelWidth(), h = c.pixelHeight();
        // A target without pixels (a minimised window) has nothing to show.
        if (w == 0 || h == 0)
            return hr;
        uint8_t* pixels = cairo_image_surface_get_data(c.surface());
        const int stride = cairo_image_surface_get_stride(c.surface());
        if (c.alphaMode() == D2D1_ALPHA_MODE_IGNORE && !c.opaque()) {
            // The window shows the colour channels as they are; the frame says so by being
            // opaque. Premultiplied colours never exceed their alpha, so 255 keeps them valid.
            // A frame that began with an opaque Clear is opaque already (drawing composes
            // over it), and after this pass so is every later one until a Clear says not.
            for (int y = 0; y < h; ++y) {
                uint32_t* row =
                    reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * stride);
                for (int x = 0; x < w; ++x)
                    row[x] |= 0xFF000000u;
            }
            cairo_surface_mark_dirty(c.surface());
            c.MarkOpaque();
        }
        // A frame that does not fit in the window's memory is not shown, and the frame
        // fails as it would on a device out of memory.
        bool outOfMemory = false;
        platform::win32::PresentFrame(m_hwnd, w, h, pixels, stride, &outOfMemory);
        return outOfMemory && SUCCEEDED(hr) ? E_OUTOFMEMORY : hr;
    }

private:
    HWND m_hwnd;
};

} // namespace

HRESULT CreateHwndRenderTarget(ID2D1Factory* factory,
                               const D2D1_RENDER_TARGET_PROPERTIES& properties,
                               const D2D1_HWND_RENDER_TARGET_PROPERTIES& hwndProperties,
                               ID2D1HwndRenderTarget** target) {
    *target = nullptr;
    if (!IsWindow(hwndProperties.hwnd))
        return HRESULT_FROM_WIN32(1400L); // ERROR_INVALID_WINDOW_HANDLE
    // A window target's alpha defaults to ignored: the window shows no transparency.
    D2D1_PIXEL_FORMAT format;
    if (!ResolvePixelFormat(properties.pixelFormat, D2D1_ALPHA_MODE_IGNORE, &format))
        return D2DERR_UNSUPPORTED_PIXEL_FORMAT;
    if (properties.type != D2D1_RENDER_TARGET_TYPE_DEFAULT &&
        properties.type != D2D1_RENDER_TARGET_TYPE_SOFTWARE &&
        properties.type != D2D1_RENDER_TARGET_TYPE_HARDWARE)
        return E_INVALIDARG;
    FLOAT dpiX = properties.dpiX, dpiY = properties.dpiY;
    if (dpiX == 0.0f && dpiY == 0.0f) {
        dpiX = dpiY = kDefaultDpi;
    } else if (!(dpiX > 0.0f && dpiY > 0.0f && std::isfinite(dpiX) && std::isfinite(dpiY))) {
        return E_INVALIDARG;
    }
    cairo_surface_t* surface = nullptr;
    HRESULT hr =
        MakeSurface(hwndProperties.pixelSize.width, hwndProperties.pixelSize.height, &surface);
    if (hr == E_OUTOFMEMORY)
        platform::win32::FrameOutOfMemory(hwndProperties.hwnd);
    if (FAILED(hr))
        return hr;
    // The device's pool of released surfaces. Without one (no memory for it) every surface
    // is made new and destroyed at its release, which works the same, only slower.
    SurfacePool* pool = SurfacePool::Create();
    TargetSetup setup;
    setup.factory = factory;
    setup.device = NewDeviceId();
    setup.surface = surface;
    setup.pool = pool;
    setup.dpiX = dpiX;
    setup.dpiY = dpiY;
    setup.alphaMode = format.alphaMode;
    setup.clearsWait = !seam::g_clearsAtOnce.load(std::memory_order_relaxed);
    HwndRenderTarget* t = new (std::nothrow) HwndRenderTarget(setup, hwndProperties.hwnd);
    if (pool)
        pool->Release(); // the target holds its own reference
    if (!t) {
        cairo_surface_destroy(surface);
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr = t->ContextStatus())) {
        t->Release();
        return hr;
    }
    *target = t;
    return S_OK;
}

} // namespace platform::d2d
