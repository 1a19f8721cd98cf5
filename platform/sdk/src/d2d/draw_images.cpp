// Bitmaps and text drawn into a target: the averaged copies that shrink a bitmap smoothly,
// opaque bitmaps drawn one to one as copies of their rows, and text layouts as glyph masks
// or outlines.
#include "d2d/averaged_tiles.h"
#include "d2d/canvas_render.h"
#include "d2d/compose.h"

#include <dwrite.h>

#include <cstring>

#include "dwrite/dwrite_draw.h"

namespace platform::d2d {

namespace {

// Whether the source rectangle [x0, x1) x [y0, y1) of a bitmap's pixels drawn onto `dest`
// under `toDevice` lands on the target's pixels one to one: the matrix from the target's
// pixels to the bitmap's a shift by whole pixels, (*dx, *dy), within the largest bitmap.
bool WholePixelShift(const cairo_matrix_t& toDevice, const D2D1_RECT_F& dest, double x0, double y0,
                     double x1, double y1, int* dx, int* dy) {
    cairo_matrix_t toUser = toDevice;
    if (cairo_matrix_invert(&toUser) != CAIRO_STATUS_SUCCESS)
        return false;
    const double destW = double(dest.right) - dest.left, destH = double(dest.bottom) - dest.top;
    cairo_matrix_t toSource, d;
    cairo_matrix_init_translate(&toSource, x0, y0);
    cairo_matrix_scale(&toSource, (x1 - x0) / destW, (y1 - y0) / destH);
    cairo_matrix_translate(&toSource, -dest.left, -dest.top);
    cairo_matrix_multiply(&d, &toUser, &toSource);
    if (!(d.xx == 1 && d.yy == 1 && d.xy == 0 && d.yx == 0 && d.x0 == std::floor(d.x0) &&
          d.y0 == std::floor(d.y0) && std::fabs(d.x0) <= kMaxBitmapSize &&
          std::fabs(d.y0) <= kMaxBitmapSize))
        return false;
    *dx = static_cast<int>(d.x0);
    *dy = static_cast<int>(d.y0);
    return true;
}

} // namespace

void Canvas::DrawBitmap(Bitmap* bitmap, const D2D1_RECT_F& dest, FLOAT opacity,
                        D2D1_BITMAP_INTERPOLATION_MODE mode, const D2D1_RECT_F* source) {
    const double destW = double(dest.right) - dest.left, destH = double(dest.bottom) - dest.top;
    if (destW == 0 || destH == 0 || opacity <= 0.0f || bitmap->width() == 0 ||
        bitmap->height() == 0)
        return;
    // cairo samples a bitmap through a fixed-point transform whose rounding depends on where
    // the target's pixels begin, so on tiles it could not sample as on one surface: a target
    // drawn a bitmap into keeps one surface from then on (the control's layers never are).
    if (m_tiles && (!Flatten() || !UseTransform()))
        return;
    // The source rectangle, in the bitmap's pixels.
    double x0 = 0, y0 = 0, x1 = bitmap->width(), y1 = bitmap->height();
    if (source) {
        const double fx = bitmap->dpiX() / kDefaultDpi, fy = bitmap->dpiY() / kDefaultDpi;
        x0 = std::clamp(source->left * fx, 0.0, x1);
        y0 = std::clamp(source->top * fy, 0.0, y1);
        x1 = std::clamp(source->right * fx, 0.0, x1);
        y1 = std::clamp(source->bottom * fy, 0.0, y1);
        if (x1 <= x0 || y1 <= y0)
            return;
    }
    if (CopyOpaque(bitmap, dest, opacity, x0, y0, x1, y1))
        return;
    double srcW = x1 - x0, srcH = y1 - y0;
    cairo_surface_t* pixels = nullptr;
    bool averaged = false;
    cairo_filter_t filter = mode == D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR
                                ? CAIRO_FILTER_NEAREST
                                : CAIRO_FILTER_BILINEAR;

    // How many device pixels the destination covers along each of its sides.
    const cairo_matrix_t& m = m_deviceMatrix;
    const double deviceW = std::fabs(destW) * std::hypot(m.xx, m.yx);
    const double deviceH = std::fabs(destH) * std::hypot(m.xy, m.yy);
    if (mode == D2D1_BITMAP_INTERPOLATION_MODE_LINEAR && (deviceW < srcW || deviceH < srcH)) {
        // Shrinking: bilinear filtering would read only part of the source and lose thin
        // lines. The whole bitmap drawn without rotation uses the bitmap's averaged copy at
        // the destination's pixel size, made once and kept; anything else is averaged by
        // cairo at every draw.
        const bool axisAligned = (m.yx == 0 && m.xy == 0) || (m.xx == 0 && m.yy == 0);
        if (!source && axisAligned) {
            const int w =
                static_cast<int>(std::clamp(std::lround(deviceW), 1L, long(bitmap->width())));
            const int h =
                static_cast<int>(std::clamp(std::lround(deviceH), 1L, long(bitmap->height())));
            if (ComposeAveraged(bitmap, dest, opacity, w, h))
                return;
            if ((pixels = bitmap->Downscaled(w, h))) {
                averaged = true;
                srcW = w;
                srcH = h;
            }
        }
        if (!averaged)
            filter = CAIRO_FILTER_GOOD;
    } else if (mode == D2D1_BITMAP_INTERPOLATION_MODE_LINEAR && !source && bitmap->tiles() &&
               deviceW == srcW && deviceH == srcH && m.yx == 0 && m.xy == 0) {
        // A tiled bitmap drawn one to one (the layers of a client too wide for a denser one)
        // is composed from its own tiles, instead of being copied whole into one surface
        // first.
        if (ComposeAveraged(bitmap, dest, opacity, bitmap->width(), bitmap->height()))
            return;
    }
    // Otherwise the bitmap is read whole (tiles copied into one surface first).
    if (!averaged && !(pixels = bitmap->source())) {
        Fail(E_OUTOFMEMORY);
        return;
    }

    // User space to the source's pixels: from the destination's corner, scaled by the
    // ratio of the two rectangles, to the source rectangle's corner.
    cairo_matrix_t toSource;
    cairo_matrix_init_translate(&toSource, averaged ? 0.0 : x0, averaged ? 0.0 : y0);
    cairo_matrix_scale(&toSource, srcW / destW, srcH / destH);
    cairo_matrix_translate(&toSource, -dest.left, -dest.top);

    double box[4];
    if (!ContentRect(bitmap, pixels, m_deviceMatrix, toSource, dest, box))
        return;

    const D2D1_RECT_F area = D2D1::RectF(static_cast<FLOAT>(box[0]), static_cast<FLOAT>(box[1]),
                                         static_cast<FLOAT>(box[2]), static_cast<FLOAT>(box[3]));
    auto rectangle = [&](cairo_t* cr) {
        cairo_rectangle(cr, box[0], box[1], box[2] - box[0], box[3] - box[1]);
    };
    Render(PathBox(rectangle, 0.0, &area), [&](cairo_t* cr) {
        cairo_set_source_surface(cr, pixels, 0, 0);
        cairo_pattern_t* pattern = cairo_get_source(cr);
        cairo_pattern_set_matrix(pattern, &toSource);
        cairo_pattern_set_filter(pattern, filter);
        // Edge pixels repeat outward, so that filtering at the rectangle's border does not
        // blend in transparency from outside the bitmap.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        rectangle(cr);
        if (opacity >= 1.0f) {
            cairo_fill(cr);
        } else {
            cairo_save(cr);
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, opacity);
            cairo_restore(cr);
        }
        // The context must not keep the bitmap's pixels alive after the bitmap is released.
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    });
}

bool Canvas::ComposeAveraged(Bitmap* bitmap, const D2D1_RECT_F& dest, FLOAT opacity, int width,
                             int height) {
    if (m_tiles || m_clipDepth > 0 || opacity < 1.0f ||
        bitmap->alphaMode() != D2D1_ALPHA_MODE_PREMULTIPLIED)
        return false;
    // Only where the copy's pixels land on the target's one to one: cairo then composes each
    // pixel of the copy over the pixel under it, and nothing else.
    int dx = 0, dy = 0;
    if (!WholePixelShift(m_deviceMatrix, dest, 0, 0, width, height, &dx, &dy))
        return false;
    // One to one, the tiles are composed as they are; any other size from the averaged copy.
    const bool whole = bitmap->tiles() && width == bitmap->width() && height == bitmap->height();
    const AveragedTiles* copy = whole ? nullptr : bitmap->AveragedCopy(width, height);
    if (!whole && !copy)
        return false;
    // A Clear still waiting is painted with the copy, row by row, in the colour cairo would
    // have painted.
    const uint32_t background = ColourOf(Unit(m_clearColor.r), Unit(m_clearColor.g),
                                         Unit(m_clearColor.b), Unit(m_clearColor.a))
                                    .pixel;
    // The pixels drawn before go under the copy, unless the Clear replaces them all.
    if (m_clearPending)
        DropEarlier();
    else
        SettleClear();
    cairo_surface_flush(m_surface);
    const PixelRows target{cairo_image_surface_get_data(m_surface),
                           static_cast<size_t>(cairo_image_surface_get_stride(m_surface)),
                           PixelBox::Whole(m_pixelWidth, m_pixelHeight)};
    const uint32_t* clear = m_clearPending ? &background : nullptr;
    if (!whole)
        copy->ComposeOver(target, -dx, -dy, clear);
    else if (!ComposeTilesOver(*bitmap->tiles(), target, -dx, -dy, clear))
        return false;
    cairo_surface_mark_dirty(m_surface);
    m_clearPending = false;
    return true;
}

bool Canvas::CopyOpaque(Bitmap* bitmap, const D2D1_RECT_F& dest, FLOAT opacity, double x0,
                        double y0, double x1, double y1) {
    if (m_tiles || m_clipDepth > 0 || opacity < 1.0f || !bitmap->opaque() || !bitmap->surface() ||
        seam::g_opaqueComposed.load(std::memory_order_relaxed))
        return false;
    // Only where the source's pixels land on the target's one to one: cairo then takes each
    // pixel of the source as it is, at any filter, and an opaque one composed over anything
    // is itself.
    const cairo_matrix_t& m = m_deviceMatrix;
    int dx = 0, dy = 0;
    if (!WholePixelShift(m, dest, x0, y0, x1, y1, &dx, &dy))
        return false;
    // The destination must cover whole pixels: on an edge across a pixel, cairo blends by
    // the part covered.
    double device[4];
    if (!DeviceRect(m, dest, device))
        return false;
    for (double edge : device)
        if (edge != std::floor(edge))
            return false;
    const PixelBox whole = PixelBox::Whole(m_pixelWidth, m_pixelHeight);
    const PixelBox box = PixelBox{static_cast<int>(device[0]), static_cast<int>(device[1]),
                                  static_cast<int>(device[2]), static_cast<int>(device[3])}
                             .Intersect(whole);
    if (box.Empty() || box.x0 + dx < 0 || box.y0 + dy < 0 || box.x1 + dx > bitmap->width() ||
        box.y1 + dy > bitmap->height())
        return false;
    // A Clear still waiting, and the pixels drawn before, are not needed where the copy
    // replaces every pixel.
    if (box.x0 == 0 && box.y0 == 0 && box.x1 == whole.x1 && box.y1 == whole.y1) {
        m_clearPending = false;
        DropEarlier();
    } else {
        SettleClear();
    }
    cairo_surface_t* source = bitmap->surface();
    cairo_surface_flush(source);
    cairo_surface_flush(m_surface);
    const uint8_t* from = cairo_image_surface_get_data(source);
    const size_t fromStride = static_cast<size_t>(cairo_image_surface_get_stride(source));
    uint8_t* to = cairo_image_surface_get_data(m_surface);
    const size_t toStride = static_cast<size_t>(cairo_image_surface_get_stride(m_surface));
    const int width = box.x1 - box.x0;
    // With its alpha ignored, a pixel is taken as opaque whatever its alpha says.
    const bool ignoreAlpha = bitmap->alphaMode() == D2D1_ALPHA_MODE_IGNORE;
    for (int y = box.y0; y < box.y1; ++y) {
        const uint32_t* src =
            reinterpret_cast<const uint32_t*>(from + static_cast<size_t>(y + dy) * fromStride) +
            (box.x0 + dx);
        uint32_t* dst =
            reinterpret_cast<uint32_t*>(to + static_cast<size_t>(y) * toStride) + box.x0;
        if (ignoreAlpha) {
            for (int x = 0; x < width; ++x)
                dst[x] = src[x] | 0xFF000000u;
        } else {
            std::memcpy(dst, src, static_cast<size_t>(width) * 4);
        }
    }
    cairo_surface_mark_dirty_rectangle(m_surface, box.x0, box.y0, width, box.y1 - box.y0);
    seam::g_opaqueCopies.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void Canvas::DrawTextLayout(D2D1_POINT_2F origin, IDWriteTextLayout* textLayout,
                            SolidColorBrush* brush, D2D1_DRAW_TEXT_OPTIONS options) {
    // On tiles, from glyph masks where they apply, composed straight into the tiles.
    if (m_tiles && DrawMaskedText(origin, textLayout, brush, options))
        return;
    // On tiles, those the glyphs' ink reaches.
    PixelBox box;
    if (m_tiles) {
        double ink[4];
        const HRESULT hr = platform::dwrite::LayoutInkBox(textLayout, origin.x, origin.y, ink);
        if (FAILED(hr)) {
            Fail(hr);
            return;
        }
        if (hr == S_FALSE)
            return;
        const D2D1_RECT_F inkRect =
            D2D1::RectF(static_cast<FLOAT>(ink[0]), static_cast<FLOAT>(ink[1]),
                        static_cast<FLOAT>(ink[2]), static_cast<FLOAT>(ink[3]));
        box = PathBox(
            [&](cairo_t* cr) {
                cairo_rectangle(cr, ink[0], ink[1], ink[2] - ink[0], ink[3] - ink[1]);
            },
            0.0, &inkRect);
    }
    HRESULT error = S_OK;
    bool drawn = true;
    auto text = [&](cairo_t* cr) {
        cairo_save(cr);
        brush->ApplyTo(cr);
        // Glyphs are filled outlines here; their edges follow the text antialias mode, not
        // the primitives' one, as Direct2D keeps the two apart.
        cairo_set_antialias(cr, m_textAntialiasMode == D2D1_TEXT_ANTIALIAS_MODE_ALIASED
                                    ? CAIRO_ANTIALIAS_NONE
                                    : CAIRO_ANTIALIAS_GRAY);
        if (options & D2D1_DRAW_TEXT_OPTIONS_CLIP) {
            const FLOAT w = textLayout->GetMaxWidth(), h = textLayout->GetMaxHeight();
            if (AllFinite(w, h)) {
                cairo_rectangle(cr, origin.x, origin.y, w, h);
                cairo_clip(cr);
            }
        }
        if (drawn)
            drawn = platform::dwrite::DrawLayout(textLayout, cr, origin.x, origin.y, &error);
        cairo_restore(cr);
    };
    // Glyph masks land on whole pixels: tiles draw them as one surface would. Outlines are
    // paths like any other.
    if (m_tiles && platform::dwrite::LayoutDrawsMasks(textLayout, m_deviceMatrix))
        Render(box, text);
    else
        RenderExact(box, text);
    if (!drawn)
        Fail(error);
}

bool Canvas::DrawMaskedText(D2D1_POINT_2F origin, IDWriteTextLayout* textLayout,
                            SolidColorBrush* brush, D2D1_DRAW_TEXT_OPTIONS options) {
    if (!m_clips.empty() || (options & D2D1_DRAW_TEXT_OPTIONS_CLIP) ||
        m_textAntialiasMode == D2D1_TEXT_ANTIALIAS_MODE_ALIASED)
        return false;
    const double clip[4] = {0, 0, double(m_pixelWidth), double(m_pixelHeight)};
    platform::dwrite::GlyphCoverage c;
    const HRESULT hr = platform::dwrite::LayoutMaskCoverage(textLayout, m_deviceMatrix, origin.x,
                                                            origin.y, clip, &c);
    if (hr == E_OUTOFMEMORY)
        Fail(hr);
    if (hr != S_OK)
        return hr == E_OUTOFMEMORY;
    if (c.width <= 0 || c.height <= 0)
        return true;
    // The labels' coverage composed straight into the tiles it reaches, as cairo composes it
    // through the colour on one surface, instead of a band of tiles copied out and back for
    // each label.
    const PixelBox box{c.x0, c.y0, c.x0 + c.width, c.y0 + c.height};
    const uint32_t colour = brush->colour().pixel;
    const HRESULT painted = m_tiles->Paint(&box, 1, [&](const PixelRows& rows, SolidParts& solid) {
        const PixelBox part = rows.box.Intersect(box);
        if (part.Empty())
            return;
        solid.Exclude(part);
        for (int y = part.y0; y < part.y1; ++y)
            OverMask(reinterpret_cast<uint32_t*>(rows.data + static_cast<size_t>(y - rows.box.y0) *
                                                                 rows.stride) +
                         (part.x0 - rows.box.x0),
                     c.data + static_cast<size_t>(y - c.y0) * c.stride + (part.x0 - c.x0),
                     part.x1 - part.x0, colour);
    });
    if (FAILED(painted))
        Fail(painted);
    return true;
}

} // namespace platform::d2d
