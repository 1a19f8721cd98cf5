// The helpers of namespace D2D1 that build Direct2D's value types: points, sizes,
// rectangles, colours, matrices and property structures.
#pragma once

#include "d2d1.h"

#include <cfloat>

namespace D2D1 {

// FLT_MAX is the largest finite float, not infinity, so a sum or difference of such values can
// still overflow to infinity.
inline FLOAT FloatMax() {
    return FLT_MAX;
}

// The braces fill the structure in its declared field order, as in the builders below. With no
// arguments the result is the origin, which Scale, Rotation and Skew take as their default centre.
inline D2D1_POINT_2F Point2F(FLOAT x = 0.f, FLOAT y = 0.f) {
    return D2D1_POINT_2F{x, y};
}
inline D2D1_POINT_2U Point2U(UINT32 x = 0, UINT32 y = 0) {
    return D2D1_POINT_2U{x, y};
}
inline D2D1_SIZE_F SizeF(FLOAT width = 0.f, FLOAT height = 0.f) {
    return D2D1_SIZE_F{width, height};
}
inline D2D1_SIZE_U SizeU(UINT32 width = 0, UINT32 height = 0) {
    return D2D1_SIZE_U{width, height};
}
// Takes four edges, not a corner and a size: RectF(10, 20, 110, 70) is 100 wide and 50 high. The
// edges are stored as given, with no swap when left exceeds right.
inline D2D1_RECT_F RectF(FLOAT left = 0.f, FLOAT top = 0.f, FLOAT right = 0.f, FLOAT bottom = 0.f) {
    return D2D1_RECT_F{left, top, right, bottom};
}
inline D2D1_RECT_U RectU(UINT32 left = 0, UINT32 top = 0, UINT32 right = 0, UINT32 bottom = 0) {
    return D2D1_RECT_U{left, top, right, bottom};
}
// The edges are the finite extremes, so coordinates can be compared with them as usual, but right
// minus left overflows to infinity. LayerParameters uses this as its default bounds, meaning that
// content is not limited.
inline D2D1_RECT_F InfiniteRect() {
    return D2D1_RECT_F{-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX};
}

// The radii are half extents: radiusX 50 and radiusY 20 give an ellipse 100 wide and 40 high.
inline D2D1_ELLIPSE Ellipse(const D2D1_POINT_2F& center, FLOAT radiusX, FLOAT radiusY) {
    return D2D1_ELLIPSE{center, radiusX, radiusY};
}
inline D2D1_ROUNDED_RECT RoundedRect(const D2D1_RECT_F& rect, FLOAT radiusX, FLOAT radiusY) {
    return D2D1_ROUNDED_RECT{rect, radiusX, radiusY};
}
// Holds two control points and then the end point. The start is not stored, because a segment
// continues from where the figure currently ends.
inline D2D1_BEZIER_SEGMENT BezierSegment(const D2D1_POINT_2F& point1, const D2D1_POINT_2F& point2,
                                         const D2D1_POINT_2F& point3) {
    return D2D1_BEZIER_SEGMENT{point1, point2, point3};
}
// One control point, then the end point; the start is again the current end of the figure.
inline D2D1_QUADRATIC_BEZIER_SEGMENT QuadraticBezierSegment(const D2D1_POINT_2F& point1,
                                                            const D2D1_POINT_2F& point2) {
    return D2D1_QUADRATIC_BEZIER_SEGMENT{point1, point2};
}
inline D2D1_TRIANGLE Triangle(const D2D1_POINT_2F& point1, const D2D1_POINT_2F& point2,
                              const D2D1_POINT_2F& point3) {
    return D2D1_TRIANGLE{point1, point2, point3};
}

// A colour from components, from 0xRRGGBB with an alpha, or from a named colour.
class ColorF : public D2D1_COLOR_F {
public:
    // Values are packed as 0xRRGGBB with no alpha. Some names share a value, such as Aqua with
    // Cyan and Fuchsia with Magenta, so a switch cannot list both and a value cannot be mapped
    // back to a single name.
    enum Enum {
        AliceBlue = 0xF0F8FF,
        AntiqueWhite = 0xFAEBD7,
        Aqua = 0x00FFFF,
        Aquamarine = 0x7FFFD4,
        Azure = 0xF0FFFF,
        Beige = 0xF5F5DC,
        Bisque = 0xFFE4C4,
        Black = 0x000000,
        BlanchedAlmond = 0xFFEBCD,
        Blue = 0x0000FF,
        BlueViolet = 0x8A2BE2,
        Brown = 0xA52A2A,
        BurlyWood = 0xDEB887,
        CadetBlue = 0x5F9EA0,
        Chartreuse = 0x7FFF00,
        Chocolate = 0xD2691E,
        Coral = 0xFF7F50,
        CornflowerBlue = 0x6495ED,
        Cornsilk = 0xFFF8DC,
        Crimson = 0xDC143C,
        Cyan = 0x00FFFF,
        DarkBlue = 0x00008B,
        DarkCyan = 0x008B8B,
        DarkGoldenrod = 0xB8860B,
        DarkGray = 0xA9A9A9,
        DarkGreen = 0x006400,
        DarkKhaki = 0xBDB76B,
        DarkMagenta = 0x8B008B,
        DarkOliveGreen = 0x556B2F,
        DarkOrange = 0xFF8C00,
        DarkOrchid = 0x9932CC,
        DarkRed = 0x8B0000,
        DarkSalmon = 0xE9967A,
        DarkSeaGreen = 0x8FBC8F,
        DarkSlateBlue = 0x483D8B,
        DarkSlateGray = 0x2F4F4F,
        DarkTurquoise = 0x00CED1,
        DarkViolet = 0x9400D3,
        DeepPink = 0xFF1493,
        DeepSkyBlue = 0x00BFFF,
        DimGray = 0x696969,
        DodgerBlue = 0x1E90FF,
        Firebrick = 0xB22222,
        FloralWhite = 0xFFFAF0,
        ForestGreen = 0x228B22,
        Fuchsia = 0xFF00FF,
        Gainsboro = 0xDCDCDC,
        GhostWhite = 0xF8F8FF,
        Gold = 0xFFD700,
        Goldenrod = 0xDAA520,
        Gray = 0x808080,
        Green = 0x008000,
        GreenYellow = 0xADFF2F,
        Honeydew = 0xF0FFF0,
        HotPink = 0xFF69B4,
        IndianRed = 0xCD5C5C,
        Indigo = 0x4B0082,
        Ivory = 0xFFFFF0,
        Khaki = 0xF0E68C,
        Lavender = 0xE6E6FA,
        LavenderBlush = 0xFFF0F5,
        LawnGreen = 0x7CFC00,
        LemonChiffon = 0xFFFACD,
        LightBlue = 0xADD8E6,
        LightCoral = 0xF08080,
        LightCyan = 0xE0FFFF,
        LightGoldenrodYellow = 0xFAFAD2,
        LightGreen = 0x90EE90,
        LightGray = 0xD3D3D3,
        LightPink = 0xFFB6C1,
        LightSalmon = 0xFFA07A,
        LightSeaGreen = 0x20B2AA,
        LightSkyBlue = 0x87CEFA,
        LightSlateGray = 0x778899,
        LightSteelBlue = 0xB0C4DE,
        LightYellow = 0xFFFFE0,
        Lime = 0x00FF00,
        LimeGreen = 0x32CD32,
        Linen = 0xFAF0E6,
        Magenta = 0xFF00FF,
        Maroon = 0x800000,
        MediumAquamarine = 0x66CDAA,
        MediumBlue = 0x0000CD,
        MediumOrchid = 0xBA55D3,
        MediumPurple = 0x9370DB,
        MediumSeaGreen = 0x3CB371,
        MediumSlateBlue = 0x7B68EE,
        MediumSpringGreen = 0x00FA9A,
        MediumTurquoise = 0x48D1CC,
        MediumVioletRed = 0xC71585,
        MidnightBlue = 0x191970,
        MintCream = 0xF5FFFA,
        MistyRose = 0xFFE4E1,
        Moccasin = 0xFFE4B5,
        NavajoWhite = 0xFFDEAD,
        Navy = 0x000080,
        OldLace = 0xFDF5E6,
        Olive = 0x808000,
        OliveDrab = 0x6B8E23,
        Orange = 0xFFA500,
        OrangeRed = 0xFF4500,
        Orchid = 0xDA70D6,
        PaleGoldenrod = 0xEEE8AA,
        PaleGreen = 0x98FB98,
        PaleTurquoise = 0xAFEEEE,
        PaleVioletRed = 0xDB7093,
        PapayaWhip = 0xFFEFD5,
        PeachPuff = 0xFFDAB9,
        Peru = 0xCD853F,
        Pink = 0xFFC0CB,
        Plum = 0xDDA0DD,
        PowderBlue = 0xB0E0E6,
        Purple = 0x800080,
        Red = 0xFF0000,
        RosyBrown = 0xBC8F8F,
        RoyalBlue = 0x4169E1,
        SaddleBrown = 0x8B4513,
        Salmon = 0xFA8072,
        SandyBrown = 0xF4A460,
        SeaGreen = 0x2E8B57,
        SeaShell = 0xFFF5EE,
        Sienna = 0xA0522D,
        Silver = 0xC0C0C0,
        SkyBlue = 0x87CEEB,
        SlateBlue = 0x6A5ACD,
        SlateGray = 0x708090,
        Snow = 0xFFFAFA,
        SpringGreen = 0x00FF7F,
        SteelBlue = 0x4682B4,
        Tan = 0xD2B48C,
        Teal = 0x008080,
        Thistle = 0xD8BFD8,
        Tomato = 0xFF6347,
        Turquoise = 0x40E0D0,
        Violet = 0xEE82EE,
        Wheat = 0xF5DEB3,
        White = 0xFFFFFF,
        WhiteSmoke = 0xF5F5F5,
        Yellow = 0xFFFF00,
        YellowGreen = 0x9ACD32,
    };

    // Opacity comes from a alone. The top byte of rgb is ignored, so 0xFF336699 and 0x336699 give
    // the same colour.
    ColorF(UINT32 rgb, FLOAT a = 1.0f) { Init(rgb, a); }
    ColorF(Enum knownColor, FLOAT a = 1.0f) { Init(static_cast<UINT32>(knownColor), a); }
    // Components are stored as passed, neither clamped nor divided by 255, so full intensity is
    // 1.0 here and not 255.
    ColorF(FLOAT red, FLOAT green, FLOAT blue, FLOAT alpha = 1.0f) {
        r = red;
        g = green;
        b = blue;
        a = alpha;
    }

private:
    // Masks out each byte, shifts it down and divides by 255, so that 0xFF becomes exactly 1.0.
    // For 0x6495ED the bytes are 100, 149 and 237, giving about 0.392, 0.584 and 0.929.
    void Init(UINT32 rgb, FLOAT alpha) {
        static const UINT32 sc_redShift = 16;
        static const UINT32 sc_greenShift = 8;
        static const UINT32 sc_blueShift = 0;
        static const UINT32 sc_redMask = 0xff << sc_redShift;
        static const UINT32 sc_greenMask = 0xff << sc_greenShift;
        static const UINT32 sc_blueMask = 0xff << sc_blueShift;
        r = static_cast<FLOAT>((rgb & sc_redMask) >> sc_redShift) / 255.f;
        g = static_cast<FLOAT>((rgb & sc_greenMask) >> sc_greenShift) / 255.f;
        b = static_cast<FLOAT>((rgb & sc_blueMask) >> sc_blueShift) / 255.f;
        // Alpha is kept separate: the red, green and blue values are not multiplied by it.
        a = alpha;
    }
};

// A 3 x 2 matrix in the row-vector convention: TransformPoint maps (x, y) to
// (x * _11 + y * _21 + _31, x * _12 + y * _22 + _32), and a * b applies a first.
class Matrix3x2F : public D2D1_MATRIX_3X2_F {
public:
    // Arguments run row by row: the first four are the linear part and the last two the
    // translation.
    Matrix3x2F(FLOAT m11, FLOAT m12, FLOAT m21, FLOAT m22, FLOAT m31, FLOAT m32) {
        _11 = m11;
        _12 = m12;
        _21 = m21;
        _22 = m22;
        _31 = m31;
        _32 = m32;
    }
    // The real helper leaves a default-constructed matrix undefined; ours starts as the
    // identity so that a forgotten assignment cannot read stack garbage.
    Matrix3x2F() : Matrix3x2F(1.f, 0.f, 0.f, 1.f, 0.f, 0.f) {}

    static Matrix3x2F Identity() { return Matrix3x2F(1.f, 0.f, 0.f, 1.f, 0.f, 0.f); }
    // The offset goes in the third row, which TransformPoint adds last: with (10, 20), the point
    // (3, 4) moves to (13, 24).
    static Matrix3x2F Translation(D2D1_SIZE_F size) {
        return Matrix3x2F(1.f, 0.f, 0.f, 1.f, size.width, size.height);
    }
    static Matrix3x2F Translation(FLOAT x, FLOAT y) { return Translation(SizeF(x, y)); }
    // The third row is center - size * center, which keeps the centre fixed. Scaling by 2 about x
    // = 10 gives an offset of -10, so 10 maps to 20 - 10 = 10 and 15 maps to 30 - 10 = 20.
    static Matrix3x2F Scale(D2D1_SIZE_F size, D2D1_POINT_2F center = Point2F()) {
        return Matrix3x2F(size.width, 0.f, 0.f, size.height, center.x - size.width * center.x,
                          center.y - size.height * center.y);
    }
    static Matrix3x2F Scale(FLOAT x, FLOAT y, D2D1_POINT_2F center = Point2F()) {
        return Scale(SizeF(x, y), center);
    }
    // The angle is in degrees, not radians. Direct2D writes the result through the pointer,
    // including the translation that keeps center in place.
    static Matrix3x2F Rotation(FLOAT angle, D2D1_POINT_2F center = Point2F()) {
        Matrix3x2F rotation;
        D2D1MakeRotateMatrix(angle, center, &rotation);
        return rotation;
    }
    // Both angles are in degrees, and center is the point that stays fixed.
    static Matrix3x2F Skew(FLOAT angleX, FLOAT angleY, D2D1_POINT_2F center = Point2F()) {
        Matrix3x2F skew;
        D2D1MakeSkewMatrix(angleX, angleY, center, &skew);
        return skew;
    }

    // Views a plain matrix as a Matrix3x2F without copying, so the result is valid only as long as
    // the argument is. This relies on Matrix3x2F adding no fields and no virtual functions to its
    // base; either would change the layout and break the cast.
    static const Matrix3x2F* ReinterpretBaseType(const D2D1_MATRIX_3X2_F* pMatrix) {
        return static_cast<const Matrix3x2F*>(pMatrix);
    }
    // Writes through the returned pointer, such as Invert or SetProduct, change the caller's own
    // structure.
    static Matrix3x2F* ReinterpretBaseType(D2D1_MATRIX_3X2_F* pMatrix) {
        return static_cast<Matrix3x2F*>(pMatrix);
    }

    // The translation plays no part. Scale(2, 3) gives 6, the factor by which areas grow; a
    // negative value means a mirrored result, and zero means the plane collapses to a line or
    // point.
    FLOAT Determinant() const { return (_11 * _22) - (_12 * _21); }
    bool IsInvertible() const { return !!D2D1IsMatrixInvertible(this); }
    // Works in place, so copy the matrix first if the forward transform is still needed. Check the
    // result, since a matrix with a zero determinant has no inverse.
    bool Invert() { return !!D2D1InvertMatrix(this); }
    // Compares exactly, with no tolerance: a product that should cancel out but carries a rounding
    // error is not reported as the identity.
    bool IsIdentity() const {
        return _11 == 1.f && _12 == 0.f && _21 == 0.f && _22 == 1.f && _31 == 0.f && _32 == 0.f;
    }

    // Order matters. With a = Scale(2, 2) and b = Translation(10, 0), _31 is 10 and x = 3 maps to
    // 16; swapped, _31 is 10 * 2 = 20 and x = 3 maps to 26.
    void SetProduct(const Matrix3x2F& a, const Matrix3x2F& b) {
        // Computed into locals first, so that a or b may be this matrix itself.
        FLOAT m11 = a._11 * b._11 + a._12 * b._21;
        FLOAT m12 = a._11 * b._12 + a._12 * b._22;
        FLOAT m21 = a._21 * b._11 + a._22 * b._21;
        FLOAT m22 = a._21 * b._12 + a._22 * b._22;
        // The translation of a passes through the linear part of b before b's own translation is
        // added, as if the third column were 0, 0, 1.
        FLOAT m31 = a._31 * b._11 + a._32 * b._21 + b._31;
        FLOAT m32 = a._31 * b._12 + a._32 * b._22 + b._32;
        _11 = m11;
        _12 = m12;
        _21 = m21;
        _22 = m22;
        _31 = m31;
        _32 = m32;
    }
    Matrix3x2F operator*(const Matrix3x2F& matrix) const {
        Matrix3x2F result;
        result.SetProduct(*this, matrix);
        return result;
    }

    // The translation is included, so this suits positions. To map a direction or a distance,
    // transform both end points and subtract.
    D2D1_POINT_2F TransformPoint(D2D1_POINT_2F point) const {
        return Point2F(point.x * _11 + point.y * _21 + _31, point.x * _12 + point.y * _22 + _32);
    }
};

// Returns the plain structure, copied from the base part of Matrix3x2F, which holds all of its
// data. The builders below use it as a default argument.
inline D2D1_MATRIX_3X2_F IdentityMatrix() {
    return Matrix3x2F::Identity();
}

inline D2D1_PIXEL_FORMAT PixelFormat(DXGI_FORMAT dxgiFormat = DXGI_FORMAT_UNKNOWN,
                                     D2D1_ALPHA_MODE alphaMode = D2D1_ALPHA_MODE_UNKNOWN) {
    return D2D1_PIXEL_FORMAT{dxgiFormat, alphaMode};
}

// At 96 DPI one bitmap pixel covers one device-independent unit; at 192 DPI a bitmap 200 pixels
// wide measures 100 units.
inline D2D1_BITMAP_PROPERTIES BitmapProperties(const D2D1_PIXEL_FORMAT& pixelFormat = PixelFormat(),
                                               FLOAT dpiX = 96.0f, FLOAT dpiY = 96.0f) {
    return D2D1_BITMAP_PROPERTIES{pixelFormat, dpiX, dpiY};
}

// Unlike the 96 in BitmapProperties, a DPI of 0 for both axes asks Direct2D to use its default
// DPI.
inline D2D1_RENDER_TARGET_PROPERTIES
RenderTargetProperties(D2D1_RENDER_TARGET_TYPE type = D2D1_RENDER_TARGET_TYPE_DEFAULT,
                       const D2D1_PIXEL_FORMAT& pixelFormat = PixelFormat(), FLOAT dpiX = 0.0f,
                       FLOAT dpiY = 0.0f,
                       D2D1_RENDER_TARGET_USAGE usage = D2D1_RENDER_TARGET_USAGE_NONE,
                       D2D1_FEATURE_LEVEL minLevel = D2D1_FEATURE_LEVEL_DEFAULT) {
    return D2D1_RENDER_TARGET_PROPERTIES{type, pixelFormat, dpiX, dpiY, usage, minLevel};
}

// The window has no default and must be supplied. The size is in whole pixels, not
// device-independent units.
inline D2D1_HWND_RENDER_TARGET_PROPERTIES
HwndRenderTargetProperties(HWND hwnd, D2D1_SIZE_U pixelSize = SizeU(0, 0),
                           D2D1_PRESENT_OPTIONS presentOptions = D2D1_PRESENT_OPTIONS_NONE) {
    return D2D1_HWND_RENDER_TARGET_PROPERTIES{hwnd, pixelSize, presentOptions};
}

// The default transform is a temporary that lives until the calling expression ends. It is copied
// into the result, so no reference to it remains.
inline D2D1_BRUSH_PROPERTIES
BrushProperties(FLOAT opacity = 1.0f, const D2D1_MATRIX_3X2_F& transform = IdentityMatrix()) {
    return D2D1_BRUSH_PROPERTIES{opacity, transform};
}

// Clamping extends the bitmap's edge pixels over whatever is painted beyond its bounds.
inline D2D1_BITMAP_BRUSH_PROPERTIES BitmapBrushProperties(
    D2D1_EXTEND_MODE extendModeX = D2D1_EXTEND_MODE_CLAMP,
    D2D1_EXTEND_MODE extendModeY = D2D1_EXTEND_MODE_CLAMP,
    D2D1_BITMAP_INTERPOLATION_MODE interpolationMode = D2D1_BITMAP_INTERPOLATION_MODE_LINEAR) {
    return D2D1_BITMAP_BRUSH_PROPERTIES{extendModeX, extendModeY, interpolationMode};
}

// Position is normally between 0 and 1 along the gradient and is not checked here. A ColorF can be
// passed as the colour because it derives from D2D1_COLOR_F, but a bare ColorF::Enum value must be
// wrapped in ColorF first.
inline D2D1_GRADIENT_STOP GradientStop(FLOAT position, const D2D1_COLOR_F& color) {
    return D2D1_GRADIENT_STOP{position, color};
}

inline D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES
LinearGradientBrushProperties(const D2D1_POINT_2F& startPoint, const D2D1_POINT_2F& endPoint) {
    return D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES{startPoint, endPoint};
}

// Some settings matter only in combination: miterLimit applies to miter joins, while dashCap and
// dashOffset show only when the dash style is not solid.
inline D2D1_STROKE_STYLE_PROPERTIES
StrokeStyleProperties(D2D1_CAP_STYLE startCap = D2D1_CAP_STYLE_FLAT,
                      D2D1_CAP_STYLE endCap = D2D1_CAP_STYLE_FLAT,
                      D2D1_CAP_STYLE dashCap = D2D1_CAP_STYLE_FLAT,
                      D2D1_LINE_JOIN lineJoin = D2D1_LINE_JOIN_MITER, FLOAT miterLimit = 10.0f,
                      D2D1_DASH_STYLE dashStyle = D2D1_DASH_STYLE_SOLID, FLOAT dashOffset = 0.0f) {
    return D2D1_STROKE_STYLE_PROPERTIES{startCap,   endCap,    dashCap,   lineJoin,
                                        miterLimit, dashStyle, dashOffset};
}

// The mask and the brush are stored as raw pointers with no added reference, so the caller must
// keep both alive while the structure is in use. NULL means no mask or no opacity brush.
inline D2D1_LAYER_PARAMETERS LayerParameters(
    const D2D1_RECT_F& contentBounds = InfiniteRect(), ID2D1Geometry* geometricMask = NULL,
    D2D1_ANTIALIAS_MODE maskAntialiasMode = D2D1_ANTIALIAS_MODE_PER_PRIMITIVE,
    D2D1_MATRIX_3X2_F maskTransform = IdentityMatrix(), FLOAT opacity = 1.0,
    ID2D1Brush* opacityBrush = NULL, D2D1_LAYER_OPTIONS layerOptions = D2D1_LAYER_OPTIONS_NONE) {
    return D2D1_LAYER_PARAMETERS{contentBounds, geometricMask, maskAntialiasMode, maskTransform,
                                 opacity,       opacityBrush,  layerOptions};
}

inline D2D1_DRAWING_STATE_DESCRIPTION DrawingStateDescription(
    D2D1_ANTIALIAS_MODE antialiasMode = D2D1_ANTIALIAS_MODE_PER_PRIMITIVE,
    D2D1_TEXT_ANTIALIAS_MODE textAntialiasMode = D2D1_TEXT_ANTIALIAS_MODE_DEFAULT,
    D2D1_TAG tag1 = 0, D2D1_TAG tag2 = 0, const D2D1_MATRIX_3X2_F& transform = IdentityMatrix()) {
    return D2D1_DRAWING_STATE_DESCRIPTION{antialiasMode, textAntialiasMode, tag1, tag2, transform};
}

} // namespace D2D1

// Being outside the namespace, this multiplies plain structures without a using directive. The
// casts select the Matrix3x2F member operator; without them the expression would call this
// function again without end. As there, matrix1 is applied first.
inline D2D1::Matrix3x2F operator*(const D2D1_MATRIX_3X2_F& matrix1,
                                  const D2D1_MATRIX_3X2_F& matrix2) {
    return *D2D1::Matrix3x2F::ReinterpretBaseType(&matrix1) *
           *D2D1::Matrix3x2F::ReinterpretBaseType(&matrix2);
}

inline bool operator==(const D2D1_SIZE_U& size1, const D2D1_SIZE_U& size2) {
    return size1.width == size2.width && size1.height == size2.height;
}

// Compares edges, not areas: the empty rectangles (0, 0, 0, 0) and (5, 5, 5, 5) are not equal.
inline bool operator==(const D2D1_RECT_U& rect1, const D2D1_RECT_U& rect2) {
    return rect1.left == rect2.left && rect1.top == rect2.top && rect1.right == rect2.right &&
           rect1.bottom == rect2.bottom;
}
