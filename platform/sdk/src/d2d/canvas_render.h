// How a Canvas draws a call once its gate has passed: on one surface through its context, or
// on tiles into each tile the call may change (Render), in bands of whole rows where cairo
// must see the shape whole (RenderExact, RenderBands); and the strokes and fills of paths
// through them. Included by the files that draw (draw*.cpp). Internal to the platform layer.
#pragma once

#include <algorithm>

#include "d2d/render_target.h"
#include "d2d/tiles.h"

namespace platform::d2d {

// Direct2D's miter limit counts half stroke widths, cairo's whole ones: D2D's default of
// 10 is cairo's 5.
constexpr double kCairoMiterLimit = 5.0;

inline cairo_antialias_t CairoAntialias(D2D1_ANTIALIAS_MODE mode) {
    return mode == D2D1_ANTIALIAS_MODE_ALIASED ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT;
}

// At least `bytes` of memory for the bands RenderBands draws into, or null: the thread's
// own, grown as needed and kept until the thread ends.
uint8_t* BandMemory(size_t bytes);

template <class Fn> void Canvas::Render(const PixelBox* boxes, int count, const Fn& draw) {
    if (!m_tiles) {
        SettleClear();
        draw(m_cr);
        Check();
        return;
    }
    count = std::min(count, 4);
    if (!ClipsRectilinear()) {
        PixelBox all;
        for (int i = 0; i < count; ++i)
            all.Add(boxes[i]);
        RenderExact(all, draw);
        return;
    }
    // Nothing beyond the clips can change.
    const int side = m_tiles->side();
    PixelBox clipped[4];
    const PixelBox clip = ClipBox();
    long area = 0;
    bool along = false;
    for (int i = 0; i < count; ++i) {
        const PixelBox& b = clipped[i] = boxes[i].Intersect(clip);
        if (b.Empty())
            continue;
        area += long(b.x1 - b.x0) * (b.y1 - b.y0);
        along |= b.x1 - b.x0 > kLongCall * side || b.y1 - b.y0 > kLongCall * side;
    }
    // A call that reaches along many tiles (a grid line, a plate's outline) costs cairo once
    // in bands of its boxes, copied out of the tiles and back, rather than once a tile. The
    // boxes of one call never overlap, so no pixel is drawn twice; they are as tight as the
    // per-tile drawing's, whose every part gets pixels too.
    if (along && area <= kBandPixels) {
        for (int i = 0; i < count; ++i) {
            const int rows =
                kBandPixels / std::max(1, clipped[i].x1 - clipped[i].x0) / side * side + side;
            RenderBands(clipped[i], rows, false, draw);
        }
        return;
    }
    const HRESULT hr = m_tiles->Draw(clipped, count, [&](TilePixels& tile) {
        // The tile's surface has a device offset of minus its corner: cairo maps user space
        // to the target's pixels exactly as on one large surface, then shifts them by whole
        // pixels. Without clips the transform and mode stay set from call to call.
        bool saved = false;
        if (!m_clips.empty()) {
            saved = EnterContext(tile.cr);
        } else if (tile.state != m_tileState) {
            EnterContext(tile.cr);
            tile.state = m_tileState;
        }
        draw(tile.cr);
        cairo_t* before = tile.cr;
        LeaveContext(tile.cr, saved);
        if (tile.cr != before)
            tile.state = 0;
    });
    if (FAILED(hr))
        Fail(hr);
}

template <class Fn> void Canvas::RenderExact(const PixelBox& box, const Fn& draw) {
    if (!m_tiles) {
        SettleClear();
        draw(m_cr);
        Check();
        return;
    }
    // A slanted or curved shape's box holds much it does not touch: only what it changed
    // gets pixels.
    RenderBands(box.Intersect(ClipBox()), m_tiles->side(), true, draw);
}

template <class Fn>
void Canvas::RenderBands(const PixelBox& b, int rows, bool sparing, const Fn& draw) {
    if (b.Empty())
        return;
    const int width = b.x1 - b.x0;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    // The memory of the tallest band this call needs (a band starts on a row of tiles, so
    // it may take up to one more tile row than the box). It is the thread's, kept from call
    // to call and from layer to layer (every build would map and zero it anew otherwise),
    // and never cleared: each band is copied out of the tiles whole before it is drawn on.
    const int side = m_tiles->side();
    const size_t bytes =
        static_cast<size_t>(stride) * static_cast<size_t>(std::min(rows, b.y1 - b.y0 + side));
    uint8_t* const band = BandMemory(bytes);
    if (!band) {
        Fail(E_OUTOFMEMORY);
        return;
    }
    // Bands of whole rows of tiles: what the tiles hold, drawn on, and put back.
    for (int y = b.y0; y < b.y1;) {
        const int y1 = std::min(b.y1, (y / side) * side + rows);
        const PixelBox rowsBox{b.x0, y, b.x1, y1};
        m_tiles->CopyTo(rowsBox, band, static_cast<size_t>(stride));
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(band, CAIRO_FORMAT_ARGB32, width, y1 - y, stride);
        cairo_surface_set_device_offset(surface, -b.x0, -y);
        cairo_t* cr = cairo_create(surface);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(cr, kCairoMiterLimit);
        const bool saved = EnterContext(cr);
        draw(cr);
        LeaveContext(cr, saved);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const bool made = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        if (!made) {
            Fail(E_OUTOFMEMORY);
            return;
        }
        const HRESULT hr = m_tiles->CopyFrom(rowsBox, band, static_cast<size_t>(stride), sparing);
        if (FAILED(hr)) {
            Fail(hr);
            return;
        }
        y = y1;
    }
}

template <class Path>
PixelBox Canvas::PathBox(const Path& path, double reach, const D2D1_RECT_F* bounds) {
    if (!m_tiles)
        return PixelBox();
    const bool fromPath = !UsableBounds(m_deviceMatrix, bounds);
    if (fromPath)
        path(m_cr);
    const PixelBox box = DeviceBox(m_cr, m_deviceMatrix, reach, fromPath ? nullptr : bounds,
                                   m_pixelWidth, m_pixelHeight);
    if (fromPath)
        cairo_new_path(m_cr);
    return box;
}

// Paths: strokes and fills.

template <class Path>
void Canvas::Stroke(SolidColorBrush* brush, FLOAT strokeWidth, const Path& path,
                    const D2D1_RECT_F* bounds, double reach, bool rectilinear) {
    // The pen lives in user space, so the transform scales (and mirrors) it with the path.
    if (!(strokeWidth >= 0.0f) || !std::isfinite(strokeWidth))
        return;
    const PixelBox box = PathBox(path, reach * strokeWidth, bounds);
    auto stroke = [&](cairo_t* cr) {
        path(cr);
        brush->ApplyTo(cr);
        cairo_set_line_width(cr, strokeWidth);
        cairo_stroke(cr);
    };
    if (rectilinear)
        Render(box, stroke);
    else
        RenderExact(box, stroke);
}

template <class Path>
void Canvas::Fill(SolidColorBrush* brush, const Path& path, const D2D1_RECT_F* bounds) {
    const PixelBox box = PathBox(path, 0.0, bounds);
    RenderExact(box, [&](cairo_t* cr) {
        path(cr);
        brush->ApplyTo(cr);
        cairo_fill(cr);
    });
}

} // namespace platform::d2d
