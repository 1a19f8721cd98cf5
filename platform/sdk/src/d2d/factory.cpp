// The Direct2D factory, D2D1CreateFactory, and the library's matrix functions.
#include "d2d/d2d_private.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace platform::d2d {

// Hands out device ids, builds path geometries and window render targets, and exports the entry
// point and flat matrix helpers. A caller comes in through D2D1CreateFactory, gets a Factory by
// QueryInterface and creates its resources from it. The creators that do real work keep one order:
// open a seam entry, refuse a null out pointer, clear it, take an injected fault, then build. Each
// window target takes a fresh id from a process-wide atomic counter (1, then 2), and drawing
// refuses brushes and bitmaps whose id differs from the target's.
DeviceId NewDeviceId() {
    static std::atomic<DeviceId> next{1};
    return next++;
}

Factory::Factory(D2D1_FACTORY_TYPE type) : ComObject<ID2D1Factory>("ID2D1Factory"), m_type(type) {}

// Matches the factory's own id alone; IUnknown is not answered here.
bool Factory::HasInterface(REFIID iid) const {
    return iid == IID_ID2D1Factory;
}

// Nothing needs reloading, because GetDesktopDpi answers with a constant.
HRESULT Factory::ReloadSystemMetrics() {
    return S_OK;
}

// Reports the same constant that a window target falls back on when both its DPI values are 0.
// Either pointer may be null.
void Factory::GetDesktopDpi(FLOAT* dpiX, FLOAT* dpiY) {
    if (dpiX)
        *dpiX = kDefaultDpi;
    if (dpiY)
        *dpiY = kDefaultDpi;
}

// Path geometries are the one kind this factory builds; the other geometry creators just pass
// their out pointer to NotImplemented.
HRESULT Factory::CreateRectangleGeometry(const D2D1_RECT_F*,
                                         ID2D1RectangleGeometry** rectangleGeometry) {
    return NotImplemented(rectangleGeometry);
}

HRESULT
Factory::CreateRoundedRectangleGeometry(const D2D1_ROUNDED_RECT*,
                                        ID2D1RoundedRectangleGeometry** roundedRectangleGeometry) {
    return NotImplemented(roundedRectangleGeometry);
}

HRESULT Factory::CreateEllipseGeometry(const D2D1_ELLIPSE*,
                                       ID2D1EllipseGeometry** ellipseGeometry) {
    return NotImplemented(ellipseGeometry);
}

HRESULT Factory::CreateGeometryGroup(D2D1_FILL_MODE, ID2D1Geometry**, UINT32,
                                     ID2D1GeometryGroup** geometryGroup) {
    return NotImplemented(geometryGroup);
}

HRESULT Factory::CreateTransformedGeometry(ID2D1Geometry*, const D2D1_MATRIX_3X2_F*,
                                           ID2D1TransformedGeometry** transformedGeometry) {
    return NotImplemented(transformedGeometry);
}

// Journal: "CreatePathGeometry", no values.
HRESULT Factory::CreatePathGeometry(ID2D1PathGeometry** pathGeometry) {
    seam::Entry entry("CreatePathGeometry", this);
    HRESULT hr = S_OK;
    // This test comes before Fault(), so a call without an out pointer gets E_POINTER whatever
    // fault is set up.
    if (!pathGeometry) {
        hr = E_POINTER;
    } else {
        *pathGeometry = nullptr;
        // The out pointer is already null here, so a failure from this point on leaves no stale
        // pointer with the caller. On success the caller takes over the reference the new object
        // starts with, hence no AddRef.
        if (long injected = entry.Fault()) {
            hr = injected;
        } else if (PathGeometry* geometry = new (std::nothrow) PathGeometry(this)) {
            *pathGeometry = geometry;
        } else {
            // The nothrow new gives null instead of throwing, which keeps exceptions from crossing
            // the COM boundary.
            hr = E_OUTOFMEMORY;
        }
    }
    return entry.Return(hr);
}

HRESULT Factory::CreateStrokeStyle(const D2D1_STROKE_STYLE_PROPERTIES*, const FLOAT*, UINT32,
                                   ID2D1StrokeStyle** strokeStyle) {
    return NotImplemented(strokeStyle);
}

HRESULT Factory::CreateDrawingStateBlock(const D2D1_DRAWING_STATE_DESCRIPTION*,
                                         IDWriteRenderingParams*,
                                         ID2D1DrawingStateBlock** drawingStateBlock) {
    return NotImplemented(drawingStateBlock);
}

HRESULT Factory::CreateWicBitmapRenderTarget(IWICBitmap*, const D2D1_RENDER_TARGET_PROPERTIES*,
                                             ID2D1RenderTarget** renderTarget) {
    return NotImplemented(renderTarget);
}

// Journal: "CreateHwndRenderTarget", values pixelSize.width, pixelSize.height,
// presentOptions (when the window properties are given); text "type= format= alpha= dpiX=
// dpiY= usage= minLevel=" from the render-target properties (or "properties=null"), and
// "hwndProperties=null" when those are missing.
HRESULT Factory::CreateHwndRenderTarget(
    const D2D1_RENDER_TARGET_PROPERTIES* renderTargetProperties,
    const D2D1_HWND_RENDER_TARGET_PROPERTIES* hwndRenderTargetProperties,
    ID2D1HwndRenderTarget** hwndRenderTarget) {
    seam::Entry entry("CreateHwndRenderTarget", this);
    // Both property blocks are noted before they are checked, so a call that fails still shows
    // what it was given.
    if (const D2D1_RENDER_TARGET_PROPERTIES* p = renderTargetProperties)
        entry.Notef("type=%u format=%u alpha=%u dpiX=%g dpiY=%g usage=%u minLevel=%u",
                    unsigned(p->type), unsigned(p->pixelFormat.format),
                    unsigned(p->pixelFormat.alphaMode), p->dpiX, p->dpiY, unsigned(p->usage),
                    unsigned(p->minLevel));
    else
        entry.Note("properties=null");
    if (const D2D1_HWND_RENDER_TARGET_PROPERTIES* h = hwndRenderTargetProperties)
        entry.Arg(h->pixelSize)
            .Value(h->presentOptions)
            .Notef(" hwnd=%p", static_cast<void*>(h->hwnd));
    else
        entry.Note(" hwndProperties=null");
    HRESULT hr = S_OK;
    if (!hwndRenderTarget) {
        hr = E_POINTER;
    } else {
        *hwndRenderTarget = nullptr;
        // An injected fault wins over missing properties. Both pointers are tested before they are
        // dereferenced, and the d2d:: qualifier is needed because the bare name would find this
        // method instead of the free function.
        if (long injected = entry.Fault())
            hr = injected;
        else if (!renderTargetProperties || !hwndRenderTargetProperties)
            hr = E_INVALIDARG;
        else
            hr = d2d::CreateHwndRenderTarget(this, *renderTargetProperties,
                                             *hwndRenderTargetProperties, hwndRenderTarget);
    }
    return entry.Return(hr);
}

HRESULT Factory::CreateDxgiSurfaceRenderTarget(IDXGISurface*, const D2D1_RENDER_TARGET_PROPERTIES*,
                                               ID2D1RenderTarget** renderTarget) {
    return NotImplemented(renderTarget);
}

HRESULT Factory::CreateDCRenderTarget(const D2D1_RENDER_TARGET_PROPERTIES*,
                                      ID2D1DCRenderTarget** dcRenderTarget) {
    return NotImplemented(dcRenderTarget);
}

// Fills in the unknown parts of a pixel format and refuses what cannot be drawn. With a default of
// IGNORE, {UNKNOWN, UNKNOWN} becomes {B8G8R8A8_UNORM, IGNORE}; bitmaps pass PREMULTIPLIED as their
// default. On false, *out is left unwritten.
bool ResolvePixelFormat(const D2D1_PIXEL_FORMAT& requested, D2D1_ALPHA_MODE defaultAlpha,
                        D2D1_PIXEL_FORMAT* out) {
    if (requested.format != DXGI_FORMAT_UNKNOWN && requested.format != DXGI_FORMAT_B8G8R8A8_UNORM)
        return false;
    D2D1_ALPHA_MODE alpha =
        requested.alphaMode == D2D1_ALPHA_MODE_UNKNOWN ? defaultAlpha : requested.alphaMode;
    // The test runs on the resolved mode, so straight alpha is refused and a bad default would be
    // too.
    if (alpha != D2D1_ALPHA_MODE_PREMULTIPLIED && alpha != D2D1_ALPHA_MODE_IGNORE)
        return false;
    *out = D2D1_PIXEL_FORMAT{DXGI_FORMAT_B8G8R8A8_UNORM, alpha};
    return true;
}

} // namespace platform::d2d

using platform::d2d::Factory;

// Journal: "D2D1CreateFactory", values factoryType, then debugLevel when options are given
// (text "options=null" otherwise); object null.
extern "C" HRESULT WINAPI D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, REFIID riid,
                                            const D2D1_FACTORY_OPTIONS* pFactoryOptions,
                                            void** ppIFactory) {
    // No factory exists yet, so the entry has no object to name.
    platform::seam::Entry entry("D2D1CreateFactory", nullptr);
    entry.Value(factoryType);
    if (pFactoryOptions)
        entry.Value(pFactoryOptions->debugLevel);
    else
        entry.Note("options=null");
    HRESULT hr = S_OK;
    if (!ppIFactory) {
        hr = E_POINTER;
    } else {
        *ppIFactory = nullptr;
        if (long injected = entry.Fault()) {
            hr = injected;
        } else if (factoryType != D2D1_FACTORY_TYPE_SINGLE_THREADED &&
                   factoryType != D2D1_FACTORY_TYPE_MULTI_THREADED) {
            hr = E_INVALIDARG;
        } else if (pFactoryOptions && static_cast<UINT32>(pFactoryOptions->debugLevel) >
                                          static_cast<UINT32>(D2D1_DEBUG_LEVEL_INFORMATION)) {
            // The casts make a negative level such as -1 into 4294967295, so this one comparison
            // refuses values beyond either end of the range.
            hr = E_INVALIDARG;
        } else if (Factory* factory = new (std::nothrow) Factory(factoryType)) {
            // A successful QueryInterface adds the caller's reference, taking the count from 1 to
            // 2.
            hr = factory->QueryInterface(riid, ppIFactory);
            // Drops the creation reference: the caller is left with the only one, or, if the
            // interface was refused, the factory is destroyed here.
            factory->Release();
        } else {
            hr = E_OUTOFMEMORY;
        }
    }
    return entry.Return(hr);
}

extern "C" void WINAPI D2D1MakeRotateMatrix(FLOAT angle, D2D1_POINT_2F center,
                                            D2D1_MATRIX_3X2_F* matrix) {
    if (!matrix)
        return;
    // Degrees, clockwise on a y-down screen, about the centre.
    const double radians = static_cast<double>(angle) * 3.14159265358979323846 / 180.0;
    // The angle is worked out in double and narrowed only at the end, which keeps rounding small.
    const FLOAT c = static_cast<FLOAT>(std::cos(radians));
    const FLOAT s = static_cast<FLOAT>(std::sin(radians));
    matrix->_11 = c;
    matrix->_12 = s;
    matrix->_21 = -s;
    matrix->_22 = c;
    // The offsets make the centre map to itself. For 90 degrees about (10, 0), c is about 0 and s
    // is 1, giving offsets (10, -10): (10, 0) stays put and (11, 0) goes to (10, 1), which is
    // downwards on screen.
    matrix->_31 = center.x - center.x * c + center.y * s;
    matrix->_32 = center.y - center.x * s - center.y * c;
}

// Shifts x by (y - center.y) * tan(angleX) and y by (x - center.x) * tan(angleY), so lines through
// the centre parallel to an axis keep their place along that axis's shift.
extern "C" void WINAPI D2D1MakeSkewMatrix(FLOAT angleX, FLOAT angleY, D2D1_POINT_2F center,
                                          D2D1_MATRIX_3X2_F* matrix) {
    if (!matrix)
        return;
    const double toRadians = 3.14159265358979323846 / 180.0;
    const FLOAT tx = static_cast<FLOAT>(std::tan(angleX * toRadians));
    const FLOAT ty = static_cast<FLOAT>(std::tan(angleY * toRadians));
    matrix->_11 = 1.0f;
    // Points are row vectors, so _12 is the share of x that goes into the new y, and _21 the share
    // of y that goes into the new x.
    matrix->_12 = ty;
    matrix->_21 = tx;
    matrix->_22 = 1.0f;
    // With angleX 45 and a centre at y = 10, tx is 1 and this is -10, so the point (0, 30) moves
    // to x = 20.
    matrix->_31 = -center.y * tx;
    matrix->_32 = -center.x * ty;
}

// Tests the 2x2 part alone, since a translation can always be undone. A null matrix counts as not
// invertible.
extern "C" BOOL WINAPI D2D1IsMatrixInvertible(const D2D1_MATRIX_3X2_F* matrix) {
    if (!matrix)
        return FALSE;
    // The product of two floats fits exactly in a double and cannot overflow there. For 2, 4, 1, 2
    // this gives 2*2 - 4*1 = 0, so that matrix is refused.
    const double det = double(matrix->_11) * matrix->_22 - double(matrix->_12) * matrix->_21;
    // A NaN or infinite entry ends up as a non-finite determinant. There is no tolerance: a tiny
    // non-zero value still passes.
    return std::isfinite(det) && det != 0.0 ? TRUE : FALSE;
}

// Inverts in place. The check also covers null, and on FALSE the matrix keeps its old values.
extern "C" BOOL WINAPI D2D1InvertMatrix(D2D1_MATRIX_3X2_F* matrix) {
    if (!D2D1IsMatrixInvertible(matrix))
        return FALSE;
    // All six values are copied first, because the writes below overwrite entries that later
    // formulas still need.
    const double a = matrix->_11, b = matrix->_12, c = matrix->_21, d = matrix->_22;
    const double x = matrix->_31, y = matrix->_32;
    const double det = a * d - b * c;
    matrix->_11 = static_cast<FLOAT>(d / det);
    matrix->_12 = static_cast<FLOAT>(-b / det);
    matrix->_21 = static_cast<FLOAT>(-c / det);
    matrix->_22 = static_cast<FLOAT>(a / det);
    // The new offset is the old one negated and passed through the inverted 2x2 part. For scale 2
    // and offset (10, 20), det is 4 and the result is (-5, -10).
    matrix->_31 = static_cast<FLOAT>((c * y - d * x) / det);
    matrix->_32 = static_cast<FLOAT>((b * x - a * y) / det);
    return TRUE;
}
