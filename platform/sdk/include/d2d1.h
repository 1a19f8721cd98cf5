// Direct2D: the factory, render targets, bitmaps, brushes and geometries, declared from
// their documented names, values, signatures and vtable order. The helpers of namespace
// D2D1 follow in d2d1helper.h, included at the end.
#pragma once

#include "d2dbasetypes.h"
#include "d2derr.h"
#include "dcommon.h"
#include "unknwn.h"
#include "winerror.h"

// Interfaces of other components that Direct2D's signatures name.
struct IWICBitmapSource;
// Pointers are the only use made of these types here, so a forward declaration is enough and the
// WIC, DXGI and DirectWrite headers stay out. Code that calls through such a pointer must include
// the owning header itself. DWRITE_MEASURING_MODE differs: it is passed by value with a default,
// so it has to be complete before ID2D1RenderTarget is declared.
struct IWICBitmap;
struct IDXGISurface;
struct IDWriteTextFormat;
struct IDWriteTextLayout;
struct IDWriteRenderingParams;
struct IDWriteFontFace;
struct DWRITE_GLYPH_RUN;

#define D2D1_INVALID_TAG (0xffffffffffffffffULL)
// Largest distance allowed between a curve and the line segments that stand in for it. The
// geometry overloads without a tolerance parameter pass this value; a smaller one gives more
// segments and slower calls.
#define D2D1_DEFAULT_FLATTENING_TOLERANCE (0.25f)

// A label the caller chooses, such as a number for a place in its drawing code. Direct2D does not
// interpret it; Flush and EndDraw hand back the pair that was in force when a drawing call failed.
typedef UINT64 D2D1_TAG;

// The D2D1 names are aliases, not new types, so a D2D_POINT_2F can be passed where a D2D1_POINT_2F
// is expected without conversion. The suffix tells the unit in most signatures: U for whole
// pixels, F for device-independent units (DIPs, 1/96 inch).
typedef D2D_POINT_2U D2D1_POINT_2U;
typedef D2D_POINT_2F D2D1_POINT_2F;
typedef D2D_RECT_F D2D1_RECT_F;
typedef D2D_RECT_U D2D1_RECT_U;
typedef D2D_SIZE_F D2D1_SIZE_F;
typedef D2D_SIZE_U D2D1_SIZE_U;
typedef D2D_COLOR_F D2D1_COLOR_F;
typedef D2D_MATRIX_3X2_F D2D1_MATRIX_3X2_F;

// ---------------------------------------------------------------------------------------
// Enumerations

typedef enum D2D1_INTERPOLATION_MODE_DEFINITION {
    // D2D1_BITMAP_INTERPOLATION_MODE takes its two modes from the first two values here, so
    // renumbering these would change what DrawBitmap is told.
    D2D1_INTERPOLATION_MODE_DEFINITION_NEAREST_NEIGHBOR = 0,
    D2D1_INTERPOLATION_MODE_DEFINITION_LINEAR = 1,
    D2D1_INTERPOLATION_MODE_DEFINITION_CUBIC = 2,
    D2D1_INTERPOLATION_MODE_DEFINITION_MULTI_SAMPLE_LINEAR = 3,
    D2D1_INTERPOLATION_MODE_DEFINITION_ANISOTROPIC = 4,
    D2D1_INTERPOLATION_MODE_DEFINITION_HIGH_QUALITY_CUBIC = 5,
    D2D1_INTERPOLATION_MODE_DEFINITION_FANT = 6,
    D2D1_INTERPOLATION_MODE_DEFINITION_MIPMAP_LINEAR = 7
} D2D1_INTERPOLATION_MODE_DEFINITION;

// The space in which colours are blended between two gradient stops: 2_2 blends the sRGB values as
// they are, 1_0 blends in linear light, which gives different midtones for the same stops.
typedef enum D2D1_GAMMA {
    D2D1_GAMMA_2_2 = 0,
    D2D1_GAMMA_1_0 = 1,
    // This value needs 32 bits, so the compiler cannot choose a narrower type for the enum. That
    // keeps the size of the structures that embed it and of the arguments passed to the library.
    // It is not a mode to pass. The FORCE_DWORD members of the enums below do the same.
    D2D1_GAMMA_FORCE_DWORD = 0xffffffff
} D2D1_GAMMA;

typedef enum D2D1_OPACITY_MASK_CONTENT {
    D2D1_OPACITY_MASK_CONTENT_GRAPHICS = 0,
    D2D1_OPACITY_MASK_CONTENT_TEXT_NATURAL = 1,
    D2D1_OPACITY_MASK_CONTENT_TEXT_GDI_COMPATIBLE = 2,
    D2D1_OPACITY_MASK_CONTENT_FORCE_DWORD = 0xffffffff
} D2D1_OPACITY_MASK_CONTENT;

// What is painted outside the brush's own range. At position 1.25 of a gradient, CLAMP gives the
// colour at 1, WRAP the colour at 0.25 and MIRROR the colour at 0.75.
typedef enum D2D1_EXTEND_MODE {
    D2D1_EXTEND_MODE_CLAMP = 0,
    D2D1_EXTEND_MODE_WRAP = 1,
    D2D1_EXTEND_MODE_MIRROR = 2,
    D2D1_EXTEND_MODE_FORCE_DWORD = 0xffffffff
} D2D1_EXTEND_MODE;

// Governs the edges of shapes; text follows D2D1_TEXT_ANTIALIAS_MODE instead. FillMesh and
// FillOpacityMask need ALIASED to be set first.
typedef enum D2D1_ANTIALIAS_MODE {
    D2D1_ANTIALIAS_MODE_PER_PRIMITIVE = 0,
    D2D1_ANTIALIAS_MODE_ALIASED = 1,
    D2D1_ANTIALIAS_MODE_FORCE_DWORD = 0xffffffff
} D2D1_ANTIALIAS_MODE;

typedef enum D2D1_TEXT_ANTIALIAS_MODE {
    D2D1_TEXT_ANTIALIAS_MODE_DEFAULT = 0,
    D2D1_TEXT_ANTIALIAS_MODE_CLEARTYPE = 1,
    D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE = 2,
    D2D1_TEXT_ANTIALIAS_MODE_ALIASED = 3,
    D2D1_TEXT_ANTIALIAS_MODE_FORCE_DWORD = 0xffffffff
} D2D1_TEXT_ANTIALIAS_MODE;

typedef enum D2D1_BITMAP_INTERPOLATION_MODE {
    // Defined through the shared enum rather than by literals, so the numbers stay equal: 0 for
    // nearest neighbour and 1 for linear.
    D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR =
        D2D1_INTERPOLATION_MODE_DEFINITION_NEAREST_NEIGHBOR,
    D2D1_BITMAP_INTERPOLATION_MODE_LINEAR = D2D1_INTERPOLATION_MODE_DEFINITION_LINEAR,
    D2D1_BITMAP_INTERPOLATION_MODE_FORCE_DWORD = 0xffffffff
} D2D1_BITMAP_INTERPOLATION_MODE;

// These are bits to combine: CLIP with ENABLE_COLOR_FONT is 2 | 4 = 6. NONE is listed late but is
// zero, the default of DrawText and DrawTextLayout.
typedef enum D2D1_DRAW_TEXT_OPTIONS {
    D2D1_DRAW_TEXT_OPTIONS_NO_SNAP = 0x00000001,
    D2D1_DRAW_TEXT_OPTIONS_CLIP = 0x00000002,
    D2D1_DRAW_TEXT_OPTIONS_ENABLE_COLOR_FONT = 0x00000004,
    D2D1_DRAW_TEXT_OPTIONS_DISABLE_COLOR_BITMAP_SNAPPING = 0x00000008,
    D2D1_DRAW_TEXT_OPTIONS_NONE = 0x00000000,
    D2D1_DRAW_TEXT_OPTIONS_FORCE_DWORD = 0xffffffff
} D2D1_DRAW_TEXT_OPTIONS;

// Two end points and a pair of radii generally fit four arcs. This value picks the arcs of at most
// or at least 180 degrees, and D2D1_SWEEP_DIRECTION then picks one of the two left.
typedef enum D2D1_ARC_SIZE {
    D2D1_ARC_SIZE_SMALL = 0,
    D2D1_ARC_SIZE_LARGE = 1,
    D2D1_ARC_SIZE_FORCE_DWORD = 0xffffffff
} D2D1_ARC_SIZE;

// FLAT ends the stroke exactly at the end point. The other caps reach half the stroke width beyond
// it, so a stroke 10 wide grows by 5 at that end, which matters when working out a redraw area.
typedef enum D2D1_CAP_STYLE {
    D2D1_CAP_STYLE_FLAT = 0,
    D2D1_CAP_STYLE_SQUARE = 1,
    D2D1_CAP_STYLE_ROUND = 2,
    D2D1_CAP_STYLE_TRIANGLE = 3,
    D2D1_CAP_STYLE_FORCE_DWORD = 0xffffffff
} D2D1_CAP_STYLE;

typedef enum D2D1_DASH_STYLE {
    D2D1_DASH_STYLE_SOLID = 0,
    D2D1_DASH_STYLE_DASH = 1,
    D2D1_DASH_STYLE_DOT = 2,
    D2D1_DASH_STYLE_DASH_DOT = 3,
    D2D1_DASH_STYLE_DASH_DOT_DOT = 4,
    // The one style that reads the dash array given to CreateStrokeStyle. With the other styles
    // that array has to be absent.
    D2D1_DASH_STYLE_CUSTOM = 5,
    D2D1_DASH_STYLE_FORCE_DWORD = 0xffffffff
} D2D1_DASH_STYLE;

// When a corner is so sharp that it exceeds the miter limit, MITER cuts the point off at the limit
// while MITER_OR_BEVEL falls back to a plain bevel.
typedef enum D2D1_LINE_JOIN {
    D2D1_LINE_JOIN_MITER = 0,
    D2D1_LINE_JOIN_BEVEL = 1,
    D2D1_LINE_JOIN_ROUND = 2,
    D2D1_LINE_JOIN_MITER_OR_BEVEL = 3,
    D2D1_LINE_JOIN_FORCE_DWORD = 0xffffffff
} D2D1_LINE_JOIN;

typedef enum D2D1_COMBINE_MODE {
    D2D1_COMBINE_MODE_UNION = 0,
    D2D1_COMBINE_MODE_INTERSECT = 1,
    D2D1_COMBINE_MODE_XOR = 2,
    // The order of operands matters for this mode alone: the result is the geometry the method is
    // called on minus the input geometry. The other three give the same area either way round.
    D2D1_COMBINE_MODE_EXCLUDE = 3,
    D2D1_COMBINE_MODE_FORCE_DWORD = 0xffffffff
} D2D1_COMBINE_MODE;

// Read the answer from the side of the object the method is called on: IS_CONTAINED means that
// object lies inside the input geometry, CONTAINS means the input lies inside it.
typedef enum D2D1_GEOMETRY_RELATION {
    D2D1_GEOMETRY_RELATION_UNKNOWN = 0,
    D2D1_GEOMETRY_RELATION_DISJOINT = 1,
    D2D1_GEOMETRY_RELATION_IS_CONTAINED = 2,
    D2D1_GEOMETRY_RELATION_CONTAINS = 3,
    D2D1_GEOMETRY_RELATION_OVERLAP = 4,
    D2D1_GEOMETRY_RELATION_FORCE_DWORD = 0xffffffff
} D2D1_GEOMETRY_RELATION;

// Neither choice yields arcs or quadratic curves, since ID2D1SimplifiedGeometrySink has no method
// to receive them. LINES also flattens the cubics, within the tolerance passed to Simplify.
typedef enum D2D1_GEOMETRY_SIMPLIFICATION_OPTION {
    D2D1_GEOMETRY_SIMPLIFICATION_OPTION_CUBICS_AND_LINES = 0,
    D2D1_GEOMETRY_SIMPLIFICATION_OPTION_LINES = 1,
    D2D1_GEOMETRY_SIMPLIFICATION_OPTION_FORCE_DWORD = 0xffffffff
} D2D1_GEOMETRY_SIMPLIFICATION_OPTION;

// A HOLLOW figure takes no part in filling but is still stroked.
typedef enum D2D1_FIGURE_BEGIN {
    D2D1_FIGURE_BEGIN_FILLED = 0,
    D2D1_FIGURE_BEGIN_HOLLOW = 1,
    D2D1_FIGURE_BEGIN_FORCE_DWORD = 0xffffffff
} D2D1_FIGURE_BEGIN;

// CLOSED adds a segment back to the figure's start and joins the corner there. OPEN leaves two
// ends that receive caps when stroked; filling treats the figure as closed in both cases.
typedef enum D2D1_FIGURE_END {
    D2D1_FIGURE_END_OPEN = 0,
    D2D1_FIGURE_END_CLOSED = 1,
    D2D1_FIGURE_END_FORCE_DWORD = 0xffffffff
} D2D1_FIGURE_END;

// Bits that SetSegmentFlags applies to the segments added afterwards, until it is called again. A
// segment marked unstroked still bounds the fill.
typedef enum D2D1_PATH_SEGMENT {
    D2D1_PATH_SEGMENT_NONE = 0x00000000,
    D2D1_PATH_SEGMENT_FORCE_UNSTROKED = 0x00000001,
    D2D1_PATH_SEGMENT_FORCE_ROUND_LINE_JOIN = 0x00000002,
    D2D1_PATH_SEGMENT_FORCE_DWORD = 0xffffffff
} D2D1_PATH_SEGMENT;

typedef enum D2D1_SWEEP_DIRECTION {
    D2D1_SWEEP_DIRECTION_COUNTER_CLOCKWISE = 0,
    D2D1_SWEEP_DIRECTION_CLOCKWISE = 1,
    D2D1_SWEEP_DIRECTION_FORCE_DWORD = 0xffffffff
} D2D1_SWEEP_DIRECTION;

// For two nested squares drawn in the same direction, a ray from the centre crosses two edges.
// ALTERNATE counts 2, an even number, and leaves a hole; WINDING sums to 2, not zero, and fills.
// The numbers differ from GDI's ALTERNATE (1) and WINDING (2), so a GDI fill mode must be
// translated and not cast.
typedef enum D2D1_FILL_MODE {
    D2D1_FILL_MODE_ALTERNATE = 0,
    D2D1_FILL_MODE_WINDING = 1,
    D2D1_FILL_MODE_FORCE_DWORD = 0xffffffff
} D2D1_FILL_MODE;

typedef enum D2D1_LAYER_OPTIONS {
    D2D1_LAYER_OPTIONS_NONE = 0x00000000,
    D2D1_LAYER_OPTIONS_INITIALIZE_FOR_CLEARTYPE = 0x00000001,
    D2D1_LAYER_OPTIONS_FORCE_DWORD = 0xffffffff
} D2D1_LAYER_OPTIONS;

// The result of CheckWindowState is a set of bits, so test OCCLUDED with & rather than by
// equality.
typedef enum D2D1_WINDOW_STATE {
    D2D1_WINDOW_STATE_NONE = 0x0000000,
    D2D1_WINDOW_STATE_OCCLUDED = 0x0000001,
    D2D1_WINDOW_STATE_FORCE_DWORD = 0xffffffff
} D2D1_WINDOW_STATE;

// DEFAULT uses hardware when it is available and falls back to software; the other two insist on
// their kind, and creation can fail.
typedef enum D2D1_RENDER_TARGET_TYPE {
    D2D1_RENDER_TARGET_TYPE_DEFAULT = 0,
    D2D1_RENDER_TARGET_TYPE_SOFTWARE = 1,
    D2D1_RENDER_TARGET_TYPE_HARDWARE = 2,
    D2D1_RENDER_TARGET_TYPE_FORCE_DWORD = 0xffffffff
} D2D1_RENDER_TARGET_TYPE;

// The values match Direct3D's feature levels: 0x9100 is level 9.1 and 0xa000 is level 10.0.
typedef enum D2D1_FEATURE_LEVEL {
    D2D1_FEATURE_LEVEL_DEFAULT = 0,
    D2D1_FEATURE_LEVEL_9 = 0x9100,
    D2D1_FEATURE_LEVEL_10 = 0xa000,
    D2D1_FEATURE_LEVEL_FORCE_DWORD = 0xffffffff
} D2D1_FEATURE_LEVEL;

typedef enum D2D1_RENDER_TARGET_USAGE {
    D2D1_RENDER_TARGET_USAGE_NONE = 0x00000000,
    D2D1_RENDER_TARGET_USAGE_FORCE_BITMAP_REMOTING = 0x00000001,
    // ID2D1GdiInteropRenderTarget::GetDC works only on a target created with this bit.
    D2D1_RENDER_TARGET_USAGE_GDI_COMPATIBLE = 0x00000002,
    D2D1_RENDER_TARGET_USAGE_FORCE_DWORD = 0xffffffff
} D2D1_RENDER_TARGET_USAGE;

// With NONE, presenting waits for the display's refresh and the old frame is not kept, so each
// frame has to be painted in full. RETAIN_CONTENTS is what allows partial repainting, and
// IMMEDIATELY drops the wait.
typedef enum D2D1_PRESENT_OPTIONS {
    D2D1_PRESENT_OPTIONS_NONE = 0x00000000,
    D2D1_PRESENT_OPTIONS_RETAIN_CONTENTS = 0x00000001,
    D2D1_PRESENT_OPTIONS_IMMEDIATELY = 0x00000002,
    D2D1_PRESENT_OPTIONS_FORCE_DWORD = 0xffffffff
} D2D1_PRESENT_OPTIONS;

typedef enum D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS {
    D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE = 0x00000000,
    D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_GDI_COMPATIBLE = 0x00000001,
    D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_FORCE_DWORD = 0xffffffff
} D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS;

// COPY brings the target's current pixels into the device context so that GDI can draw over them.
// CLEAR starts empty and saves the copy when GDI repaints the whole area.
typedef enum D2D1_DC_INITIALIZE_MODE {
    D2D1_DC_INITIALIZE_MODE_COPY = 0,
    D2D1_DC_INITIALIZE_MODE_CLEAR = 1,
    D2D1_DC_INITIALIZE_MODE_FORCE_DWORD = 0xffffffff
} D2D1_DC_INITIALIZE_MODE;

typedef enum D2D1_DEBUG_LEVEL {
    D2D1_DEBUG_LEVEL_NONE = 0,
    D2D1_DEBUG_LEVEL_ERROR = 1,
    D2D1_DEBUG_LEVEL_WARNING = 2,
    D2D1_DEBUG_LEVEL_INFORMATION = 3,
    D2D1_DEBUG_LEVEL_FORCE_DWORD = 0xffffffff
} D2D1_DEBUG_LEVEL;

// SINGLE_THREADED takes no locks, so the caller must serialise its calls to the factory and to the
// objects made from it. MULTI_THREADED makes Direct2D do the locking, at a cost per call.
typedef enum D2D1_FACTORY_TYPE {
    D2D1_FACTORY_TYPE_SINGLE_THREADED = 0,
    D2D1_FACTORY_TYPE_MULTI_THREADED = 1,
    D2D1_FACTORY_TYPE_FORCE_DWORD = 0xffffffff
} D2D1_FACTORY_TYPE;

// ---------------------------------------------------------------------------------------
// Structures

struct ID2D1Geometry;
// D2D1_LAYER_PARAMETERS below holds pointers to a geometry and a brush, so those names must exist
// before the interfaces are defined.
struct ID2D1Brush;
struct ID2D1StrokeStyle;

// The DPI pair fixes the bitmap's size in DIPs: 192 pixels at 192 dpi measure 96 DIPs. Zero for
// both means 96 dpi, one pixel per DIP.
typedef struct D2D1_BITMAP_PROPERTIES {
    D2D1_PIXEL_FORMAT pixelFormat;
    FLOAT dpiX;
    FLOAT dpiY;
} D2D1_BITMAP_PROPERTIES;

typedef struct D2D1_GRADIENT_STOP {
    // Position along the gradient, where 0 is its start and 1 its end. Where that falls on the
    // target is decided by the brush's points or radii, which is why one collection can serve
    // several brushes.
    FLOAT position;
    D2D1_COLOR_F color;
} D2D1_GRADIENT_STOP;

// Opacity multiplies the brush's own alpha, so 0.5 over a colour with alpha 0.5 paints at 0.25.
// The transform maps the brush's space first, and the render target's transform follows.
typedef struct D2D1_BRUSH_PROPERTIES {
    FLOAT opacity;
    D2D1_MATRIX_3X2_F transform;
} D2D1_BRUSH_PROPERTIES;

typedef struct D2D1_BITMAP_BRUSH_PROPERTIES {
    D2D1_EXTEND_MODE extendModeX;
    D2D1_EXTEND_MODE extendModeY;
    D2D1_BITMAP_INTERPOLATION_MODE interpolationMode;
} D2D1_BITMAP_BRUSH_PROPERTIES;

// Both points are in the brush's coordinate space and not relative to the shape being filled.
// Moving the shape without moving these points shows another part of the gradient.
typedef struct D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES {
    D2D1_POINT_2F startPoint;
    D2D1_POINT_2F endPoint;
} D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES;

typedef struct D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES {
    D2D1_POINT_2F center;
    // An offset from center, not a position: center (100, 100) with offset (10, 0) starts the
    // gradient at (110, 100). Zero keeps it concentric.
    D2D1_POINT_2F gradientOriginOffset;
    FLOAT radiusX;
    FLOAT radiusY;
} D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES;

// The start is not stored, because it is where the previous segment or BeginFigure left the pen.
// point1 and point2 are control points and point3 is the end, which becomes the next segment's
// start.
typedef struct D2D1_BEZIER_SEGMENT {
    D2D1_POINT_2F point1;
    D2D1_POINT_2F point2;
    D2D1_POINT_2F point3;
} D2D1_BEZIER_SEGMENT;

// Complete in itself, unlike the segments: the three corners do not depend on the triangle before.
typedef struct D2D1_TRIANGLE {
    D2D1_POINT_2F point1;
    D2D1_POINT_2F point2;
    D2D1_POINT_2F point3;
} D2D1_TRIANGLE;

// The arc runs from the current point to point. size holds the two radii, not the full width and
// height, and rotationAngle turns the ellipse in degrees.
typedef struct D2D1_ARC_SEGMENT {
    D2D1_POINT_2F point;
    D2D1_SIZE_F size;
    FLOAT rotationAngle;
    D2D1_SWEEP_DIRECTION sweepDirection;
    D2D1_ARC_SIZE arcSize;
} D2D1_ARC_SEGMENT;

// point1 is the single control point and point2 the end. A sink that takes only cubics receives an
// equal curve with controls two thirds of the way to point1: from (0,0) by (3,3) to (6,0) they are
// (2,2) and (4,2).
typedef struct D2D1_QUADRATIC_BEZIER_SEGMENT {
    D2D1_POINT_2F point1;
    D2D1_POINT_2F point2;
} D2D1_QUADRATIC_BEZIER_SEGMENT;

// point is the centre. With centre (50, 50) and radii 20 and 10 the ellipse spans 30 to 70 across
// and 40 to 60 down.
typedef struct D2D1_ELLIPSE {
    D2D1_POINT_2F point;
    FLOAT radiusX;
    FLOAT radiusY;
} D2D1_ELLIPSE;

typedef struct D2D1_ROUNDED_RECT {
    D2D1_RECT_F rect;
    FLOAT radiusX;
    FLOAT radiusY;
} D2D1_ROUNDED_RECT;

typedef struct D2D1_STROKE_STYLE_PROPERTIES {
    D2D1_CAP_STYLE startCap;
    D2D1_CAP_STYLE endCap;
    D2D1_CAP_STYLE dashCap;
    D2D1_LINE_JOIN lineJoin;
    // Limits how far a sharp mitred corner may stick out; values below 1 are treated as 1. It
    // matters for the two miter joins and not for bevel or round.
    FLOAT miterLimit;
    D2D1_DASH_STYLE dashStyle;
    // Measured in stroke widths, like the dash lengths: an offset of 0.5 on a stroke 4 wide shifts
    // the pattern by 2.
    FLOAT dashOffset;
} D2D1_STROKE_STYLE_PROPERTIES;

// Describes how a layer's finished content is laid onto the target at PopLayer: cut to the bounds
// and the mask, then multiplied by both opacities. The two interface members are plain pointers,
// so filling in this structure adds no reference.
typedef struct D2D1_LAYER_PARAMETERS {
    D2D1_RECT_F contentBounds;
    // NULL means no mask. Otherwise maskTransform places the mask, on top of the transform in
    // force when PushLayer is called.
    ID2D1Geometry* geometricMask;
    D2D1_ANTIALIAS_MODE maskAntialiasMode;
    D2D1_MATRIX_3X2_F maskTransform;
    FLOAT opacity;
    // NULL leaves the constant opacity alone in effect. Otherwise the brush's alpha varies it from
    // point to point.
    ID2D1Brush* opacityBrush;
    D2D1_LAYER_OPTIONS layerOptions;
} D2D1_LAYER_PARAMETERS;

// A zeroed structure is a usable request for defaults, since zero is the default type, feature
// level and usage, an unknown pixel format, and a DPI of the system's choosing.
typedef struct D2D1_RENDER_TARGET_PROPERTIES {
    D2D1_RENDER_TARGET_TYPE type;
    D2D1_PIXEL_FORMAT pixelFormat;
    FLOAT dpiX;
    FLOAT dpiY;
    D2D1_RENDER_TARGET_USAGE usage;
    D2D1_FEATURE_LEVEL minLevel;
} D2D1_RENDER_TARGET_PROPERTIES;

typedef struct D2D1_HWND_RENDER_TARGET_PROPERTIES {
    HWND hwnd;
    // In pixels, not DIPs: at 150% scaling a client area of 300 DIPs needs 450 here. The size does
    // not follow the window; call Resize when the window changes.
    D2D1_SIZE_U pixelSize;
    D2D1_PRESENT_OPTIONS presentOptions;
} D2D1_HWND_RENDER_TARGET_PROPERTIES;

// What SaveDrawingState and RestoreDrawingState carry, besides the text rendering parameters that
// the state block keeps separately. Clips and layers have no member here, so restoring a state
// does not undo a push.
typedef struct D2D1_DRAWING_STATE_DESCRIPTION {
    D2D1_ANTIALIAS_MODE antialiasMode;
    D2D1_TEXT_ANTIALIAS_MODE textAntialiasMode;
    D2D1_TAG tag1;
    D2D1_TAG tag2;
    D2D1_MATRIX_3X2_F transform;
} D2D1_DRAWING_STATE_DESCRIPTION;

typedef struct D2D1_FACTORY_OPTIONS {
    D2D1_DEBUG_LEVEL debugLevel;
} D2D1_FACTORY_OPTIONS;

// ---------------------------------------------------------------------------------------
// Interface identifiers

DEFINE_GUID(IID_ID2D1Resource, 0x2cd90691, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43, 0xa0, 0x55,
            0xf9);
// DEFINE_GUID gives a mere extern declaration unless INITGUID is in effect, so the storage must
// come from one place in the link. The values are the binary contract with the library:
// QueryInterface compares them bit for bit.
DEFINE_GUID(IID_ID2D1Image, 0x65019f75, 0x8da2, 0x497c, 0xb3, 0x2c, 0xdf, 0xa3, 0x4e, 0x48, 0xed,
            0xe6);
DEFINE_GUID(IID_ID2D1Bitmap, 0xa2296057, 0xea42, 0x4099, 0x98, 0x3b, 0x53, 0x9f, 0xb6, 0x50, 0x54,
            0x26);
DEFINE_GUID(IID_ID2D1GradientStopCollection, 0x2cd906a7, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11,
            0x43, 0xa0, 0x55, 0xf9);
// Many identifiers share their last fields and differ in the first by a digit, such as 2cd906a7
// for the stop collection and 2cd906a8 here. A slip in that digit can name a different, valid
// interface, so check these values with care.
DEFINE_GUID(IID_ID2D1Brush, 0x2cd906a8, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43, 0xa0, 0x55,
            0xf9);
DEFINE_GUID(IID_ID2D1BitmapBrush, 0x2cd906aa, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43, 0xa0,
            0x55, 0xf9);
DEFINE_GUID(IID_ID2D1SolidColorBrush, 0x2cd906a9, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43,
            0xa0, 0x55, 0xf9);
DEFINE_GUID(IID_ID2D1LinearGradientBrush, 0x2cd906ab, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43,
            0xa0, 0x55, 0xf9);
DEFINE_GUID(IID_ID2D1RadialGradientBrush, 0x2cd906ac, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43,
            0xa0, 0x55, 0xf9);
DEFINE_GUID(IID_ID2D1StrokeStyle, 0x2cd9069d, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43, 0xa0,
            0x55, 0xf9);
DEFINE_GUID(IID_ID2D1Geometry, 0x2cd906a1, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43, 0xa0, 0x55,
            0xf9);
DEFINE_GUID(IID_ID2D1RectangleGeometry, 0x2cd906a2, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43,
            0xa0, 0x55, 0xf9);
DEFINE_GUID(IID_ID2D1RoundedRectangleGeometry, 0x2cd906a3, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11,
            0x43, 0xa0, 0x55, 0xf9);
DEFINE_GUID(IID_ID2D1EllipseGeometry, 0x2cd906a4, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43,
            0xa0, 0x55, 0xf9);
DEFINE_GUID(IID_ID2D1GeometryGroup, 0x2cd906a6, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43, 0xa0,
            0x55, 0xf9);
DEFINE_GUID(IID_ID2D1TransformedGeometry, 0x2cd906bb, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43,
            0xa0, 0x55, 0xf9);
DEFINE_GUID(IID_ID2D1SimplifiedGeometrySink, 0x2cd9069e, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11,
            0x43, 0xa0, 0x55, 0xf9);
DEFINE_GUID(IID_ID2D1GeometrySink, 0x2cd9069f, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43, 0xa0,
            0x55, 0xf9);
DEFINE_GUID(IID_ID2D1TessellationSink, 0x2cd906c1, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43,
            0xa0, 0x55, 0xf9);
DEFINE_GUID(IID_ID2D1PathGeometry, 0x2cd906a5, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43, 0xa0,
            0x55, 0xf9);
DEFINE_GUID(IID_ID2D1Mesh, 0x2cd906c2, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43, 0xa0, 0x55,
            0xf9);
DEFINE_GUID(IID_ID2D1Layer, 0x2cd9069b, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43, 0xa0, 0x55,
            0xf9);
DEFINE_GUID(IID_ID2D1DrawingStateBlock, 0x28506e39, 0xebf6, 0x46a1, 0xbb, 0x47, 0xfd, 0x85, 0x56,
            0x5a, 0xb9, 0x57);
DEFINE_GUID(IID_ID2D1RenderTarget, 0x2cd90694, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43, 0xa0,
            0x55, 0xf9);
DEFINE_GUID(IID_ID2D1BitmapRenderTarget, 0x2cd90695, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43,
            0xa0, 0x55, 0xf9);
DEFINE_GUID(IID_ID2D1HwndRenderTarget, 0x2cd90698, 0x12e2, 0x11dc, 0x9f, 0xed, 0x00, 0x11, 0x43,
            0xa0, 0x55, 0xf9);
DEFINE_GUID(IID_ID2D1GdiInteropRenderTarget, 0xe0db51c3, 0x6f77, 0x4bae, 0xb3, 0xd5, 0xe4, 0x75,
            0x09, 0xb3, 0x58, 0x38);
DEFINE_GUID(IID_ID2D1DCRenderTarget, 0x1c51bc64, 0xde61, 0x46fd, 0x98, 0x99, 0x63, 0xa5, 0xd8, 0xf0,
            0x39, 0x50);
DEFINE_GUID(IID_ID2D1Factory, 0x06152247, 0x6f50, 0x465a, 0x92, 0x45, 0x11, 0x8b, 0xfd, 0x3b, 0x60,
            0x07);

// ---------------------------------------------------------------------------------------
// Interfaces, each with its methods in vtable order

struct ID2D1Factory;
// The interfaces refer to one another in both directions, as when ID2D1Bitmap copies from a render
// target that itself creates bitmaps, so the names come first.
struct ID2D1RenderTarget;
struct ID2D1BitmapRenderTarget;
struct ID2D1HwndRenderTarget;
struct ID2D1DCRenderTarget;
struct ID2D1SimplifiedGeometrySink;
struct ID2D1TessellationSink;

// Base of the objects that belong to a factory. Objects of different factories must not be mixed
// in one call.
struct ID2D1Resource : public IUnknown {
    // Returns through the pointer with a reference added, which the caller releases. The other
    // interface getters with a double pointer in this header follow the same COM rule.
    STDMETHOD_(void, GetFactory)(ID2D1Factory** factory) const PURE;
};

// Adds no method and so no vtable slot. IUnknown fills slots 0 to 2 and GetFactory slot 3, which
// puts ID2D1Bitmap::GetSize at slot 4. Inserting or reordering a virtual method would make later
// calls reach the wrong function.
struct ID2D1Image : public ID2D1Resource {};

struct ID2D1Bitmap : public ID2D1Image {
    // In DIPs, derived from the pixel size and the bitmap's DPI; GetPixelSize is the one to use
    // for memory and copy rectangles.
    STDMETHOD_(D2D1_SIZE_F, GetSize)() const PURE;
    STDMETHOD_(D2D1_SIZE_U, GetPixelSize)() const PURE;
    STDMETHOD_(D2D1_PIXEL_FORMAT, GetPixelFormat)() const PURE;
    STDMETHOD_(void, GetDpi)(FLOAT* dpiX, FLOAT* dpiY) const PURE;
    // Copies pixels without scaling or format conversion, so the formats must match and the source
    // area must fit. A NULL destPoint means the top left corner and a NULL srcRect the whole
    // source.
    STDMETHOD(CopyFromBitmap)
    (const D2D1_POINT_2U* destPoint, ID2D1Bitmap* bitmap, const D2D1_RECT_U* srcRect) PURE;
    STDMETHOD(CopyFromRenderTarget)
    (const D2D1_POINT_2U* destPoint, ID2D1RenderTarget* renderTarget,
     const D2D1_RECT_U* srcRect) PURE;
    // pitch is the number of bytes from one row to the next, padding included: 100 pixels of 4
    // bytes need at least 400. srcData points at the pixel for the corner of dstRect, not at the
    // origin of a larger image.
    STDMETHOD(CopyFromMemory)(const D2D1_RECT_U* dstRect, const void* srcData, UINT32 pitch) PURE;
};

// Has getters and no setters, so its stops are fixed once created. Changing a gradient's colours
// takes a new collection and a new brush.
struct ID2D1GradientStopCollection : public ID2D1Resource {
    STDMETHOD_(UINT32, GetGradientStopCount)() const PURE;
    // Fills an array that the caller supplies; ask GetGradientStopCount for the size first.
    STDMETHOD_(void, GetGradientStops)
    (D2D1_GRADIENT_STOP* gradientStops, UINT32 gradientStopsCount) const PURE;
    STDMETHOD_(D2D1_GAMMA, GetColorInterpolationGamma)() const PURE;
    STDMETHOD_(D2D1_EXTEND_MODE, GetExtendMode)() const PURE;
};

struct ID2D1Brush : public ID2D1Resource {
    STDMETHOD_(void, SetOpacity)(FLOAT opacity) PURE;
    STDMETHOD_(void, SetTransform)(const D2D1_MATRIX_3X2_F* transform) PURE;
    STDMETHOD_(FLOAT, GetOpacity)() const PURE;
    STDMETHOD_(void, GetTransform)(D2D1_MATRIX_3X2_F* transform) const PURE;

    // A non-virtual helper, so it takes no vtable slot. Passing &transform selects the pointer
    // overload above and does not recurse. The reference form lets a caller pass a temporary, as
    // with the other reference overloads below.
    void SetTransform(const D2D1_MATRIX_3X2_F& transform) { SetTransform(&transform); }
};

struct ID2D1BitmapBrush : public ID2D1Brush {
    STDMETHOD_(void, SetExtendModeX)(D2D1_EXTEND_MODE extendModeX) PURE;
    STDMETHOD_(void, SetExtendModeY)(D2D1_EXTEND_MODE extendModeY) PURE;
    STDMETHOD_(void, SetInterpolationMode)(D2D1_BITMAP_INTERPOLATION_MODE interpolationMode) PURE;
    // The bitmap is not stretched to the shape being filled. Scale and place it with the brush's
    // transform, and let the extend modes cover what lies outside it.
    STDMETHOD_(void, SetBitmap)(ID2D1Bitmap* bitmap) PURE;
    STDMETHOD_(D2D1_EXTEND_MODE, GetExtendModeX)() const PURE;
    STDMETHOD_(D2D1_EXTEND_MODE, GetExtendModeY)() const PURE;
    STDMETHOD_(D2D1_BITMAP_INTERPOLATION_MODE, GetInterpolationMode)() const PURE;
    STDMETHOD_(void, GetBitmap)(ID2D1Bitmap** bitmap) const PURE;
};

struct ID2D1SolidColorBrush : public ID2D1Brush {
    // The colour can be changed between drawing calls, so one brush can paint many colours without
    // being created again.
    STDMETHOD_(void, SetColor)(const D2D1_COLOR_F* color) PURE;
    STDMETHOD_(D2D1_COLOR_F, GetColor)() const PURE;

    void SetColor(const D2D1_COLOR_F& color) { SetColor(&color); }
};

// The end points can be changed but the stop collection can only be read, so one brush can be
// refitted to new shapes while its colours stay.
struct ID2D1LinearGradientBrush : public ID2D1Brush {
    STDMETHOD_(void, SetStartPoint)(D2D1_POINT_2F startPoint) PURE;
    STDMETHOD_(void, SetEndPoint)(D2D1_POINT_2F endPoint) PURE;
    STDMETHOD_(D2D1_POINT_2F, GetStartPoint)() const PURE;
    STDMETHOD_(D2D1_POINT_2F, GetEndPoint)() const PURE;
    STDMETHOD_(void, GetGradientStopCollection)
    (ID2D1GradientStopCollection** gradientStopCollection) const PURE;
};

struct ID2D1RadialGradientBrush : public ID2D1Brush {
    STDMETHOD_(void, SetCenter)(D2D1_POINT_2F center) PURE;
    STDMETHOD_(void, SetGradientOriginOffset)(D2D1_POINT_2F gradientOriginOffset) PURE;
    STDMETHOD_(void, SetRadiusX)(FLOAT radiusX) PURE;
    STDMETHOD_(void, SetRadiusY)(FLOAT radiusY) PURE;
    STDMETHOD_(D2D1_POINT_2F, GetCenter)() const PURE;
    STDMETHOD_(D2D1_POINT_2F, GetGradientOriginOffset)() const PURE;
    STDMETHOD_(FLOAT, GetRadiusX)() const PURE;
    STDMETHOD_(FLOAT, GetRadiusY)() const PURE;
    STDMETHOD_(void, GetGradientStopCollection)
    (ID2D1GradientStopCollection** gradientStopCollection) const PURE;
};

struct ID2D1StrokeStyle : public ID2D1Resource {
    STDMETHOD_(D2D1_CAP_STYLE, GetStartCap)() const PURE;
    STDMETHOD_(D2D1_CAP_STYLE, GetEndCap)() const PURE;
    STDMETHOD_(D2D1_CAP_STYLE, GetDashCap)() const PURE;
    // The miter limit comes before the line join here, while D2D1_STROKE_STYLE_PROPERTIES has them
    // the other way round, and likewise for dash offset and dash style. This order is the vtable's
    // and must not be matched to the structure.
    STDMETHOD_(FLOAT, GetMiterLimit)() const PURE;
    STDMETHOD_(D2D1_LINE_JOIN, GetLineJoin)() const PURE;
    STDMETHOD_(FLOAT, GetDashOffset)() const PURE;
    STDMETHOD_(D2D1_DASH_STYLE, GetDashStyle)() const PURE;
    STDMETHOD_(UINT32, GetDashesCount)() const PURE;
    // Lengths alternate between dash and gap and count in stroke widths: {2, 1} on a stroke 4 wide
    // draws 8 and skips 4.
    STDMETHOD_(void, GetDashes)(FLOAT* dashes, UINT32 dashesCount) const PURE;
};

// The computing methods leave the geometry unchanged and return a number, a flag or figures sent
// to a sink. Their world transform may be NULL for identity and is applied before measuring, and
// the flattening tolerance trades accuracy for speed.
struct ID2D1Geometry : public ID2D1Resource {
    // Covers the filled shape without its stroke; use GetWidenedBounds for that. For an empty
    // geometry left comes out greater than right, so test for this before using the width.
    STDMETHOD(GetBounds)(const D2D1_MATRIX_3X2_F* worldTransform, D2D1_RECT_F* bounds) const PURE;
    STDMETHOD(GetWidenedBounds)
    (FLOAT strokeWidth, ID2D1StrokeStyle* strokeStyle, const D2D1_MATRIX_3X2_F* worldTransform,
     FLOAT flatteningTolerance, D2D1_RECT_F* bounds) const PURE;
    STDMETHOD(StrokeContainsPoint)
    (D2D1_POINT_2F point, FLOAT strokeWidth, ID2D1StrokeStyle* strokeStyle,
     const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance, BOOL* contains) const PURE;
    // The answer is in contains, while the HRESULT tells only whether the test could be made. S_OK
    // does not mean that the point is inside.
    STDMETHOD(FillContainsPoint)
    (D2D1_POINT_2F point, const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance,
     BOOL* contains) const PURE;
    STDMETHOD(CompareWithGeometry)
    (ID2D1Geometry* inputGeometry, const D2D1_MATRIX_3X2_F* inputGeometryTransform,
     FLOAT flatteningTolerance, D2D1_GEOMETRY_RELATION* relation) const PURE;
    STDMETHOD(Simplify)
    (D2D1_GEOMETRY_SIMPLIFICATION_OPTION simplificationOption,
     const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance,
     ID2D1SimplifiedGeometrySink* geometrySink) const PURE;
    STDMETHOD(Tessellate)
    (const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance,
     ID2D1TessellationSink* tessellationSink) const PURE;
    // Sends the combined figures to the sink but does not close it. The caller calls Close
    // afterwards, as with Simplify, Outline and Widen, and looks at both results.
    STDMETHOD(CombineWithGeometry)
    (ID2D1Geometry* inputGeometry, D2D1_COMBINE_MODE combineMode,
     const D2D1_MATRIX_3X2_F* inputGeometryTransform, FLOAT flatteningTolerance,
     ID2D1SimplifiedGeometrySink* geometrySink) const PURE;
    STDMETHOD(Outline)
    (const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance,
     ID2D1SimplifiedGeometrySink* geometrySink) const PURE;
    // Measured after the transform: scaling by 2 in both directions makes the area 4 times as
    // large, while ComputeLength merely doubles.
    STDMETHOD(ComputeArea)
    (const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance, FLOAT* area) const PURE;
    STDMETHOD(ComputeLength)
    (const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance, FLOAT* length) const PURE;
    // A length below 0 gives the start point and one beyond the total gives the end, so walking
    // past the end is not an error.
    STDMETHOD(ComputePointAtLength)
    (FLOAT length, const D2D1_MATRIX_3X2_F* worldTransform, FLOAT flatteningTolerance,
     D2D1_POINT_2F* point, D2D1_POINT_2F* unitTangentVector) const PURE;
    // Turns the stroke into an outline to be filled, which lets a stroke be combined or hit-tested
    // like any other shape.
    STDMETHOD(Widen)
    (FLOAT strokeWidth, ID2D1StrokeStyle* strokeStyle, const D2D1_MATRIX_3X2_F* worldTransform,
     FLOAT flatteningTolerance, ID2D1SimplifiedGeometrySink* geometrySink) const PURE;

    HRESULT GetBounds(const D2D1_MATRIX_3X2_F& worldTransform, D2D1_RECT_F* bounds) const {
        return GetBounds(&worldTransform, bounds);
    }
    // Besides taking a reference, this form supplies the default tolerance of 0.25. Under a large
    // zoom that applies after the test, call the four-argument form with a smaller value.
    HRESULT FillContainsPoint(D2D1_POINT_2F point, const D2D1_MATRIX_3X2_F& worldTransform,
                              BOOL* contains) const {
        return FillContainsPoint(point, &worldTransform, D2D1_DEFAULT_FLATTENING_TOLERANCE,
                                 contains);
    }
    HRESULT FillContainsPoint(D2D1_POINT_2F point, const D2D1_MATRIX_3X2_F* worldTransform,
                              BOOL* contains) const {
        return FillContainsPoint(point, worldTransform, D2D1_DEFAULT_FLATTENING_TOLERANCE,
                                 contains);
    }
    HRESULT ComputeArea(const D2D1_MATRIX_3X2_F* worldTransform, FLOAT* area) const {
        return ComputeArea(worldTransform, D2D1_DEFAULT_FLATTENING_TOLERANCE, area);
    }
};

struct ID2D1RectangleGeometry : public ID2D1Geometry {
    STDMETHOD_(void, GetRect)(D2D1_RECT_F* rect) const PURE;
};

struct ID2D1RoundedRectangleGeometry : public ID2D1Geometry {
    STDMETHOD_(void, GetRoundedRect)(D2D1_ROUNDED_RECT* roundedRect) const PURE;
};

struct ID2D1EllipseGeometry : public ID2D1Geometry {
    STDMETHOD_(void, GetEllipse)(D2D1_ELLIPSE* ellipse) const PURE;
};

struct ID2D1GeometryGroup : public ID2D1Geometry {
    STDMETHOD_(D2D1_FILL_MODE, GetFillMode)() const PURE;
    STDMETHOD_(UINT32, GetSourceGeometryCount)() const PURE;
    // Each pointer written to the array carries a reference, so the caller releases them one by
    // one.
    STDMETHOD_(void, GetSourceGeometries)
    (ID2D1Geometry** geometries, UINT32 geometriesCount) const PURE;
};

// Keeps the source and applies the transform to its shape alone. A stroke drawn on it keeps its
// width, whereas a transform set on the render target scales the stroke as well.
struct ID2D1TransformedGeometry : public ID2D1Geometry {
    STDMETHOD_(void, GetSourceGeometry)(ID2D1Geometry** sourceGeometry) const PURE;
    STDMETHOD_(void, GetTransform)(D2D1_MATRIX_3X2_F* transform) const PURE;
};

// Receives figures in a fixed order: SetFillMode before the first figure, then BeginFigure,
// segments and EndFigure for each, and Close last. The methods between return nothing, so a
// mistake made there shows up in the result of Close.
struct ID2D1SimplifiedGeometrySink : public IUnknown {
    STDMETHOD_(void, SetFillMode)(D2D1_FILL_MODE fillMode) PURE;
    STDMETHOD_(void, SetSegmentFlags)(D2D1_PATH_SEGMENT vertexFlags) PURE;
    STDMETHOD_(void, BeginFigure)(D2D1_POINT_2F startPoint, D2D1_FIGURE_BEGIN figureBegin) PURE;
    // The first line starts at the current point, so n points add n segments and the last point
    // becomes the current one.
    STDMETHOD_(void, AddLines)(const D2D1_POINT_2F* points, UINT32 pointsCount) PURE;
    STDMETHOD_(void, AddBeziers)(const D2D1_BEZIER_SEGMENT* beziers, UINT32 beziersCount) PURE;
    STDMETHOD_(void, EndFigure)(D2D1_FIGURE_END figureEnd) PURE;
    STDMETHOD(Close)() PURE;
};

// Adds arcs, quadratics and single segments behind the base's methods. The base fills slots 3 to
// 9, which puts AddLine at slot 10, so the object can be passed wherever a simplified sink is
// wanted.
struct ID2D1GeometrySink : public ID2D1SimplifiedGeometrySink {
    STDMETHOD_(void, AddLine)(D2D1_POINT_2F point) PURE;
    STDMETHOD_(void, AddBezier)(const D2D1_BEZIER_SEGMENT* bezier) PURE;
    STDMETHOD_(void, AddQuadraticBezier)(const D2D1_QUADRATIC_BEZIER_SEGMENT* bezier) PURE;
    STDMETHOD_(void, AddQuadraticBeziers)
    (const D2D1_QUADRATIC_BEZIER_SEGMENT* beziers, UINT32 beziersCount) PURE;
    STDMETHOD_(void, AddArc)(const D2D1_ARC_SEGMENT* arc) PURE;

    void AddBezier(const D2D1_BEZIER_SEGMENT& bezier) { AddBezier(&bezier); }
    void AddQuadraticBezier(const D2D1_QUADRATIC_BEZIER_SEGMENT& bezier) {
        AddQuadraticBezier(&bezier);
    }
    void AddArc(const D2D1_ARC_SEGMENT& arc) { AddArc(&arc); }
};

struct ID2D1TessellationSink : public IUnknown {
    STDMETHOD_(void, AddTriangles)(const D2D1_TRIANGLE* triangles, UINT32 trianglesCount) PURE;
    STDMETHOD(Close)() PURE;
};

// Starts empty and is filled once: Open, write to the sink, Close. Until Close has succeeded the
// geometry cannot be drawn or measured, and it cannot be opened a second time.
struct ID2D1PathGeometry : public ID2D1Geometry {
    STDMETHOD(Open)(ID2D1GeometrySink** geometrySink) PURE;
    // Replays the stored figures into another sink, which is the way to copy or extend a path that
    // is already closed.
    STDMETHOD(Stream)(ID2D1GeometrySink* geometrySink) const PURE;
    STDMETHOD(GetSegmentCount)(UINT32* count) const PURE;
    STDMETHOD(GetFigureCount)(UINT32* count) const PURE;
};

// Filled once through its sink, usually by ID2D1Geometry::Tessellate, then drawn with FillMesh.
struct ID2D1Mesh : public ID2D1Resource {
    STDMETHOD(Open)(ID2D1TessellationSink** tessellationSink) PURE;
};

// Holds the memory in which a layer's content is composed. It can be used again after PopLayer,
// but not for two pushes that are open at once.
struct ID2D1Layer : public ID2D1Resource {
    STDMETHOD_(D2D1_SIZE_F, GetSize)() const PURE;
};

struct ID2D1DrawingStateBlock : public ID2D1Resource {
    STDMETHOD_(void, GetDescription)(D2D1_DRAWING_STATE_DESCRIPTION* stateDescription) const PURE;
    STDMETHOD_(void, SetDescription)(const D2D1_DRAWING_STATE_DESCRIPTION* stateDescription) PURE;
    STDMETHOD_(void, SetTextRenderingParams)
    (IDWriteRenderingParams* textRenderingParams = NULL) PURE;
    STDMETHOD_(void, GetTextRenderingParams)
    (IDWriteRenderingParams** textRenderingParams) const PURE;

    void SetDescription(const D2D1_DRAWING_STATE_DESCRIPTION& stateDescription) {
        SetDescription(&stateDescription);
    }
};

// Drawing goes between BeginDraw and EndDraw. The Create methods report failure at once, but the
// drawing methods return nothing: the first error is kept and returned by Flush or EndDraw. When
// EndDraw returns D2DERR_RECREATE_TARGET, the target and the resources made from it must be
// released and created again.
struct ID2D1RenderTarget : public ID2D1Resource {
    // size is in pixels and pitch in bytes per row. srcData may be NULL, which leaves the content
    // undefined until something is copied in.
    STDMETHOD(CreateBitmap)
    (D2D1_SIZE_U size, const void* srcData, UINT32 pitch,
     const D2D1_BITMAP_PROPERTIES* bitmapProperties, ID2D1Bitmap** bitmap) PURE;
    STDMETHOD(CreateBitmapFromWicBitmap)
    (IWICBitmapSource* wicBitmapSource, const D2D1_BITMAP_PROPERTIES* bitmapProperties,
     ID2D1Bitmap** bitmap) PURE;
    // riid says what data points to, such as another bitmap or a DXGI surface. The new bitmap
    // shares that memory instead of copying it, so changes are visible through both.
    STDMETHOD(CreateSharedBitmap)
    (REFIID riid, void* data, const D2D1_BITMAP_PROPERTIES* bitmapProperties,
     ID2D1Bitmap** bitmap) PURE;
    STDMETHOD(CreateBitmapBrush)
    (ID2D1Bitmap* bitmap, const D2D1_BITMAP_BRUSH_PROPERTIES* bitmapBrushProperties,
     const D2D1_BRUSH_PROPERTIES* brushProperties, ID2D1BitmapBrush** bitmapBrush) PURE;
    STDMETHOD(CreateSolidColorBrush)
    (const D2D1_COLOR_F* color, const D2D1_BRUSH_PROPERTIES* brushProperties,
     ID2D1SolidColorBrush** solidColorBrush) PURE;
    STDMETHOD(CreateGradientStopCollection)
    (const D2D1_GRADIENT_STOP* gradientStops, UINT32 gradientStopsCount,
     D2D1_GAMMA colorInterpolationGamma, D2D1_EXTEND_MODE extendMode,
     ID2D1GradientStopCollection** gradientStopCollection) PURE;
    STDMETHOD(CreateLinearGradientBrush)
    (const D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES* linearGradientBrushProperties,
     const D2D1_BRUSH_PROPERTIES* brushProperties,
     ID2D1GradientStopCollection* gradientStopCollection,
     ID2D1LinearGradientBrush** linearGradientBrush) PURE;
    STDMETHOD(CreateRadialGradientBrush)
    (const D2D1_RADIAL_GRADIENT_BRUSH_PROPERTIES* radialGradientBrushProperties,
     const D2D1_BRUSH_PROPERTIES* brushProperties,
     ID2D1GradientStopCollection* gradientStopCollection,
     ID2D1RadialGradientBrush** radialGradientBrush) PURE;
    // A NULL argument takes its value from this target. When both sizes are given they set the
    // DPI: 100 DIPs over 200 pixels is 192 dpi.
    STDMETHOD(CreateCompatibleRenderTarget)
    (const D2D1_SIZE_F* desiredSize, const D2D1_SIZE_U* desiredPixelSize,
     const D2D1_PIXEL_FORMAT* desiredFormat, D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS options,
     ID2D1BitmapRenderTarget** bitmapRenderTarget) PURE;
    // With a NULL size the layer allocates its memory as it is pushed and grows to fit.
    STDMETHOD(CreateLayer)(const D2D1_SIZE_F* size, ID2D1Layer** layer) PURE;
    STDMETHOD(CreateMesh)(ID2D1Mesh** mesh) PURE;
    // The stroke is centred on the line. At 96 dpi a line at y = 10 with width 1 covers 9.5 to
    // 10.5 and is smeared over two pixel rows when antialiased; at y = 10.5 it fills one row.
    STDMETHOD_(void, DrawLine)
    (D2D1_POINT_2F point0, D2D1_POINT_2F point1, ID2D1Brush* brush, FLOAT strokeWidth = 1.0f,
     ID2D1StrokeStyle* strokeStyle = NULL) PURE;
    STDMETHOD_(void, DrawRectangle)
    (const D2D1_RECT_F* rect, ID2D1Brush* brush, FLOAT strokeWidth = 1.0f,
     ID2D1StrokeStyle* strokeStyle = NULL) PURE;
    STDMETHOD_(void, FillRectangle)(const D2D1_RECT_F* rect, ID2D1Brush* brush) PURE;
    STDMETHOD_(void, DrawRoundedRectangle)
    (const D2D1_ROUNDED_RECT* roundedRect, ID2D1Brush* brush, FLOAT strokeWidth = 1.0f,
     ID2D1StrokeStyle* strokeStyle = NULL) PURE;
    STDMETHOD_(void, FillRoundedRectangle)
    (const D2D1_ROUNDED_RECT* roundedRect, ID2D1Brush* brush) PURE;
    STDMETHOD_(void, DrawEllipse)
    (const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush, FLOAT strokeWidth = 1.0f,
     ID2D1StrokeStyle* strokeStyle = NULL) PURE;
    STDMETHOD_(void, FillEllipse)(const D2D1_ELLIPSE* ellipse, ID2D1Brush* brush) PURE;
    STDMETHOD_(void, DrawGeometry)
    (ID2D1Geometry* geometry, ID2D1Brush* brush, FLOAT strokeWidth = 1.0f,
     ID2D1StrokeStyle* strokeStyle = NULL) PURE;
    // When opacityBrush is given, brush must be a bitmap brush; otherwise the target goes into an
    // error state that EndDraw reports.
    STDMETHOD_(void, FillGeometry)
    (ID2D1Geometry* geometry, ID2D1Brush* brush, ID2D1Brush* opacityBrush = NULL) PURE;
    // Needs the antialias mode ALIASED beforehand, because neighbouring triangles would show seams
    // if their edges were smoothed.
    STDMETHOD_(void, FillMesh)(ID2D1Mesh* mesh, ID2D1Brush* brush) PURE;
    STDMETHOD_(void, FillOpacityMask)
    (ID2D1Bitmap* opacityMask, ID2D1Brush* brush, D2D1_OPACITY_MASK_CONTENT content,
     const D2D1_RECT_F* destinationRectangle = NULL,
     const D2D1_RECT_F* sourceRectangle = NULL) PURE;
    // A NULL destination draws the bitmap at the origin in its own DIP size, and a NULL source
    // takes the whole bitmap. If the two rectangles differ in size, the interpolation mode decides
    // how pixels are resampled.
    STDMETHOD_(void, DrawBitmap)
    (ID2D1Bitmap* bitmap, const D2D1_RECT_F* destinationRectangle = NULL, FLOAT opacity = 1.0f,
     D2D1_BITMAP_INTERPOLATION_MODE interpolationMode = D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
     const D2D1_RECT_F* sourceRectangle = NULL) PURE;
    // stringLength counts UTF-16 units, so the string needs no terminator. Where winuser.h defines
    // DrawText as a macro, the method is renamed with it; the declaration and its callers must see
    // the same state of that macro. The slot is not affected.
    STDMETHOD_(void, DrawText)
    (const WCHAR* string, UINT32 stringLength, IDWriteTextFormat* textFormat,
     const D2D1_RECT_F* layoutRect, ID2D1Brush* defaultFillBrush,
     D2D1_DRAW_TEXT_OPTIONS options = D2D1_DRAW_TEXT_OPTIONS_NONE,
     DWRITE_MEASURING_MODE measuringMode = DWRITE_MEASURING_MODE_NATURAL) PURE;
    STDMETHOD_(void, DrawTextLayout)
    (D2D1_POINT_2F origin, IDWriteTextLayout* textLayout, ID2D1Brush* defaultFillBrush,
     D2D1_DRAW_TEXT_OPTIONS options = D2D1_DRAW_TEXT_OPTIONS_NONE) PURE;
    STDMETHOD_(void, DrawGlyphRun)
    (D2D1_POINT_2F baselineOrigin, const DWRITE_GLYPH_RUN* glyphRun, ID2D1Brush* foregroundBrush,
     DWRITE_MEASURING_MODE measuringMode = DWRITE_MEASURING_MODE_NATURAL) PURE;
    // Replaces the current transform and does not multiply into it. To add a local transform, read
    // the old one, combine the two and put the old one back afterwards.
    STDMETHOD_(void, SetTransform)(const D2D1_MATRIX_3X2_F* transform) PURE;
    STDMETHOD_(void, GetTransform)(D2D1_MATRIX_3X2_F* transform) const PURE;
    STDMETHOD_(void, SetAntialiasMode)(D2D1_ANTIALIAS_MODE antialiasMode) PURE;
    STDMETHOD_(D2D1_ANTIALIAS_MODE, GetAntialiasMode)() const PURE;
    STDMETHOD_(void, SetTextAntialiasMode)(D2D1_TEXT_ANTIALIAS_MODE textAntialiasMode) PURE;
    STDMETHOD_(D2D1_TEXT_ANTIALIAS_MODE, GetTextAntialiasMode)() const PURE;
    STDMETHOD_(void, SetTextRenderingParams)
    (IDWriteRenderingParams* textRenderingParams = NULL) PURE;
    STDMETHOD_(void, GetTextRenderingParams)
    (IDWriteRenderingParams** textRenderingParams) const PURE;
    STDMETHOD_(void, SetTags)(D2D1_TAG tag1, D2D1_TAG tag2) PURE;
    STDMETHOD_(void, GetTags)(D2D1_TAG* tag1 = NULL, D2D1_TAG* tag2 = NULL) const PURE;
    // Drawing goes into the layer until the matching PopLayer. Layers and axis-aligned clips form
    // one nesting, so they must be popped in the reverse order of their pushes; an imbalance makes
    // EndDraw fail.
    STDMETHOD_(void, PushLayer)
    (const D2D1_LAYER_PARAMETERS* layerParameters, ID2D1Layer* layer) PURE;
    STDMETHOD_(void, PopLayer)() PURE;
    // Sends the queued drawing on and returns the first error so far with its tags. It is useful
    // before another API touches the same surface, but costs speed when called often.
    STDMETHOD(Flush)(D2D1_TAG* tag1 = NULL, D2D1_TAG* tag2 = NULL) PURE;
    STDMETHOD_(void, SaveDrawingState)(ID2D1DrawingStateBlock* drawingStateBlock) const PURE;
    STDMETHOD_(void, RestoreDrawingState)(ID2D1DrawingStateBlock* drawingStateBlock) PURE;
    // The rectangle is transformed when it is pushed, so a later SetTransform does not move the
    // clip. Under a rotation the clip becomes the box around the turned rectangle.
    STDMETHOD_(void, PushAxisAlignedClip)
    (const D2D1_RECT_F* clipRect, D2D1_ANTIALIAS_MODE antialiasMode) PURE;
    STDMETHOD_(void, PopAxisAlignedClip)() PURE;
    // NULL clears to transparent black. An axis-aligned clip in force limits the cleared area.
    STDMETHOD_(void, Clear)(const D2D1_COLOR_F* clearColor = NULL) PURE;
    STDMETHOD_(void, BeginDraw)() PURE;
    // Closes the BeginDraw and gives the verdict on the drawing calls in between, so its result
    // must be checked. The tags name the place of the first failure, and NULL skips either of
    // them.
    STDMETHOD(EndDraw)(D2D1_TAG* tag1 = NULL, D2D1_TAG* tag2 = NULL) PURE;
    STDMETHOD_(D2D1_PIXEL_FORMAT, GetPixelFormat)() const PURE;
    // Changes how DIPs map to pixels, not the pixel count: a target 800 pixels wide reports a
    // GetSize width of 800 at 96 dpi and 400 at 192.
    STDMETHOD_(void, SetDpi)(FLOAT dpiX, FLOAT dpiY) PURE;
    STDMETHOD_(void, GetDpi)(FLOAT* dpiX, FLOAT* dpiY) const PURE;
    STDMETHOD_(D2D1_SIZE_F, GetSize)() const PURE;
    STDMETHOD_(D2D1_SIZE_U, GetPixelSize)() const PURE;
    STDMETHOD_(UINT32, GetMaximumBitmapSize)() const PURE;
    STDMETHOD_(BOOL, IsSupported)
    (const D2D1_RENDER_TARGET_PROPERTIES* renderTargetProperties) const PURE;

    // The overloads that take references and defaults, as the documented header offers them.
    HRESULT CreateBitmap(D2D1_SIZE_U size, const void* srcData, UINT32 pitch,
                         const D2D1_BITMAP_PROPERTIES& bitmapProperties, ID2D1Bitmap** bitmap) {
        return CreateBitmap(size, srcData, pitch, &bitmapProperties, bitmap);
    }
    // Creates the bitmap without source data by passing NULL and a pitch of 0. Its pixels are
    // undefined, so copy into it before drawing it.
    HRESULT CreateBitmap(D2D1_SIZE_U size, const D2D1_BITMAP_PROPERTIES& bitmapProperties,
                         ID2D1Bitmap** bitmap) {
        return CreateBitmap(size, NULL, 0, &bitmapProperties, bitmap);
    }
    // NULL properties let the format and DPI come from the WIC bitmap.
    HRESULT CreateBitmapFromWicBitmap(IWICBitmapSource* wicBitmapSource, ID2D1Bitmap** bitmap) {
        return CreateBitmapFromWicBitmap(wicBitmapSource, NULL, bitmap);
    }
    HRESULT CreateBitmapBrush(ID2D1Bitmap* bitmap, ID2D1BitmapBrush** bitmapBrush) {
        return CreateBitmapBrush(bitmap, NULL, NULL, bitmapBrush);
    }
    HRESULT CreateSolidColorBrush(const D2D1_COLOR_F& color,
                                  ID2D1SolidColorBrush** solidColorBrush) {
        return CreateSolidColorBrush(&color, NULL, solidColorBrush);
    }
    HRESULT CreateSolidColorBrush(const D2D1_COLOR_F& color,
                                  const D2D1_BRUSH_PROPERTIES& brushProperties,
                                  ID2D1SolidColorBrush** solidColorBrush) {
        return CreateSolidColorBrush(&color, &brushProperties, solidColorBrush);
    }
    // Fixes the two settings most gradients use, sRGB blending and clamped ends. Repeating or
    // mirrored gradients need the full form.
    HRESULT CreateGradientStopCollection(const D2D1_GRADIENT_STOP* gradientStops,
                                         UINT32 gradientStopsCount,
                                         ID2D1GradientStopCollection** gradientStopCollection) {
        return CreateGradientStopCollection(gradientStops, gradientStopsCount, D2D1_GAMMA_2_2,
                                            D2D1_EXTEND_MODE_CLAMP, gradientStopCollection);
    }
    HRESULT CreateCompatibleRenderTarget(ID2D1BitmapRenderTarget** bitmapRenderTarget) {
        return CreateCompatibleRenderTarget(
            NULL, NULL, NULL, D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE, bitmapRenderTarget);
    }
    // The size is a by-value parameter, so its address is valid for the length of this call, which
    // is as long as the pointer overload needs it. The pixel size left at NULL is worked out from
    // this target's DPI.
    HRESULT CreateCompatibleRenderTarget(D2D1_SIZE_F desiredSize,
                                         ID2D1BitmapRenderTarget** bitmapRenderTarget) {
        return CreateCompatibleRenderTarget(&desiredSize, NULL, NULL,
                                            D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE,
                                            bitmapRenderTarget);
    }
    HRESULT CreateCompatibleRenderTarget(D2D1_SIZE_F desiredSize, D2D1_SIZE_U desiredPixelSize,
                                         ID2D1BitmapRenderTarget** bitmapRenderTarget) {
        return CreateCompatibleRenderTarget(&desiredSize, &desiredPixelSize, NULL,
                                            D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE,
                                            bitmapRenderTarget);
    }
    HRESULT CreateCompatibleRenderTarget(D2D1_SIZE_F desiredSize, D2D1_SIZE_U desiredPixelSize,
                                         D2D1_PIXEL_FORMAT desiredFormat,
                                         ID2D1BitmapRenderTarget** bitmapRenderTarget) {
        return CreateCompatibleRenderTarget(&desiredSize, &desiredPixelSize, &desiredFormat,
                                            D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE,
                                            bitmapRenderTarget);
    }
    HRESULT CreateCompatibleRenderTarget(D2D1_SIZE_F desiredSize, D2D1_SIZE_U desiredPixelSize,
                                         D2D1_PIXEL_FORMAT desiredFormat,
                                         D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS options,
                                         ID2D1BitmapRenderTarget** bitmapRenderTarget) {
        return CreateCompatibleRenderTarget(&desiredSize, &desiredPixelSize, &desiredFormat,
                                            options, bitmapRenderTarget);
    }
    // Repeats the default width and style of the pointer overload, so that leaving them out means
    // the same in both. Change the two together.
    void DrawRectangle(const D2D1_RECT_F& rect, ID2D1Brush* brush, FLOAT strokeWidth = 1.0f,
                       ID2D1StrokeStyle* strokeStyle = NULL) {
        DrawRectangle(&rect, brush, strokeWidth, strokeStyle);
    }
    void FillRectangle(const D2D1_RECT_F& rect, ID2D1Brush* brush) { FillRectangle(&rect, brush); }
    void DrawRoundedRectangle(const D2D1_ROUNDED_RECT& roundedRect, ID2D1Brush* brush,
                              FLOAT strokeWidth = 1.0f, ID2D1StrokeStyle* strokeStyle = NULL) {
        DrawRoundedRectangle(&roundedRect, brush, strokeWidth, strokeStyle);
    }
    void FillRoundedRectangle(const D2D1_ROUNDED_RECT& roundedRect, ID2D1Brush* brush) {
        FillRoundedRectangle(&roundedRect, brush);
    }
    void DrawEllipse(const D2D1_ELLIPSE& ellipse, ID2D1Brush* brush, FLOAT strokeWidth = 1.0f,
                     ID2D1StrokeStyle* strokeStyle = NULL) {
        DrawEllipse(&ellipse, brush, strokeWidth, strokeStyle);
    }
    void FillEllipse(const D2D1_ELLIPSE& ellipse, ID2D1Brush* brush) {
        FillEllipse(&ellipse, brush);
    }
    // Both rectangles are required here. To leave one out, call the pointer overload with NULL.
    void FillOpacityMask(ID2D1Bitmap* opacityMask, ID2D1Brush* brush,
                         D2D1_OPACITY_MASK_CONTENT content, const D2D1_RECT_F& destinationRectangle,
                         const D2D1_RECT_F& sourceRectangle) {
        FillOpacityMask(opacityMask, brush, content, &destinationRectangle, &sourceRectangle);
    }
    // Takes the destination by reference and the source as an optional pointer. The next overload
    // takes both by reference and has no defaults, which keeps a call with two or three arguments
    // unambiguous.
    void DrawBitmap(
        ID2D1Bitmap* bitmap, const D2D1_RECT_F& destinationRectangle, FLOAT opacity = 1.0f,
        D2D1_BITMAP_INTERPOLATION_MODE interpolationMode = D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
        const D2D1_RECT_F* sourceRectangle = NULL) {
        DrawBitmap(bitmap, &destinationRectangle, opacity, interpolationMode, sourceRectangle);
    }
    void DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F& destinationRectangle, FLOAT opacity,
                    D2D1_BITMAP_INTERPOLATION_MODE interpolationMode,
                    const D2D1_RECT_F& sourceRectangle) {
        DrawBitmap(bitmap, &destinationRectangle, opacity, interpolationMode, &sourceRectangle);
    }
    void SetTransform(const D2D1_MATRIX_3X2_F& transform) { SetTransform(&transform); }
    void PushLayer(const D2D1_LAYER_PARAMETERS& layerParameters, ID2D1Layer* layer) {
        PushLayer(&layerParameters, layer);
    }
    void PushAxisAlignedClip(const D2D1_RECT_F& clipRect, D2D1_ANTIALIAS_MODE antialiasMode) {
        PushAxisAlignedClip(&clipRect, antialiasMode);
    }
    // Clear() without an argument still reaches the virtual method and clears to transparent
    // black.
    void Clear(const D2D1_COLOR_F& clearColor) { Clear(&clearColor); }
    void DrawText(const WCHAR* string, UINT32 stringLength, IDWriteTextFormat* textFormat,
                  const D2D1_RECT_F& layoutRect, ID2D1Brush* defaultFillBrush,
                  D2D1_DRAW_TEXT_OPTIONS options = D2D1_DRAW_TEXT_OPTIONS_NONE,
                  DWRITE_MEASURING_MODE measuringMode = DWRITE_MEASURING_MODE_NATURAL) {
        DrawText(string, stringLength, textFormat, &layoutRect, defaultFillBrush, options,
                 measuringMode);
    }
    BOOL IsSupported(const D2D1_RENDER_TARGET_PROPERTIES& renderTargetProperties) const {
        return IsSupported(&renderTargetProperties);
    }
};

struct ID2D1BitmapRenderTarget : public ID2D1RenderTarget {
    // Returns the bitmap the target draws into, not a snapshot, so later drawing changes what it
    // shows. Finish with EndDraw before drawing it elsewhere.
    STDMETHOD(GetBitmap)(ID2D1Bitmap** bitmap) PURE;
};

struct ID2D1HwndRenderTarget : public ID2D1RenderTarget {
    // Lets a caller skip painting while the window is covered. The state is refreshed as frames
    // are presented, so it describes the last EndDraw and not this instant.
    STDMETHOD_(D2D1_WINDOW_STATE, CheckWindowState)() PURE;
    // Takes pixels and is to be called when the window's client area changes; without it the old
    // image is stretched to the new size. Repaint afterwards, as the content is not kept.
    STDMETHOD(Resize)(const D2D1_SIZE_U* pixelSize) PURE;
    STDMETHOD_(HWND, GetHwnd)() const PURE;

    HRESULT Resize(const D2D1_SIZE_U& pixelSize) { return Resize(&pixelSize); }
};

// Derives from IUnknown and not from ID2D1RenderTarget, so it is reached with QueryInterface on a
// target and not by a cast.
struct ID2D1GdiInteropRenderTarget : public IUnknown {
    // Valid between BeginDraw and EndDraw. While the device context is out, the target must not be
    // drawn to; ReleaseDC hands it back, and its rectangle names the part GDI changed, or NULL for
    // the whole.
    STDMETHOD(GetDC)(D2D1_DC_INITIALIZE_MODE mode, HDC* hdc) PURE;
    STDMETHOD(ReleaseDC)(const RECT* update) PURE;
};

struct ID2D1DCRenderTarget : public ID2D1RenderTarget {
    // Has to be called before BeginDraw, and again when the device context or its area changes.
    // The rectangle's top left corner becomes the target's origin.
    STDMETHOD(BindDC)(const HDC hDC, const RECT* pSubRect) PURE;
};

// Root of the library. The geometries, stroke styles and state blocks it creates do not depend on
// a device and outlast a lost render target; the bitmaps and brushes a target creates do not.
struct ID2D1Factory : public IUnknown {
    // GetDesktopDpi answers from values read earlier, so call this first when a fresh figure is
    // wanted.
    STDMETHOD(ReloadSystemMetrics)() PURE;
    STDMETHOD_(void, GetDesktopDpi)(FLOAT* dpiX, FLOAT* dpiY) PURE;
    STDMETHOD(CreateRectangleGeometry)
    (const D2D1_RECT_F* rectangle, ID2D1RectangleGeometry** rectangleGeometry) PURE;
    STDMETHOD(CreateRoundedRectangleGeometry)
    (const D2D1_ROUNDED_RECT* roundedRectangle,
     ID2D1RoundedRectangleGeometry** roundedRectangleGeometry) PURE;
    STDMETHOD(CreateEllipseGeometry)
    (const D2D1_ELLIPSE* ellipse, ID2D1EllipseGeometry** ellipseGeometry) PURE;
    // The group refers to the geometries and does not copy their figures. fillMode decides how
    // overlaps between them are filled, for instance ALTERNATE to cut one shape out of another.
    STDMETHOD(CreateGeometryGroup)
    (D2D1_FILL_MODE fillMode, ID2D1Geometry** geometries, UINT32 geometriesCount,
     ID2D1GeometryGroup** geometryGroup) PURE;
    STDMETHOD(CreateTransformedGeometry)
    (ID2D1Geometry* sourceGeometry, const D2D1_MATRIX_3X2_F* transform,
     ID2D1TransformedGeometry** transformedGeometry) PURE;
    STDMETHOD(CreatePathGeometry)(ID2D1PathGeometry** pathGeometry) PURE;
    // dashes and dashesCount apply with D2D1_DASH_STYLE_CUSTOM; with another dash style pass NULL
    // and 0, or the call fails.
    STDMETHOD(CreateStrokeStyle)
    (const D2D1_STROKE_STYLE_PROPERTIES* strokeStyleProperties, const FLOAT* dashes,
     UINT32 dashesCount, ID2D1StrokeStyle** strokeStyle) PURE;
    STDMETHOD(CreateDrawingStateBlock)
    (const D2D1_DRAWING_STATE_DESCRIPTION* drawingStateDescription,
     IDWriteRenderingParams* textRenderingParams, ID2D1DrawingStateBlock** drawingStateBlock) PURE;
    STDMETHOD(CreateWicBitmapRenderTarget)
    (IWICBitmap* target, const D2D1_RENDER_TARGET_PROPERTIES* renderTargetProperties,
     ID2D1RenderTarget** renderTarget) PURE;
    STDMETHOD(CreateHwndRenderTarget)
    (const D2D1_RENDER_TARGET_PROPERTIES* renderTargetProperties,
     const D2D1_HWND_RENDER_TARGET_PROPERTIES* hwndRenderTargetProperties,
     ID2D1HwndRenderTarget** hwndRenderTarget) PURE;
    STDMETHOD(CreateDxgiSurfaceRenderTarget)
    (IDXGISurface* dxgiSurface, const D2D1_RENDER_TARGET_PROPERTIES* renderTargetProperties,
     ID2D1RenderTarget** renderTarget) PURE;
    // Takes no device context: the target is created unbound and cannot draw until BindDC has
    // succeeded.
    STDMETHOD(CreateDCRenderTarget)
    (const D2D1_RENDER_TARGET_PROPERTIES* renderTargetProperties,
     ID2D1DCRenderTarget** dcRenderTarget) PURE;

    // This and the helpers below only turn references into pointers, so NULL properties, where the
    // virtual method accepts them, have to go through the pointer form.
    HRESULT CreateRectangleGeometry(const D2D1_RECT_F& rectangle,
                                    ID2D1RectangleGeometry** rectangleGeometry) {
        return CreateRectangleGeometry(&rectangle, rectangleGeometry);
    }
    HRESULT
    CreateRoundedRectangleGeometry(const D2D1_ROUNDED_RECT& roundedRectangle,
                                   ID2D1RoundedRectangleGeometry** roundedRectangleGeometry) {
        return CreateRoundedRectangleGeometry(&roundedRectangle, roundedRectangleGeometry);
    }
    HRESULT CreateEllipseGeometry(const D2D1_ELLIPSE& ellipse,
                                  ID2D1EllipseGeometry** ellipseGeometry) {
        return CreateEllipseGeometry(&ellipse, ellipseGeometry);
    }
    HRESULT CreateTransformedGeometry(ID2D1Geometry* sourceGeometry,
                                      const D2D1_MATRIX_3X2_F& transform,
                                      ID2D1TransformedGeometry** transformedGeometry) {
        return CreateTransformedGeometry(sourceGeometry, &transform, transformedGeometry);
    }
    HRESULT CreateStrokeStyle(const D2D1_STROKE_STYLE_PROPERTIES& strokeStyleProperties,
                              const FLOAT* dashes, UINT32 dashesCount,
                              ID2D1StrokeStyle** strokeStyle) {
        return CreateStrokeStyle(&strokeStyleProperties, dashes, dashesCount, strokeStyle);
    }
    HRESULT CreateWicBitmapRenderTarget(IWICBitmap* target,
                                        const D2D1_RENDER_TARGET_PROPERTIES& renderTargetProperties,
                                        ID2D1RenderTarget** renderTarget) {
        return CreateWicBitmapRenderTarget(target, &renderTargetProperties, renderTarget);
    }
    HRESULT
    CreateHwndRenderTarget(const D2D1_RENDER_TARGET_PROPERTIES& renderTargetProperties,
                           const D2D1_HWND_RENDER_TARGET_PROPERTIES& hwndRenderTargetProperties,
                           ID2D1HwndRenderTarget** hwndRenderTarget) {
        return CreateHwndRenderTarget(&renderTargetProperties, &hwndRenderTargetProperties,
                                      hwndRenderTarget);
    }
    HRESULT
    CreateDxgiSurfaceRenderTarget(IDXGISurface* dxgiSurface,
                                  const D2D1_RENDER_TARGET_PROPERTIES& renderTargetProperties,
                                  ID2D1RenderTarget** renderTarget) {
        return CreateDxgiSurfaceRenderTarget(dxgiSurface, &renderTargetProperties, renderTarget);
    }
};

// Ties each interface to its identifier so that __uuidof can find it from the type. The
// D2D1CreateFactory templates below rely on this, and an interface paired with the wrong
// identifier would yield a pointer with the wrong vtable.
DECLARE_INTERFACE_IID(ID2D1Resource, IID_ID2D1Resource);
DECLARE_INTERFACE_IID(ID2D1Image, IID_ID2D1Image);
DECLARE_INTERFACE_IID(ID2D1Bitmap, IID_ID2D1Bitmap);
DECLARE_INTERFACE_IID(ID2D1GradientStopCollection, IID_ID2D1GradientStopCollection);
DECLARE_INTERFACE_IID(ID2D1Brush, IID_ID2D1Brush);
DECLARE_INTERFACE_IID(ID2D1BitmapBrush, IID_ID2D1BitmapBrush);
DECLARE_INTERFACE_IID(ID2D1SolidColorBrush, IID_ID2D1SolidColorBrush);
DECLARE_INTERFACE_IID(ID2D1LinearGradientBrush, IID_ID2D1LinearGradientBrush);
DECLARE_INTERFACE_IID(ID2D1RadialGradientBrush, IID_ID2D1RadialGradientBrush);
DECLARE_INTERFACE_IID(ID2D1StrokeStyle, IID_ID2D1StrokeStyle);
DECLARE_INTERFACE_IID(ID2D1Geometry, IID_ID2D1Geometry);
DECLARE_INTERFACE_IID(ID2D1RectangleGeometry, IID_ID2D1RectangleGeometry);
DECLARE_INTERFACE_IID(ID2D1RoundedRectangleGeometry, IID_ID2D1RoundedRectangleGeometry);
DECLARE_INTERFACE_IID(ID2D1EllipseGeometry, IID_ID2D1EllipseGeometry);
DECLARE_INTERFACE_IID(ID2D1GeometryGroup, IID_ID2D1GeometryGroup);
DECLARE_INTERFACE_IID(ID2D1TransformedGeometry, IID_ID2D1TransformedGeometry);
DECLARE_INTERFACE_IID(ID2D1SimplifiedGeometrySink, IID_ID2D1SimplifiedGeometrySink);
DECLARE_INTERFACE_IID(ID2D1GeometrySink, IID_ID2D1GeometrySink);
DECLARE_INTERFACE_IID(ID2D1TessellationSink, IID_ID2D1TessellationSink);
DECLARE_INTERFACE_IID(ID2D1PathGeometry, IID_ID2D1PathGeometry);
DECLARE_INTERFACE_IID(ID2D1Mesh, IID_ID2D1Mesh);
DECLARE_INTERFACE_IID(ID2D1Layer, IID_ID2D1Layer);
DECLARE_INTERFACE_IID(ID2D1DrawingStateBlock, IID_ID2D1DrawingStateBlock);
DECLARE_INTERFACE_IID(ID2D1RenderTarget, IID_ID2D1RenderTarget);
DECLARE_INTERFACE_IID(ID2D1BitmapRenderTarget, IID_ID2D1BitmapRenderTarget);
DECLARE_INTERFACE_IID(ID2D1HwndRenderTarget, IID_ID2D1HwndRenderTarget);
DECLARE_INTERFACE_IID(ID2D1GdiInteropRenderTarget, IID_ID2D1GdiInteropRenderTarget);
DECLARE_INTERFACE_IID(ID2D1DCRenderTarget, IID_ID2D1DCRenderTarget);
DECLARE_INTERFACE_IID(ID2D1Factory, IID_ID2D1Factory);

// ---------------------------------------------------------------------------------------
// Functions of the library

extern "C" {
// C linkage keeps the exported name unmangled. Only one function of this name can have it, so the
// convenience overloads stand outside this block and call this one.
HRESULT WINAPI D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, REFIID riid,
                                 const D2D1_FACTORY_OPTIONS* pFactoryOptions, void** ppIFactory);
// The angle is in degrees, clockwise as seen on screen, where y grows downwards. Rotating about
// center leaves that point where it is.
void WINAPI D2D1MakeRotateMatrix(FLOAT angle, D2D1_POINT_2F center, D2D1_MATRIX_3X2_F* matrix);
void WINAPI D2D1MakeSkewMatrix(FLOAT angleX, FLOAT angleY, D2D1_POINT_2F center,
                               D2D1_MATRIX_3X2_F* matrix);
BOOL WINAPI D2D1IsMatrixInvertible(const D2D1_MATRIX_3X2_F* matrix);
// Overwrites the matrix with its inverse. It returns FALSE when there is none, as for a scale of
// 0, so check the result before using the matrix.
BOOL WINAPI D2D1InvertMatrix(D2D1_MATRIX_3X2_F* matrix);
}

// inline lets this definition stand in a header that many sources include. NULL options mean no
// debug messages.
inline HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, REFIID riid, void** ppv) {
    return D2D1CreateFactory(factoryType, riid, NULL, ppv);
}

// Takes the identifier from the pointer's own type, so the interface asked for and the variable
// receiving it cannot disagree. The caller owns the reference returned.
template <class Factory>
HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, Factory** factory) {
    return D2D1CreateFactory(factoryType, __uuidof(Factory), reinterpret_cast<void**>(factory));
}

template <class Factory>
HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, const D2D1_FACTORY_OPTIONS& factoryOptions,
                          Factory** ppFactory) {
    // Passes four arguments and so reaches the exported function itself, while the template
    // without options goes through the inline overload that supplies NULL.
    return D2D1CreateFactory(factoryType, __uuidof(Factory), &factoryOptions,
                             reinterpret_cast<void**>(ppFactory));
}

#include "d2d1helper.h"
