// Window render targets: the client area's pixels at 96 DPI, presented as the window's
// frame at every EndDraw.
#include "d2d/render_target.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <new>

#include "win32/present.h"

namespace platform::d2d {

namespace {

class HwndRenderTarget final : public RenderTarget<ID2D1HwndRenderTarget> {
public:
    // Every present option behaves alike here: the target keeps its content from frame to
    // frame (as D2D1_PRESENT_OPTIONS_RETAIN_CONTENTS asks) and never waits.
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
        else if (SUCCEEDED(hr = MakeSurface(pixelSize->width, pixelSize->height, &surface))) {
            // A window still showing the old pixels keeps them alive itself.
            canvas().ReplaceSurface(surface);
            m_lent = nullptr;
            m_lender.reset();
            m_shown.reset();
        } else if (hr == E_OUTOFMEMORY)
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
        // The window shows the target's own pixels, lent until the next BeginDraw, rather
        // than a copy: a frame that is presented and then only read (a picture written to a
        // file) is never copied, and the first frame of a window needs no second frame's
        // memory. Packed rows only, as windows keep frames; anything else is copied.
        if (stride == w * 4 && PresentLent(c, w, h, pixels))
            return hr;
        // A frame that does not fit in the window's memory is not shown, and the frame
        // fails as it would on a device out of memory.
        bool outOfMemory = false;
        platform::win32::PresentFrame(m_hwnd, w, h, pixels, stride, &outOfMemory);
        return outOfMemory && SUCCEEDED(hr) ? E_OUTOFMEMORY : hr;
    }

    HRESULT Reclaim() override {
        if (!m_lent)
            return S_OK;
        const uint8_t* lent = m_lent;
        m_lent = nullptr;
        // The window goes on showing the pixels lent, and the target draws on its other
        // surface: the one shown before, once neither the window nor a picture reads it, or a
        // new one. What was drawn is copied over only if the frame needs it (Canvas::DrawOn),
        // so that a frame that begins with a Clear and replaces every pixel copies nothing.
        Canvas& c = canvas();
        cairo_surface_t* other = nullptr;
        if (m_shown && m_shown.use_count() == 1)
            other = cairo_surface_reference(static_cast<cairo_surface_t*>(m_shown.get()));
        m_shown.reset();
        if (other || SUCCEEDED(MakeSurface(static_cast<UINT32>(c.pixelWidth()),
                                           static_cast<UINT32>(c.pixelHeight()), &other))) {
            c.DrawOn(other);
            m_shown = std::move(m_lender);
            return S_OK;
        }
        // Without the memory for another surface, the window copies its frame.
        m_lender.reset();
        if (platform::win32::EndLentFrame(m_hwnd, lent) != platform::win32::LentFrame::StillRead)
            return S_OK;
        // A picture of the window still reads these pixels: they stay with it, and the
        // target draws on a copy of them from now on.
        cairo_surface_t* copy = nullptr;
        const HRESULT hr = MakeSurface(static_cast<UINT32>(c.pixelWidth()),
                                       static_cast<UINT32>(c.pixelHeight()), &copy);
        if (FAILED(hr))
            return hr;
        cairo_surface_flush(c.surface());
        std::memcpy(cairo_image_surface_get_data(copy), cairo_image_surface_get_data(c.surface()),
                    static_cast<size_t>(cairo_image_surface_get_stride(copy)) * c.pixelHeight());
        cairo_surface_mark_dirty(copy);
        const bool opaque = c.opaque();
        c.ReplaceSurface(copy);
        if (opaque)
            c.MarkOpaque();
        return S_OK;
    }

private:
    // Lends the surface's pixels to the window as its frame; false without the memory for
    // the lending's record.
    bool PresentLent(Canvas& c, int w, int h, uint8_t* pixels) {
        std::shared_ptr<void> lender;
        try {
            cairo_surface_t* surface = cairo_surface_reference(c.surface());
            lender = std::shared_ptr<void>(
                surface, [](void* s) { cairo_surface_destroy(static_cast<cairo_surface_t*>(s)); });
        } catch (const std::bad_alloc&) {
            // (shared_ptr destroys the surface's reference itself when it throws)
            return false;
        }
        m_lender = lender;
        if (!platform::win32::PresentLent(m_hwnd, w, h, pixels, std::move(lender))) {
            m_lender.reset();
            return false;
        }
        m_lent = pixels;
        return true;
    }

    HWND m_hwnd;
    // The pixels the window shows as its frame without a copy, until the next BeginDraw.
    const uint8_t* m_lent = nullptr;
    // The lending of those pixels (the window's frame holds it too, while it shows them).
    std::shared_ptr<void> m_lender;
    // The lending of the surface that the window showed before the target drew on another:
    // it is the target's again once this is its only holder.
    std::shared_ptr<void> m_shown;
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
