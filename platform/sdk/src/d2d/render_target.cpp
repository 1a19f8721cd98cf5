// The public ID2D1RenderTarget methods of both render targets: for each, its seam entry,
// its state and argument gate, then one call into the Canvas that draws (draw.cpp). The
// resources a target makes (bitmaps, brushes, compatible targets) are made here.
#include "d2d/render_target.h"

#include <dwrite.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace platform::d2d {

namespace {

const char* StrokeNote(const ID2D1StrokeStyle* style) {
    return style ? "" : "strokeStyle=null";
}

} // namespace

// ---------------------------------------------------------------------------------------
// The gate

SolidColorBrush* Canvas::UseBrush(ID2D1Brush* brush) {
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

SolidColorBrush* Canvas::UseShape(ID2D1Brush* brush, const void* shape) {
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

// A geometry drawn here must be a closed path geometry of this target's factory.
PathGeometry* Canvas::UseGeometry(ID2D1Geometry* geometry, ID2D1Factory* factory) {
    if (!geometry) {
        Fail(E_INVALIDARG);
        return nullptr;
    }
    PathGeometry* path = dynamic_cast<PathGeometry*>(geometry);
    if (!path || path->factory() != factory) {
        Fail(D2DERR_WRONG_FACTORY);
        return nullptr;
    }
    if (path->state() != PathGeometry::State::Closed) {
        Fail(D2DERR_WRONG_STATE);
        return nullptr;
    }
    return path;
}

Bitmap* Canvas::UseBitmap(ID2D1Bitmap* bitmap, D2D1_BITMAP_INTERPOLATION_MODE mode) {
    if (!CanDraw())
        return nullptr;
    if (!bitmap) {
        Fail(E_INVALIDARG);
        return nullptr;
    }
    Bitmap* ours = dynamic_cast<Bitmap*>(bitmap);
    if (!ours || ours->device() != m_device) {
        Fail(D2DERR_WRONG_RESOURCE_DOMAIN);
        return nullptr;
    }
    if (ours == m_bitmap || (mode != D2D1_BITMAP_INTERPOLATION_MODE_LINEAR &&
                             mode != D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR)) {
        Fail(E_INVALIDARG);
        return nullptr;
    }
    Changed();
    return ours;
}

HRESULT Canvas::FinishFrame(D2D1_TAG* tag1, D2D1_TAG* tag2) {
    if (m_clipDepth > 0) {
        Fail(D2DERR_PUSH_POP_UNBALANCED);
        PopAllClips();
    }
    SettleClear();
    if (m_surface)
        cairo_surface_flush(m_surface);
    *tag1 = m_errorTag1;
    *tag2 = m_errorTag2;
    return m_error;
}

HRESULT Canvas::FlushFrame(D2D1_TAG* tag1, D2D1_TAG* tag2) {
    if (m_drawing)
        SettleClear();
    HRESULT hr = m_drawing ? m_error : D2DERR_WRONG_STATE;
    if (m_drawing && m_surface)
        cairo_surface_flush(m_surface);
    if (tag1)
        *tag1 = FAILED(hr) ? m_errorTag1 : 0;
    if (tag2)
        *tag2 = FAILED(hr) ? m_errorTag2 : 0;
    return hr;
}

// Resources

// Journal: "CreateBitmap", values size.width, size.height, pitch, then the properties'
// format, alphaMode, dpiX, dpiY; text "srcData=null" / "bitmapProperties=null".
template <class I>
HRESULT RenderTarget<I>::CreateBitmap(D2D1_SIZE_U size, const void* srcData, UINT32 pitch,
                                      const D2D1_BITMAP_PROPERTIES* bitmapProperties,
                                      ID2D1Bitmap** bitmap) {
    seam::Entry entry("CreateBitmap", this);
    entry.Arg(size).Value(pitch);
    if (bitmapProperties)
        entry.Values({double(bitmapProperties->pixelFormat.format),
                      double(bitmapProperties->pixelFormat.alphaMode), bitmapProperties->dpiX,
                      bitmapProperties->dpiY});
    entry.Note(!bitmapProperties ? "bitmapProperties=null" : srcData ? "" : "srcData=null");
    HRESULT hr = S_OK;
    if (!bitmap) {
        hr = E_POINTER;
    } else {
        *bitmap = nullptr;
        D2D1_PIXEL_FORMAT format{};
        if (long injected = entry.Fault()) {
            hr = injected;
        } else if (!bitmapProperties) {
            hr = E_INVALIDARG;
        } else if (!ResolvePixelFormat(bitmapProperties->pixelFormat, D2D1_ALPHA_MODE_PREMULTIPLIED,
                                       &format)) {
            hr = D2DERR_UNSUPPORTED_PIXEL_FORMAT;
        } else if (srcData && pitch < size.width * 4) {
            hr = E_INVALIDARG;
        } else {
            hr = MakeBitmap(this->factory(), m_canvas.device(), m_canvas.pool(), size, srcData,
                            pitch, bitmapProperties->dpiX, bitmapProperties->dpiY, format.alphaMode,
                            bitmap);
        }
    }
    return entry.Return(hr);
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
    seam::Entry entry("CreateSolidColorBrush", this);
    entry.Arg(color, "color=null");
    if (color) {
        if (const D2D1_BRUSH_PROPERTIES* p = brushProperties)
            entry.Value(p->opacity).Arg(p->transform);
        else
            entry.Note("brushProperties=null");
    }
    HRESULT hr = S_OK;
    if (!solidColorBrush) {
        hr = E_POINTER;
    } else {
        *solidColorBrush = nullptr;
        if (long injected = entry.Fault())
            hr = injected;
        else if (!color)
            hr = E_INVALIDARG;
        else if (SolidColorBrush* brush = new (std::nothrow)
                     SolidColorBrush(this->factory(), m_canvas.device(), *color, brushProperties))
            *solidColorBrush = brush;
        else
            hr = E_OUTOFMEMORY;
    }
    return entry.Return(hr);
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
    seam::Entry entry("CreateCompatibleRenderTarget", this);
    entry.Arg(desiredSize).Arg(desiredPixelSize);
    entry.Note(desiredSize ? "" : "desiredSize=null ")
        .Note(desiredPixelSize ? "" : "desiredPixelSize=null ");
    if (desiredFormat)
        entry.Notef("format=%u alpha=%u ", unsigned(desiredFormat->format),
                    unsigned(desiredFormat->alphaMode));
    else
        entry.Note("desiredFormat=null ");
    entry.Notef("options=%u", unsigned(options));
    HRESULT hr = S_OK;
    D2D1_PIXEL_FORMAT format{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
    if (!bitmapRenderTarget) {
        hr = E_POINTER;
    } else {
        *bitmapRenderTarget = nullptr;
        if (long injected = entry.Fault()) {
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
            hr = CreateCompatibleTarget(this->factory(), m_canvas, desiredSize, desiredPixelSize,
                                        format.alphaMode, bitmapRenderTarget);
        }
    }
    return entry.Return(hr);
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
// "strokeStyle=null" when none is given. Counted by DrawingCallCount; no pixels once drawing
// stopped (StopDrawingAt).
template <class I>
void RenderTarget<I>::DrawLine(D2D1_POINT_2F point0, D2D1_POINT_2F point1, ID2D1Brush* brush,
                               FLOAT strokeWidth, ID2D1StrokeStyle* strokeStyle) {
    seam::Entry("DrawLine", this)
        .CountDrawing()
        .Arg(point0)
        .Arg(point1)
        .Value(strokeWidth)
        .Note(StrokeNote(strokeStyle));
    SolidColorBrush* solid = m_canvas.UseBrush(brush);
    if (!solid)
        return;
    m_canvas.Changed();
    if (Finite(point0) && Finite(point1) && m_canvas.UseTransform() && !seam::DrawingStopped())
        m_canvas.DrawLine(point0, point1, solid, strokeWidth);
}

// Journal: "DrawRectangle", values rect left, top, right, bottom, strokeWidth; text
// "strokeStyle=null" when none is given, "rect=null" without a rectangle.
template <class I>
void RenderTarget<I>::DrawRectangle(const D2D1_RECT_F* rect, ID2D1Brush* brush, FLOAT strokeWidth,
                                    ID2D1StrokeStyle* strokeStyle) {
    seam::Entry("DrawRectangle", this)
        .Arg(rect, "rect=null")
        .Value(strokeWidth)
        .Note(rect ? StrokeNote(strokeStyle) : "");
    SolidColorBrush* solid = m_canvas.UseShape(brush, rect);
    if (solid && Finite(*rect) && m_canvas.UseTransform())
        m_canvas.DrawRectangle(*rect, solid, strokeWidth);
}

// Journal: "FillRectangle", values rect left, top, right, bottom; text "rect=null" without
// a rectangle.
template <class I> void RenderTarget<I>::FillRectangle(const D2D1_RECT_F* rect, ID2D1Brush* brush) {
    seam::Entry("FillRectangle", this).Arg(rect, "rect=null");
    SolidColorBrush* solid = m_canvas.UseShape(brush, rect);
    if (solid && Finite(*rect) && m_canvas.UseTransform())
        m_canvas.FillRectangle(*rect, solid);
}

// Journal: "DrawRoundedRectangle", values rect left, top, right, bottom, radiusX, radiusY,
// strokeWidth.
template <class I>
void RenderTarget<I>::DrawRoundedRectangle(const D2D1_ROUNDED_RECT* roundedRect, ID2D1Brush* brush,
                                           FLOAT strokeWidth, ID2D1StrokeStyle* strokeStyle) {
    seam::Entry("DrawRoundedRectangle", this)
        .Arg(roundedRect, "roundedRect=null")
        .Value(strokeWidth)
        .Note(roundedRect ? StrokeNote(strokeStyle) : "");
    SolidColorBrush* solid = m_canvas.UseShape(brush, roundedRect);
    if (solid && Finite(*roundedRect) && m_canvas.UseTransform())
        m_canvas.DrawRoundedRectangle(*roundedRect, solid, strokeWidth);
}

// Journal: "FillRoundedRectangle", values rect left, top, right, bottom, radiusX, radiusY.
template <class I>
void RenderTarget<I>::FillRoundedRectangle(const D2D1_ROUNDED_RECT* roundedRect,
                                           ID2D1Brush* brush) {
    seam::Entry("FillRoundedRectangle", this).Arg(roundedRect, "roundedRect=null");
    SolidColorBrush* solid = m_canvas.UseShape(brush, roundedRect);
    if (solid && Finite(*roundedRect) && m_canvas.UseTransform())
        m_canvas.FillRoundedRectangle(*roundedRect, solid);
}

// Journal: "DrawEllipse", values point.x, point.y, radiusX, radiusY, strokeWidth.
template <class I>
void RenderTarget<I>::DrawEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush, FLOAT strokeWidth,
                                  ID2D1StrokeStyle* strokeStyle) {
    seam::Entry("DrawEllipse", this)
        .Arg(ellipse, "ellipse=null")
        .Value(strokeWidth)
        .Note(ellipse ? StrokeNote(strokeStyle) : "");
    SolidColorBrush* solid = m_canvas.UseShape(brush, ellipse);
    if (solid && Finite(*ellipse) && m_canvas.UseTransform())
        m_canvas.DrawEllipse(*ellipse, solid, strokeWidth);
}

// Journal: "FillEllipse", values point.x, point.y, radiusX, radiusY.
template <class I>
void RenderTarget<I>::FillEllipse(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush) {
    seam::Entry("FillEllipse", this).Arg(ellipse, "ellipse=null");
    SolidColorBrush* solid = m_canvas.UseShape(brush, ellipse);
    if (solid && Finite(*ellipse) && m_canvas.UseTransform())
        m_canvas.FillEllipse(*ellipse, solid);
}

// Journal: "DrawGeometry", values strokeWidth.
template <class I>
void RenderTarget<I>::DrawGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush, FLOAT strokeWidth,
                                   ID2D1StrokeStyle* strokeStyle) {
    seam::Entry("DrawGeometry", this)
        .Value(strokeWidth)
        .Note(geometry ? StrokeNote(strokeStyle) : "geometry=null");
    SolidColorBrush* solid = m_canvas.UseBrush(brush);
    if (!solid)
        return;
    PathGeometry* path = m_canvas.UseGeometry(geometry, this->factory());
    if (!path)
        return;
    m_canvas.Changed();
    if (m_canvas.UseTransform())
        m_canvas.DrawGeometry(path, solid, strokeWidth);
}

// Journal: "FillGeometry", no values; text "opacityBrush=null" when none is given.
template <class I>
void RenderTarget<I>::FillGeometry(ID2D1Geometry* geometry, ID2D1Brush* brush,
                                   ID2D1Brush* opacityBrush) {
    seam::Entry("FillGeometry", this)
        .Note(!geometry      ? "geometry=null"
              : opacityBrush ? ""
                             : "opacityBrush=null");
    SolidColorBrush* solid = m_canvas.UseBrush(brush);
    if (!solid)
        return;
    PathGeometry* path = m_canvas.UseGeometry(geometry, this->factory());
    if (!path)
        return;
    if (opacityBrush) {
        // An opacity brush must be a bitmap brush, which this layer does not make.
        m_canvas.Fail(E_NOTIMPL);
        return;
    }
    m_canvas.Changed();
    if (m_canvas.UseTransform())
        m_canvas.FillGeometry(path, solid);
}

template <class I> void RenderTarget<I>::FillMesh(ID2D1Mesh*, ID2D1Brush*) {
    seam::Entry("FillMesh", this);
    m_canvas.Unsupported();
}

template <class I>
void RenderTarget<I>::FillOpacityMask(ID2D1Bitmap*, ID2D1Brush*, D2D1_OPACITY_MASK_CONTENT,
                                      const D2D1_RECT_F*, const D2D1_RECT_F*) {
    seam::Entry("FillOpacityMask", this);
    m_canvas.Unsupported();
}

// Journal: "DrawBitmap", values destination left, top, right, bottom (when given), opacity,
// interpolationMode, source left, top, right, bottom (when given); text "dest=null" and
// "src=null" for the missing rectangles, "bitmap=null" for a missing bitmap.
template <class I>
void RenderTarget<I>::DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* destinationRectangle,
                                 FLOAT opacity, D2D1_BITMAP_INTERPOLATION_MODE interpolationMode,
                                 const D2D1_RECT_F* sourceRectangle) {
    seam::Entry("DrawBitmap", this)
        .Arg(destinationRectangle)
        .Values({opacity, double(interpolationMode)})
        .Arg(sourceRectangle)
        .Note(bitmap ? "" : "bitmap=null ")
        .Note(destinationRectangle ? "" : "dest=null ")
        .Note(sourceRectangle ? "" : "src=null");
    Bitmap* ours = m_canvas.UseBitmap(bitmap, interpolationMode);
    if (!ours)
        return;
    const D2D1_RECT_F dest = destinationRectangle
                                 ? *destinationRectangle
                                 : D2D1::RectF(0, 0, ours->GetSize().width, ours->GetSize().height);
    if (Finite(dest) && (!sourceRectangle || Finite(*sourceRectangle)) && std::isfinite(opacity) &&
        m_canvas.UseTransform())
        m_canvas.DrawBitmap(ours, dest, std::clamp(opacity, 0.0f, 1.0f), interpolationMode,
                            sourceRectangle);
}

// Text goes through text layouts (DrawTextLayout); a format alone cannot be laid out here.
template <class I>
void RenderTarget<I>::DrawText(const WCHAR*, UINT32 stringLength, IDWriteTextFormat*,
                               const D2D1_RECT_F*, ID2D1Brush*, D2D1_DRAW_TEXT_OPTIONS options,
                               DWRITE_MEASURING_MODE) {
    seam::Entry("DrawText", this).Values({double(stringLength), double(options)});
    m_canvas.Unsupported();
}

// Journal: "DrawTextLayout", values origin.x, origin.y, options; text "textLayout=null" or
// "defaultFillBrush=null" when missing. Counted by DrawingCallCount; no pixels once drawing
// stopped (StopDrawingAt).
template <class I>
void RenderTarget<I>::DrawTextLayout(D2D1_POINT_2F origin, IDWriteTextLayout* textLayout,
                                     ID2D1Brush* defaultFillBrush, D2D1_DRAW_TEXT_OPTIONS options) {
    seam::Entry("DrawTextLayout", this)
        .CountDrawing()
        .Arg(origin)
        .Value(options)
        .Note(!textLayout        ? "textLayout=null"
              : defaultFillBrush ? ""
                                 : "defaultFillBrush=null");
    SolidColorBrush* solid = m_canvas.UseBrush(defaultFillBrush);
    if (!solid)
        return;
    if (!textLayout) {
        m_canvas.Fail(E_INVALIDARG);
        return;
    }
    m_canvas.Changed();
    if (Finite(origin) && m_canvas.UseTransform() && !seam::DrawingStopped())
        m_canvas.DrawTextLayout(origin, textLayout, solid, options);
}

template <class I>
void RenderTarget<I>::DrawGlyphRun(D2D1_POINT_2F baselineOrigin, const DWRITE_GLYPH_RUN*,
                                   ID2D1Brush*, DWRITE_MEASURING_MODE) {
    seam::Entry("DrawGlyphRun", this).Arg(baselineOrigin);
    m_canvas.Unsupported();
}

// ---------------------------------------------------------------------------------------
// State

// Journal: "SetTransform", values _11, _12, _21, _22, _31, _32. The matrix is kept as
// given; a matrix with a NaN or an infinity fails every frame that draws under it with
// D2DERR_BAD_NUMBER (reported by EndDraw), while Clear, which ignores the transform, still
// works.
template <class I> void RenderTarget<I>::SetTransform(const D2D1_MATRIX_3X2_F* transform) {
    seam::Entry("SetTransform", this).Arg(transform, "transform=null");
    if (transform)
        m_canvas.SetTransform(*transform);
}

template <class I> void RenderTarget<I>::GetTransform(D2D1_MATRIX_3X2_F* transform) const {
    if (transform)
        *transform = m_canvas.transform();
}

// Journal: "SetAntialiasMode", values antialiasMode.
template <class I> void RenderTarget<I>::SetAntialiasMode(D2D1_ANTIALIAS_MODE antialiasMode) {
    seam::Entry("SetAntialiasMode", this).Value(antialiasMode);
    if (antialiasMode == D2D1_ANTIALIAS_MODE_PER_PRIMITIVE ||
        antialiasMode == D2D1_ANTIALIAS_MODE_ALIASED)
        m_canvas.SetAntialiasMode(antialiasMode);
}

// Journal: "GetAntialiasMode", result the mode returned.
template <class I> D2D1_ANTIALIAS_MODE RenderTarget<I>::GetAntialiasMode() const {
    seam::Entry entry("GetAntialiasMode", this);
    return entry.Return(m_canvas.antialiasMode());
}

template <class I>
void RenderTarget<I>::SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE textAntialiasMode) {
    m_canvas.SetTextAntialiasMode(textAntialiasMode);
}

template <class I> D2D1_TEXT_ANTIALIAS_MODE RenderTarget<I>::GetTextAntialiasMode() const {
    return m_canvas.textAntialiasMode();
}

template <class I> void RenderTarget<I>::SetTextRenderingParams(IDWriteRenderingParams*) {}

template <class I>
void RenderTarget<I>::GetTextRenderingParams(IDWriteRenderingParams** textRenderingParams) const {
    if (textRenderingParams)
        *textRenderingParams = nullptr;
}

template <class I> void RenderTarget<I>::SetTags(D2D1_TAG tag1, D2D1_TAG tag2) {
    m_canvas.SetTags(tag1, tag2);
}

template <class I> void RenderTarget<I>::GetTags(D2D1_TAG* tag1, D2D1_TAG* tag2) const {
    m_canvas.GetTags(tag1, tag2);
}

template <class I> void RenderTarget<I>::PushLayer(const D2D1_LAYER_PARAMETERS*, ID2D1Layer*) {
    seam::Entry("PushLayer", this);
    m_canvas.Unsupported();
}

template <class I> void RenderTarget<I>::PopLayer() {
    seam::Entry("PopLayer", this);
    m_canvas.Unsupported();
}

// Journal: "Flush", result the frame's first error so far (the frame goes on).
template <class I> HRESULT RenderTarget<I>::Flush(D2D1_TAG* tag1, D2D1_TAG* tag2) {
    seam::Entry entry("Flush", this);
    return entry.Return(m_canvas.FlushFrame(tag1, tag2));
}

template <class I> void RenderTarget<I>::SaveDrawingState(ID2D1DrawingStateBlock*) const {}

template <class I> void RenderTarget<I>::RestoreDrawingState(ID2D1DrawingStateBlock*) {}

// Journal: "PushAxisAlignedClip", values clipRect left, top, right, bottom, antialiasMode.
template <class I>
void RenderTarget<I>::PushAxisAlignedClip(const D2D1_RECT_F* clipRect,
                                          D2D1_ANTIALIAS_MODE antialiasMode) {
    seam::Entry("PushAxisAlignedClip", this)
        .Arg(clipRect)
        .Value(antialiasMode)
        .Note(clipRect ? "" : "clipRect=null");
    if (!m_canvas.CanDraw())
        return;
    if (!clipRect) {
        m_canvas.Fail(E_INVALIDARG);
        return;
    }
    m_canvas.PushClip(*clipRect, antialiasMode);
}

// Journal: "PopAxisAlignedClip", no values.
template <class I> void RenderTarget<I>::PopAxisAlignedClip() {
    seam::Entry("PopAxisAlignedClip", this);
    if (m_canvas.CanDraw() && !m_canvas.PopClip())
        m_canvas.Fail(D2DERR_POP_CALL_DID_NOT_MATCH_PUSH);
}

// Journal: "Clear", values clearColor r, g, b, a; text "clearColor=null" for a clear to
// transparent black.
template <class I> void RenderTarget<I>::Clear(const D2D1_COLOR_F* clearColor) {
    seam::Entry("Clear", this).Arg(clearColor, "clearColor=null");
    if (m_canvas.CanDraw())
        m_canvas.Clear(clearColor);
}

// Journal: "BeginDraw", no values. A second BeginDraw puts the frame in error: nothing more
// is drawn, and EndDraw reports D2DERR_WRONG_STATE.
template <class I> void RenderTarget<I>::BeginDraw() {
    seam::Entry("BeginDraw", this);
    if (m_canvas.drawing()) {
        m_canvas.Fail(D2DERR_WRONG_STATE);
        return;
    }
    const HRESULT hr = Reclaim();
    m_canvas.BeginFrame();
    if (FAILED(hr))
        m_canvas.Fail(hr);
}

// Journal: "EndDraw", result the HRESULT returned; text "tag1=null tag2=null" for missing
// tag pointers. The result is the frame's first error; without one, an injected fault
// (which stands for a device lost at presentation, so nothing is presented) or the
// presentation's result. Without a BeginDraw it is D2DERR_WRONG_STATE.
template <class I> HRESULT RenderTarget<I>::EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) {
    seam::Entry entry("EndDraw", this);
    entry.Note(tag1 ? (tag2 ? "" : "tag2=null") : (tag2 ? "tag1=null" : "tag1=null tag2=null"));
    const long injected = entry.Fault();
    HRESULT hr = D2DERR_WRONG_STATE;
    D2D1_TAG t1 = 0, t2 = 0;
    if (m_canvas.drawing()) {
        hr = m_canvas.FinishFrame(&t1, &t2);
        if (!injected)
            hr = Present(hr);
        else if (SUCCEEDED(hr)) {
            hr = injected;
            m_canvas.GetTags(&t1, &t2);
        }
    }
    m_canvas.CloseFrame();
    if (tag1)
        *tag1 = FAILED(hr) ? t1 : 0;
    if (tag2)
        *tag2 = FAILED(hr) ? t2 : 0;
    return entry.Return(hr);
}

template <class I> D2D1_PIXEL_FORMAT RenderTarget<I>::GetPixelFormat() const {
    return D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, m_canvas.alphaMode());
}

// Journal: "SetDpi", values dpiX, dpiY. Both 0 restore the target's own DPI; any other
// value that is not a positive number is ignored.
template <class I> void RenderTarget<I>::SetDpi(FLOAT dpiX, FLOAT dpiY) {
    seam::Entry("SetDpi", this).Values({dpiX, dpiY});
    m_canvas.SetDpi(dpiX, dpiY);
}

template <class I> void RenderTarget<I>::GetDpi(FLOAT* dpiX, FLOAT* dpiY) const {
    if (dpiX)
        *dpiX = m_canvas.dpiX();
    if (dpiY)
        *dpiY = m_canvas.dpiY();
}

template <class I> D2D1_SIZE_F RenderTarget<I>::GetSize() const {
    return D2D1::SizeF(
        static_cast<FLOAT>(m_canvas.pixelWidth() * double(kDefaultDpi) / m_canvas.dpiX()),
        static_cast<FLOAT>(m_canvas.pixelHeight() * double(kDefaultDpi) / m_canvas.dpiY()));
}

template <class I> D2D1_SIZE_U RenderTarget<I>::GetPixelSize() const {
    return D2D1::SizeU(static_cast<UINT32>(m_canvas.pixelWidth()),
                       static_cast<UINT32>(m_canvas.pixelHeight()));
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
