// The rectilinear drawing calls: lines, and the outlines and fills of rectangles. On tiles a
// fill gives the tiles it covers whole their new colour, and every call is drawn only into
// the tiles along its edges.
#include <cfloat>

#include "d2d/box_spans.h"
#include "d2d/canvas_render.h"

namespace platform::d2d {

namespace {

D2D1_RECT_F Normalised(const D2D1_RECT_F& r) {
    return D2D1::RectF(std::min(r.left, r.right), std::min(r.top, r.bottom),
                       std::max(r.left, r.right), std::max(r.top, r.bottom));
}

} // namespace

void Canvas::DrawLine(D2D1_POINT_2F point0, D2D1_POINT_2F point1, SolidColorBrush* brush,
                      FLOAT strokeWidth) {
    // One segment with flat caps: the pen reaches half its width beyond the segment, and a
    // horizontal or vertical one under a transform that keeps them so is a rectangle.
    const cairo_matrix_t& m = m_deviceMatrix;
    const bool rectilinear =
        m.xy == 0 && m.yx == 0 && (point0.x == point1.x || point0.y == point1.y);
    auto segment = [&](cairo_t* cr) {
        cairo_move_to(cr, point0.x, point0.y);
        cairo_line_to(cr, point1.x, point1.y);
    };
    if (rectilinear) {
        strokeWidth = WidthOnTarget(point0, point1, strokeWidth);
        if (!LengthOnTarget(point0, point1, strokeWidth))
            return;
    }
    const D2D1_RECT_F bounds = Normalised(D2D1::RectF(point0.x, point0.y, point1.x, point1.y));
    BoxShape shape;
    if (rectilinear && m_tiles) {
        if (StrokedLine(m, point0, point1, strokeWidth,
                        PixelBox::Whole(m_pixelWidth, m_pixelHeight), &shape)) {
            const PixelBox box = PathBox(segment, 0.5 * strokeWidth, &bounds);
            if (PaintWideLine(shape, brush, box) || PaintBoxes(shape, brush, &box, 1))
                return;
        } else if (brush->Opaque() && m_clips.empty() &&
                   LineCoversTarget(point0, point1, strokeWidth)) {
            // A pen too wide for its edges to be drawn, across the whole target: every pixel
            // takes the brush's colour, which cairo would reach through the whole target's
            // tiles one by one.
            m_tiles->SetUniform(0, 0, m_tiles->columns(), m_tiles->rows(), Composite(0, brush));
            return;
        }
    }
    Stroke(brush, strokeWidth, segment, &bounds, 0.5, rectilinear);
}

bool Canvas::PaintWideLine(const BoxShape& shape, SolidColorBrush* brush, const PixelBox& box) {
    if (!m_tiles || !m_clips.empty() || m_antialiasMode != D2D1_ANTIALIAS_MODE_PER_PRIMITIVE ||
        !brush->Opaque() || shape.count != 1)
        return false;
    // The tiles whose every pixel lies inside the shape's box (24.8 fixed point): their
    // coverage is whole, and an opaque colour at whole coverage is the colour itself.
    const BoxShape::Box& b = shape.boxes[0];
    const TileStore& t = *m_tiles;
    constexpr int64_t kTileFixed = int64_t(kTileSize) * 256;
    auto first = [](int64_t v) {
        return v <= 0 ? 0 : static_cast<int>((v + kTileFixed - 1) / kTileFixed);
    };
    auto last = [](int64_t v, int size, int count) {
        return v >= int64_t(size) * 256 ? count : v <= 0 ? 0 : static_cast<int>(v / kTileFixed);
    };
    const int c0 = first(b.x0), r0 = first(b.y0);
    const int c1 = last(b.x1, t.width(), t.columns()), r1 = last(b.y1, t.height(), t.rows());
    if (c1 <= c0 || r1 <= r0)
        return false;
    m_tiles->SetUniform(c0, r0, c1, r1, brush->colour().pixel);
    // The rest of the line's box, in four strips around the covered tiles, drawn as before.
    const PixelBox covered{c0 * kTileSize, r0 * kTileSize, std::min(c1 * kTileSize, t.width()),
                           std::min(r1 * kTileSize, t.height())};
    const PixelBox strips[4] = {
        PixelBox{box.x0, box.y0, box.x1, covered.y0}.Intersect(box),
        PixelBox{box.x0, covered.y1, box.x1, box.y1}.Intersect(box),
        PixelBox{box.x0, covered.y0, covered.x0, covered.y1}.Intersect(box),
        PixelBox{covered.x1, covered.y0, box.x1, covered.y1}.Intersect(box)};
    PaintBoxes(shape, brush, strips, 4);
    return true;
}

FLOAT Canvas::WidthOnTarget(D2D1_POINT_2F p0, D2D1_POINT_2F p1, FLOAT strokeWidth) const {
    const cairo_matrix_t& m = m_deviceMatrix;
    const bool horizontal = p0.y == p1.y, vertical = p0.x == p1.x;
    if (horizontal == vertical || !(strokeWidth > 0) || !std::isfinite(strokeWidth))
        return strokeWidth;
    // Across the line: the pen's half width in pixels, and how far the target reaches from
    // the line's centre, with a few pixels to spare.
    const double scale = horizontal ? std::fabs(m.yy) : std::fabs(m.xx);
    const double centre = horizontal ? m.yy * p0.y + m.y0 : m.xx * p0.x + m.x0;
    const double extent = horizontal ? m_pixelHeight : m_pixelWidth;
    const double needed = (std::max)(std::fabs(centre), std::fabs(extent - centre)) + 4.0;
    const double half = 0.5 * strokeWidth * scale;
    if (!(half > needed) || !std::isfinite(needed) || !(scale > 0))
        return strokeWidth;
    const double width = 2.0 * needed / scale;
    return width < strokeWidth ? static_cast<FLOAT>(width) : strokeWidth;
}

bool Canvas::LengthOnTarget(D2D1_POINT_2F& p0, D2D1_POINT_2F& p1, FLOAT strokeWidth) const {
    const cairo_matrix_t& m = m_deviceMatrix;
    const bool horizontal = p0.y == p1.y, vertical = p0.x == p1.x;
    if (horizontal == vertical)
        return true;
    // Across the line: a pen that ends before the target or begins after it, with a pixel
    // to spare for cairo's rounding, covers none of its pixels either.
    const double centre = horizontal ? m.yy * p0.y + m.y0 : m.xx * p0.x + m.x0;
    const double half = 0.5 * strokeWidth * std::fabs(horizontal ? m.yy : m.xx);
    const double across = horizontal ? m_pixelHeight : m_pixelWidth;
    if (std::isfinite(centre) && std::isfinite(half) &&
        (centre + half <= -1.0 || centre - half >= across + 1.0))
        return false;
    // Along the line: device position = scale * coordinate + shift.
    const double scale = horizontal ? m.xx : m.yy, shift = horizontal ? m.x0 : m.y0;
    const double extent = horizontal ? m_pixelWidth : m_pixelHeight;
    float& a = horizontal ? p0.x : p0.y;
    float& b = horizontal ? p1.x : p1.y;
    const double da = scale * a + shift, db = scale * b + shift;
    if (!std::isfinite(da) || !std::isfinite(db) || !(scale != 0))
        return true;
    const double lo = (std::min)(da, db), hi = (std::max)(da, db);
    // Flat caps end the pen where the segment ends: a segment that ends before the target
    // or begins after it covers none of its pixels.
    if (hi <= 0.0 || lo >= extent)
        return false;
    // An end this far beyond the target moves to this distance from it, as long as the
    // coordinate that comes back in single precision still lies beyond it (by a margin
    // larger than cairo's rounding of the end and than the reach of its antialiasing).
    constexpr double kOut = 8.0, kKept = 2.0;
    auto cut = [&](float& v, double device) {
        const double to = device < 0.0 ? -kOut : extent + kOut;
        if (!(device < -kOut || device > extent + kOut))
            return;
        const double user = (to - shift) / scale;
        if (!(std::fabs(user) < double(FLT_MAX)))
            return;
        const float moved = static_cast<float>(user);
        const double back = scale * moved + shift;
        const bool beyond = device < 0.0 ? back <= -kKept && back >= device
                                         : back >= extent + kKept && back <= device;
        if (beyond)
            v = moved;
    };
    cut(a, da);
    cut(b, db);
    return true;
}

bool Canvas::LineCoversTarget(D2D1_POINT_2F p0, D2D1_POINT_2F p1, FLOAT strokeWidth) const {
    const cairo_matrix_t& m = m_deviceMatrix;
    const bool horizontal = p0.y == p1.y, vertical = p0.x == p1.x;
    if (m.xy != 0 || m.yx != 0 || horizontal == vertical || !(strokeWidth > 0) ||
        !std::isfinite(strokeWidth))
        return false;
    const double ax = m.xx * p0.x + m.x0, ay = m.yy * p0.y + m.y0;
    const double bx = m.xx * p1.x + m.x0, by = m.yy * p1.y + m.y0;
    const double hx = 0.5 * strokeWidth * std::fabs(m.xx), hy = 0.5 * strokeWidth * std::fabs(m.yy);
    for (double v : {ax, ay, bx, by, hx, hy})
        if (!std::isfinite(v))
            return false;
    const double x0 = horizontal ? std::min(ax, bx) : ax - hx;
    const double x1 = horizontal ? std::max(ax, bx) : ax + hx;
    const double y0 = horizontal ? ay - hy : std::min(ay, by);
    const double y1 = horizontal ? ay + hy : std::max(ay, by);
    return x0 <= -1.0 && y0 <= -1.0 && x1 >= m_pixelWidth + 1.0 && y1 >= m_pixelHeight + 1.0;
}

bool Canvas::PaintBoxes(const BoxShape& shape, SolidColorBrush* brush, const PixelBox* boxes,
                        int count) {
    if (!m_tiles || !m_clips.empty() || m_antialiasMode != D2D1_ANTIALIAS_MODE_PER_PRIMITIVE)
        return false;
    // As Render clips them, to the target, and to the pixels the shape reaches at all: the
    // callers' boxes allow for rounding, and a tile that only that margin meets (a tick
    // ending on a tile's edge, beside tiles a wide line left one colour) would otherwise be
    // given pixels for no change.
    PixelBox clipped[4];
    count = std::min(count, 4);
    const PixelBox reached = shape.Pixels().Intersect(PixelBox::Whole(m_pixelWidth, m_pixelHeight));
    for (int i = 0; i < count; ++i)
        clipped[i] = boxes[i].Intersect(reached);
    const BoxColour& colour = brush->colour();
    // Where earlier drawing left whole tiles of this opaque colour, drawing it again over
    // them at any coverage changes no pixel: such tiles are passed over, which keeps
    // thousands of overlapping wide lines from giving each tile pixels at every edge.
    const uint32_t unchanged = colour.keepsItself ? colour.pixel : 0;
    const HRESULT hr = m_tiles->Paint(
        clipped, count,
        [&](const PixelRows& rows, SolidParts& solid) { PaintShape(shape, colour, rows, &solid); },
        unchanged);
    if (FAILED(hr))
        Fail(hr);
    return true;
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
    BoxShape shape;
    if (StrokedRectangle(m_deviceMatrix, rect, strokeWidth, &shape) &&
        PaintBoxes(shape, brush, apart ? sides : &whole, apart ? 4 : 1))
        return;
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
    // Into the tiles a box meets: straight into their pixels where that draws what cairo
    // would, else by cairo.
    BoxShape shape;
    const bool boxes = m_tiles && FilledRectangle(m_deviceMatrix, rect, &shape);
    auto draw = [&](const PixelBox& box) {
        if (!boxes || !PaintBoxes(shape, brush, &box, 1))
            Render(box, fill);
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
        draw(PixelBox{x0, y0, x1, y1});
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
                    draw(t.TileBox(c, r));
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
            draw(part);
        }
    }
}

} // namespace platform::d2d
