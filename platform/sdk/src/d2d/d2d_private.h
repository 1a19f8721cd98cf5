// The objects of the Direct2D layer: the factory, bitmaps, solid-colour brushes and path
// geometries, with their create functions and the journal's fields of Direct2D structures
// (the render targets are in render_target.h, surfaces in surface.h). Internal to the
// platform layer.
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
// - A bitmap render target keeps its pixels in tiles (tiles.h), which cost what they hold:
//   each drawing call is drawn by cairo into the tiles it reaches, fills that cover whole
//   tiles make them one colour, and reading or averaging the bitmap works tile by tile.
// - Every device has a pool of released surfaces and tiles (SurfacePool), held by the window
//   target and by everything made on its device: a layer made again after a view change
//   takes the memory of the one it replaces.
#pragma once

#include <d2d1.h>
#include <d2derr.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "common/com_object.h"
#include "common/seam.h"
#include "d2d/box_spans.h"
#include "d2d/surface.h"
#include "d2d/tiles.h"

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
inline bool Finite(const D2D1_ROUNDED_RECT& r) {
    return Finite(r.rect) && AllFinite(r.radiusX, r.radiusY);
}
inline bool Finite(const D2D1_ELLIPSE& e) {
    return Finite(e.point) && AllFinite(e.radiusX, e.radiusY);
}

// A colour component as cairo takes it: NaN counts as 0 and everything is clamped to [0, 1].
inline double Unit(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0) : 0.0;
}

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

    // A host makes and releases brushes by the thousand (the control, two for every cell it
    // draws): their memory is kept for the next ones on the same thread instead of going
    // back to the heap each time. Construction and destruction run as for any object.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* memory) noexcept;

    DeviceId device() const { return m_device; }
    // Makes the brush the source of `cr`: its colour with its alpha times its opacity.
    void ApplyTo(cairo_t* cr) const { cairo_set_source_rgba(cr, m_r, m_g, m_b, m_a); }
    // Whatever it paints with full coverage comes out as its own colour.
    bool Opaque() const { return m_a >= 1.0; }
    // The colour cairo paints with, for drawing straight into pixels (box_spans.h).
    const BoxColour& colour() const { return m_pixel; }

protected:
    bool HasInterface(REFIID iid) const override;

private:
    void Update();

    DeviceId m_device;
    D2D1_COLOR_F m_color;
    FLOAT m_opacity = 1.0f;
    D2D1_MATRIX_3X2_F m_transform;
    double m_r = 0, m_g = 0, m_b = 0, m_a = 0; // what cairo draws with, screened
    BoxColour m_pixel;
};

// ---------------------------------------------------------------------------------------
// Bitmaps (bitmap.cpp)

class AveragedTiles;

class Bitmap final : public Resource<ID2D1Bitmap> {
public:
    // Adopts one reference to `surface`, an ARGB32 image surface whose pixels outside
    // `drawn` are transparent black. `pool` (which may be null) is the device's: the bitmap
    // holds a reference to it, takes its averaged copies from it and gives every surface
    // back to it when it dies.
    Bitmap(ID2D1Factory* factory, DeviceId device, SurfacePool* pool, cairo_surface_t* surface,
           const PixelBox& drawn, FLOAT dpiX, FLOAT dpiY, D2D1_ALPHA_MODE alphaMode);
    // The bitmap of a bitmap render target, whose pixels are kept in `tiles` (adopted).
    Bitmap(ID2D1Factory* factory, DeviceId device, SurfacePool* pool, TileStore* tiles, FLOAT dpiX,
           FLOAT dpiY, D2D1_ALPHA_MODE alphaMode);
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
    // The pixels of a bitmap made from memory or of a target in one surface; null for tiles.
    cairo_surface_t* surface() const { return m_surface; }
    // The tiles of a bitmap render target's pixels; null for one surface.
    TileStore* tiles() const { return m_tiles; }
    // A tiled bitmap's copy of all its pixels in one surface, made when something had to read
    // it whole (null until then).
    cairo_surface_t* flatCopy() const { return m_flat; }
    // What drawing reads, as one surface: the bitmap's own, or for tiles a copy of all of
    // them (made on demand and kept until the content changes); for a bitmap whose alpha is
    // ignored a view of the same pixels in which every pixel is opaque. Null when a copy of
    // the tiles cannot be made.
    cairo_surface_t* source();
    int width() const { return m_width; }
    int height() const { return m_height; }
    FLOAT dpiX() const { return m_dpiX; }
    FLOAT dpiY() const { return m_dpiY; }
    D2D1_ALPHA_MODE alphaMode() const { return m_alphaMode; }
    void SetDpi(FLOAT dpiX, FLOAT dpiY) {
        m_dpiX = dpiX;
        m_dpiY = dpiY;
    }

    // Keeps the pixels in one surface from now on, the tiles copied into it and let go: for
    // drawing into the bitmap's target that tiles cannot draw exactly as one surface would.
    // The surface, or null (the tiles kept) without the memory.
    cairo_surface_t* FlattenTiles();

    // Called by the bitmap render target whenever it draws: a copy made before (averaged,
    // or of the tiles) is stale from then on.
    void MarkChanged() { ++m_version; }
    // Whether drawing takes every pixel as opaque: its alpha is ignored, or its target says
    // every pixel is (NoteOpaque: it was last cleared whole with an opaque colour, and
    // drawing over an opaque pixel leaves it opaque). Pixels copied in from memory may be
    // translucent, so they undo what the target said until it says so again.
    bool opaque() const { return m_alphaMode == D2D1_ALPHA_MODE_IGNORE || m_opaqueContent; }
    void NoteOpaque(bool opaque) { m_opaqueContent = opaque; }
    // The box outside of which every pixel of what drawing reads, `pixels` being source()
    // or an averaged copy, is transparent black: with alpha ignored every pixel counts.
    PixelBox Content(cairo_surface_t* pixels) const;

    // The content averaged down to `width` x `height` pixels (each no larger than the
    // bitmap's), every source pixel weighted by the area it covers, so that an edge drawn
    // at 4x comes out as its exact coverage. Made on the first request for a size and kept
    // until the content or the size changes. Null when it cannot be made.
    cairo_surface_t* Downscaled(int width, int height);
    // The same average kept in tiles as the bitmap's own (averaged_tiles.h), for a tiled
    // bitmap whose tiles hold whole blocks of the size; null for any other bitmap or size,
    // or without the memory. Kept as Downscaled keeps its copy.
    const AveragedTiles* AveragedCopy(int width, int height);

protected:
    bool HasInterface(REFIID iid) const override;

private:
    void DropCache();
    // The tiles copied into one surface, brought up to date; null without the memory.
    cairo_surface_t* Flat();
    // Averages whole blocks of kx x ky pixels of the tiles into `dst`, whose pixels outside
    // `left` are transparent black; returns the box outside of which every output pixel is.
    PixelBox AverageTiles(int kx, int ky, uint8_t* dst, int dstStride, int width, int height,
                          const PixelBox& left);

    DeviceId m_device;
    SurfacePool* m_pool;
    cairo_surface_t* m_surface = nullptr;
    TileStore* m_tiles = nullptr;
    PixelBox m_drawn;
    int m_width;
    int m_height;
    FLOAT m_dpiX;
    FLOAT m_dpiY;
    D2D1_ALPHA_MODE m_alphaMode;
    uint64_t m_version = 0;
    bool m_opaqueContent = false;

    cairo_surface_t* m_cache = nullptr;
    PixelBox m_cacheDrawn;
    int m_cacheWidth = 0;
    int m_cacheHeight = 0;
    uint64_t m_cacheVersion = 0;
    std::unique_ptr<AveragedTiles> m_averaged;
    uint64_t m_averagedVersion = 0;
    // The tiles as one surface, for drawing that reads them whole.
    cairo_surface_t* m_flat = nullptr;
    uint64_t m_flatVersion = 0;
    cairo_surface_t* m_opaqueView = nullptr;
};

// A bitmap of `size` pixels on `device` (its pool may be null) holding a copy of `srcData`
// (`pitch` bytes a row), or fully transparent without it; a DPI that is not a positive
// number gives 96. The checks of CreateBitmap come first.
HRESULT MakeBitmap(ID2D1Factory* factory, DeviceId device, SurfacePool* pool, D2D1_SIZE_U size,
                   const void* srcData, UINT32 pitch, FLOAT dpiX, FLOAT dpiY,
                   D2D1_ALPHA_MODE alphaMode, ID2D1Bitmap** bitmap);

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
// Render targets (render_target.h)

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
