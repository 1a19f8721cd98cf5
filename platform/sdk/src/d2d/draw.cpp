// The cairo work of the render targets: one context on one surface, set up and kept
// sound, and the drawing body of every call once its gate has passed (render_target.cpp).
#include "d2d/render_target.h"

#include <dwrite.h>

#include <algorithm>

#include "dwrite/dwrite_draw.h"

namespace platform::d2d {

namespace {

// Direct2D's miter limit counts half stroke widths, cairo's whole ones: D2D's default of
// 10 is cairo's 5.
constexpr double kCairoMiterLimit = 5.0;

// Bézier approximation of a quarter circle: the control points lie this fraction of the
// radius along the tangents.
constexpr double kKappa = 0.5522847498307936;

void AppendEllipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
    const double kx = rx * kKappa, ky = ry * kKappa;
    cairo_move_to(cr, cx + rx, cy);
    cairo_curve_to(cr, cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cairo_curve_to(cr, cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cairo_curve_to(cr, cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cairo_curve_to(cr, cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    cairo_close_path(cr);
}

void AppendEllipse(cairo_t* cr, const D2D1_ELLIPSE& e) {
    AppendEllipse(cr, e.point.x, e.point.y, std::fabs(e.radiusX), std::fabs(e.radiusY));
}

void AppendRoundedRect(cairo_t* cr, const D2D1_ROUNDED_RECT& rr) {
    const double l = std::min(rr.rect.left, rr.rect.right),
                 r = std::max(rr.rect.left, rr.rect.right);
    const double t = std::min(rr.rect.top, rr.rect.bottom),
                 b = std::max(rr.rect.top, rr.rect.bottom);
    // Radii larger than half the rectangle are limited to it, as Direct2D does.
    const double rx = std::clamp(static_cast<double>(std::fabs(rr.radiusX)), 0.0, (r - l) / 2);
    const double ry = std::clamp(static_cast<double>(std::fabs(rr.radiusY)), 0.0, (b - t) / 2);
    if (rx == 0 || ry == 0) {
        cairo_rectangle(cr, l, t, r - l, b - t);
        return;
    }
    const double kx = rx * (1 - kKappa), ky = ry * (1 - kKappa);
    cairo_move_to(cr, l + rx, t);
    cairo_line_to(cr, r - rx, t);
    cairo_curve_to(cr, r - kx, t, r, t + ky, r, t + ry);
    cairo_line_to(cr, r, b - ry);
    cairo_curve_to(cr, r, b - ky, r - kx, b, r - rx, b);
    cairo_line_to(cr, l + rx, b);
    cairo_curve_to(cr, l + kx, b, l, b - ky, l, b - ry);
    cairo_line_to(cr, l, t + ry);
    cairo_curve_to(cr, l, t + ky, l + kx, t, l + rx, t);
    cairo_close_path(cr);
}

cairo_antialias_t CairoAntialias(D2D1_ANTIALIAS_MODE mode) {
    return mode == D2D1_ANTIALIAS_MODE_ALIASED ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT;
}

HRESULT FromCairo(cairo_status_t status) {
    switch (status) {
    case CAIRO_STATUS_NO_MEMORY:
        return E_OUTOFMEMORY;
    case CAIRO_STATUS_INVALID_MATRIX:
        return D2DERR_BAD_NUMBER;
    default:
        return D2DERR_INTERNAL_ERROR;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// The context

Canvas::Canvas(const TargetSetup& setup)
    : m_device(setup.device), m_pool(setup.pool), m_surface(setup.surface),
      m_pixelWidth(cairo_image_surface_get_width(setup.surface)),
      m_pixelHeight(cairo_image_surface_get_height(setup.surface)), m_dpiX(setup.dpiX),
      m_dpiY(setup.dpiY), m_defaultDpiX(setup.dpiX), m_defaultDpiY(setup.dpiY),
      m_alphaMode(setup.alphaMode), m_bitmap(setup.bitmap), m_damage(setup.bitmap),
      m_transform(D2D1::IdentityMatrix()),
      m_antialiasMode(seam::g_targetsStartAliased.load(std::memory_order_relaxed)
                          ? D2D1_ANTIALIAS_MODE_ALIASED
                          : D2D1_ANTIALIAS_MODE_PER_PRIMITIVE) {
    if (m_pool)
        m_pool->AddRef();
    m_cr = cairo_create(m_surface);
    SetupContext();
    UpdateDeviceMatrix();
}

Canvas::~Canvas() {
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
    // The bitmap gives the surface back to the pool when this was the last reference.
    if (m_bitmap)
        m_bitmap->Release();
    if (m_pool)
        m_pool->Release();
}

HRESULT Canvas::ContextStatus() const {
    cairo_status_t status = cairo_status(m_cr);
    return status == CAIRO_STATUS_SUCCESS ? S_OK : FromCairo(status);
}

void Canvas::SetupContext() {
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(m_cr, kCairoMiterLimit);
    cairo_set_antialias(m_cr, CairoAntialias(m_antialiasMode));
    m_contextHasMatrix = false;
}

void Canvas::ReplaceSurface(cairo_surface_t* surface) {
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
    m_surface = surface;
    m_pixelWidth = cairo_image_surface_get_width(surface);
    m_pixelHeight = cairo_image_surface_get_height(surface);
    m_cr = cairo_create(m_surface);
    m_clipDepth = 0;
    m_opaque = false;
    SetupContext();
}

// A context that went into an error state would ignore everything after; it is made
// anew, and the frame reports why.
void Canvas::Check() {
    cairo_status_t status = cairo_status(m_cr);
    if (status == CAIRO_STATUS_SUCCESS)
        return;
    Fail(FromCairo(status));
    m_opaque = false;
    cairo_destroy(m_cr);
    m_cr = cairo_create(m_surface);
    m_clipDepth = 0;
    SetupContext();
}

void Canvas::UpdateDeviceMatrix() {
    const D2D1_MATRIX_3X2_F& t = m_transform;
    m_transformFinite = AllFinite(t._11, t._12, t._21, t._22, t._31, t._32);
    const double sx = m_dpiX / kDefaultDpi, sy = m_dpiY / kDefaultDpi;
    // Row vectors: x' = x * _11 + y * _21 + _31, y' = x * _12 + y * _22 + _32; then DIPs to
    // pixels.
    cairo_matrix_init(&m_deviceMatrix, sx * t._11, sy * t._12, sx * t._21, sy * t._22, sx * t._31,
                      sy * t._32);
    cairo_matrix_t inverse = m_deviceMatrix;
    m_transformInvertible =
        m_transformFinite && cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
    m_contextHasMatrix = false;
}

bool Canvas::UseTransform() {
    if (!m_transformFinite) {
        Fail(D2DERR_BAD_NUMBER);
        return false;
    }
    // A finite matrix without an inverse flattens everything onto a line or a point:
    // nothing has area, so nothing is drawn, and cairo never sees the matrix.
    if (!m_transformInvertible)
        return false;
    if (!m_contextHasMatrix) {
        cairo_set_matrix(m_cr, &m_deviceMatrix);
        m_contextHasMatrix = true;
    }
    return true;
}

void Canvas::SetTransform(const D2D1_MATRIX_3X2_F& transform) {
    m_transform = transform;
    UpdateDeviceMatrix();
}

void Canvas::SetAntialiasMode(D2D1_ANTIALIAS_MODE mode) {
    m_antialiasMode = mode;
    cairo_set_antialias(m_cr, CairoAntialias(mode));
}

void Canvas::SetDpi(FLOAT dpiX, FLOAT dpiY) {
    if (dpiX == 0.0f && dpiY == 0.0f) {
        dpiX = m_defaultDpiX;
        dpiY = m_defaultDpiY;
    } else if (!(dpiX > 0.0f && dpiY > 0.0f && std::isfinite(dpiX) && std::isfinite(dpiY))) {
        return;
    }
    m_dpiX = dpiX;
    m_dpiY = dpiY;
    if (m_bitmap)
        m_bitmap->SetDpi(dpiX, dpiY);
    UpdateDeviceMatrix();
}

void Canvas::PopAllClips() {
    while (m_clipDepth > 0) {
        cairo_restore(m_cr);
        --m_clipDepth;
    }
    SetupContext();
}

// ---------------------------------------------------------------------------------------
// Paths

void Canvas::Stroke(SolidColorBrush* brush, FLOAT strokeWidth, const D2D1_RECT_F* bounds) {
    // The pen lives in user space, so the transform scales (and mirrors) it with the path.
    if (!(strokeWidth >= 0.0f) || !std::isfinite(strokeWidth)) {
        cairo_new_path(m_cr);
        return;
    }
    m_damage.Settle();
    // A miter reaches at most the miter limit times half the width beyond its corner.
    m_damage.DrewPath(m_cr, m_deviceMatrix, 0.5 * strokeWidth * kCairoMiterLimit, bounds);
    brush->ApplyTo(m_cr);
    cairo_set_line_width(m_cr, strokeWidth);
    cairo_stroke(m_cr);
    Check();
}

void Canvas::Fill(SolidColorBrush* brush, const D2D1_RECT_F* bounds) {
    m_damage.Settle();
    m_damage.DrewPath(m_cr, m_deviceMatrix, 0.0, bounds);
    brush->ApplyTo(m_cr);
    cairo_fill(m_cr);
    Check();
}

void Canvas::DrawLine(D2D1_POINT_2F point0, D2D1_POINT_2F point1, SolidColorBrush* brush,
                      FLOAT strokeWidth) {
    cairo_move_to(m_cr, point0.x, point0.y);
    cairo_line_to(m_cr, point1.x, point1.y);
    Stroke(brush, strokeWidth);
}

void Canvas::DrawRectangle(const D2D1_RECT_F& rect, SolidColorBrush* brush, FLOAT strokeWidth) {
    cairo_rectangle(m_cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    Stroke(brush, strokeWidth, &rect);
}

void Canvas::FillRectangle(const D2D1_RECT_F& rect, SolidColorBrush* brush) {
    cairo_rectangle(m_cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    // A new layer's first fill is often its background, opaque and covering most of what
    // its surface's last use left: only the rest of that needs clearing.
    if (brush->Opaque() && m_clipDepth == 0 && m_damage.CoverOpaque(m_deviceMatrix, rect)) {
        m_damage.DrewPath(m_cr, m_deviceMatrix, 0.0, &rect);
        brush->ApplyTo(m_cr);
        cairo_fill(m_cr);
        m_damage.Covered(cairo_status(m_cr) == CAIRO_STATUS_SUCCESS);
        Check();
        return;
    }
    Fill(brush, &rect);
}

void Canvas::DrawRoundedRectangle(const D2D1_ROUNDED_RECT& roundedRect, SolidColorBrush* brush,
                                  FLOAT strokeWidth) {
    AppendRoundedRect(m_cr, roundedRect);
    Stroke(brush, strokeWidth);
}

void Canvas::FillRoundedRectangle(const D2D1_ROUNDED_RECT& roundedRect, SolidColorBrush* brush) {
    AppendRoundedRect(m_cr, roundedRect);
    Fill(brush);
}

void Canvas::DrawEllipse(const D2D1_ELLIPSE& ellipse, SolidColorBrush* brush, FLOAT strokeWidth) {
    AppendEllipse(m_cr, ellipse);
    Stroke(brush, strokeWidth);
}

void Canvas::FillEllipse(const D2D1_ELLIPSE& ellipse, SolidColorBrush* brush) {
    AppendEllipse(m_cr, ellipse);
    Fill(brush);
}

void Canvas::DrawGeometry(PathGeometry* path, SolidColorBrush* brush, FLOAT strokeWidth) {
    path->AppendTo(m_cr, false);
    Stroke(brush, strokeWidth);
}

// The geometry's fill mode decides the inside: alternate (even-odd) unless the sink set
// winding.
void Canvas::FillGeometry(PathGeometry* path, SolidColorBrush* brush) {
    cairo_set_fill_rule(m_cr, path->fillMode() == D2D1_FILL_MODE_WINDING
                                  ? CAIRO_FILL_RULE_WINDING
                                  : CAIRO_FILL_RULE_EVEN_ODD);
    path->AppendTo(m_cr, true);
    Fill(brush);
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
}

// ---------------------------------------------------------------------------------------
// Bitmaps and text

void Canvas::DrawBitmap(Bitmap* bitmap, const D2D1_RECT_F& dest, FLOAT opacity,
                        D2D1_BITMAP_INTERPOLATION_MODE mode, const D2D1_RECT_F* source) {
    const double destW = double(dest.right) - dest.left, destH = double(dest.bottom) - dest.top;
    if (destW == 0 || destH == 0 || opacity <= 0.0f || bitmap->width() == 0 ||
        bitmap->height() == 0)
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
    double srcW = x1 - x0, srcH = y1 - y0;
    cairo_surface_t* const whole = bitmap->source();
    cairo_surface_t* pixels = whole;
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
        cairo_surface_t* scaled = nullptr;
        if (!source && axisAligned) {
            const int w =
                static_cast<int>(std::clamp(std::lround(deviceW), 1L, long(bitmap->width())));
            const int h =
                static_cast<int>(std::clamp(std::lround(deviceH), 1L, long(bitmap->height())));
            scaled = bitmap->Downscaled(w, h);
            if (scaled) {
                pixels = scaled;
                srcW = w;
                srcH = h;
            }
        }
        if (!scaled)
            filter = CAIRO_FILTER_GOOD;
    }

    // User space to the source's pixels: from the destination's corner, scaled by the
    // ratio of the two rectangles, to the source rectangle's corner.
    cairo_matrix_t toSource;
    cairo_matrix_init_translate(&toSource, pixels == whole ? x0 : 0.0, pixels == whole ? y0 : 0.0);
    cairo_matrix_scale(&toSource, srcW / destW, srcH / destH);
    cairo_matrix_translate(&toSource, -dest.left, -dest.top);

    double box[4];
    if (!ContentRect(bitmap, pixels, m_deviceMatrix, toSource, dest, box))
        return;

    cairo_set_source_surface(m_cr, pixels, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(m_cr);
    cairo_pattern_set_matrix(pattern, &toSource);
    cairo_pattern_set_filter(pattern, filter);
    // Edge pixels repeat outward, so that filtering at the rectangle's border does not
    // blend in transparency from outside the bitmap.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_rectangle(m_cr, box[0], box[1], box[2] - box[0], box[3] - box[1]);
    m_damage.Settle();
    m_damage.DrewPath(m_cr, m_deviceMatrix, 0.0);
    if (opacity >= 1.0f) {
        cairo_fill(m_cr);
    } else {
        cairo_save(m_cr);
        cairo_clip(m_cr);
        cairo_paint_with_alpha(m_cr, opacity);
        cairo_restore(m_cr);
    }
    // The context must not keep the bitmap's pixels alive after the bitmap is released.
    cairo_set_source_rgba(m_cr, 0, 0, 0, 0);
    Check();
}

void Canvas::DrawTextLayout(D2D1_POINT_2F origin, IDWriteTextLayout* textLayout,
                            SolidColorBrush* brush, D2D1_DRAW_TEXT_OPTIONS options) {
    cairo_save(m_cr);
    brush->ApplyTo(m_cr);
    // Glyphs are filled outlines here; their edges follow the text antialias mode, not the
    // primitives' one, as Direct2D keeps the two apart.
    cairo_set_antialias(m_cr, m_textAntialiasMode == D2D1_TEXT_ANTIALIAS_MODE_ALIASED
                                  ? CAIRO_ANTIALIAS_NONE
                                  : CAIRO_ANTIALIAS_GRAY);
    if (options & D2D1_DRAW_TEXT_OPTIONS_CLIP) {
        const FLOAT w = textLayout->GetMaxWidth(), h = textLayout->GetMaxHeight();
        if (AllFinite(w, h)) {
            cairo_rectangle(m_cr, origin.x, origin.y, w, h);
            cairo_clip(m_cr);
        }
    }
    HRESULT error = S_OK;
    const bool drawn = platform::dwrite::DrawLayout(textLayout, m_cr, origin.x, origin.y, &error);
    cairo_restore(m_cr);
    if (!drawn)
        Fail(error);
    Check();
}

// ---------------------------------------------------------------------------------------
// Clips and clears

void Canvas::PushClip(const D2D1_RECT_F& clipRect, D2D1_ANTIALIAS_MODE antialiasMode) {
    cairo_save(m_cr);
    ++m_clipDepth;
    cairo_set_antialias(m_cr, CairoAntialias(antialiasMode));
    if (Finite(clipRect) && UseTransform()) {
        cairo_rectangle(m_cr, clipRect.left, clipRect.top, clipRect.right - clipRect.left,
                        clipRect.bottom - clipRect.top);
    } else {
        // A clip that cannot be placed clips everything away, and still pops in pairs.
        cairo_identity_matrix(m_cr);
        m_contextHasMatrix = false;
        cairo_rectangle(m_cr, 0, 0, 0, 0);
    }
    cairo_clip(m_cr);
    cairo_set_antialias(m_cr, CairoAntialias(m_antialiasMode));
    Check();
}

bool Canvas::PopClip() {
    if (m_clipDepth == 0)
        return false;
    cairo_restore(m_cr);
    --m_clipDepth;
    // The restore brought back the state of the push; the current mode and matrix win.
    SetupContext();
    return true;
}

void Canvas::Clear(const D2D1_COLOR_F* clearColor) {
    if (m_damage.Tracking() && m_clipDepth == 0 && (!clearColor || Unit(clearColor->a) == 0.0)) {
        // Everything to transparent black, which is what every pixel outside the dirty box
        // holds already: only that box is cleared, and a new layer's first Clear costs
        // nothing.
        m_damage.Changed();
        const PixelBox dirty = m_damage.Dirty();
        if (dirty.Empty())
            return;
        cairo_save(m_cr);
        cairo_identity_matrix(m_cr);
        cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(m_cr, 0, 0, 0, 0);
        cairo_rectangle(m_cr, dirty.x0, dirty.y0, dirty.x1 - dirty.x0, dirty.y1 - dirty.y0);
        cairo_fill(m_cr);
        cairo_restore(m_cr);
        if (cairo_status(m_cr) == CAIRO_STATUS_SUCCESS)
            m_damage.Cleared();
        Check();
        return;
    }
    // Without a clip every pixel takes the colour: what a bitmap's surface kept from its last
    // use needs no clearing first.
    const bool everywhere = m_damage.Tracking() && m_clipDepth == 0;
    if (everywhere) {
        m_damage.Changed();
        m_damage.CoverAll();
    } else {
        m_damage.Touch();
    }
    // Every drawing call composes over what is there, which keeps an opaque pixel opaque:
    // only a Clear changes whether the whole surface is.
    const bool opaqueColor = clearColor && Unit(clearColor->a) >= 1.0;
    if (m_clipDepth == 0)
        m_opaque = opaqueColor;
    else if (!opaqueColor)
        m_opaque = false;
    cairo_save(m_cr);
    cairo_identity_matrix(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    if (clearColor)
        cairo_set_source_rgba(m_cr, Unit(clearColor->r), Unit(clearColor->g), Unit(clearColor->b),
                              Unit(clearColor->a));
    else
        cairo_set_source_rgba(m_cr, 0, 0, 0, 0);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
    // Painted over; should cairo have failed, the rest is cleared after all.
    if (everywhere)
        m_damage.Covered(cairo_status(m_cr) == CAIRO_STATUS_SUCCESS);
    Check();
}

} // namespace platform::d2d
