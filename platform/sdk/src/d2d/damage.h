// Damage tracking of bitmap targets (damage.cpp): which pixels a drawing call may change,
// what a reused surface still holds from its last use, and how much of a source bitmap can
// show. Internal to the platform layer.
//
// A bitmap keeps two boxes of its surface: the one outside of which every pixel is
// transparent black (drawn), and the one its surface's last use left to be cleared (stale).
// Keeping them exact is what lets a new layer's Clear and first opaque fill cost only what
// was drawn before, and a drawing of the layer skip what holds nothing. A window target
// keeps no boxes: every call of TargetDamage does nothing for it.
#pragma once

#include <d2d1.h>

#include <cairo.h>

#include "d2d/surface.h"

namespace platform::d2d {

class Bitmap;

// The damage of one render target's surface, kept in the target's bitmap.
class TargetDamage {
public:
    // `bitmap` is the bitmap of a bitmap target, or null for a window target.
    explicit TargetDamage(Bitmap* bitmap) : m_bitmap(bitmap) {}

    bool Tracking() const { return m_bitmap != nullptr; }

    // A drawing call began: averaged copies of the bitmap are stale from now on.
    void Changed();
    // A drawing call that may change any pixel (its extent unknown).
    void Touch();
    // Before drawing over the pixels: what the surface's last use left goes.
    void Settle();
    // The current path of `cr` is about to be filled, or stroked with a pen reaching `reach`
    // user units beyond it, under `toDevice`: notes the device pixels that may change.
    // `bounds`, when given, is a box in user space that holds the path (saving the walk
    // over the path that finds one).
    void DrewPath(cairo_t* cr, const cairo_matrix_t& toDevice, double reach,
                  const D2D1_RECT_F* bounds = nullptr);

    // An opaque fill of `rect` without a clip is about to be drawn. When what the surface's
    // last use left is still there and the fill is axis-aligned, only what lies outside the
    // pixels it covers whole is cleared, and true is returned: the caller fills, then calls
    // Covered. (Every pixel the fill covers takes its colour whatever was there.)
    bool CoverOpaque(const cairo_matrix_t& toDevice, const D2D1_RECT_F& rect);
    // A paint of every pixel without a clip is about to be drawn: nothing needs clearing
    // first. The caller paints, then calls Covered.
    void CoverAll();
    // After CoverOpaque or CoverAll: what was left is painted over, or (`painted` false,
    // cairo failed) cleared after all.
    void Covered(bool painted);

    // For a Clear to transparent black without a clip: the box to clear, outside of which
    // every pixel is transparent black already; then Cleared once it is.
    PixelBox Dirty() const;
    void Cleared();

private:
    Bitmap* m_bitmap;
};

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
