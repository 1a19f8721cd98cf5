// The objects of the Direct2D layer: the factory, render targets on cairo image surfaces,
// bitmaps, solid-colour brushes and path geometries, with their create functions.
// Internal to the platform layer.
//
// How the pieces relate:
// - Every resource keeps one reference to the factory that made it (GetFactory).
// - A render target draws through one cairo context on one image surface (ARGB32, that is
//   premultiplied B8G8R8A8 in memory). The context lives as long as the surface, so a
//   drawing call costs no allocation of ours.
// - Device resources (brushes, bitmaps) carry the id of the device that made them: a
//   window render target makes a device, its compatible targets share it. Using one on a
//   target of another device fails the frame with D2DERR_WRONG_RESOURCE_DOMAIN.
// - A bitmap render target and its bitmap share the surface: what the target draws is the
//   bitmap's content, and the bitmap outlives the target if someone holds it.
// - Every device has a pool of released surfaces (SurfacePool), held by the window target
//   and by everything made on its device. A bitmap keeps the box of pixels it may have
//   drawn on; when it dies its surface goes back to the pool with that box, and the next
//   surface of the same size is that one with the box cleared.
#pragma once

#include <d2d1.h>
#include <d2derr.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "common/com_object.h"
#include "common/seam.h"

namespace platform::seam {

// Journal fields of the Direct2D structures, in declaration order.
template <> struct Fields<D2D1_POINT_2F> {
    static void Put(Entry& e, const D2D1_POINT_2F& p) { e.Values({p.x, p.y}); }
};
template <> struct Fields<D2D1_RECT_F> {
    static void Put(Entry& e, const D2D1_RECT_F& r) {
        e.Values({r.left, r.top, r.right, r.bottom});
    }
};
template <> struct Fields<D2D1_SIZE_F> {
    static void Put(Entry& e, const D2D1_SIZE_F& s) { e.Values({s.width, s.height}); }
};
template <> struct Fields<D2D1_SIZE_U> {
    static void Put(Entry& e, const D2D1_SIZE_U& s) {
        e.Values({double(s.width), double(s.height)});
    }
};
template <> struct Fields<D2D1_COLOR_F> {
    static void Put(Entry& e, const D2D1_COLOR_F& c) { e.Values({c.r, c.g, c.b, c.a}); }
};
template <> struct Fields<D2D1_MATRIX_3X2_F> {
    static void Put(Entry& e, const D2D1_MATRIX_3X2_F& m) {
        e.Values({m._11, m._12, m._21, m._22, m._31, m._32});
    }
};
template <> struct Fields<D2D1_ELLIPSE> {
    static void Put(Entry& e, const D2D1_ELLIPSE& el) {
        e.Arg(el.point).Values({el.radiusX, el.radiusY});
    }
};
template <> struct Fields<D2D1_ROUNDED_RECT> {
    static void Put(Entry& e, const D2D1_ROUNDED_RECT& rr) {
        e.Arg(rr.rect).Values({rr.radiusX, rr.radiusY});
    }
};

} // namespace platform::seam

namespace platform::d2d {

// The largest bitmap, in pixels along either axis, that every target accepts
// (GetMaximumBitmapSize); a target or bitmap over it fails to be made.
constexpr UINT32 kMaxBitmapSize = 16384;
// The DPI of a target whose properties leave it at 0, as on a desktop at 100 %.
constexpr float kDefaultDpi = 96.0f;

template <class... T> inline bool AllFinite(T... values) {
    return (std::isfinite(static_cast<double>(values)) && ...);
}
inline bool Finite(const D2D1_RECT_F& r) {
    return AllFinite(r.left, r.top, r.right, r.bottom);
}
inline bool Finite(const D2D1_POINT_2F& p) {
    return AllFinite(p.x, p.y);
}

// A colour component as cairo takes it: NaN counts as 0 and everything is clamped to [0, 1].
inline double Unit(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0) : 0.0;
}

// ---------------------------------------------------------------------------------------
// Surfaces (surface.cpp)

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

// Makes an ARGB32 image surface of the given size, fully transparent, or returns the
// failure: sizes over the maximum give D2DERR_MAX_TEXTURE_SIZE_EXCEEDED, an allocation
// failure E_OUTOFMEMORY. A zero width or height is allowed and gives a surface with no
// pixels.
HRESULT MakeSurface(UINT32 width, UINT32 height, cairo_surface_t** surface);

// Sets the pixels of `box` (clipped to the surface) to transparent black.
void ClearPixels(cairo_surface_t* surface, const PixelBox& box);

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
    // transparent; without, the caller overwrites every pixel and old content may remain.
    // With `stale`, clearing is left to the caller: every pixel outside *stale is
    // transparent black, and the ones inside may hold the surface's last content. Asking
    // for a size the pool holds none of lets go of every surface it holds.
    HRESULT Acquire(UINT32 width, UINT32 height, bool clear, cairo_surface_t** surface,
                    PixelBox* stale = nullptr);

    // Takes back the reference to `surface`, whose pixels outside `drawn` are all
    // transparent black. A surface referenced elsewhere, or too small, is only released.
    void Recycle(cairo_surface_t* surface, const PixelBox& drawn);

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
};

// ---------------------------------------------------------------------------------------
// Resource base

using DeviceId = uint64_t;
DeviceId NewDeviceId();

template <class Interface> class Resource : public ComObject<Interface> {
public:
    Resource(const char* interfaceName, ID2D1Factory* factory)
        : ComObject<Interface>(interfaceName), m_factory(factory) {
        if (m_factory)
            m_factory->AddRef();
    }
    ~Resource() override {
        if (m_factory)
            m_factory->Release();
    }

    void STDMETHODCALLTYPE GetFactory(ID2D1Factory** factory) const override {
        if (!factory)
            return;
        *factory = m_factory;
        if (m_factory)
            m_factory->AddRef();
    }

    ID2D1Factory* factory() const { return m_factory; }

private:
    ID2D1Factory* m_factory;
};

// ---------------------------------------------------------------------------------------
// Factory (factory.cpp)

class Factory final : public ComObject<ID2D1Factory> {
public:
    explicit Factory(D2D1_FACTORY_TYPE type);

    // Single- and multi-threaded factories behave alike: every object of this layer is
    // used on the thread that paints.
    D2D1_FACTORY_TYPE type() const { return m_type; }

    STDMETHOD(ReloadSystemMetrics)() override;
    STDMETHOD_(void, GetDesktopDpi)(FLOAT* dpiX, FLOAT* dpiY) override;
    STDMETHOD(CreateRectangleGeometry)
    (const D2D1_RECT_F* rectangle, ID2D1RectangleGeometry** rectangleGeometry) override;
    STDMETHOD(CreateRoundedRectangleGeometry)
    (const D2D1_ROUNDED_RECT* roundedRectangle,
     ID2D1RoundedRectangleGeometry** roundedRectangleGeometry) override;
    STDMETHOD(CreateEllipseGeometry)
    (const D2D1_ELLIPSE* ellipse, ID2D1EllipseGeometry** ellipseGeometry) override;
    STDMETHOD(CreateGeometryGroup)
    (D2D1_FILL_MODE fillMode, ID2D1Geometry** geometries, UINT32 geometriesCount,
     ID2D1GeometryGroup** geometryGroup) override;
    STDMETHOD(CreateTransformedGeometry)
    (ID2D1Geometry* sourceGeometry, const D2D1_MATRIX_3X2_F* transform,
     ID2D1TransformedGeometry** transformedGeometry) override;
    STDMETHOD(CreatePathGeometry)(ID2D1PathGeometry** pathGeometry) override;
    STDMETHOD(CreateStrokeStyle)
    (const D2D1_STROKE_STYLE_PROPERTIES* strokeStyleProperties, const FLOAT* dashes,
     UINT32 dashesCount, ID2D1StrokeStyle** strokeStyle) override;
    STDMETHOD(CreateDrawingStateBlock)
    (const D2D1_DRAWING_STATE_DESCRIPTION* drawingStateDescription,
     IDWriteRenderingParams* textRenderingParams,
     ID2D1DrawingStateBlock** drawingStateBlock) override;
    STDMETHOD(CreateWicBitmapRenderTarget)
    (IWICBitmap* target, const D2D1_RENDER_TARGET_PROPERTIES* renderTargetProperties,
     ID2D1RenderTarget** renderTarget) override;
    STDMETHOD(CreateHwndRenderTarget)
    (const D2D1_RENDER_TARGET_PROPERTIES* renderTargetProperties,
     const D2D1_HWND_RENDER_TARGET_PROPERTIES* hwndRenderTargetProperties,
     ID2D1HwndRenderTarget** hwndRenderTarget) override;
    STDMETHOD(CreateDxgiSurfaceRenderTarget)
    (IDXGISurface* dxgiSurface, const D2D1_RENDER_TARGET_PROPERTIES* renderTargetProperties,
     ID2D1RenderTarget** renderTarget) override;
    STDMETHOD(CreateDCRenderTarget)
    (const D2D1_RENDER_TARGET_PROPERTIES* renderTargetProperties,
     ID2D1DCRenderTarget** dcRenderTarget) override;

protected:
    bool HasInterface(REFIID iid) const override;

private:
    D2D1_FACTORY_TYPE m_type;
};

// ---------------------------------------------------------------------------------------
// Brushes (brush.cpp)

class SolidColorBrush final : public Resource<ID2D1SolidColorBrush> {
public:
    SolidColorBrush(ID2D1Factory* factory, DeviceId device, const D2D1_COLOR_F& color,
                    const D2D1_BRUSH_PROPERTIES* properties);

    STDMETHOD_(void, SetOpacity)(FLOAT opacity) override;
    STDMETHOD_(void, SetTransform)(const D2D1_MATRIX_3X2_F* transform) override;
    STDMETHOD_(FLOAT, GetOpacity)() const override;
    STDMETHOD_(void, GetTransform)(D2D1_MATRIX_3X2_F* transform) const override;
    STDMETHOD_(void, SetColor)(const D2D1_COLOR_F* color) override;
    STDMETHOD_(D2D1_COLOR_F, GetColor)() const override;

    DeviceId device() const { return m_device; }
    // Makes the brush the source of `cr`: its colour with its alpha times its opacity.
    void ApplyTo(cairo_t* cr) const { cairo_set_source_rgba(cr, m_r, m_g, m_b, m_a); }
    // Whatever it paints with full coverage comes out as its own colour.
    bool Opaque() const { return m_a >= 1.0; }

protected:
    bool HasInterface(REFIID iid) const override;

private:
    void Update();

    DeviceId m_device;
    D2D1_COLOR_F m_color;
    FLOAT m_opacity = 1.0f;
    D2D1_MATRIX_3X2_F m_transform;
    double m_r = 0, m_g = 0, m_b = 0, m_a = 0; // what cairo draws with, screened
};

// ---------------------------------------------------------------------------------------
// Bitmaps (bitmap.cpp)

class Bitmap final : public Resource<ID2D1Bitmap> {
public:
    // Adopts one reference to `surface`, an ARGB32 image surface whose pixels outside
    // `drawn` are transparent black. `pool` (which may be null) is the device's: the bitmap
    // holds a reference to it, takes its averaged copies from it and gives every surface
    // back to it when it dies.
    Bitmap(ID2D1Factory* factory, DeviceId device, SurfacePool* pool, cairo_surface_t* surface,
           const PixelBox& drawn, FLOAT dpiX, FLOAT dpiY, D2D1_ALPHA_MODE alphaMode);
    ~Bitmap() override;

    STDMETHOD_(D2D1_SIZE_F, GetSize)() const override;
    STDMETHOD_(D2D1_SIZE_U, GetPixelSize)() const override;
    STDMETHOD_(D2D1_PIXEL_FORMAT, GetPixelFormat)() const override;
    STDMETHOD_(void, GetDpi)(FLOAT* dpiX, FLOAT* dpiY) const override;
    STDMETHOD(CopyFromBitmap)
    (const D2D1_POINT_2U* destPoint, ID2D1Bitmap* bitmap, const D2D1_RECT_U* srcRect) override;
    STDMETHOD(CopyFromRenderTarget)
    (const D2D1_POINT_2U* destPoint, ID2D1RenderTarget* renderTarget,
     const D2D1_RECT_U* srcRect) override;
    STDMETHOD(CopyFromMemory)
    (const D2D1_RECT_U* dstRect, const void* srcData, UINT32 pitch) override;

    DeviceId device() const { return m_device; }
    cairo_surface_t* surface() const { return m_surface; }
    // What drawing reads: the surface itself, or for a bitmap whose alpha is ignored a view
    // of the same pixels in which every pixel is opaque.
    cairo_surface_t* source();
    int width() const { return m_width; }
    int height() const { return m_height; }
    FLOAT dpiX() const { return m_dpiX; }
    FLOAT dpiY() const { return m_dpiY; }
    void SetDpi(FLOAT dpiX, FLOAT dpiY) {
        m_dpiX = dpiX;
        m_dpiY = dpiY;
    }

    // Called by the bitmap render target whenever it draws: a scaled copy made before is
    // stale from then on.
    void MarkChanged() { ++m_version; }
    // The pixels of `box` (device pixels, within the bitmap) may no longer be transparent.
    void Drew(const PixelBox& box) { m_drawn.Add(box); }
    // Every pixel is transparent black again.
    void Cleared() { m_drawn = m_stale = PixelBox(); }

    // A bitmap on a surface from the pool may start with the surface's last content left
    // in a box, which counts as transparent black: clearing it waits for the first drawing
    // or reading, and a first opaque fill over most of it clears only what lies outside.
    void SetStale(const PixelBox& box) { m_stale = box; }
    const PixelBox& stale() const { return m_stale; }
    // Clears what is left, before anything draws over it or reads it.
    void Settle() {
        if (!m_stale.Empty()) {
            ClearPixels(m_surface, m_stale);
            m_stale = PixelBox();
        }
    }
    // Clears what is left outside `covered`, which the caller is about to cover with opaque
    // pixels; what lies inside stays noted until DropStale (or Settle, should that fail).
    void SettleOutside(const PixelBox& covered);
    // What was left is gone: painted over, or cleared with everything else.
    void DropStale() { m_stale = PixelBox(); }
    // The box outside of which every pixel is transparent black.
    const PixelBox& drawn() const { return m_drawn; }
    // The same for what drawing reads, `pixels` being source() or an averaged copy: with
    // alpha ignored every pixel counts.
    PixelBox Content(cairo_surface_t* pixels) const {
        if (m_alphaMode == D2D1_ALPHA_MODE_IGNORE)
            return pixels == m_cache ? PixelBox::Whole(m_cacheWidth, m_cacheHeight)
                                     : PixelBox::Whole(m_width, m_height);
        return pixels == m_cache ? m_cacheDrawn : m_drawn;
    }

    // The content averaged down to `width` x `height` pixels (each no larger than the
    // bitmap's), every source pixel weighted by the area it covers, so that an edge drawn
    // at 4x comes out as its exact coverage. Made on the first request for a size and kept
    // until the content or the size changes. Null when it cannot be made.
    cairo_surface_t* Downscaled(int width, int height);

protected:
    bool HasInterface(REFIID iid) const override;

private:
    void DropCache();

    DeviceId m_device;
    SurfacePool* m_pool;
    cairo_surface_t* m_surface;
    PixelBox m_drawn;
    PixelBox m_stale;
    int m_width;
    int m_height;
    FLOAT m_dpiX;
    FLOAT m_dpiY;
    D2D1_ALPHA_MODE m_alphaMode;
    uint64_t m_version = 0;

    cairo_surface_t* m_cache = nullptr;
    PixelBox m_cacheDrawn;
    int m_cacheWidth = 0;
    int m_cacheHeight = 0;
    uint64_t m_cacheVersion = 0;
    cairo_surface_t* m_opaqueView = nullptr;
};

// ---------------------------------------------------------------------------------------
// Geometries (geometry.cpp)

class PathGeometry final : public Resource<ID2D1PathGeometry> {
public:
    explicit PathGeometry(ID2D1Factory* factory);

    STDMETHOD(GetBounds)
    (const D2D1_MATRIX_3X2_F* worldTransform, D2D1_RECT_F* bounds) const override;
    STDMETHOD(GetWidenedBounds)
    (FLOAT strokeWidth, ID2D1StrokeStyle* strokeStyle, const D2D1_MATRIX_3X2_F* worldTransform,
     FLOAT flatteningTolerance, D2D1_RECT_F* bounds) const override;
    STDMETHOD(StrokeContainsPoint)
    (D2D1_POINT_2F point, FLOAT strokeWidth, ID2D1StrokeStyle* strokeStyle,
     const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance,
     BOOL* contains) const override;
    STDMETHOD(FillContainsPoint)
    (D2D1_POINT_2F point, const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance,
     BOOL* contains) const override;
    STDMETHOD(CompareWithGeometry)
    (ID2D1Geometry* inputGeometry, const D2D1_MATRIX_3X2_F* inputGeometryTransform,
     FLOAT flatteningTolerance, D2D1_GEOMETRY_RELATION* relation) const override;
    STDMETHOD(Simplify)
    (D2D1_GEOMETRY_SIMPLIFICATION_OPTION simplificationOption,
     const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance,
     ID2D1SimplifiedGeometrySink* geometrySink) const override;
    STDMETHOD(Tessellate)
    (const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance,
     ID2D1TessellationSink* tessellationSink) const override;
    STDMETHOD(CombineWithGeometry)
    (ID2D1Geometry* inputGeometry, D2D1_COMBINE_MODE combineMode,
     const D2D1_MATRIX_3X2_F* inputGeometryTransform, FLOAT flatteningTolerance,
     ID2D1SimplifiedGeometrySink* geometrySink) const override;
    STDMETHOD(Outline)
    (const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance,
     ID2D1SimplifiedGeometrySink* geometrySink) const override;
    STDMETHOD(ComputeArea)
    (const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance,
     FLOAT* area) const override;
    STDMETHOD(ComputeLength)
    (const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance,
     FLOAT* length) const override;
    STDMETHOD(ComputePointAtLength)
    (FLOAT length, const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance,
     D2D1_POINT_2F* point, D2D1_POINT_2F* unitTangentVector) const override;
    STDMETHOD(Widen)
    (FLOAT strokeWidth, ID2D1StrokeStyle* strokeStyle, const D2D1_MATRIX_3X2_F* worldTransform,
     FLOAT flatteningTolerance, ID2D1SimplifiedGeometrySink* geometrySink) const override;
    STDMETHOD(Open)(ID2D1GeometrySink** geometrySink) override;
    STDMETHOD(Stream)(ID2D1GeometrySink* geometrySink) const override;
    STDMETHOD(GetSegmentCount)(UINT32* count) const override;
    STDMETHOD(GetFigureCount)(UINT32* count) const override;

    // One figure as the sink received it. A figure with a point that is not finite is kept
    // (it counts) but never drawn.
    struct Figure {
        std::vector<D2D1_POINT_2F> points;
        bool filled = true;
        bool closed = false;
        bool finite = true;
    };
    enum class State { Empty, Open, Closed };

    State state() const { return m_state; }
    D2D1_FILL_MODE fillMode() const { return m_fillMode; }
    // Adds the figures to the current path of `cr`, in its user space: only the filled ones
    // when `forFill`, and open figures stay open for strokes.
    void AppendTo(cairo_t* cr, bool forFill) const;

protected:
    bool HasInterface(REFIID iid) const override;

private:
    friend class GeometrySink;

    State m_state = State::Empty;
    D2D1_FILL_MODE m_fillMode = D2D1_FILL_MODE_ALTERNATE;
    std::vector<Figure> m_figures;
    UINT32 m_segments = 0;
};

// The sink of one Open: it holds a reference to its geometry, so either may be released first.
class GeometrySink final : public ComObject<ID2D1GeometrySink> {
public:
    explicit GeometrySink(PathGeometry* geometry);
    ~GeometrySink() override;

    STDMETHOD_(void, SetFillMode)(D2D1_FILL_MODE fillMode) override;
    STDMETHOD_(void, SetSegmentFlags)(D2D1_PATH_SEGMENT vertexFlags) override;
    STDMETHOD_(void, BeginFigure)(D2D1_POINT_2F startPoint, D2D1_FIGURE_BEGIN figureBegin) override;
    STDMETHOD_(void, AddLines)(const D2D1_POINT_2F* points, UINT32 pointsCount) override;
    STDMETHOD_(void, AddBeziers)(const D2D1_BEZIER_SEGMENT* beziers, UINT32 beziersCount) override;
    STDMETHOD_(void, EndFigure)(D2D1_FIGURE_END figureEnd) override;
    STDMETHOD(Close)() override;
    STDMETHOD_(void, AddLine)(D2D1_POINT_2F point) override;
    STDMETHOD_(void, AddBezier)(const D2D1_BEZIER_SEGMENT* bezier) override;
    STDMETHOD_(void, AddQuadraticBezier)(const D2D1_QUADRATIC_BEZIER_SEGMENT* bezier) override;
    STDMETHOD_(void, AddQuadraticBeziers)
    (const D2D1_QUADRATIC_BEZIER_SEGMENT* beziers, UINT32 beziersCount) override;
    STDMETHOD_(void, AddArc)(const D2D1_ARC_SEGMENT* arc) override;

protected:
    bool HasInterface(REFIID iid) const override;

private:
    void Fail(HRESULT hr) {
        if (SUCCEEDED(m_error))
            m_error = hr;
    }
    void AddPoint(D2D1_POINT_2F point);

    PathGeometry* m_geometry;
    bool m_inFigure = false;
    bool m_closed = false;
    HRESULT m_error = S_OK;
};

// ---------------------------------------------------------------------------------------
// Render targets (render_target.cpp, hwnd_render_target.cpp, bitmap_render_target.cpp)

// What a new render target starts with.
struct TargetSetup {
    ID2D1Factory* factory = nullptr;
    DeviceId device = 0;
    cairo_surface_t* surface = nullptr; // adopted
    SurfacePool* pool = nullptr;        // the device's; the target takes a reference
    FLOAT dpiX = kDefaultDpi;
    FLOAT dpiY = kDefaultDpi;
    D2D1_ALPHA_MODE alphaMode = D2D1_ALPHA_MODE_PREMULTIPLIED;
    Bitmap* bitmap = nullptr; // the bitmap of a bitmap target, one reference adopted
};

// Everything of ID2D1RenderTarget, shared by the window and the bitmap targets; defined in
// render_target.cpp for the two interfaces below.
template <class Interface> class RenderTarget : public Resource<Interface> {
public:
    STDMETHOD(CreateBitmap)
    (D2D1_SIZE_U size, const void* srcData, UINT32 pitch,
     const D2D1_BITMAP_PROPERTIES* bitmapProperties, ID2D1Bitmap** bitmap) override;
    STDMETHOD(CreateBitmapFromWicBitmap)
    (IWICBitmapSource* wicBitmapSource, const D2D1_BITMAP_PROPERTIES* bitmapProperties,
     ID2D1Bitmap** bitmap) override;
    STDMETHOD(CreateSharedBitmap)
    (REFIID riid, void* data, const D2D1_BITMAP_PROPERTIES* bitmapProperties,
     ID2D1Bitmap** bitmap) override;
    STDMETHOD(CreateBitmapBrush)
    (ID2D1Bitmap* bitmap, const D2D1_BITMAP_BRUSH_PROPERTIES* bitmapBrushProperties,
     const D2D1_BRUSH_PROPERTIES* brushProperties, ID2D1BitmapBrush** bitmapBrush) override;
    STDMETHOD(CreateSolidColorBrush)
    (const D2D1_COLOR_F* color, const D2D1_BRUSH_PROPERTIES* brushProperties,
     ID2D1SolidColorBrush** solidColorBrush) override;
    STDMETHOD(CreateGradientStopCollection)
    (const D2D1_GRADIENT_STOP* gradientStops, UINT32 gradientStopsCount,
     D2D1_GAMMA colorInterpolationGamma, D2D1_EXTEND_MODE extendMode,
     ID2D1GradientStopCollection** gradientStopCollection) override;
    STDMETHOD(CreateLinearGradientBrush)
    (const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES* linearGradientBrushProperties,
     const D2D1_BRUSH_PROPERTIES* brushProperties,
     ID2D1GradientStopCollection* gradientStopCollection,
     ID2D1LinearGradientBrush** linearGradientBrush) override;
    STDMETHOD(CreateRadialGradientBrush)
    (const D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES* radialGradientBrushProperties,
     const D2D1_BRUSH_PROPERTIES* brushProperties,
     ID2D1GradientStopCollection* gradientStopCollection,
     ID2D1RadialGradientBrush** radialGradientBrush) override;
    STDMETHOD(CreateCompatibleRenderTarget)
    (const D2D1_SIZE_F* desiredSize, const D2D1_SIZE_U* desiredPixelSize,
     const D2D1_PIXEL_FORMAT* desiredFormat, D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS options,
     ID2D1BitmapRenderTarget** bitmapRenderTarget) override;
    STDMETHOD(CreateLayer)(const D2D1_SIZE_F* size, ID2D1Layer** layer) override;
    STDMETHOD(CreateMesh)(ID2D1Mesh** mesh) override;
    STDMETHOD_(void, DrawLine)
    (D2D1_POINT_2F point0, D2D1_POINT_2F point1, ID2D1Brush* brush, FLOAT strokeWidth,
     ID2D1StrokeStyle* strokeStyle) override;
    STDMETHOD_(void, DrawRectangle)
    (const D2D1_RECT_F* rect, ID2D1Brush* brush, FLOAT strokeWidth,
     ID2D1StrokeStyle* strokeStyle) override;
    STDMETHOD_(void, FillRectangle)(const D2D1_RECT_F* rect, ID2D1Brush* brush) override;
    STDMETHOD_(void, DrawRoundedRectangle)
    (const D2D1_ROUNDED_RECT* roundedRect, ID2D1Brush* brush, FLOAT strokeWidth,
     ID2D1StrokeStyle* strokeStyle) override;
    STDMETHOD_(void, FillRoundedRectangle)
    (const D2D1_ROUNDED_RECT* roundedRect, ID2D1Brush* brush) override;
    STDMETHOD_(void, DrawEllipse)
    (const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush, FLOAT strokeWidth,
     ID2D1StrokeStyle* strokeStyle) override;
    STDMETHOD_(void, FillEllipse)(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush) override;
    STDMETHOD_(void, DrawGeometry)
    (ID2D1Geometry* geometry, ID2D1Brush* brush, FLOAT strokeWidth,
     ID2D1StrokeStyle* strokeStyle) override;
    STDMETHOD_(void, FillGeometry)
    (ID2D1Geometry* geometry, ID2D1Brush* brush, ID2D1Brush* opacityBrush) override;
    STDMETHOD_(void, FillMesh)(ID2D1Mesh* mesh, ID2D1Brush* brush) override;
    STDMETHOD_(void, FillOpacityMask)
    (ID2D1Bitmap* opacityMask, ID2D1Brush* brush, D2D1_OPACITY_MASK_CONTENT content,
     const D2D1_RECT_F* destinationRectangle, const D2D1_RECT_F* sourceRectangle) override;
    STDMETHOD_(void, DrawBitmap)
    (ID2D1Bitmap* bitmap, const D2D1_RECT_F* destinationRectangle, FLOAT opacity,
     D2D1_BITMAP_INTERPOLATION_MODE interpolationMode, const D2D1_RECT_F* sourceRectangle) override;
    STDMETHOD_(void, DrawText)
    (const WCHAR* string, UINT32 stringLength, IDWriteTextFormat* textFormat,
     const D2D1_RECT_F* layoutRect, ID2D1Brush* defaultFillBrush, D2D1_DRAW_TEXT_OPTIONS options,
     DWRITE_MEASURING_MODE measuringMode) override;
    STDMETHOD_(void, DrawTextLayout)
    (D2D1_POINT_2F origin, IDWriteTextLayout* textLayout, ID2D1Brush* defaultFillBrush,
     D2D1_DRAW_TEXT_OPTIONS options) override;
    STDMETHOD_(void, DrawGlyphRun)
    (D2D1_POINT_2F baselineOrigin, const DWRITE_GLYPH_RUN* glyphRun, ID2D1Brush* foregroundBrush,
     DWRITE_MEASURING_MODE measuringMode) override;
    STDMETHOD_(void, SetTransform)(const D2D1_MATRIX_3X2_F* transform) override;
    STDMETHOD_(void, GetTransform)(D2D1_MATRIX_3X2_F* transform) const override;
    STDMETHOD_(void, SetAntialiasMode)(D2D1_ANTIALIAS_MODE antialiasMode) override;
    STDMETHOD_(D2D1_ANTIALIAS_MODE, GetAntialiasMode)() const override;
    STDMETHOD_(void, SetTextAntialiasMode)(D2D1_TEXT_ANTIALIAS_MODE textAntialiasMode) override;
    STDMETHOD_(D2D1_TEXT_ANTIALIAS_MODE, GetTextAntialiasMode)() const override;
    STDMETHOD_(void, SetTextRenderingParams)(IDWriteRenderingParams* textRenderingParams) override;
    STDMETHOD_(void, GetTextRenderingParams)
    (IDWriteRenderingParams** textRenderingParams) const override;
    STDMETHOD_(void, SetTags)(D2D1_TAG tag1, D2D1_TAG tag2) override;
    STDMETHOD_(void, GetTags)(D2D1_TAG* tag1, D2D1_TAG* tag2) const override;
    STDMETHOD_(void, PushLayer)
    (const D2D1_LAYER_PARAMETERS* layerParameters, ID2D1Layer* layer) override;
    STDMETHOD_(void, PopLayer)() override;
    STDMETHOD(Flush)(D2D1_TAG* tag1, D2D1_TAG* tag2) override;
    STDMETHOD_(void, SaveDrawingState)(ID2D1DrawingStateBlock* drawingStateBlock) const override;
    STDMETHOD_(void, RestoreDrawingState)(ID2D1DrawingStateBlock* drawingStateBlock) override;
    STDMETHOD_(void, PushAxisAlignedClip)
    (const D2D1_RECT_F* clipRect, D2D1_ANTIALIAS_MODE antialiasMode) override;
    STDMETHOD_(void, PopAxisAlignedClip)() override;
    STDMETHOD_(void, Clear)(const D2D1_COLOR_F* clearColor) override;
    STDMETHOD_(void, BeginDraw)() override;
    STDMETHOD(EndDraw)(D2D1_TAG* tag1, D2D1_TAG* tag2) override;
    STDMETHOD_(D2D1_PIXEL_FORMAT, GetPixelFormat)() const override;
    STDMETHOD_(void, SetDpi)(FLOAT dpiX, FLOAT dpiY) override;
    STDMETHOD_(void, GetDpi)(FLOAT* dpiX, FLOAT* dpiY) const override;
    STDMETHOD_(D2D1_SIZE_F, GetSize)() const override;
    STDMETHOD_(D2D1_SIZE_U, GetPixelSize)() const override;
    STDMETHOD_(UINT32, GetMaximumBitmapSize)() const override;
    STDMETHOD_(BOOL, IsSupported)
    (const D2D1_RENDER_TARGET_PROPERTIES* renderTargetProperties) const override;

    // S_OK when the cairo context could be made; the create functions check it.
    HRESULT ContextStatus() const;

protected:
    RenderTarget(const char* interfaceName, const TargetSetup& setup);
    ~RenderTarget() override;

    // The window target presents here; `hr` is the frame's result so far. Returns the
    // result EndDraw reports.
    virtual HRESULT Present(HRESULT hr) { return hr; }

    // Replaces the surface (a window target's Resize), keeping every drawing state.
    void ReplaceSurface(cairo_surface_t* surface);

    bool drawing() const { return m_drawing; }
    cairo_surface_t* surface() const { return m_surface; }
    int pixelWidth() const { return m_pixelWidth; }
    int pixelHeight() const { return m_pixelHeight; }
    D2D1_ALPHA_MODE alphaMode() const { return m_alphaMode; }
    Bitmap* ownBitmap() const { return m_bitmap; }
    // Whether every pixel is known to be opaque: the last Clear without a clip was opaque.
    bool opaque() const { return m_opaque; }
    void MarkOpaque() { m_opaque = true; }

private:
    // The first error of the frame wins; EndDraw reports it with the tags of that moment.
    void Fail(HRESULT hr) {
        if (SUCCEEDED(m_error)) {
            m_error = hr;
            m_errorTag1 = m_tag1;
            m_errorTag2 = m_tag2;
        }
    }
    // The gate of every drawing call: the target must be drawing and not in error. Returns
    // false, having noted any error, when the call must draw nothing.
    bool CanDraw() {
        if (!m_drawing) {
            Fail(D2DERR_WRONG_STATE);
            return false;
        }
        return SUCCEEDED(m_error);
    }
    // The brush of a drawing call, or null (with the frame failed) for a brush of another
    // device, of another implementation, or none.
    SolidColorBrush* UseBrush(ID2D1Brush* brush);
    // The geometry of a drawing call, or null (with the frame failed) for a geometry of
    // another factory or implementation, or one whose sink is not closed.
    PathGeometry* UseGeometry(ID2D1Geometry* geometry);
    // The common start of a call that draws a shape given by pointer (a rectangle, rounded
    // rectangle or ellipse), after its journal entry: the brush, then the shape's pointer,
    // then the target marked changed. The brush to draw with, or null (with the frame
    // failed where that is due) when the call draws nothing.
    SolidColorBrush* UseShape(ID2D1Brush* brush, const void* shape);
    // After cairo drew: a context in an error state is made anew and the frame fails.
    void Check();
    // Puts the current transform into the context before a primitive is drawn; false when
    // the transform maps everything onto a line or a point, so nothing would be drawn.
    bool UseTransform();
    void UpdateDeviceMatrix();
    void SetupContext();
    // Stroke or fill the current path; `bounds`, when given, is a box in user space that
    // holds the path (saving the walk over it that finds one).
    void Stroke(SolidColorBrush* brush, FLOAT strokeWidth, const D2D1_RECT_F* bounds = nullptr);
    void Fill(SolidColorBrush* brush, const D2D1_RECT_F* bounds = nullptr);
    void DrawBitmapNow(Bitmap* bitmap, const D2D1_RECT_F& dest, FLOAT opacity,
                       D2D1_BITMAP_INTERPOLATION_MODE mode, const D2D1_RECT_F* source);
    // A drawing call began: a bitmap target's averaged copies are stale from now on.
    void Changed() {
        if (m_bitmap)
            m_bitmap->MarkChanged();
    }
    // A drawing call that may change any pixel of a bitmap target (its extent unknown).
    void Touch() {
        if (m_bitmap) {
            m_bitmap->MarkChanged();
            m_bitmap->Settle();
            m_bitmap->Drew(PixelBox::Whole(m_pixelWidth, m_pixelHeight));
        }
    }
    // Before drawing over a bitmap target's pixels: what its surface's last use left goes.
    void Settle() {
        if (m_bitmap)
            m_bitmap->Settle();
    }
    // The current path is about to be filled, or stroked with a pen reaching `reach` user
    // units beyond it: a bitmap target notes the device pixels that may change. `bounds`
    // as for Stroke.
    void DrewPath(double reach, const D2D1_RECT_F* bounds = nullptr);

    DeviceId m_device;
    SurfacePool* m_pool;
    cairo_surface_t* m_surface;
    cairo_t* m_cr = nullptr;
    int m_pixelWidth = 0;
    int m_pixelHeight = 0;
    FLOAT m_dpiX;
    FLOAT m_dpiY;
    FLOAT m_defaultDpiX;
    FLOAT m_defaultDpiY;
    D2D1_ALPHA_MODE m_alphaMode;
    Bitmap* m_bitmap;

    D2D1_MATRIX_3X2_F m_transform;
    cairo_matrix_t m_deviceMatrix;     // user space to pixels: the transform, then DIPs to pixels
    bool m_transformFinite = true;     // every entry of m_transform is a number
    bool m_transformInvertible = true; // and the device matrix has an inverse cairo accepts
    bool m_contextHasMatrix = false;   // the context holds m_deviceMatrix already

    D2D1_ANTIALIAS_MODE m_antialiasMode = D2D1_ANTIALIAS_MODE_PER_PRIMITIVE;
    D2D1_TEXT_ANTIALIAS_MODE m_textAntialiasMode = D2D1_TEXT_ANTIALIAS_MODE_DEFAULT;
    D2D1_TAG m_tag1 = 0;
    D2D1_TAG m_tag2 = 0;

    bool m_drawing = false;
    HRESULT m_error = S_OK;
    D2D1_TAG m_errorTag1 = 0;
    D2D1_TAG m_errorTag2 = 0;
    int m_clipDepth = 0;
    bool m_opaque = false;
};

extern template class RenderTarget<ID2D1HwndRenderTarget>;
extern template class RenderTarget<ID2D1BitmapRenderTarget>;

// A bitmap render target of `pixelWidth` x `pixelHeight` pixels at the given DPI, fully
// transparent, sharing `device` and its surface pool (which may be null).
HRESULT CreateBitmapRenderTarget(ID2D1Factory* factory, DeviceId device, SurfacePool* pool,
                                 UINT32 pixelWidth, UINT32 pixelHeight, FLOAT dpiX, FLOAT dpiY,
                                 D2D1_ALPHA_MODE alphaMode, ID2D1BitmapRenderTarget** target);

// A window render target, after the factory's checks and seams.
HRESULT CreateHwndRenderTarget(ID2D1Factory* factory,
                               const D2D1_RENDER_TARGET_PROPERTIES& properties,
                               const D2D1_HWND_RENDER_TARGET_PROPERTIES& hwndProperties,
                               ID2D1HwndRenderTarget** target);

// Screens a requested pixel format against what our surfaces hold (premultiplied or
// ignored alpha in B8G8R8A8), filling in the defaults; false when unsupported.
bool ResolvePixelFormat(const D2D1_PIXEL_FORMAT& requested, D2D1_ALPHA_MODE defaultAlpha,
                        D2D1_PIXEL_FORMAT* out);

} // namespace platform::d2d
