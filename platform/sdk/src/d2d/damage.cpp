// Damage of bitmap targets: the device pixels each drawing call may change, and content
// boxes.
#include "d2d/damage.h"

#include <algorithm>
#include <cmath>

#include "d2d/d2d_private.h"

namespace platform::d2d {

namespace {

// cairo keeps device coordinates in 24.8 fixed point, which wraps beyond 2^23 pixels: a
// shape that far out may be drawn somewhere else entirely. Boxes worked out here from the
// caller's numbers are trusted only well within that range; beyond it, the box comes from
// the path cairo actually holds.
constexpr double kSafeDeviceCoordinate = 4194304.0; // 2^22

inline bool SafeDevice(double x0, double y0, double x1, double y1) {
    return std::fabs(x0) <= kSafeDeviceCoordinate && std::fabs(y0) <= kSafeDeviceCoordinate &&
           std::fabs(x1) <= kSafeDeviceCoordinate && std::fabs(y1) <= kSafeDeviceCoordinate;
}

} // namespace

bool UsableBounds(const cairo_matrix_t& m, const D2D1_RECT_F* bounds) {
    if (!bounds)
        return false;
    for (int corner = 0; corner < 4; ++corner) {
        const double ux = (corner & 1) ? bounds->right : bounds->left;
        const double uy = (corner & 2) ? bounds->bottom : bounds->top;
        if (!SafeDevice(m.xx * ux + m.xy * uy + m.x0, m.yx * ux + m.yy * uy + m.y0, 0, 0))
            return false;
    }
    return true;
}

PixelBox DeviceBox(cairo_t* cr, const cairo_matrix_t& m, double reach, const D2D1_RECT_F* bounds,
                   int width, int height) {
    const PixelBox whole = PixelBox::Whole(width, height);
    // The path's box in user space, widened by the pen, then its corners in pixels: the
    // pen is round in user space, so this holds any transform. One pixel more on each side
    // takes in the antialiased edge.
    double ux0, uy0, ux1, uy1;
    if (UsableBounds(m, bounds)) {
        ux0 = std::min(bounds->left, bounds->right);
        ux1 = std::max(bounds->left, bounds->right);
        uy0 = std::min(bounds->top, bounds->bottom);
        uy1 = std::max(bounds->top, bounds->bottom);
    } else if (cr) {
        cairo_path_extents(cr, &ux0, &uy0, &ux1, &uy1);
    } else {
        return whole;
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
    if (!AllFinite(x0, y0, x1, y1))
        return whole;
    // Truncation toward zero is within one of the floor and of the ceiling, so one pixel
    // more than the edge's own on each side covers both; clamped first, so that far-away
    // paths stay within int. (This runs for every cell of a layer: no calls to floor.)
    auto low = [](double v, int limit) {
        return static_cast<int>(std::clamp(v, -2.0, limit + 2.0)) - 2;
    };
    auto high = [](double v, int limit) {
        return static_cast<int>(std::clamp(v, -2.0, limit + 2.0)) + 2;
    };
    const PixelBox box{low(x0, width), low(y0, height), high(x1, width), high(y1, height)};
    return box.Intersect(whole);
}

bool DeviceRect(const cairo_matrix_t& m, const D2D1_RECT_F& rect, double device[4]) {
    if (m.xy != 0 || m.yx != 0)
        return false;
    double x0 = m.xx * rect.left + m.x0, x1 = m.xx * rect.right + m.x0;
    double y0 = m.yy * rect.top + m.y0, y1 = m.yy * rect.bottom + m.y0;
    if (x1 < x0)
        std::swap(x0, x1);
    if (y1 < y0)
        std::swap(y0, y1);
    if (!SafeDevice(x0, y0, x1, y1))
        return false;
    device[0] = x0;
    device[1] = y0;
    device[2] = x1;
    device[3] = y1;
    return true;
}

bool ContentRect(Bitmap* bitmap, cairo_surface_t* pixels, const cairo_matrix_t& toDevice,
                 const cairo_matrix_t& toSource, const D2D1_RECT_F& dest, double box[4]) {
    double left = dest.left, top = dest.top, right = dest.right, bottom = dest.bottom;
    box[0] = left;
    box[1] = top;
    box[2] = right;
    box[3] = bottom;
    cairo_matrix_t toUser = toDevice;
    if (cairo_matrix_invert(&toUser) != CAIRO_STATUS_SUCCESS)
        return true;
    cairo_matrix_t d;
    cairo_matrix_multiply(&d, &toUser, &toSource);
    if (!(d.xx == 1 && d.yy == 1 && d.xy == 0 && d.yx == 0 && d.x0 == std::floor(d.x0) &&
          d.y0 == std::floor(d.y0) && SafeDevice(d.x0, d.y0, 0, 0)))
        return true;
    // Outside its content box the source is transparent black: drawing it there would
    // change nothing.
    const PixelBox content = bitmap->Content(pixels);
    if (content.Empty())
        return false;
    // The box's corners in user space, within the destination.
    double ux0 = content.x0 - d.x0, uy0 = content.y0 - d.y0;
    double ux1 = content.x1 - d.x0, uy1 = content.y1 - d.y0;
    cairo_matrix_transform_point(&toUser, &ux0, &uy0);
    cairo_matrix_transform_point(&toUser, &ux1, &uy1);
    left = std::max(std::min(left, right), std::min(ux0, ux1));
    right = std::min(std::max<double>(dest.left, dest.right), std::max(ux0, ux1));
    top = std::max(std::min(top, bottom), std::min(uy0, uy1));
    bottom = std::min(std::max<double>(dest.top, dest.bottom), std::max(uy0, uy1));
    box[0] = left;
    box[1] = top;
    box[2] = right;
    box[3] = bottom;
    return left < right && top < bottom;
}

} // namespace platform::d2d
