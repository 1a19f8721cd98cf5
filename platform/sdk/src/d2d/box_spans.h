// Axis-aligned boxes drawn straight into pixels (box_spans.cpp): the fills and outlines of
// rectangles and the horizontal and vertical lines that a scale-and-shift transform keeps
// rectilinear, with the coverage and the compositing cairo gives the same calls, pixel for
// pixel. Internal to the platform layer.
//
// A 4x layer of many small cells pays cairo's whole path machinery (path, stroker, boxes,
// compositor, span renderer) for every record and every tile the record reaches, while the
// pixels of an axis-aligned box follow from its four edges alone. cairo rasterises such
// boxes exactly: each edge in 24.8 fixed point, each pixel covered by the area of the boxes
// in it (in 1/65536 of a pixel), that area scaled to 0..255, and the brush composed by that
// coverage (a linear interpolation for an opaque colour, pixman's "over" through a mask for
// any other). The shapes here are those cairo makes of the calls, quirks included; a call
// that cairo would draw in any other way is refused, and goes to cairo.
#pragma once

#include <d2d1.h>

#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "d2d/surface.h"
#include "d2d/tiles.h"

namespace platform::d2d {

// What cairo makes of a drawing call: at most four boxes that do not overlap, in device
// pixels in 24.8 fixed point.
struct BoxShape {
    struct Box {
        int32_t x0, y0, x1, y1;
    };
    Box boxes[4];
    int count = 0;

    // The device pixels the shape covers at least in part.
    PixelBox Pixels() const;
};

// The shape cairo fills for cairo_rectangle(rect.left, rect.top, width, height) under `m`.
// False when `m` is not a scale and a shift, or the rectangle lies beyond the safe range of
// cairo's fixed point.
bool FilledRectangle(const cairo_matrix_t& m, const D2D1_RECT_F& rect, BoxShape* shape);
// The shape cairo strokes for that rectangle's outline with a pen `width` user units wide
// (flat caps, miter joins). False, besides the cases above, where cairo strokes it some
// other way: a pen as wide as the rectangle, or so thin that cairo may leave it out.
bool StrokedRectangle(const cairo_matrix_t& m, const D2D1_RECT_F& rect, float width,
                      BoxShape* shape);
// The same for a horizontal or vertical segment (flat caps); false for any other. Edges
// far beyond `target` (device pixels) are moved to a few pixels beyond it, which leaves the
// coverage of its pixels as it was: a pen may reach millions of pixels past the target as
// long as cairo's own fixed point holds its edges.
bool StrokedLine(const cairo_matrix_t& m, D2D1_POINT_2F p0, D2D1_POINT_2F p1, float width,
                 const PixelBox& target, BoxShape* shape);

// The colour a brush paints with, as cairo makes it (premultiplied B8G8R8A8), and whether
// cairo takes it as opaque.
struct BoxColour {
    uint32_t pixel = 0;
    bool opaque = false;
    // Composed at any coverage over a pixel already holding it, this (opaque) colour gives
    // that pixel back unchanged: true for most colours, but cairo's rounding of the two
    // shares loses one for some channel values.
    bool keepsItself = false;
};
// From the components cairo is given (each in [0, 1]).
BoxColour ColourOf(double r, double g, double b, double a);

// Composes `colour` over `rows` by the shape's coverage of each of its pixels. With
// `solid` (parts of `rows` known to be one colour each), the pixels there that composing
// would give back unchanged are passed over, and `solid` is left describing parts of one
// colour after the drawing: those the drawing left as they were, and the pixels the shape
// covers whole (joined to a part of its colour where together they make one box, else in
// place of the smaller part).
void PaintShape(const BoxShape& shape, const BoxColour& colour, const PixelRows& rows,
                SolidParts* solid = nullptr);

} // namespace platform::d2d
