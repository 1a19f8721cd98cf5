// Damage of bitmap targets (damage.cpp): which device pixels a drawing call may change, so
// that it is drawn into those tiles alone, and how much of a source bitmap can show.
// Internal to the platform layer.
#pragma once

#include <d2d1.h>

#include <cairo.h>

#include "d2d/surface.h"

namespace platform::d2d {

class Bitmap;

// Whether `bounds`, a box in user space, can stand for a path's extent under `toDevice`: its
// corners land well within the range of cairo's fixed point (beyond it cairo may draw the
// path somewhere else entirely).
bool UsableBounds(const cairo_matrix_t& toDevice, const D2D1_RECT_F* bounds);

// The device pixels of a `width` x `height` target that filling the current path of `cr`, or
// stroking it with a pen reaching `reach` user units beyond it, may change under `toDevice`:
// from `bounds` when UsableBounds says so, else from the path cairo holds (`cr` may be null
// when `bounds` is given: a box that cannot be used is then the whole target).
PixelBox DeviceBox(cairo_t* cr, const cairo_matrix_t& toDevice, double reach,
                   const D2D1_RECT_F* bounds, int width, int height);

// The device rectangle of `rect` under a matrix that only scales and shifts, as left, top,
// right, bottom; false for any other matrix, or for a rectangle beyond the range of cairo's
// fixed point.
bool DeviceRect(const cairo_matrix_t& toDevice, const D2D1_RECT_F& rect, double device[4]);

// How much of a bitmap drawn into `dest` can show. `toSource` maps user space to the
// pixels of `pixels` (the bitmap's source() or an averaged copy), `toDevice` user space to
// the target's pixels. When those pixels land on whole device pixels one to one, nothing
// outside the bitmap's content box changes the target, so the rectangle to draw shrinks to
// that box; any other mapping keeps `dest` whole (a filtered source is stepped through in
// fixed point from where each span starts, and a smaller rectangle could round some
// samples differently). Fills `box` with left, top, right, bottom in user space; false
// when nothing would be drawn.
bool ContentRect(Bitmap* bitmap, cairo_surface_t* pixels, const cairo_matrix_t& toDevice,
                 const cairo_matrix_t& toSource, const D2D1_RECT_F& dest, double box[4]);

} // namespace platform::d2d
