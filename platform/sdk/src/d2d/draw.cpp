// The cairo work of the render targets: one context on one surface, set up and kept
// sound, and the drawing body of every call once its gate has passed (render_target.cpp).
#include "d2d/render_target.h"

#include <dwrite.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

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

// At least `bytes` of memory for the bands RenderBands draws into, or null: the thread's
// own, grown as needed and kept until the thread ends.
uint8_t* BandMemory(size_t bytes) {
    thread_local std::unique_ptr<uint8_t[]> memory;
    thread_local size_t size = 0;
    if (bytes > size) {
        memory.reset(new (std::nothrow) uint8_t[bytes]);
        size = memory ? bytes : 0;
    }
    return memory.get();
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
                          : D2D1_ANTIALIAS_MODE_PER_PRIMITIVE) {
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

template <class Fn> void Canvas::Render(const PixelBox* boxes, int count, const Fn& draw) {
    if (!m_tiles) {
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
    PixelBox clipped[4];
    const PixelBox clip = ClipBox();
    long area = 0;
    bool along = false;
    for (int i = 0; i < count; ++i) {
        const PixelBox& b = clipped[i] = boxes[i].Intersect(clip);
        if (b.Empty())
            continue;
        area += long(b.x1 - b.x0) * (b.y1 - b.y0);
        along |= b.x1 - b.x0 > kLongCall * kTileSize || b.y1 - b.y0 > kLongCall * kTileSize;
    }
    // A call that reaches along many tiles (a grid line, a plate's outline) costs cairo once
    // in bands of its boxes, copied out of the tiles and back, rather than once a tile. The
    // boxes of one call never overlap, so no pixel is drawn twice; they are as tight as the
    // per-tile drawing's, whose every part gets pixels too.
    if (along && area <= kBandPixels) {
        for (int i = 0; i < count; ++i) {
            const int rows =
                kBandPixels / std::max(1, clipped[i].x1 - clipped[i].x0) / kTileSize * kTileSize +
                kTileSize;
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
        draw(m_cr);
        Check();
        return;
    }
    // A slanted or curved shape's box holds much it does not touch: only what it changed
    // gets pixels.
    RenderBands(box.Intersect(ClipBox()), kTileSize, true, draw);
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
    const size_t bytes =
        static_cast<size_t>(stride) * static_cast<size_t>(std::min(rows, b.y1 - b.y0 + kTileSize));
    uint8_t* const band = BandMemory(bytes);
    if (!band) {
        Fail(E_OUTOFMEMORY);
        return;
    }
    // Bands of whole rows of tiles: what the tiles hold, drawn on, and put back.
    for (int y = b.y0; y < b.y1;) {
        const int y1 = std::min(b.y1, (y / kTileSize) * kTileSize + rows);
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
    auto first = [](double v) { return static_cast<int>(std::ceil(std::max(v, 0.0) / kTileSize)); };
    auto last = [](double v, int size, int count) {
        return v >= size ? count : static_cast<int>(std::floor(std::max(v, 0.0) / kTileSize));
    };
    c0 = first(d[0]);
    r0 = first(d[1]);
    c1 = last(d[2], t.width(), t.columns());
    r1 = last(d[3], t.height(), t.rows());
    return c1 > c0 && r1 > r0;
}

// ---------------------------------------------------------------------------------------
// Paths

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

namespace {

D2D1_RECT_F Normalised(const D2D1_RECT_F& r) {
    return D2D1::RectF(std::min(r.left, r.right), std::min(r.top, r.bottom),
                       std::max(r.left, r.right), std::max(r.top, r.bottom));
}

} // namespace

void Canvas::DrawLine(D2D1_POINT_2F point0, D2D1_POINT_2F point1, SolidColorBrush* brush,
                      FLOAT strokeWidth) {
    const D2D1_RECT_F bounds = Normalised(D2D1::RectF(point0.x, point0.y, point1.x, point1.y));
    // One segment with flat caps: the pen reaches half its width beyond the segment, and a
    // horizontal or vertical one under a transform that keeps them so is a rectangle.
    const cairo_matrix_t& m = m_deviceMatrix;
    const bool rectilinear =
        m.xy == 0 && m.yx == 0 && (point0.x == point1.x || point0.y == point1.y);
    Stroke(
        brush, strokeWidth,
        [&](cairo_t* cr) {
            cairo_move_to(cr, point0.x, point0.y);
            cairo_line_to(cr, point1.x, point1.y);
        },
        &bounds, 0.5, rectilinear);
}

namespace {

// The first and the last-plus-one pixel an antialiased edge at device coordinate v may touch.
// cairo rounds coordinates to 1/256 of a pixel, and its stroker adds a pen's half width
// rounded the same way: a 64th of a pixel more on each side holds both. Clamped first, so
// that a huge pen's edges stay within int (any box that far out covers the whole target).
constexpr double kRounding = 1.0 / 64;
constexpr double kFarOut = 1e9;
inline int Below(double v) {
    return static_cast<int>(std::floor(std::clamp(v - kRounding, -kFarOut, kFarOut)));
}
inline int Above(double v) {
    return static_cast<int>(std::ceil(std::clamp(v + kRounding, -kFarOut, kFarOut)));
}

} // namespace

void Canvas::DrawRectangle(const D2D1_RECT_F& rect, SolidColorBrush* brush, FLOAT strokeWidth) {
    auto path = [&](cairo_t* cr) {
        cairo_rectangle(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    };
    double d[4];
    if (!m_tiles || !(strokeWidth >= 0.0f) || !std::isfinite(strokeWidth) ||
        !DeviceRect(m_deviceMatrix, rect, d)) {
        Stroke(brush, strokeWidth, path, &rect);
        return;
    }
    // On tiles, only those along the four sides: the outline leaves the inside alone. Its
    // corners are right angles, whose miters end where the two sides' outer edges meet, half
    // the pen's width beyond the rectangle along each axis.
    const double hx = 0.5 * strokeWidth * std::fabs(m_deviceMatrix.xx);
    const double hy = 0.5 * strokeWidth * std::fabs(m_deviceMatrix.yy);
    const int x0 = Below(d[0] - hx), x1 = Above(d[2] + hx);
    const int y0 = Below(d[1] - hy), y1 = Above(d[3] + hy);
    // The four sides' boxes do not overlap: the top and bottom ones span the width, the left
    // and right ones the rows between; a rectangle whose top and bottom meet is one box.
    const int top = Above(d[1] + hy), bottom = Below(d[3] - hy);
    const PixelBox whole{x0, y0, x1, y1};
    const PixelBox sides[4] = {{x0, y0, x1, top},
                               {x0, bottom, x1, y1},
                               {x0, top, Above(d[0] + hx), bottom},
                               {Below(d[2] - hx), top, x1, bottom}};
    const bool apart = top < bottom && Above(d[0] + hx) < Below(d[2] - hx);
    Render(apart ? sides : &whole, apart ? 4 : 1, [&](cairo_t* cr) {
        path(cr);
        brush->ApplyTo(cr);
        cairo_set_line_width(cr, strokeWidth);
        cairo_stroke(cr);
    });
}

namespace {

long Area(const PixelBox& b) {
    return long(b.x1 - b.x0) * (b.y1 - b.y0);
}

// When `inside` covers all of `tile` but one strip along a side of it, that strip; else an
// empty box.
PixelBox OneStripOutside(const PixelBox& tile, const PixelBox& inside) {
    const PixelBox in = tile.Intersect(inside);
    if (in.Empty())
        return PixelBox();
    const PixelBox strips[4] = {{tile.x0, tile.y0, tile.x1, in.y0},
                                {tile.x0, in.y1, tile.x1, tile.y1},
                                {tile.x0, tile.y0, in.x0, tile.y1},
                                {in.x1, tile.y0, tile.x1, tile.y1}};
    PixelBox found;
    int count = 0;
    for (const PixelBox& s : strips) {
        if (!s.Empty()) {
            found = s;
            ++count;
        }
    }
    return count == 1 ? found : PixelBox();
}

} // namespace

void Canvas::FillRectangle(const D2D1_RECT_F& rect, SolidColorBrush* brush) {
    auto path = [&](cairo_t* cr) {
        cairo_rectangle(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    };
    auto fill = [&](cairo_t* cr) {
        path(cr);
        brush->ApplyTo(cr);
        cairo_fill(cr);
    };
    // On tiles a fill without a clip gives the tiles it covers whole their new colour, and
    // is drawn into the tiles along its sides alone: a layer's background costs its edges.
    double d[4];
    if (!m_tiles || !DeviceRect(m_deviceMatrix, rect, d)) {
        Fill(brush, path, &rect);
        return;
    }
    const int x0 = Below(d[0]), y0 = Below(d[1]), x1 = Above(d[2]), y1 = Above(d[3]);
    int c0, r0, c1, r1;
    if (!m_clips.empty() || !CoveredTiles(d, c0, r0, c1, r1)) {
        Render(PixelBox{x0, y0, x1, y1}, fill);
        return;
    }
    TileStore& t = *m_tiles;
    if (brush->Opaque()) {
        // Whatever the tiles held, every pixel takes the brush's colour.
        t.SetUniform(c0, r0, c1, r1, Composite(0, brush));
    } else {
        // The fill composes over what each tile holds: one colour over one colour is one
        // colour, and a tile with pixels of its own is drawn.
        uint32_t under = 0, over = Composite(0, brush); // kept: most tiles are alike
        for (int r = r0; r < r1; ++r) {
            for (int c = c0; c < c1; ++c) {
                if (t.kind(c, r) == TileStore::Kind::Pixels) {
                    Render(t.TileBox(c, r), fill);
                    continue;
                }
                if (t.colour(c, r) != under) {
                    under = t.colour(c, r);
                    over = Composite(under, brush);
                }
                t.SetUniform(c, r, c + 1, r + 1, over);
            }
        }
    }
    // The tiles the rectangle crosses along its four sides, drawn one by one. Where an
    // opaque fill covers all of an empty or one-colour tile but a strip along one side, the
    // tile takes the fill's colour and keeps pixels for that strip alone.
    const PixelBox touched{x0, y0, x1, y1};
    const PixelBox whole{static_cast<int>(std::ceil(d[0])), static_cast<int>(std::ceil(d[1])),
                         static_cast<int>(std::floor(d[2])), static_cast<int>(std::floor(d[3]))};
    const uint32_t colour = brush->Opaque() ? Composite(0, brush) : 0;
    int e0, f0, e1, f1;
    if (!t.TilesMeeting(touched, e0, f0, e1, f1))
        return;
    for (int r = f0; r < f1; ++r) {
        for (int c = e0; c < e1; ++c) {
            if (c >= c0 && c < c1 && r >= r0 && r < r1)
                continue;
            const PixelBox tile = t.TileBox(c, r);
            PixelBox part = tile.Intersect(touched);
            if (brush->Opaque() && t.kind(c, r) != TileStore::Kind::Pixels) {
                // Pixels for whichever side of the edge is the smaller.
                const PixelBox strip = OneStripOutside(tile, whole);
                if (!strip.Empty() && 2 * Area(strip) < Area(tile) &&
                    t.Recolour(c, r, strip, colour))
                    part = strip.Intersect(touched);
            }
            Render(part, fill);
        }
    }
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
// Bitmaps and text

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
            if ((pixels = bitmap->Downscaled(w, h))) {
                averaged = true;
                srcW = w;
                srcH = h;
            }
        }
        if (!averaged)
            filter = CAIRO_FILTER_GOOD;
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

void Canvas::DrawTextLayout(D2D1_POINT_2F origin, IDWriteTextLayout* textLayout,
                            SolidColorBrush* brush, D2D1_DRAW_TEXT_OPTIONS options) {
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

void Canvas::Clear(const D2D1_COLOR_F* clearColor) {
    Changed();
    // Every drawing call composes over what is there, which keeps an opaque pixel opaque:
    // only a Clear changes whether the whole surface is.
    const bool opaqueColor = clearColor && Unit(clearColor->a) >= 1.0;
    if (m_clipDepth == 0)
        m_opaque = opaqueColor;
    else if (!opaqueColor)
        m_opaque = false;
    auto paint = [&](cairo_t* cr) {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        if (clearColor)
            cairo_set_source_rgba(cr, Unit(clearColor->r), Unit(clearColor->g), Unit(clearColor->b),
                                  Unit(clearColor->a));
        else
            cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    };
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
    paint(m_cr);
    Check();
}

} // namespace platform::d2d
