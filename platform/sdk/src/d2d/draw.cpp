// The cairo work of the render targets: one context on one surface, set up and kept
// sound, and the drawing body of every call once its gate has passed (render_target.cpp).
#include "d2d/canvas_render.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace platform::d2d {

namespace {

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

// A key no tile context holds yet, for a canvas's new transform or antialias mode.
uint64_t NewTileState() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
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

uint8_t* BandMemory(size_t bytes) {
    thread_local std::unique_ptr<uint8_t[]> memory;
    thread_local size_t size = 0;
    if (bytes > size) {
        memory.reset(new (std::nothrow) uint8_t[bytes]);
        size = memory ? bytes : 0;
    }
    return memory.get();
}

// ---------------------------------------------------------------------------------------
// The context

namespace {

// A context on one pixel of its own, for the path context of tiles and the probe.
cairo_t* PixelContext() {
    cairo_surface_t* pixel = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(pixel);
    cairo_surface_destroy(pixel); // the context holds it
    return cr;
}

} // namespace

Canvas::Canvas(const TargetSetup& setup)
    : m_device(setup.device), m_pool(setup.pool), m_surface(setup.surface), m_tiles(setup.tiles),
      m_pixelWidth(setup.tiles ? setup.tiles->width()
                               : cairo_image_surface_get_width(setup.surface)),
      m_pixelHeight(setup.tiles ? setup.tiles->height()
                                : cairo_image_surface_get_height(setup.surface)),
      m_dpiX(setup.dpiX), m_dpiY(setup.dpiY), m_defaultDpiX(setup.dpiX), m_defaultDpiY(setup.dpiY),
      m_alphaMode(setup.alphaMode), m_bitmap(setup.bitmap), m_transform(D2D1::IdentityMatrix()),
      m_antialiasMode(seam::g_targetsStartAliased.load(std::memory_order_relaxed)
                          ? D2D1_ANTIALIAS_MODE_ALIASED
                          : D2D1_ANTIALIAS_MODE_PER_PRIMITIVE),
      m_clearsWait(setup.clearsWait) {
    if (m_pool)
        m_pool->AddRef();
    // On tiles the context draws nothing: it holds paths whose extent is asked for.
    m_cr = m_tiles ? PixelContext() : cairo_create(m_surface);
    if (m_tiles)
        m_probe = PixelContext();
    SetupContext();
    UpdateDeviceMatrix();
}

Canvas::~Canvas() {
    cairo_destroy(m_cr);
    if (m_probe)
        cairo_destroy(m_probe);
    if (m_surface)
        cairo_surface_destroy(m_surface);
    DropEarlier();
    // The bitmap gives its pixels back to the pool when this was the last reference.
    if (m_bitmap)
        m_bitmap->Release();
    if (m_pool)
        m_pool->Release();
}

HRESULT Canvas::ContextStatus() const {
    cairo_status_t status = cairo_status(m_cr);
    if (status == CAIRO_STATUS_SUCCESS && m_probe)
        status = cairo_status(m_probe);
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
    DropEarlier();
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
    m_surface = surface;
    m_pixelWidth = cairo_image_surface_get_width(surface);
    m_pixelHeight = cairo_image_surface_get_height(surface);
    m_cr = cairo_create(m_surface);
    m_clipDepth = 0;
    SetOpaque(false);
    m_clearPending = false; // (a window is resized between frames, when no Clear waits)
    SetupContext();
}

void Canvas::DrawOn(cairo_surface_t* surface) {
    cairo_destroy(m_cr);
    // What was drawn stays where it is: in the surface before, or still in the one before
    // that when nothing needed it since.
    if (m_earlier)
        cairo_surface_destroy(m_surface);
    else
        m_earlier = m_surface;
    m_surface = surface;
    m_cr = cairo_create(m_surface);
    SetupContext();
}

// A context that went into an error state would ignore everything after; it is made
// anew, and the frame reports why.
void Canvas::Check() {
    cairo_status_t status = cairo_status(m_cr);
    if (status == CAIRO_STATUS_SUCCESS)
        return;
    Fail(FromCairo(status));
    SetOpaque(false);
    cairo_surface_t* target = cairo_surface_reference(cairo_get_target(m_cr));
    cairo_destroy(m_cr);
    m_cr = cairo_create(target);
    cairo_surface_destroy(target);
    m_clipDepth = 0;
    m_clips.clear();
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
    m_tileState = NewTileState();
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
    m_tileState = NewTileState();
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
    m_clips.clear();
    SetupContext();
}

// ---------------------------------------------------------------------------------------
// Tiles

PixelBox Canvas::ClipBox() const {
    PixelBox box = PixelBox::Whole(m_pixelWidth, m_pixelHeight);
    for (const Clip& clip : m_clips) {
        if (!clip.placed)
            return PixelBox();
        box = box.Intersect(
            DeviceBox(nullptr, clip.matrix, 0.0, &clip.rect, m_pixelWidth, m_pixelHeight));
    }
    return box;
}

bool Canvas::ClipsRectilinear() const {
    for (const Clip& c : m_clips)
        if (c.placed && (c.matrix.xy != 0 || c.matrix.yx != 0))
            return false;
    return true;
}

bool Canvas::EnterContext(cairo_t* cr) {
    const bool saved = !m_clips.empty();
    if (saved) {
        cairo_save(cr);
        for (const Clip& c : m_clips) {
            cairo_set_matrix(cr, &c.matrix);
            cairo_set_antialias(cr, c.antialias);
            cairo_rectangle(cr, c.rect.left, c.rect.top, c.rect.right - c.rect.left,
                            c.rect.bottom - c.rect.top);
            cairo_clip(cr);
        }
    }
    cairo_set_matrix(cr, &m_deviceMatrix);
    cairo_set_antialias(cr, CairoAntialias(m_antialiasMode));
    return saved;
}

void Canvas::LeaveContext(cairo_t*& cr, bool saved) {
    if (saved)
        cairo_restore(cr);
    const cairo_status_t status = cairo_status(cr);
    if (status == CAIRO_STATUS_SUCCESS)
        return;
    Fail(FromCairo(status));
    cairo_t* fresh = cairo_create(cairo_get_target(cr));
    cairo_set_line_cap(fresh, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(fresh, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(fresh, kCairoMiterLimit);
    cairo_destroy(cr);
    cr = fresh;
}

bool Canvas::Flatten() {
    cairo_surface_t* surface = m_bitmap ? m_bitmap->FlattenTiles() : nullptr;
    if (!surface) {
        Fail(E_OUTOFMEMORY);
        return false;
    }
    // The surface's own context, with every clip pushed again.
    m_surface = cairo_surface_reference(surface);
    m_tiles = nullptr;
    cairo_destroy(m_cr);
    m_cr = cairo_create(m_surface);
    SetupContext();
    for (const Clip& c : m_clips) {
        cairo_save(m_cr);
        cairo_set_matrix(m_cr, &c.matrix);
        cairo_set_antialias(m_cr, c.antialias);
        cairo_rectangle(m_cr, c.rect.left, c.rect.top, c.rect.right - c.rect.left,
                        c.rect.bottom - c.rect.top);
        cairo_clip(m_cr);
    }
    m_clips.clear();
    SetupContext();
    Check();
    return true;
}

uint32_t Canvas::Composite(uint32_t under, SolidColorBrush* brush) {
    cairo_surface_t* pixel = cairo_get_target(m_probe);
    cairo_surface_flush(pixel);
    uint32_t* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(pixel));
    *data = under;
    cairo_surface_mark_dirty(pixel);
    brush->ApplyTo(m_probe);
    cairo_paint(m_probe);
    cairo_surface_flush(pixel);
    return *data;
}

bool Canvas::CoveredTiles(const double d[4], int& c0, int& r0, int& c1, int& r1) const {
    const TileStore& t = *m_tiles;
    // The tiles whose every pixel lies inside the rectangle (those along the right and
    // bottom edges end with the target).
    const double side = t.side();
    auto first = [side](double v) { return static_cast<int>(std::ceil(std::max(v, 0.0) / side)); };
    auto last = [side](double v, int size, int count) {
        return v >= size ? count : static_cast<int>(std::floor(std::max(v, 0.0) / side));
    };
    c0 = first(d[0]);
    r0 = first(d[1]);
    c1 = last(d[2], t.width(), t.columns());
    r1 = last(d[3], t.height(), t.rows());
    return c1 > c0 && r1 > r0;
}

void Canvas::DrawRoundedRectangle(const D2D1_ROUNDED_RECT& roundedRect, SolidColorBrush* brush,
                                  FLOAT strokeWidth) {
    Stroke(
        brush, strokeWidth, [&](cairo_t* cr) { AppendRoundedRect(cr, roundedRect); },
        &roundedRect.rect);
}

void Canvas::FillRoundedRectangle(const D2D1_ROUNDED_RECT& roundedRect, SolidColorBrush* brush) {
    Fill(
        brush, [&](cairo_t* cr) { AppendRoundedRect(cr, roundedRect); }, &roundedRect.rect);
}

namespace {

D2D1_RECT_F EllipseBounds(const D2D1_ELLIPSE& e) {
    const float rx = std::fabs(e.radiusX), ry = std::fabs(e.radiusY);
    return D2D1::RectF(e.point.x - rx, e.point.y - ry, e.point.x + rx, e.point.y + ry);
}

} // namespace

void Canvas::DrawEllipse(const D2D1_ELLIPSE& ellipse, SolidColorBrush* brush, FLOAT strokeWidth) {
    const D2D1_RECT_F bounds = EllipseBounds(ellipse);
    Stroke(
        brush, strokeWidth, [&](cairo_t* cr) { AppendEllipse(cr, ellipse); }, &bounds);
}

void Canvas::FillEllipse(const D2D1_ELLIPSE& ellipse, SolidColorBrush* brush) {
    const D2D1_RECT_F bounds = EllipseBounds(ellipse);
    Fill(
        brush, [&](cairo_t* cr) { AppendEllipse(cr, ellipse); }, &bounds);
}

void Canvas::DrawGeometry(PathGeometry* path, SolidColorBrush* brush, FLOAT strokeWidth) {
    Stroke(brush, strokeWidth, [&](cairo_t* cr) { path->AppendTo(cr, false); });
}

// The geometry's fill mode decides the inside: alternate (even-odd) unless the sink set
// winding.
void Canvas::FillGeometry(PathGeometry* path, SolidColorBrush* brush) {
    const cairo_fill_rule_t rule = path->fillMode() == D2D1_FILL_MODE_WINDING
                                       ? CAIRO_FILL_RULE_WINDING
                                       : CAIRO_FILL_RULE_EVEN_ODD;
    auto append = [&](cairo_t* cr) { path->AppendTo(cr, true); };
    RenderExact(PathBox(append, 0.0), [&](cairo_t* cr) {
        cairo_set_fill_rule(cr, rule);
        append(cr);
        brush->ApplyTo(cr);
        cairo_fill(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    });
}

// ---------------------------------------------------------------------------------------
// Clips and clears

void Canvas::PushClip(const D2D1_RECT_F& clipRect, D2D1_ANTIALIAS_MODE antialiasMode) {
    cairo_save(m_cr);
    ++m_clipDepth;
    cairo_set_antialias(m_cr, CairoAntialias(antialiasMode));
    Clip clip{};
    clip.antialias = CairoAntialias(antialiasMode);
    clip.placed = Finite(clipRect) && UseTransform();
    if (clip.placed) {
        cairo_rectangle(m_cr, clipRect.left, clipRect.top, clipRect.right - clipRect.left,
                        clipRect.bottom - clipRect.top);
        clip.matrix = m_deviceMatrix;
        clip.rect = clipRect;
    } else {
        // A clip that cannot be placed clips everything away, and still pops in pairs.
        cairo_identity_matrix(m_cr);
        m_contextHasMatrix = false;
        cairo_rectangle(m_cr, 0, 0, 0, 0);
        cairo_matrix_init_identity(&clip.matrix);
        clip.rect = D2D1::RectF(0, 0, 0, 0);
    }
    cairo_clip(m_cr);
    cairo_set_antialias(m_cr, CairoAntialias(m_antialiasMode));
    if (m_tiles) {
        try {
            m_clips.push_back(clip);
        } catch (const std::bad_alloc&) {
            Fail(E_OUTOFMEMORY);
        }
    }
    Check();
}

bool Canvas::PopClip() {
    if (m_clipDepth == 0)
        return false;
    cairo_restore(m_cr);
    --m_clipDepth;
    if (!m_clips.empty())
        m_clips.pop_back();
    // The restore brought back the state of the push; the current mode and matrix win.
    SetupContext();
    return true;
}

namespace {

// What Clear paints: every pixel the colour (transparent black for null), whatever the
// transform and the antialias mode.
void PaintClear(cairo_t* cr, const D2D1_COLOR_F* colour) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (colour)
        cairo_set_source_rgba(cr, Unit(colour->r), Unit(colour->g), Unit(colour->b),
                              Unit(colour->a));
    else
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

} // namespace

void Canvas::Clear(const D2D1_COLOR_F* clearColor) {
    Changed();
    // Every drawing call composes over what is there, which keeps an opaque pixel opaque:
    // only a Clear changes whether the whole surface is.
    const bool opaqueColor = clearColor && Unit(clearColor->a) >= 1.0;
    if (m_clipDepth == 0)
        SetOpaque(opaqueColor);
    else if (!opaqueColor)
        SetOpaque(false);
    auto paint = [&](cairo_t* cr) { PaintClear(cr, clearColor); };
    if (m_tiles && m_clipDepth == 0) {
        // Without a clip every tile becomes the colour, as cairo paints it: a new layer's
        // Clear costs nothing, and one after a drawing what that drawing holds.
        uint32_t colour = 0;
        if (clearColor && Unit(clearColor->a) > 0.0) {
            paint(m_probe);
            cairo_surface_t* pixel = cairo_get_target(m_probe);
            cairo_surface_flush(pixel);
            colour = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(pixel));
        }
        m_tiles->SetUniform(0, 0, m_tiles->columns(), m_tiles->rows(), colour);
        return;
    }
    if (m_tiles) {
        Render(PixelBox::Whole(m_pixelWidth, m_pixelHeight), paint);
        return;
    }
    // A window target's Clear of all of it waits, replacing one that waited; one inside a
    // clip goes over what an earlier one painted.
    if (m_clipDepth == 0 && m_clearsWait) {
        m_clearPending = true;
        m_clearColor = clearColor ? *clearColor : D2D1_COLOR_F{0, 0, 0, 0};
        return;
    }
    SettleClear();
    paint(m_cr);
    Check();
}

void Canvas::SettleClear() {
    if (m_earlier) {
        // A Clear waiting replaces every pixel: those drawn before are not needed.
        if (!m_clearPending) {
            cairo_surface_flush(m_earlier);
            cairo_surface_flush(m_surface);
            const int stride = cairo_image_surface_get_stride(m_surface);
            std::memcpy(cairo_image_surface_get_data(m_surface),
                        cairo_image_surface_get_data(m_earlier),
                        static_cast<size_t>(stride) * static_cast<size_t>(m_pixelHeight));
            cairo_surface_mark_dirty(m_surface);
        }
        DropEarlier();
    }
    if (!m_clearPending)
        return;
    m_clearPending = false;
    // On a context of its own: the target's may hold clips pushed since the Clear, which
    // must not cut it.
    cairo_t* cr = cairo_create(m_surface);
    PaintClear(cr, &m_clearColor);
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status != CAIRO_STATUS_SUCCESS) {
        Fail(FromCairo(status));
        SetOpaque(false);
    }
}

} // namespace platform::d2d
