// What every render target does: resources, state, and drawing through one cairo context.
//
// Every public drawing call follows the same steps: record the call in the journal, pass
// the gate (drawing between BeginDraw and EndDraw, the frame not in error, the brush or
// bitmap of this device), screen its numbers, then draw. Errors do not surface at the
// call (the calls return nothing); the first one of the frame is what EndDraw reports,
// and after it the frame draws nothing more, as Direct2D's error state does.
#include "d2d/d2d_private.h"

#include <dwrite.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "dwrite/dwrite_draw.h"

namespace platform::d2d {

namespace {

// Until the entry points move to seam::Entry: one journal entry, formatted only when the
// journal records.
inline void Rec(const char* op, const void* object, long result,
                std::initializer_list<double> values = {}, const char* text = nullptr) {
    if (seam::JournalOn())
        seam::Record(op, object, result, values, text ? std::string(text) : std::string());
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return std::string();
    return std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n)
                                                                      : sizeof buffer - 1);
}

// Direct2D's miter limit counts half stroke widths, cairo's whole ones: D2D's default of
// 10 is cairo's 5.
constexpr double kCairoMiterLimit = 5.0;

// cairo keeps device coordinates in 24.8 fixed point, which wraps beyond 2^23 pixels: a
// shape that far out may be drawn somewhere else entirely. Boxes worked out here from the
// caller's numbers are trusted only well within that range; beyond it, the box comes from
// the path cairo actually holds.
constexpr double kSafeDeviceCoordinate = 4194304.0; // 2^22

inline bool SafeDevice(double x0, double y0, double x1, double y1) {
    return std::fabs(x0) <= kSafeDeviceCoordinate && std::fabs(y0) <= kSafeDeviceCoordinate &&
           std::fabs(x1) <= kSafeDeviceCoordinate && std::fabs(y1) <= kSafeDeviceCoordinate;
}

// Bézier approximation of a quarter circle: the control points lie this fraction of the
// radius along the tangents.
constexpr double kKappa = 0.5522847498307936;

void AppendEllipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
    const double kx = rx * kKappa, ky = ry * kKappa;
    cairo_move_to(cr, cx + rx, cy);
    cairo_curve_to(cr, cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cairo_curve_to(cr, cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cairo_curve_to(cr, cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cairo_curve_to(cr, cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    cairo_close_path(cr);
}

void AppendRoundedRect(cairo_t* cr, const D2D1_ROUNDED_RECT& rr) {
    const double l = std::min(rr.rect.left, rr.rect.right),
                 r = std::max(rr.rect.left, rr.rect.right);
    const double t = std::min(rr.rect.top, rr.rect.bottom),
                 b = std::max(rr.rect.top, rr.rect.bottom);
    // Radii larger than half the rectangle are limited to it, as Direct2D does.
    const double rx = std::clamp(static_cast<double>(std::fabs(rr.radiusX)), 0.0, (r - l) / 2);
    const double ry = std::clamp(static_cast<double>(std::fabs(rr.radiusY)), 0.0, (b - t) / 2);
    if (rx == 0 || ry == 0) {
        cairo_rectangle(cr, l, t, r - l, b - t);
        return;
    }
    const double kx = rx * (1 - kKappa), ky = ry * (1 - kKappa);
    cairo_move_to(cr, l + rx, t);
    cairo_line_to(cr, r - rx, t);
    cairo_curve_to(cr, r - kx, t, r, t + ky, r, t + ry);
    cairo_line_to(cr, r, b - ry);
    cairo_curve_to(cr, r, b - ky, r - kx, b, r - rx, b);
    cairo_line_to(cr, l + rx, b);
    cairo_curve_to(cr, l + kx, b, l, b - ky, l, b - ry);
    cairo_line_to(cr, l, t + ry);
    cairo_curve_to(cr, l, t + ky, l + kx, t, l + rx, t);
    cairo_close_path(cr);
}

const char* StrokeNote(const ID2D1StrokeStyle* style) {
    return style ? "" : "strokeStyle=null";
}

HRESULT FromCairo(cairo_status_t status) {
    switch (status) {
    case CAIRO_STATUS_NO_MEMORY:
        return E_OUTOFMEMORY;
    case CAIRO_STATUS_INVALID_MATRIX:
        return D2DERR_BAD_NUMBER;
    default:
        return D2DERR_INTERNAL_ERROR;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Life

template <class I>
RenderTarget<I>::RenderTarget(const char* interfaceName, const TargetSetup& setup)
    : Resource<I>(interfaceName, setup.factory), m_device(setup.device), m_pool(setup.pool),
      m_surface(setup.surface), m_pixelWidth(cairo_image_surface_get_width(setup.surface)),
      m_pixelHeight(cairo_image_surface_get_height(setup.surface)), m_dpiX(setup.dpiX),
      m_dpiY(setup.dpiY), m_defaultDpiX(setup.dpiX), m_defaultDpiY(setup.dpiY),
      m_alphaMode(setup.alphaMode), m_bitmap(setup.bitmap), m_transform(D2D1::IdentityMatrix()) {
    if (m_pool)
        m_pool->AddRef();
    m_cr = cairo_create(m_surface);
    SetupContext();
    UpdateDeviceMatrix();
}

template <class I> RenderTarget<I>::~RenderTarget() {
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
    // The bitmap gives the surface back to the pool when this was the last reference.
    if (m_bitmap)
        m_bitmap->Release();
    if (m_pool)
        m_pool->Release();
}

template <class I> HRESULT RenderTarget<I>::ContextStatus() const {
    cairo_status_t status = cairo_status(m_cr);
    return status == CAIRO_STATUS_SUCCESS ? S_OK : FromCairo(status);
}

template <class I> void RenderTarget<I>::SetupContext() {
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(m_cr, kCairoMiterLimit);
    cairo_set_antialias(m_cr, m_antialiasMode == D2D1_ANTIALIAS_MODE_ALIASED
                                  ? CAIRO_ANTIALIAS_NONE
                                  : CAIRO_ANTIALIAS_DEFAULT);
    m_contextHasMatrix = false;
}

template <class I> void RenderTarget<I>::ReplaceSurface(cairo_surface_t* surface) {
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
    m_surface = surface;
    m_pixelWidth = cairo_image_surface_get_width(surface);
    m_pixelHeight = cairo_image_surface_get_height(surface);
    m_cr = cairo_create(m_surface);
    m_clipDepth = 0;
    m_opaque = false;
    SetupContext();
}

// A context that went into an error state would ignore everything after; it is made
// anew, and the frame reports why.
template <class I> void RenderTarget<I>::Check() {
    cairo_status_t status = cairo_status(m_cr);
    if (status == CAIRO_STATUS_SUCCESS)
        return;
    Fail(FromCairo(status));
    m_opaque = false;
    cairo_destroy(m_cr);
    m_cr = cairo_create(m_surface);
    m_clipDepth = 0;
    SetupContext();
}

template <class I> void RenderTarget<I>::UpdateDeviceMatrix() {
    const D2D1_MATRIX_3X2_F& t = m_transform;
    m_transformFinite = AllFinite(t._11, t._12, t._21, t._22, t._31, t._32);
    const double sx = m_dpiX / kDefaultDpi, sy = m_dpiY / kDefaultDpi;
    // Row vectors: x' = x * _11 + y * _21 + _31, y' = x * _12 + y * _22 + _32; then DIPs to
    // pixels.
    cairo_matrix_init(&m_deviceMatrix, sx * t._11, sy * t._12, sx * t._21, sy * t._22, sx * t._31,
                      sy * t._32);
    cairo_matrix_t inverse = m_deviceMatrix;
    m_transformInvertible =
        m_transformFinite && cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
    m_contextHasMatrix = false;
}

template <class I> bool RenderTarget<I>::UseTransform() {
    if (!m_transformFinite) {
        Fail(D2DERR_BAD_NUMBER);
        return false;
    }
    // A finite matrix without an inverse flattens everything onto a line or a point:
    // nothing has area, so nothing is drawn, and cairo never sees the matrix.
    if (!m_transformInvertible)
        return false;
    if (!m_contextHasMatrix) {
        cairo_set_matrix(m_cr, &m_deviceMatrix);
        m_contextHasMatrix = true;
    }
    return true;
}

template <class I> SolidColorBrush* RenderTarget<I>::UseBrush(ID2D1Brush* brush) {
    if (!CanDraw())
        return nullptr;
    if (!brush) {
        Fail(E_INVALIDARG);
        return nullptr;
    }
    SolidColorBrush* solid = dynamic_cast<SolidColorBrush*>(brush);
    if (!solid || solid->device() != m_device) {
        Fail(D2DERR_WRONG_RESOURCE_DOMAIN);
        return nullptr;
    }
    return solid;
}

template <class I>
SolidColorBrush* RenderTarget<I>::UseShape(ID2D1Brush* brush, const void* shape) {
    SolidColorBrush* solid = UseBrush(brush);
    if (!solid)
        return nullptr;
    if (!shape) {
        Fail(E_INVALIDARG);
        return nullptr;
    }
    Changed();
    return solid;
}

template <class I> void RenderTarget<I>::DrewPath(double reach, const D2D1_RECT_F* bounds) {
    if (!m_bitmap)
        return;
    const PixelBox whole = PixelBox::Whole(m_pixelWidth, m_pixelHeight);
    // The path's box in user space, widened by the pen, then its corners in pixels: the
    // pen is round in user space, so this holds any transform. One pixel more on each side
    // takes in the antialiased edge.
    const cairo_matrix_t& m = m_deviceMatrix;
    double ux0, uy0, ux1, uy1;
    if (bounds && m.xy == 0 && m.yx == 0 &&
        SafeDevice(m.xx * bounds->left + m.x0, m.yy * bounds->top + m.y0,
                   m.xx * bounds->right + m.x0, m.yy * bounds->bottom + m.y0)) {
        ux0 = std::min(bounds->left, bounds->right);
        ux1 = std::max(bounds->left, bounds->right);
        uy0 = std::min(bounds->top, bounds->bottom);
        uy1 = std::max(bounds->top, bounds->bottom);
    } else {
        cairo_path_extents(m_cr, &ux0, &uy0, &ux1, &uy1);
    }
    ux0 -= reach;
    uy0 -= reach;
    ux1 += reach;
    uy1 += reach;
    double x0, y0, x1, y1;
    if (m.xy == 0 && m.yx == 0) {
        // The common case, a scale and a shift: two corners tell it all.
        x0 = m.xx * ux0 + m.x0;
        x1 = m.xx * ux1 + m.x0;
        y0 = m.yy * uy0 + m.y0;
        y1 = m.yy * uy1 + m.y0;
        if (x1 < x0)
            std::swap(x0, x1);
        if (y1 < y0)
            std::swap(y0, y1);
    } else {
        x0 = y0 = HUGE_VAL;
        x1 = y1 = -HUGE_VAL;
        for (int corner = 0; corner < 4; ++corner) {
            const double ux = (corner & 1) ? ux1 : ux0, uy = (corner & 2) ? uy1 : uy0;
            const double dx = m.xx * ux + m.xy * uy + m.x0, dy = m.yx * ux + m.yy * uy + m.y0;
            x0 = std::min(x0, dx);
            y0 = std::min(y0, dy);
            x1 = std::max(x1, dx);
            y1 = std::max(y1, dy);
        }
    }
    if (!AllFinite(x0, y0, x1, y1)) {
        m_bitmap->Drew(whole);
        return;
    }
    // Truncation toward zero is within one of the floor and of the ceiling, so one pixel
    // more than the edge's own on each side covers both; clamped first, so that far-away
    // paths stay within int. (This runs for every cell of a layer: no calls to floor.)
    auto low = [](double v, int limit) {
        return static_cast<int>(std::clamp(v, -2.0, limit + 2.0)) - 2;
    };
    auto high = [](double v, int limit) {
        return static_cast<int>(std::clamp(v, -2.0, limit + 2.0)) + 2;
    };
    const PixelBox box{low(x0, m_pixelWidth), low(y0, m_pixelHeight), high(x1, m_pixelWidth),
                       high(y1, m_pixelHeight)};
    m_bitmap->Drew(box.Intersect(whole));
}

template <class I>
void RenderTarget<I>::Stroke(SolidColorBrush* brush, FLOAT strokeWidth, const D2D1_RECT_F* bounds) {
    // The pen lives in user space, so the transform scales (and mirrors) it with the path.
    if (!(strokeWidth >= 0.0f) || !std::isfinite(strokeWidth)) {
        cairo_new_path(m_cr);
        return;
    }
    Settle();
    // A miter reaches at most the miter limit times half the width beyond its corner.
    DrewPath(0.5 * strokeWidth * kCairoMiterLimit, bounds);
    brush->ApplyTo(m_cr);
    cairo_set_line_width(m_cr, strokeWidth);
    cairo_stroke(m_cr);
    Check();
}

template <class I> void RenderTarget<I>::Fill(SolidColorBrush* brush, const D2D1_RECT_F* bounds) {
    Settle();
    DrewPath(0.0, bounds);
    brush->ApplyTo(m_cr);
    cairo_fill(m_cr);
    Check();
}

// ---------------------------------------------------------------------------------------
// Resources

// Journal: "CreateBitmap", values size.width, size.height, pitch, then the properties'
// format, alphaMode, dpiX, dpiY; text "srcData=null" / "bitmapProperties=null".
template <class I>
HRESULT RenderTarget<I>::CreateBitmap(D2D1_SIZE_U size, const void* srcData, UINT32 pitch,
                                      const D2D1_BITMAP_PROPERTIES* bitmapProperties,
                                      ID2D1Bitmap** bitmap) {
    HRESULT hr = S_OK;
    if (!bitmap) {
        hr = E_POINTER;
    } else {
        *bitmap = nullptr;
        D2D1_PIXEL_FORMAT format{};
        cairo_surface_t* surface = nullptr;
        if (long injected = seam::Fault("CreateBitmap")) {
            hr = injected;
        } else if (!bitmapProperties) {
            hr = E_INVALIDARG;
        } else if (!ResolvePixelFormat(bitmapProperties->pixelFormat, D2D1_ALPHA_MODE_PREMULTIPLIED,
                                       &format)) {
            hr = D2DERR_UNSUPPORTED_PIXEL_FORMAT;
        } else if (srcData && pitch < size.width * 4) {
            hr = E_INVALIDARG;
        } else if (SUCCEEDED(hr = m_pool
                                      ? m_pool->Acquire(size.width, size.height, !srcData, &surface)
                                      : MakeSurface(size.width, size.height, &surface))) {
            if (srcData) {
                uint8_t* dst = cairo_image_surface_get_data(surface);
                const int stride = cairo_image_surface_get_stride(surface);
                for (UINT32 y = 0; y < size.height; ++y)
                    std::memcpy(dst + static_cast<size_t>(y) * stride,
                                static_cast<const uint8_t*>(srcData) +
                                    static_cast<size_t>(y) * pitch,
                                static_cast<size_t>(size.width) * 4);
                cairo_surface_mark_dirty(surface);
            }
            FLOAT dpiX = bitmapProperties->dpiX, dpiY = bitmapProperties->dpiY;
            if (!(dpiX > 0.0f) || !(dpiY > 0.0f) || !std::isfinite(dpiX) || !std::isfinite(dpiY))
                dpiX = dpiY = kDefaultDpi;
            const PixelBox drawn = srcData ? PixelBox::Whole(static_cast<int>(size.width),
                                                             static_cast<int>(size.height))
                                           : PixelBox();
            if (Bitmap* b = new (std::nothrow) Bitmap(this->factory(), m_device, m_pool, surface,
                                                      drawn, dpiX, dpiY, format.alphaMode)) {
                *bitmap = b;
            } else {
                cairo_surface_destroy(surface);
                hr = E_OUTOFMEMORY;
            }
        }
    }
    if (seam::JournalOn()) {
        const char* note = !bitmapProperties ? "bitmapProperties=null"
                           : srcData         ? ""
                                             : "srcData=null";
        if (bitmapProperties)
            seam::Record("CreateBitmap", this, hr,
                         {double(size.width), double(size.height), double(pitch),
                          double(bitmapProperties->pixelFormat.format),
                          double(bitmapProperties->pixelFormat.alphaMode), bitmapProperties->dpiX,
                          bitmapProperties->dpiY},
                         note);
        else
            seam::Record("CreateBitmap", this, hr,
                         {double(size.width), double(size.height), double(pitch)}, note);
    }
    return hr;
}

template <class I>
HRESULT RenderTarget<I>::CreateBitmapFromWicBitmap(IWICBitmapSource*, const D2D1_BITMAP_PROPERTIES*,
                                                   ID2D1Bitmap** bitmap) {
    return NotImplemented(bitmap);
}

template <class I>
HRESULT RenderTarget<I>::CreateSharedBitmap(REFIID, void*, const D2D1_BITMAP_PROPERTIES*,
                                            ID2D1Bitmap** bitmap) {
    return NotImplemented(bitmap);
}

template <class I>
HRESULT RenderTarget<I>::CreateBitmapBrush(ID2D1Bitmap*, const D2D1_BITMAP_BRUSH_PROPERTIES*,
                                           const D2D1_BRUSH_PROPERTIES*,
                                           ID2D1BitmapBrush** bitmapBrush) {
    return NotImplemented(bitmapBrush);
}

// Journal: "CreateSolidColorBrush", values color r, g, b, a, then (when given) the brush
// properties' opacity and transform _11 .. _32; text "brushProperties=null" otherwise.
template <class I>
HRESULT RenderTarget<I>::CreateSolidColorBrush(const D2D1_COLOR_F* color,
                                               const D2D1_BRUSH_PROPERTIES* brushProperties,
                                               ID2D1SolidColorBrush** solidColorBrush) {
    HRESULT hr = S_OK;
    if (!solidColorBrush) {
        hr = E_POINTER;
    } else {
        *solidColorBrush = nullptr;
        if (long injected = seam::Fault("CreateSolidColorBrush"))
            hr = injected;
        else if (!color)
            hr = E_INVALIDARG;
        else if (SolidColorBrush* brush = new (std::nothrow)
                     SolidColorBrush(this->factory(), m_device, *color, brushProperties))
            *solidColorBrush = brush;
        else
            hr = E_OUTOFMEMORY;
    }
    if (seam::JournalOn()) {
        if (!color) {
            seam::Record("CreateSolidColorBrush", this, hr, {}, "color=null");
        } else if (const D2D1_BRUSH_PROPERTIES* p = brushProperties) {
            const D2D1_MATRIX_3X2_F& m = p->transform;
            seam::Record("CreateSolidColorBrush", this, hr,
                         {color->r, color->g, color->b, color->a, p->opacity, m._11, m._12, m._21,
                          m._22, m._31, m._32});
        } else {
            seam::Record("CreateSolidColorBrush", this, hr,
                         {color->r, color->g, color->b, color->a}, "brushProperties=null");
        }
    }
    return hr;
}

template <class I>
HRESULT RenderTarget<I>::CreateGradientStopCollection(
    const D2D1_GRADIENT_STOP*, UINT32, D2D1_GAMMA, D2D1_EXTEND_MODE,
    ID2D1GradientStopCollection** gradientStopCollection) {
    return NotImplemented(gradientStopCollection);
}

template <class I>
HRESULT RenderTarget<I>::CreateLinearGradientBrush(const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES*,
                                                   const D2D1_BRUSH_PROPERTIES*,
                                                   ID2D1GradientStopCollection*,
                                                   ID2D1LinearGradientBrush** linearGradientBrush) {
    return NotImplemented(linearGradientBrush);
}

template <class I>
HRESULT RenderTarget<I>::CreateRadialGradientBrush(const D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES*,
                                                   const D2D1_BRUSH_PROPERTIES*,
                                                   ID2D1GradientStopCollection*,
                                                   ID2D1RadialGradientBrush** radialGradientBrush) {
    return NotImplemented(radialGradientBrush);
}

// Journal: "CreateCompatibleRenderTarget", values desiredSize.width, desiredSize.height,
// desiredPixelSize.width, desiredPixelSize.height (each pair only when given); text
// "desiredSize=null", "desiredPixelSize=null", "desiredFormat=null" or "format=F alpha=A",
// and "options=N".
//
// Sizes follow Direct2D: a pixel size alone keeps this target's DPI; a DIP size alone
// gets the pixels that DIP size covers at this target's DPI (rounded up); both give the
// DPI that maps the one onto the other, so the new target's user space spans the DIP size
// while it holds the pixels; neither copies this target. A zero DIP size leaves the DPI at
// this target's (there is no ratio to take), and a zero pixel size makes a target without
// pixels, on which drawing goes nowhere.
template <class I>
HRESULT RenderTarget<I>::CreateCompatibleRenderTarget(
    const D2D1_SIZE_F* desiredSize, const D2D1_SIZE_U* desiredPixelSize,
    const D2D1_PIXEL_FORMAT* desiredFormat, D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS options,
    ID2D1BitmapRenderTarget** bitmapRenderTarget) {
    HRESULT hr = S_OK;
    D2D1_PIXEL_FORMAT format{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
    if (!bitmapRenderTarget) {
        hr = E_POINTER;
    } else {
        *bitmapRenderTarget = nullptr;
        if (long injected = seam::Fault("CreateCompatibleRenderTarget")) {
            hr = injected;
        } else if (options != D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE &&
                   options != D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_GDI_COMPATIBLE) {
            hr = E_INVALIDARG;
        } else if (desiredFormat &&
                   !ResolvePixelFormat(*desiredFormat, D2D1_ALPHA_MODE_PREMULTIPLIED, &format)) {
            hr = D2DERR_UNSUPPORTED_PIXEL_FORMAT;
        } else if (desiredSize &&
                   !(desiredSize->width >= 0.0f && desiredSize->height >= 0.0f &&
                     std::isfinite(desiredSize->width) && std::isfinite(desiredSize->height))) {
            hr = E_INVALIDARG;
        } else {
            double pixelW, pixelH;
            if (desiredPixelSize) {
                pixelW = desiredPixelSize->width;
                pixelH = desiredPixelSize->height;
            } else if (desiredSize) {
                pixelW = std::ceil(double(desiredSize->width) * m_dpiX / kDefaultDpi);
                pixelH = std::ceil(double(desiredSize->height) * m_dpiY / kDefaultDpi);
            } else {
                pixelW = m_pixelWidth;
                pixelH = m_pixelHeight;
            }
            double dpiX = m_dpiX, dpiY = m_dpiY;
            if (desiredSize && desiredSize->width > 0.0f && pixelW > 0)
                dpiX = kDefaultDpi * pixelW / desiredSize->width;
            if (desiredSize && desiredSize->height > 0.0f && pixelH > 0)
                dpiY = kDefaultDpi * pixelH / desiredSize->height;
            if (pixelW > kMaxBitmapSize || pixelH > kMaxBitmapSize)
                hr = D2DERR_MAX_TEXTURE_SIZE_EXCEEDED;
            else if (!std::isfinite(static_cast<FLOAT>(dpiX)) ||
                     !std::isfinite(static_cast<FLOAT>(dpiY)))
                hr = E_INVALIDARG;
            else
                hr = CreateBitmapRenderTarget(
                    this->factory(), m_device, m_pool, static_cast<UINT32>(pixelW),
                    static_cast<UINT32>(pixelH), static_cast<FLOAT>(dpiX), static_cast<FLOAT>(dpiY),
                    format.alphaMode, bitmapRenderTarget);
        }
    }
    if (seam::JournalOn()) {
        std::string text;
        if (!desiredSize)
            text += "desiredSize=null ";
        if (!desiredPixelSize)
            text += "desiredPixelSize=null ";
        if (desiredFormat)
            text += Format("format=%u alpha=%u ", unsigned(desiredFormat->format),
                           unsigned(desiredFormat->alphaMode));
        else
            text += "desiredFormat=null ";
        text += Format("options=%u", unsigned(options));
        if (desiredSize && desiredPixelSize)
            seam::Record("CreateCompatibleRenderTarget", this, hr,
                         {desiredSize->width, desiredSize->height, double(desiredPixelSize->width),
                          double(desiredPixelSize->height)},
                         text);
        else if (desiredSize)
            seam::Record("CreateCompatibleRenderTarget", this, hr,
                         {desiredSize->width, desiredSize->height}, text);
        else if (desiredPixelSize)
            seam::Record("CreateCompatibleRenderTarget", this, hr,
                         {double(desiredPixelSize->width), double(desiredPixelSize->height)}, text);
        else
            seam::Record("CreateCompatibleRenderTarget", this, hr, {}, text);
    }
    return hr;
}

template <class I> HRESULT RenderTarget<I>::CreateLayer(const D2D1_SIZE_F*, ID2D1Layer** layer) {
    return NotImplemented(layer);
}

template <class I> HRESULT RenderTarget<I>::CreateMesh(ID2D1Mesh** mesh) {
    return NotImplemented(mesh);
}

// ---------------------------------------------------------------------------------------
// Drawing

// Journal: "DrawLine", values point0.x, point0.y, point1.x, point1.y, strokeWidth; text
// "strokeStyle=null" when none is given.
template <class I>
void RenderTarget<I>::DrawLine(D2D1_POINT_2F point0, D2D1_POINT_2F point1, ID2D1Brush* brush,
                               FLOAT strokeWidth, ID2D1StrokeStyle* strokeStyle) {
    Rec("DrawLine", this, 0, {point0.x, point0.y, point1.x, point1.y, strokeWidth},
        StrokeNote(strokeStyle));
    SolidColorBrush* solid = UseBrush(brush);
    if (!solid)
        return;
    Changed();
    if (!Finite(point0) || !Finite(point1) || !UseTransform())
        return;
    cairo_move_to(m_cr, point0.x, point0.y);
    cairo_line_to(m_cr, point1.x, point1.y);
    Stroke(solid, strokeWidth);
}

// Journal: "DrawRectangle", values rect left, top, right, bottom, strokeWidth; text
// "strokeStyle=null" when none is given.
template <class I>
void RenderTarget<I>::DrawRectangle(const D2D1_RECT_F* rect, ID2D1Brush* brush, FLOAT strokeWidth,
                                    ID2D1StrokeStyle* strokeStyle) {
    if (rect)
        Rec("DrawRectangle", this, 0,
            {rect->left, rect->top, rect->right, rect->bottom, strokeWidth},
            StrokeNote(strokeStyle));
    else
        Rec("DrawRectangle", this, 0, {strokeWidth}, "rect=null");
    SolidColorBrush* solid = UseShape(brush, rect);
    if (!solid)
        return;
    if (!Finite(*rect) || !UseTransform())
        return;
    cairo_rectangle(m_cr, rect->left, rect->top, rect->right - rect->left,
                    rect->bottom - rect->top);
    Stroke(solid, strokeWidth, rect);
}

// Journal: "FillRectangle", values rect left, top, right, bottom.
template <class I> void RenderTarget<I>::FillRectangle(const D2D1_RECT_F* rect, ID2D1Brush* brush) {
    if (rect)
        Rec("FillRectangle", this, 0, {rect->left, rect->top, rect->right, rect->bottom});
    else
        Rec("FillRectangle", this, 0, {}, "rect=null");
    SolidColorBrush* solid = UseShape(brush, rect);
    if (!solid)
        return;
    if (!Finite(*rect) || !UseTransform())
        return;
    cairo_rectangle(m_cr, rect->left, rect->top, rect->right - rect->left,
                    rect->bottom - rect->top);
    // A new layer's first fill is often its background, opaque and covering most of what
    // its surface's last use left: only the rest of that needs clearing, since every pixel
    // the fill covers whole takes its colour whatever was there.
    const cairo_matrix_t& m = m_deviceMatrix;
    if (m_bitmap && !m_bitmap->stale().Empty() && solid->Opaque() && m_clipDepth == 0 &&
        m.xy == 0 && m.yx == 0) {
        double x0 = m.xx * rect->left + m.x0, x1 = m.xx * rect->right + m.x0;
        double y0 = m.yy * rect->top + m.y0, y1 = m.yy * rect->bottom + m.y0;
        if (x1 < x0)
            std::swap(x0, x1);
        if (y1 < y0)
            std::swap(y0, y1);
        if (!SafeDevice(x0, y0, x1, y1))
            x0 = x1 = y0 = y1 = 0; // nothing counts as covered: everything is cleared
        // The pixels wholly inside, clamped before the conversion to stay within int.
        const double w = m_pixelWidth, h = m_pixelHeight;
        const PixelBox covered{static_cast<int>(std::ceil(std::clamp(x0, 0.0, w))),
                               static_cast<int>(std::ceil(std::clamp(y0, 0.0, h))),
                               static_cast<int>(std::floor(std::clamp(x1, 0.0, w))),
                               static_cast<int>(std::floor(std::clamp(y1, 0.0, h)))};
        m_bitmap->SettleOutside(covered);
        DrewPath(0.0, rect);
        solid->ApplyTo(m_cr);
        cairo_fill(m_cr);
        // Painted over; should cairo have failed, the rest is cleared after all.
        if (cairo_status(m_cr) == CAIRO_STATUS_SUCCESS)
            m_bitmap->DropStale();
        else
            m_bitmap->Settle();
        Check();
        return;
    }
    Fill(solid, rect);
}

// Journal: "DrawRoundedRectangle", values rect left, top, right, bottom, radiusX, radiusY,
// strokeWidth.
template <class I>
void RenderTarget<I>::DrawRoundedRectangle(const D2D1_ROUNDED_RECT* roundedRect, ID2D1Brush* brush,
                                           FLOAT strokeWidth, ID2D1StrokeStyle* strokeStyle) {
    if (roundedRect)
        Rec("DrawRoundedRectangle", this, 0,
            {roundedRect->rect.left, roundedRect->rect.top, roundedRect->rect.right,
             roundedRect->rect.bottom, roundedRect->radiusX, roundedRect->radiusY, strokeWidth},
            StrokeNote(strokeStyle));
    else
        Rec("DrawRoundedRectangle", this, 0, {strokeWidth}, "roundedRect=null");
    SolidColorBrush* solid = UseShape(brush, roundedRect);
    if (!solid)
        return;
    if (!Finite(roundedRect->rect) || !AllFinite(roundedRect->radiusX, roundedRect->radiusY) ||
        !UseTransform())
        return;
    AppendRoundedRect(m_cr, *roundedRect);
    Stroke(solid, strokeWidth);
}

// Journal: "FillRoundedRectangle", values rect left, top, right, bottom, radiusX, radiusY.
template <class I>
void RenderTarget<I>::FillRoundedRectangle(const D2D1_ROUNDED_RECT* roundedRect,
                                           ID2D1Brush* brush) {
    if (roundedRect)
        Rec("FillRoundedRectangle", this, 0,
            {roundedRect->rect.left, roundedRect->rect.top, roundedRect->rect.right,
             roundedRect->rect.bottom, roundedRect->radiusX, roundedRect->radiusY});
    else
        Rec("FillRoundedRectangle", this, 0, {}, "roundedRect=null");
    SolidColorBrush* solid = UseShape(brush, roundedRect);
    if (!solid)
        return;
    if (!Finite(roundedRect->rect) || !AllFinite(roundedRect->radiusX, roundedRect->radiusY) ||
        !UseTransform())
        return;
    AppendRoundedRect(m_cr, *roundedRect);
    Fill(solid);
}

// Journal: "DrawEllipse", values point.x, point.y, radiusX, radiusY, strokeWidth.
template <class I>
void RenderTarget<I>::DrawEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush, FLOAT strokeWidth,
                                  ID2D1StrokeStyle* strokeStyle) {
    if (ellipse)
        Rec("DrawEllipse", this, 0,
            {ellipse->point.x, ellipse->point.y, ellipse->radiusX, ellipse->radiusY, strokeWidth},
            StrokeNote(strokeStyle));
    else
        Rec("DrawEllipse", this, 0, {strokeWidth}, "ellipse=null");
    SolidColorBrush* solid = UseShape(brush, ellipse);
    if (!solid)
        return;
    if (!Finite(ellipse->point) || !AllFinite(ellipse->radiusX, ellipse->radiusY) ||
        !UseTransform())
        return;
    AppendEllipse(m_cr, ellipse->point.x, ellipse->point.y, std::fabs(ellipse->radiusX),
                  std::fabs(ellipse->radiusY));
    Stroke(solid, strokeWidth);
}

// Journal: "FillEllipse", values point.x, point.y, radiusX, radiusY.
template <class I>
void RenderTarget<I>::FillEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush) {
    if (ellipse)
        Rec("FillEllipse", this, 0,
            {ellipse->point.x, ellipse->point.y, ellipse->radiusX, ellipse->radiusY});
    else
        Rec("FillEllipse", this, 0, {}, "ellipse=null");
    SolidColorBrush* solid = UseShape(brush, ellipse);
    if (!solid)
        return;
    if (!Finite(ellipse->point) || !AllFinite(ellipse->radiusX, ellipse->radiusY) ||
        !UseTransform())
        return;
    AppendEllipse(m_cr, ellipse->point.x, ellipse->point.y, std::fabs(ellipse->radiusX),
                  std::fabs(ellipse->radiusY));
    Fill(solid);
}

// A geometry drawn here must be a closed path geometry of this target's factory.
template <class I> PathGeometry* RenderTarget<I>::UseGeometry(ID2D1Geometry* geometry) {
    if (!geometry) {
        Fail(E_INVALIDARG);
        return nullptr;
    }
    PathGeometry* path = dynamic_cast<PathGeometry*>(geometry);
    if (!path || path->factory() != this->factory()) {
        Fail(D2DERR_WRONG_FACTORY);
        return nullptr;
    }
    if (path->state() != PathGeometry::State::Closed) {
        Fail(D2DERR_WRONG_STATE);
        return nullptr;
    }
    return path;
}

// Journal: "DrawGeometry", values strokeWidth.
template <class I>
void RenderTarget<I>::DrawGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, FLOAT strokeWidth,
                                   ID2D1StrokeStyle* strokeStyle) {
    Rec("DrawGeometry", this, 0, {strokeWidth},
        geometry ? StrokeNote(strokeStyle) : "geometry=null");
    SolidColorBrush* solid = UseBrush(brush);
    if (!solid)
        return;
    PathGeometry* path = UseGeometry(geometry);
    if (!path)
        return;
    Changed();
    if (!UseTransform())
        return;
    path->AppendTo(m_cr, false);
    Stroke(solid, strokeWidth);
}

// Journal: "FillGeometry", no values; text "opacityBrush=null" when none is given. The
// geometry's fill mode decides the inside: alternate (even-odd) unless the sink set winding.
template <class I>
void RenderTarget<I>::FillGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush,
                                   ID2D1Brush* opacityBrush) {
    Rec("FillGeometry", this, 0, {},
        !geometry      ? "geometry=null"
        : opacityBrush ? ""
                       : "opacityBrush=null");
    SolidColorBrush* solid = UseBrush(brush);
    if (!solid)
        return;
    PathGeometry* path = UseGeometry(geometry);
    if (!path)
        return;
    if (opacityBrush) {
        // An opacity brush must be a bitmap brush, which this layer does not make.
        Fail(E_NOTIMPL);
        return;
    }
    Changed();
    if (!UseTransform())
        return;
    cairo_set_fill_rule(m_cr, path->fillMode() == D2D1_FILL_MODE_WINDING
                                  ? CAIRO_FILL_RULE_WINDING
                                  : CAIRO_FILL_RULE_EVEN_ODD);
    path->AppendTo(m_cr, true);
    Fill(solid);
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
}

template <class I> void RenderTarget<I>::FillMesh(ID2D1Mesh*, ID2D1Brush*) {
    Rec("FillMesh", this, 0);
    if (CanDraw())
        Fail(E_NOTIMPL);
}

template <class I>
void RenderTarget<I>::FillOpacityMask(ID2D1Bitmap*, ID2D1Brush*, D2D1_OPACITY_MASK_CONTENT,
                                      const D2D1_RECT_F*, const D2D1_RECT_F*) {
    Rec("FillOpacityMask", this, 0);
    if (CanDraw())
        Fail(E_NOTIMPL);
}

// Journal: "DrawBitmap", values destination left, top, right, bottom (when given), opacity,
// interpolationMode, source left, top, right, bottom (when given); text "dest=null" and
// "src=null" for the missing rectangles, "bitmap=null" for a missing bitmap.
template <class I>
void RenderTarget<I>::DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* destinationRectangle,
                                 FLOAT opacity, D2D1_BITMAP_INTERPOLATION_MODE interpolationMode,
                                 const D2D1_RECT_F* sourceRectangle) {
    if (seam::JournalOn()) {
        const D2D1_RECT_F* d = destinationRectangle;
        const D2D1_RECT_F* s = sourceRectangle;
        std::string text = bitmap ? "" : "bitmap=null ";
        if (!d)
            text += "dest=null ";
        if (!s)
            text += "src=null";
        if (d && s)
            seam::Record("DrawBitmap", this, 0,
                         {d->left, d->top, d->right, d->bottom, opacity, double(interpolationMode),
                          s->left, s->top, s->right, s->bottom},
                         text);
        else if (d)
            seam::Record("DrawBitmap", this, 0,
                         {d->left, d->top, d->right, d->bottom, opacity, double(interpolationMode)},
                         text);
        else if (s)
            seam::Record("DrawBitmap", this, 0,
                         {opacity, double(interpolationMode), s->left, s->top, s->right, s->bottom},
                         text);
        else
            seam::Record("DrawBitmap", this, 0, {opacity, double(interpolationMode)}, text);
    }
    if (!CanDraw())
        return;
    if (!bitmap) {
        Fail(E_INVALIDARG);
        return;
    }
    Bitmap* ours = dynamic_cast<Bitmap*>(bitmap);
    if (!ours || ours->device() != m_device) {
        Fail(D2DERR_WRONG_RESOURCE_DOMAIN);
        return;
    }
    if (ours == m_bitmap ||
        (interpolationMode != D2D1_BITMAP_INTERPOLATION_MODE_LINEAR &&
         interpolationMode != D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR)) {
        Fail(E_INVALIDARG);
        return;
    }
    Changed();
    const D2D1_RECT_F dest = destinationRectangle
                                 ? *destinationRectangle
                                 : D2D1::RectF(0, 0, ours->GetSize().width, ours->GetSize().height);
    if (!Finite(dest) || (sourceRectangle && !Finite(*sourceRectangle)) ||
        !std::isfinite(opacity) || !UseTransform())
        return;
    DrawBitmapNow(ours, dest, std::clamp(opacity, 0.0f, 1.0f), interpolationMode, sourceRectangle);
}

template <class I>
void RenderTarget<I>::DrawBitmapNow(Bitmap* bitmap, const D2D1_RECT_F& dest, FLOAT opacity,
                                    D2D1_BITMAP_INTERPOLATION_MODE mode,
                                    const D2D1_RECT_F* source) {
    const double destW = double(dest.right) - dest.left, destH = double(dest.bottom) - dest.top;
    if (destW == 0 || destH == 0 || opacity <= 0.0f || bitmap->width() == 0 ||
        bitmap->height() == 0)
        return;
    // The source rectangle, in the bitmap's pixels.
    double x0 = 0, y0 = 0, x1 = bitmap->width(), y1 = bitmap->height();
    if (source) {
        const double fx = bitmap->dpiX() / kDefaultDpi, fy = bitmap->dpiY() / kDefaultDpi;
        x0 = std::clamp(source->left * fx, 0.0, x1);
        y0 = std::clamp(source->top * fy, 0.0, y1);
        x1 = std::clamp(source->right * fx, 0.0, x1);
        y1 = std::clamp(source->bottom * fy, 0.0, y1);
        if (x1 <= x0 || y1 <= y0)
            return;
    }
    double srcW = x1 - x0, srcH = y1 - y0;
    cairo_surface_t* const whole = bitmap->source();
    cairo_surface_t* pixels = whole;
    cairo_filter_t filter = mode == D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR
                                ? CAIRO_FILTER_NEAREST
                                : CAIRO_FILTER_BILINEAR;

    // How many device pixels the destination covers along each of its sides.
    const cairo_matrix_t& m = m_deviceMatrix;
    const double deviceW = std::fabs(destW) * std::hypot(m.xx, m.yx);
    const double deviceH = std::fabs(destH) * std::hypot(m.xy, m.yy);
    if (mode == D2D1_BITMAP_INTERPOLATION_MODE_LINEAR && (deviceW < srcW || deviceH < srcH)) {
        // Shrinking: bilinear filtering would read only part of the source and lose thin
        // lines. The whole bitmap drawn without rotation uses the bitmap's averaged copy at
        // the destination's pixel size, made once and kept; anything else is averaged by
        // cairo at every draw.
        const bool axisAligned = (m.yx == 0 && m.xy == 0) || (m.xx == 0 && m.yy == 0);
        cairo_surface_t* scaled = nullptr;
        if (!source && axisAligned) {
            const int w =
                static_cast<int>(std::clamp(std::lround(deviceW), 1L, long(bitmap->width())));
            const int h =
                static_cast<int>(std::clamp(std::lround(deviceH), 1L, long(bitmap->height())));
            scaled = bitmap->Downscaled(w, h);
            if (scaled) {
                pixels = scaled;
                srcW = w;
                srcH = h;
            }
        }
        if (!scaled)
            filter = CAIRO_FILTER_GOOD;
    }

    // User space to the source's pixels: from the destination's corner, scaled by the
    // ratio of the two rectangles, to the source rectangle's corner.
    cairo_matrix_t toSource;
    cairo_matrix_init_translate(&toSource, pixels == whole ? x0 : 0.0, pixels == whole ? y0 : 0.0);
    cairo_matrix_scale(&toSource, srcW / destW, srcH / destH);
    cairo_matrix_translate(&toSource, -dest.left, -dest.top);

    // A source that lands on whole device pixels one to one (an averaged copy, above all)
    // is copied pixel for pixel, and outside its content box it is transparent black:
    // drawing it there would change nothing, so only that box is drawn. (Where the source
    // is filtered, cairo steps through it in fixed point from where each span starts, and a
    // smaller rectangle could round some samples differently; those draws stay whole.)
    double left = dest.left, top = dest.top, right = dest.right, bottom = dest.bottom;
    cairo_matrix_t deviceToSource;
    cairo_matrix_t toUser = m_deviceMatrix;
    if (cairo_matrix_invert(&toUser) == CAIRO_STATUS_SUCCESS) {
        cairo_matrix_multiply(&deviceToSource, &toUser, &toSource);
        const cairo_matrix_t& d = deviceToSource;
        if (d.xx == 1 && d.yy == 1 && d.xy == 0 && d.yx == 0 && d.x0 == std::floor(d.x0) &&
            d.y0 == std::floor(d.y0) && SafeDevice(d.x0, d.y0, 0, 0)) {
            const PixelBox content = bitmap->Content(pixels);
            if (content.Empty())
                return;
            // The box's corners in user space, within the destination.
            double ux0 = content.x0 - d.x0, uy0 = content.y0 - d.y0;
            double ux1 = content.x1 - d.x0, uy1 = content.y1 - d.y0;
            cairo_matrix_transform_point(&toUser, &ux0, &uy0);
            cairo_matrix_transform_point(&toUser, &ux1, &uy1);
            left = std::max(std::min(left, right), std::min(ux0, ux1));
            right = std::min(std::max<double>(dest.left, dest.right), std::max(ux0, ux1));
            top = std::max(std::min(top, bottom), std::min(uy0, uy1));
            bottom = std::min(std::max<double>(dest.top, dest.bottom), std::max(uy0, uy1));
            if (!(left < right && top < bottom))
                return;
        }
    }

    cairo_set_source_surface(m_cr, pixels, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(m_cr);
    cairo_pattern_set_matrix(pattern, &toSource);
    cairo_pattern_set_filter(pattern, filter);
    // Edge pixels repeat outward, so that filtering at the rectangle's border does not
    // blend in transparency from outside the bitmap.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_rectangle(m_cr, left, top, right - left, bottom - top);
    Settle();
    DrewPath(0.0);
    if (opacity >= 1.0f) {
        cairo_fill(m_cr);
    } else {
        cairo_save(m_cr);
        cairo_clip(m_cr);
        cairo_paint_with_alpha(m_cr, opacity);
        cairo_restore(m_cr);
    }
    // The context must not keep the bitmap's pixels alive after the bitmap is released.
    cairo_set_source_rgba(m_cr, 0, 0, 0, 0);
    Check();
}

template <class I>
void RenderTarget<I>::DrawText(const WCHAR*, UINT32 stringLength, IDWriteTextFormat*,
                               const D2D1_RECT_F*, ID2D1Brush*, D2D1_DRAW_TEXT_OPTIONS options,
                               DWRITE_MEASURING_MODE) {
    Rec("DrawText", this, 0, {double(stringLength), double(options)});
    // Text goes through text layouts (DrawTextLayout); a format alone cannot be laid out here.
    if (CanDraw())
        Fail(E_NOTIMPL);
}

// Journal: "DrawTextLayout", values origin.x, origin.y, options; text "textLayout=null" or
// "defaultFillBrush=null" when missing.
template <class I>
void RenderTarget<I>::DrawTextLayout(D2D1_POINT_2F origin, IDWriteTextLayout* textLayout,
                                     ID2D1Brush* defaultFillBrush, D2D1_DRAW_TEXT_OPTIONS options) {
    Rec("DrawTextLayout", this, 0, {origin.x, origin.y, double(options)},
        !textLayout        ? "textLayout=null"
        : defaultFillBrush ? ""
                           : "defaultFillBrush=null");
    SolidColorBrush* solid = UseBrush(defaultFillBrush);
    if (!solid)
        return;
    if (!textLayout) {
        Fail(E_INVALIDARG);
        return;
    }
    Touch();
    if (!Finite(origin) || !UseTransform())
        return;
    cairo_save(m_cr);
    solid->ApplyTo(m_cr);
    // Glyphs are filled outlines here; their edges follow the text antialias mode, not the
    // primitives' one, as Direct2D keeps the two apart.
    cairo_set_antialias(m_cr, m_textAntialiasMode == D2D1_TEXT_ANTIALIAS_MODE_ALIASED
                                  ? CAIRO_ANTIALIAS_NONE
                                  : CAIRO_ANTIALIAS_GRAY);
    if (options & D2D1_DRAW_TEXT_OPTIONS_CLIP) {
        const FLOAT w = textLayout->GetMaxWidth(), h = textLayout->GetMaxHeight();
        if (AllFinite(w, h)) {
            cairo_rectangle(m_cr, origin.x, origin.y, w, h);
            cairo_clip(m_cr);
        }
    }
    const bool drawn = platform::dwrite::DrawLayout(textLayout, m_cr, origin.x, origin.y);
    cairo_restore(m_cr);
    if (!drawn)
        Fail(E_INVALIDARG);
    Check();
}

template <class I>
void RenderTarget<I>::DrawGlyphRun(D2D1_POINT_2F baselineOrigin, const DWRITE_GLYPH_RUN*,
                                   ID2D1Brush*, DWRITE_MEASURING_MODE) {
    Rec("DrawGlyphRun", this, 0, {baselineOrigin.x, baselineOrigin.y});
    if (CanDraw())
        Fail(E_NOTIMPL);
}

// ---------------------------------------------------------------------------------------
// State

// Journal: "SetTransform", values _11, _12, _21, _22, _31, _32. The matrix is kept as
// given; a matrix with a NaN or an infinity fails every frame that draws under it with
// D2DERR_BAD_NUMBER (reported by EndDraw), while Clear, which ignores the transform, still
// works.
template <class I> void RenderTarget<I>::SetTransform(const D2D1_MATRIX_3X2_F* transform) {
    if (!transform) {
        Rec("SetTransform", this, 0, {}, "transform=null");
        return;
    }
    Rec("SetTransform", this, 0,
        {transform->_11, transform->_12, transform->_21, transform->_22, transform->_31,
         transform->_32});
    m_transform = *transform;
    UpdateDeviceMatrix();
}

template <class I> void RenderTarget<I>::GetTransform(D2D1_MATRIX_3X2_F* transform) const {
    if (transform)
        *transform = m_transform;
}

// Journal: "SetAntialiasMode", values antialiasMode.
template <class I> void RenderTarget<I>::SetAntialiasMode(D2D1_ANTIALIAS_MODE antialiasMode) {
    Rec("SetAntialiasMode", this, 0, {double(antialiasMode)});
    if (antialiasMode != D2D1_ANTIALIAS_MODE_PER_PRIMITIVE &&
        antialiasMode != D2D1_ANTIALIAS_MODE_ALIASED)
        return;
    m_antialiasMode = antialiasMode;
    cairo_set_antialias(m_cr, antialiasMode == D2D1_ANTIALIAS_MODE_ALIASED
                                  ? CAIRO_ANTIALIAS_NONE
                                  : CAIRO_ANTIALIAS_DEFAULT);
}

// Journal: "GetAntialiasMode", result the mode returned.
template <class I> D2D1_ANTIALIAS_MODE RenderTarget<I>::GetAntialiasMode() const {
    Rec("GetAntialiasMode", this, static_cast<long>(m_antialiasMode));
    return m_antialiasMode;
}

template <class I>
void RenderTarget<I>::SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE textAntialiasMode) {
    m_textAntialiasMode = textAntialiasMode;
}

template <class I> D2D1_TEXT_ANTIALIAS_MODE RenderTarget<I>::GetTextAntialiasMode() const {
    return m_textAntialiasMode;
}

template <class I> void RenderTarget<I>::SetTextRenderingParams(IDWriteRenderingParams*) {}

template <class I>
void RenderTarget<I>::GetTextRenderingParams(IDWriteRenderingParams** textRenderingParams) const {
    if (textRenderingParams)
        *textRenderingParams = nullptr;
}

template <class I> void RenderTarget<I>::SetTags(D2D1_TAG tag1, D2D1_TAG tag2) {
    m_tag1 = tag1;
    m_tag2 = tag2;
}

template <class I> void RenderTarget<I>::GetTags(D2D1_TAG* tag1, D2D1_TAG* tag2) const {
    if (tag1)
        *tag1 = m_tag1;
    if (tag2)
        *tag2 = m_tag2;
}

template <class I> void RenderTarget<I>::PushLayer(const D2D1_LAYER_PARAMETERS*, ID2D1Layer*) {
    Rec("PushLayer", this, 0);
    if (CanDraw())
        Fail(E_NOTIMPL);
}

template <class I> void RenderTarget<I>::PopLayer() {
    Rec("PopLayer", this, 0);
    if (CanDraw())
        Fail(E_NOTIMPL);
}

// Journal: "Flush", result the frame's first error so far (the frame goes on).
template <class I> HRESULT RenderTarget<I>::Flush(D2D1_TAG* tag1, D2D1_TAG* tag2) {
    HRESULT hr = m_drawing ? m_error : D2DERR_WRONG_STATE;
    if (m_drawing)
        cairo_surface_flush(m_surface);
    if (tag1)
        *tag1 = FAILED(hr) ? m_errorTag1 : 0;
    if (tag2)
        *tag2 = FAILED(hr) ? m_errorTag2 : 0;
    Rec("Flush", this, hr);
    return hr;
}

template <class I> void RenderTarget<I>::SaveDrawingState(ID2D1DrawingStateBlock*) const {}

template <class I> void RenderTarget<I>::RestoreDrawingState(ID2D1DrawingStateBlock*) {}

// Journal: "PushAxisAlignedClip", values clipRect left, top, right, bottom, antialiasMode.
template <class I>
void RenderTarget<I>::PushAxisAlignedClip(const D2D1_RECT_F* clipRect,
                                          D2D1_ANTIALIAS_MODE antialiasMode) {
    if (clipRect)
        Rec("PushAxisAlignedClip", this, 0,
            {clipRect->left, clipRect->top, clipRect->right, clipRect->bottom,
             double(antialiasMode)});
    else
        Rec("PushAxisAlignedClip", this, 0, {double(antialiasMode)}, "clipRect=null");
    if (!CanDraw())
        return;
    if (!clipRect) {
        Fail(E_INVALIDARG);
        return;
    }
    cairo_save(m_cr);
    ++m_clipDepth;
    cairo_set_antialias(m_cr, antialiasMode == D2D1_ANTIALIAS_MODE_ALIASED
                                  ? CAIRO_ANTIALIAS_NONE
                                  : CAIRO_ANTIALIAS_DEFAULT);
    if (Finite(*clipRect) && UseTransform()) {
        cairo_rectangle(m_cr, clipRect->left, clipRect->top, clipRect->right - clipRect->left,
                        clipRect->bottom - clipRect->top);
    } else {
        // A clip that cannot be placed clips everything away, and still pops in pairs.
        cairo_identity_matrix(m_cr);
        m_contextHasMatrix = false;
        cairo_rectangle(m_cr, 0, 0, 0, 0);
    }
    cairo_clip(m_cr);
    cairo_set_antialias(m_cr, m_antialiasMode == D2D1_ANTIALIAS_MODE_ALIASED
                                  ? CAIRO_ANTIALIAS_NONE
                                  : CAIRO_ANTIALIAS_DEFAULT);
    Check();
}

// Journal: "PopAxisAlignedClip", no values.
template <class I> void RenderTarget<I>::PopAxisAlignedClip() {
    Rec("PopAxisAlignedClip", this, 0);
    if (!CanDraw())
        return;
    if (m_clipDepth == 0) {
        Fail(D2DERR_POP_CALL_DID_NOT_MATCH_PUSH);
        return;
    }
    cairo_restore(m_cr);
    --m_clipDepth;
    // The restore brought back the state of the push; the current mode and matrix win.
    SetupContext();
}

// Journal: "Clear", values clearColor r, g, b, a; text "clearColor=null" for a clear to
// transparent black. Every pixel inside the clip takes the colour, whatever the
// transform and the antialias mode.
template <class I> void RenderTarget<I>::Clear(const D2D1_COLOR_F* clearColor) {
    if (clearColor)
        Rec("Clear", this, 0, {clearColor->r, clearColor->g, clearColor->b, clearColor->a});
    else
        Rec("Clear", this, 0, {}, "clearColor=null");
    if (!CanDraw())
        return;
    Bitmap* const bitmap = ownBitmap();
    if (bitmap && m_clipDepth == 0 && (!clearColor || Unit(clearColor->a) == 0.0)) {
        // Everything to transparent black, which is what every pixel outside the drawn box
        // holds already: only that box is cleared, and a new layer's first Clear costs
        // nothing.
        Changed();
        PixelBox drawn = bitmap->drawn();
        drawn.Add(bitmap->stale());
        if (drawn.Empty())
            return;
        cairo_save(m_cr);
        cairo_identity_matrix(m_cr);
        cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(m_cr, 0, 0, 0, 0);
        cairo_rectangle(m_cr, drawn.x0, drawn.y0, drawn.x1 - drawn.x0, drawn.y1 - drawn.y0);
        cairo_fill(m_cr);
        cairo_restore(m_cr);
        if (cairo_status(m_cr) == CAIRO_STATUS_SUCCESS)
            bitmap->Cleared();
        Check();
        return;
    }
    // Without a clip every pixel takes the colour: what a bitmap's surface kept from its last
    // use needs no clearing first.
    const bool everywhere = bitmap && m_clipDepth == 0;
    if (everywhere) {
        Changed();
        bitmap->Drew(PixelBox::Whole(m_pixelWidth, m_pixelHeight));
    } else {
        Touch();
    }
    // Every drawing call composes over what is there, which keeps an opaque pixel opaque:
    // only a Clear changes whether the whole surface is.
    const bool opaqueColor = clearColor && Unit(clearColor->a) >= 1.0;
    if (m_clipDepth == 0)
        m_opaque = opaqueColor;
    else if (!opaqueColor)
        m_opaque = false;
    cairo_save(m_cr);
    cairo_identity_matrix(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    if (clearColor)
        cairo_set_source_rgba(m_cr, Unit(clearColor->r), Unit(clearColor->g), Unit(clearColor->b),
                              Unit(clearColor->a));
    else
        cairo_set_source_rgba(m_cr, 0, 0, 0, 0);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
    if (everywhere) {
        // Painted over; should cairo have failed, the rest is cleared after all.
        if (cairo_status(m_cr) == CAIRO_STATUS_SUCCESS)
            bitmap->DropStale();
        else
            bitmap->Settle();
    }
    Check();
}

// Journal: "BeginDraw", no values. A second BeginDraw puts the frame in error: nothing more
// is drawn, and EndDraw reports D2DERR_WRONG_STATE.
template <class I> void RenderTarget<I>::BeginDraw() {
    Rec("BeginDraw", this, 0);
    if (m_drawing) {
        Fail(D2DERR_WRONG_STATE);
        return;
    }
    m_drawing = true;
    Changed();
}

// Journal: "EndDraw", result the HRESULT returned; text "tag1=null tag2=null" for missing
// tag pointers. The result is the frame's first error; without one, an injected fault
// (which stands for a device lost at presentation, so nothing is presented) or the
// presentation's result. Without a BeginDraw it is D2DERR_WRONG_STATE.
template <class I> HRESULT RenderTarget<I>::EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) {
    const long injected = seam::Fault("EndDraw");
    HRESULT hr;
    D2D1_TAG t1 = 0, t2 = 0;
    if (!m_drawing) {
        hr = D2DERR_WRONG_STATE;
    } else {
        if (m_clipDepth > 0) {
            Fail(D2DERR_PUSH_POP_UNBALANCED);
            while (m_clipDepth > 0) {
                cairo_restore(m_cr);
                --m_clipDepth;
            }
            SetupContext();
        }
        cairo_surface_flush(m_surface);
        hr = m_error;
        t1 = m_errorTag1;
        t2 = m_errorTag2;
        if (injected) {
            if (SUCCEEDED(hr)) {
                hr = injected;
                t1 = m_tag1;
                t2 = m_tag2;
            }
        } else {
            hr = Present(hr);
        }
    }
    m_drawing = false;
    m_error = S_OK;
    m_errorTag1 = m_errorTag2 = 0;
    if (tag1)
        *tag1 = FAILED(hr) ? t1 : 0;
    if (tag2)
        *tag2 = FAILED(hr) ? t2 : 0;
    Rec("EndDraw", this, hr, {},
        tag1 ? (tag2 ? "" : "tag2=null") : (tag2 ? "tag1=null" : "tag1=null tag2=null"));
    return hr;
}

template <class I> D2D1_PIXEL_FORMAT RenderTarget<I>::GetPixelFormat() const {
    return D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, m_alphaMode);
}

// Journal: "SetDpi", values dpiX, dpiY. Both 0 restore the target's own DPI; any other
// value that is not a positive number is ignored.
template <class I> void RenderTarget<I>::SetDpi(FLOAT dpiX, FLOAT dpiY) {
    Rec("SetDpi", this, 0, {dpiX, dpiY});
    if (dpiX == 0.0f && dpiY == 0.0f) {
        dpiX = m_defaultDpiX;
        dpiY = m_defaultDpiY;
    } else if (!(dpiX > 0.0f && dpiY > 0.0f && std::isfinite(dpiX) && std::isfinite(dpiY))) {
        return;
    }
    m_dpiX = dpiX;
    m_dpiY = dpiY;
    if (m_bitmap)
        m_bitmap->SetDpi(dpiX, dpiY);
    UpdateDeviceMatrix();
}

template <class I> void RenderTarget<I>::GetDpi(FLOAT* dpiX, FLOAT* dpiY) const {
    if (dpiX)
        *dpiX = m_dpiX;
    if (dpiY)
        *dpiY = m_dpiY;
}

template <class I> D2D1_SIZE_F RenderTarget<I>::GetSize() const {
    return D2D1::SizeF(static_cast<FLOAT>(m_pixelWidth * double(kDefaultDpi) / m_dpiX),
                       static_cast<FLOAT>(m_pixelHeight * double(kDefaultDpi) / m_dpiY));
}

template <class I> D2D1_SIZE_U RenderTarget<I>::GetPixelSize() const {
    return D2D1::SizeU(static_cast<UINT32>(m_pixelWidth), static_cast<UINT32>(m_pixelHeight));
}

template <class I> UINT32 RenderTarget<I>::GetMaximumBitmapSize() const {
    return kMaxBitmapSize;
}

template <class I>
BOOL RenderTarget<I>::IsSupported(const D2D1_RENDER_TARGET_PROPERTIES* properties) const {
    if (!properties)
        return FALSE;
    D2D1_PIXEL_FORMAT format;
    return ResolvePixelFormat(properties->pixelFormat, D2D1_ALPHA_MODE_PREMULTIPLIED, &format)
               ? TRUE
               : FALSE;
}

template class RenderTarget<ID2D1HwndRenderTarget>;
template class RenderTarget<ID2D1BitmapRenderTarget>;

} // namespace platform::d2d
