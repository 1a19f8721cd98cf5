// Render targets: the public ID2D1RenderTarget methods (render_target.cpp) over one drawing
// state (Canvas; its cairo work in draw.cpp), shared by the window and the bitmap targets.
// Internal to the platform layer.
//
// Every public method reads in the same three steps, as Skia's canvas calls its device: one
// seam::Entry (call count, injected fault, journal entry), the gate (drawing between
// BeginDraw and EndDraw, the frame not in error, the brush, geometry or bitmap of this
// device, finite numbers), then one call into the Canvas that draws. Errors do not surface
// at the call (drawing calls return nothing); the first one of the frame is what EndDraw
// reports, and after it the frame draws nothing more, as Direct2D's error state does.
#pragma once

#include "d2d/d2d_private.h"
#include "d2d/damage.h"

namespace platform::d2d {

// What a new render target starts with: one surface, or the tiles of its bitmap.
struct TargetSetup {
    ID2D1Factory* factory = nullptr;
    DeviceId device = 0;
    cairo_surface_t* surface = nullptr; // adopted; null for tiles
    TileStore* tiles = nullptr;         // the bitmap's (which owns them), or null
    SurfacePool* pool = nullptr;        // the device's; the target takes a reference
    FLOAT dpiX = kDefaultDpi;
    FLOAT dpiY = kDefaultDpi;
    D2D1_ALPHA_MODE alphaMode = D2D1_ALPHA_MODE_PREMULTIPLIED;
    Bitmap* bitmap = nullptr; // the bitmap of a bitmap target, one reference adopted
    // A window target's: a Clear of the whole target waits until the frame next draws.
    bool clearsWait = false;
};

// One render target's drawing state: its pixels (one surface and the one cairo context on
// it, or tiles, each with a context of its own), the transform, the modes, the clip stack
// and the frame with its first error; and the cairo work of every drawing call, entered once
// its gate has passed. On tiles, a call is drawn into each tile it may change, by the same
// cairo calls, under the transform shifted by the tile's position; a context on a scratch
// surface holds the current path wherever its extent must be known first.
class Canvas {
public:
    explicit Canvas(const TargetSetup& setup);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // S_OK when the cairo context could be made; the create functions check it.
    HRESULT ContextStatus() const;
    // Replaces the surface (a window target's Resize), keeping every drawing state.
    void ReplaceSurface(cairo_surface_t* surface);
    // Between frames: drawing goes on `surface` (adopted, of the same size) from now on, while
    // what was drawn stays in the surface before it (which a window still shows). Those
    // pixels are copied over when something first needs them (SettleClear): a frame that
    // begins with a Clear of all of it copies nothing.
    void DrawOn(cairo_surface_t* surface);

    // --- The frame and the gate (render_target.cpp)

    bool drawing() const { return m_drawing; }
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
    // A drawing call that this layer does not implement fails the frame it is made in.
    void Unsupported() {
        if (CanDraw())
            Fail(E_NOTIMPL);
    }
    // The brush of a drawing call, or null (with the frame failed) for a brush of another
    // device, of another implementation, or none.
    SolidColorBrush* UseBrush(ID2D1Brush* brush);
    // The common start of a call that draws a shape given by pointer (a rectangle, rounded
    // rectangle or ellipse): the brush, then the shape's pointer, then the target marked
    // changed. The brush to draw with, or null (with the frame failed where that is due)
    // when the call draws nothing.
    SolidColorBrush* UseShape(ID2D1Brush* brush, const void* shape);
    // The geometry of a drawing call, or null (with the frame failed) for a geometry of
    // another factory or implementation, or one whose sink is not closed.
    PathGeometry* UseGeometry(ID2D1Geometry* geometry, ID2D1Factory* factory);
    // The bitmap of DrawBitmap, or null (with the frame failed): none, one of another device
    // or implementation, the target's own, or an interpolation mode it does not know.
    Bitmap* UseBitmap(ID2D1Bitmap* bitmap, D2D1_BITMAP_INTERPOLATION_MODE mode);
    // Puts the current transform into the context before a primitive is drawn; false (with
    // the frame failed for a transform that is not finite) when nothing can be drawn: a
    // finite transform without an inverse maps everything onto a line or a point.
    bool UseTransform();
    // A drawing call began: averaged copies of a bitmap target's bitmap are stale from now
    // on.
    void Changed() {
        if (m_bitmap)
            m_bitmap->MarkChanged();
    }

    void BeginFrame() {
        m_drawing = true;
        Changed();
    }
    // The end of a frame: clips left pushed are popped (failing the frame), the surface is
    // flushed; returns the frame's first error and its tags.
    HRESULT FinishFrame(D2D1_TAG* tag1, D2D1_TAG* tag2);
    // The frame is over, its error forgotten.
    void CloseFrame() {
        m_drawing = false;
        m_error = S_OK;
        m_errorTag1 = m_errorTag2 = 0;
    }
    // Flush: the frame's first error so far, with its tags; D2DERR_WRONG_STATE outside a
    // frame.
    HRESULT FlushFrame(D2D1_TAG* tag1, D2D1_TAG* tag2);

    // --- State

    DeviceId device() const { return m_device; }
    SurfacePool* pool() const { return m_pool; }
    cairo_surface_t* surface() const { return m_surface; }
    int pixelWidth() const { return m_pixelWidth; }
    int pixelHeight() const { return m_pixelHeight; }
    FLOAT dpiX() const { return m_dpiX; }
    FLOAT dpiY() const { return m_dpiY; }
    D2D1_ALPHA_MODE alphaMode() const { return m_alphaMode; }
    Bitmap* ownBitmap() const { return m_bitmap; }
    // Whether every pixel is known to be opaque: the last Clear without a clip was opaque.
    // A bitmap target's bitmap is told, so that drawing it knows as well.
    bool opaque() const { return m_opaque; }
    void MarkOpaque() { SetOpaque(true); }

    const D2D1_MATRIX_3X2_F& transform() const { return m_transform; }
    void SetTransform(const D2D1_MATRIX_3X2_F& transform);
    D2D1_ANTIALIAS_MODE antialiasMode() const { return m_antialiasMode; }
    void SetAntialiasMode(D2D1_ANTIALIAS_MODE mode);
    D2D1_TEXT_ANTIALIAS_MODE textAntialiasMode() const { return m_textAntialiasMode; }
    void SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE mode) { m_textAntialiasMode = mode; }
    void GetTags(D2D1_TAG* tag1, D2D1_TAG* tag2) const {
        if (tag1)
            *tag1 = m_tag1;
        if (tag2)
            *tag2 = m_tag2;
    }
    void SetTags(D2D1_TAG tag1, D2D1_TAG tag2) {
        m_tag1 = tag1;
        m_tag2 = tag2;
    }
    // Both 0 restore the target's own DPI; any other value that is not a positive number
    // is ignored.
    void SetDpi(FLOAT dpiX, FLOAT dpiY);

    // --- Drawing (draw.cpp), once the gate has passed and the transform is in place

    void DrawLine(D2D1_POINT_2F point0, D2D1_POINT_2F point1, SolidColorBrush* brush,
                  FLOAT strokeWidth);
    void DrawRectangle(const D2D1_RECT_F& rect, SolidColorBrush* brush, FLOAT strokeWidth);
    void FillRectangle(const D2D1_RECT_F& rect, SolidColorBrush* brush);
    void DrawRoundedRectangle(const D2D1_ROUNDED_RECT& roundedRect, SolidColorBrush* brush,
                              FLOAT strokeWidth);
    void FillRoundedRectangle(const D2D1_ROUNDED_RECT& roundedRect, SolidColorBrush* brush);
    void DrawEllipse(const D2D1_ELLIPSE& ellipse, SolidColorBrush* brush, FLOAT strokeWidth);
    void FillEllipse(const D2D1_ELLIPSE& ellipse, SolidColorBrush* brush);
    void DrawGeometry(PathGeometry* path, SolidColorBrush* brush, FLOAT strokeWidth);
    void FillGeometry(PathGeometry* path, SolidColorBrush* brush);
    // `opacity` within [0, 1]; `source` in the bitmap's DIPs, or null for all of it.
    void DrawBitmap(Bitmap* bitmap, const D2D1_RECT_F& dest, FLOAT opacity,
                    D2D1_BITMAP_INTERPOLATION_MODE mode, const D2D1_RECT_F* source);
    void DrawTextLayout(D2D1_POINT_2F origin, IDWriteTextLayout* textLayout, SolidColorBrush* brush,
                        D2D1_DRAW_TEXT_OPTIONS options);
    // The clip stack; these run under CanDraw only, the transform put in place by PushClip.
    void PushClip(const D2D1_RECT_F& clipRect, D2D1_ANTIALIAS_MODE antialiasMode);
    bool PopClip();
    // Every pixel inside the clip takes the colour (transparent black for null), whatever
    // the transform and the antialias mode.
    void Clear(const D2D1_COLOR_F* clearColor);

private:
    // A clip of the stack, as tiles apply it again for every call.
    struct Clip {
        cairo_matrix_t matrix; // user space to device pixels when it was pushed
        D2D1_RECT_F rect;
        bool placed; // false: it clips everything away
        cairo_antialias_t antialias;
    };

    // After cairo drew: a context in an error state is made anew and the frame fails.
    void Check();
    // Before anything else draws or reads the pixels: the pixels drawn before DrawOn are
    // copied over (unless a Clear waits, which replaces them), and a Clear that is still
    // waiting is painted, over the whole surface whatever the clips.
    void SettleClear();
    void UpdateDeviceMatrix();
    void SetupContext();
    void PopAllClips();
    // Runs `draw` on every context the call may change: the surface's, or each tile's that
    // meets one of `boxes` (device pixels), set up with the transform, the antialias mode
    // and the clips.
    // For calls whose edges are all horizontal or vertical in device space: cairo draws those
    // pixels the same on a tile as on one large surface.
    template <class Fn> void Render(const PixelBox* boxes, int count, const Fn& draw);
    template <class Fn> void Render(const PixelBox& box, const Fn& draw) { Render(&box, 1, draw); }
    // For any other call: cairo rasterises a slanted or curved edge a little differently
    // where the surface's extent cuts the shape across, so on tiles the call is drawn into
    // bands of rows that span all of `box` (device pixels) from side to side, each copied
    // out of the tiles and back.
    template <class Fn> void RenderExact(const PixelBox& box, const Fn& draw);
    // Draws into `box` (device pixels, clipped already) in bands of whole rows of tiles at
    // most `rows` high, each copied out of the tiles, drawn on with `draw` and copied back
    // (`sparing`: see TileStore::CopyFrom).
    template <class Fn>
    void RenderBands(const PixelBox& box, int rows, bool sparing, const Fn& draw);
    // A rectilinear call whose box reaches along more than this many tiles is drawn in
    // bands (RenderBands) when its boxes hold at most kBandPixels pixels.
    static constexpr int kLongCall = 3;
    static constexpr long kBandPixels = 1L << 20;
    // Sets up `cr` for a call: the clips, the transform and the antialias mode. Returns
    // whether a state was saved for the clips (to be restored after the call).
    bool EnterContext(cairo_t* cr);
    // After cairo drew on `cr`: a failure fails the frame, and the context is made anew.
    void LeaveContext(cairo_t*& cr, bool saved);
    // Whether every clip is a rectangle in device space.
    bool ClipsRectilinear() const;
    // Tiles only: the target's pixels go into one surface for good (DrawBitmap); false, with
    // the frame failed, without the memory.
    bool Flatten();
    // The device pixels that filling, or stroking with a pen reaching `reach` user units
    // beyond it, the path `path` appends may change (tiles only; `bounds`, when given, a box
    // in user space that holds the path).
    template <class Path>
    PixelBox PathBox(const Path& path, double reach, const D2D1_RECT_F* bounds = nullptr);
    // Stroke or fill the path `path` appends; `bounds` as for PathBox. The pen reaches
    // `reach` times its width beyond the path: by default as far as a miter can (the miter
    // limit times half the width). `rectilinear`: every edge the stroke has is horizontal
    // or vertical in device space (see Render).
    template <class Path>
    void Stroke(SolidColorBrush* brush, FLOAT strokeWidth, const Path& path,
                const D2D1_RECT_F* bounds = nullptr, double reach = 2.5, bool rectilinear = false);
    template <class Path>
    void Fill(SolidColorBrush* brush, const Path& path, const D2D1_RECT_F* bounds = nullptr);
    // Tiles only: draws `shape` (box_spans.h) with `brush` straight into the pixels of the
    // tiles that meet `boxes` (device pixels, at most four), as Render would have cairo draw
    // the call it stands for. False, having drawn nothing, where only cairo may draw it: under
    // a clip, or aliased.
    bool PaintBoxes(const BoxShape& shape, SolidColorBrush* brush, const PixelBox* boxes,
                    int count);
    // Tiles only: a horizontal or vertical line's `shape` (StrokedLine) with an opaque
    // `brush`, reaching `box`: the tiles the shape covers whole take the brush's colour as
    // one colour, as a fill gives them, and only the tiles along its edges get pixels.
    // False, having drawn nothing, when it covers no tile whole, or as PaintBoxes.
    bool PaintWideLine(const BoxShape& shape, SolidColorBrush* brush, const PixelBox& box);
    // The pen a horizontal or vertical segment from `p0` to `p1` stroked `strokeWidth` wide
    // needs on the target: one that reaches beyond the target across the line on both
    // sides covers every pixel across as any wider one does, so a wider pen (1e30 DIPs,
    // beyond what its edges could be drawn at) is narrowed to that; the caps, where the
    // segment ends, stay where they are.
    FLOAT WidthOnTarget(D2D1_POINT_2F p0, D2D1_POINT_2F p1, FLOAT strokeWidth) const;
    // The same along a horizontal or vertical segment: an end far beyond the target (a
    // tick of 1e8 pixels, where cairo's fixed point no longer holds the end) is moved to a
    // few pixels beyond it, which covers the same pixels of the target. False when the
    // segment, stroked `strokeWidth` wide, lies wholly beyond one side of the target,
    // along its length or across (it covers none of its pixels).
    bool LengthOnTarget(D2D1_POINT_2F& p0, D2D1_POINT_2F& p1, FLOAT strokeWidth) const;
    // Whether a horizontal or vertical segment from `p0` to `p1` stroked `strokeWidth` wide
    // covers every pixel of the target with a pixel to spare on each side, so that it is a
    // fill of the whole target (a pen beyond the range in which its edges could be drawn).
    bool LineCoversTarget(D2D1_POINT_2F p0, D2D1_POINT_2F p1, FLOAT strokeWidth) const;
    // Tiles only: the tiles [c0, c1) x [r0, r1) that the device rectangle `device` (left,
    // top, right, bottom) covers whole; false when it covers none.
    bool CoveredTiles(const double device[4], int& c0, int& r0, int& c1, int& r1) const;
    // What a pixel of colour `under` becomes under full coverage by `brush`, as cairo
    // composes it.
    uint32_t Composite(uint32_t under, SolidColorBrush* brush);
    // One surface only: a tiled bitmap shrunk to `width` x `height` pixels that land one to
    // one on the target, composed from its averaged copy tile by tile (AveragedTiles);
    // false, having drawn nothing, where only cairo may draw it (a clip, an opacity, other
    // pixels, a copy that cannot be kept in tiles).
    bool ComposeAveraged(Bitmap* bitmap, const D2D1_RECT_F& dest, FLOAT opacity, int width,
                         int height);
    // One surface only: an opaque bitmap in one surface whose pixels land one to one on
    // whole pixels of the target (the source rectangle [x0, x1) x [y0, y1) in its pixels),
    // copied row by row, as composing it would have left them; false, having drawn
    // nothing, where it must be composed (a clip, an opacity, a bitmap that may hold
    // translucent pixels, a scale, a rotation, a fractional position).
    bool CopyOpaque(Bitmap* bitmap, const D2D1_RECT_F& dest, FLOAT opacity, double x0, double y0,
                    double x1, double y1);
    void SetOpaque(bool opaque) {
        m_opaque = opaque;
        if (m_bitmap)
            m_bitmap->NoteOpaque(opaque);
    }
    // Tiles only: a layout drawn from glyph masks, its coverage composed straight into the
    // tiles it reaches; false, having drawn nothing, where it is drawn otherwise (a clip,
    // aliased text, outlines).
    bool DrawMaskedText(D2D1_POINT_2F origin, IDWriteTextLayout* textLayout, SolidColorBrush* brush,
                        D2D1_DRAW_TEXT_OPTIONS options);
    // The device box of every clip pushed (the whole target without one).
    PixelBox ClipBox() const;

    DeviceId m_device;
    SurfacePool* m_pool;
    cairo_surface_t* m_surface;
    TileStore* m_tiles;
    cairo_t* m_cr = nullptr;
    cairo_t* m_probe = nullptr; // tiles: a context on one pixel, for Composite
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
    uint64_t m_tileState = 0;          // the key of the transform and antialias mode (tiles)

    D2D1_ANTIALIAS_MODE m_antialiasMode;
    D2D1_TEXT_ANTIALIAS_MODE m_textAntialiasMode = D2D1_TEXT_ANTIALIAS_MODE_DEFAULT;
    D2D1_TAG m_tag1 = 0;
    D2D1_TAG m_tag2 = 0;

    // A window target's frame begins with a Clear of all of it, and then (in a map) its
    // layers are composed over it: that Clear waits (m_clearPending, in m_clearColor) until
    // something draws, so that a layer composed one to one (ComposeAveraged) paints it row
    // by row as it goes, and the frame's memory is gone through once instead of twice.
    // Anything else paints it first (SettleClear), as do Flush and the end of the frame.
    bool m_clearsWait;
    bool m_clearPending = false;
    D2D1_COLOR_F m_clearColor = {};
    // The surface that holds what was drawn before DrawOn, until its pixels are copied over
    // or nothing needs them any more (a reference; null otherwise).
    cairo_surface_t* m_earlier = nullptr;
    // What was drawn goes away for good: the whole target is about to be written.
    void DropEarlier() {
        if (m_earlier)
            cairo_surface_destroy(m_earlier);
        m_earlier = nullptr;
    }

    bool m_drawing = false;
    HRESULT m_error = S_OK;
    D2D1_TAG m_errorTag1 = 0;
    D2D1_TAG m_errorTag2 = 0;
    int m_clipDepth = 0;
    std::vector<Clip> m_clips; // tiles: every clip pushed, the first outermost
    bool m_opaque = false;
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
    HRESULT ContextStatus() const { return m_canvas.ContextStatus(); }

protected:
    RenderTarget(const char* interfaceName, const TargetSetup& setup)
        : Resource<Interface>(interfaceName, setup.factory), m_canvas(setup) {}

    // The window target presents here; `hr` is the frame's result so far. Returns the
    // result EndDraw reports.
    virtual HRESULT Present(HRESULT hr) { return hr; }
    // Called by BeginDraw before a frame begins: the window target takes its pixels back from
    // its window here. A failure fails the frame.
    virtual HRESULT Reclaim() { return S_OK; }

    Canvas& canvas() { return m_canvas; }
    const Canvas& canvas() const { return m_canvas; }

private:
    Canvas m_canvas;
};

// A compatible target of the target drawn by `parent`, of the desired DIP size, pixel size
// (either may be null), and alpha mode; sized as CreateCompatibleRenderTarget documents.
// (bitmap_render_target.cpp)
HRESULT CreateCompatibleTarget(ID2D1Factory* factory, const Canvas& parent,
                               const D2D1_SIZE_F* desiredSize, const D2D1_SIZE_U* desiredPixelSize,
                               D2D1_ALPHA_MODE alphaMode, ID2D1BitmapRenderTarget** target);

extern template class RenderTarget<ID2D1HwndRenderTarget>;
extern template class RenderTarget<ID2D1BitmapRenderTarget>;

} // namespace platform::d2d
