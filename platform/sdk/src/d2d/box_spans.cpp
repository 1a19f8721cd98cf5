// Axis-aligned boxes drawn straight into pixels, as cairo draws them: the shapes cairo makes
// of rectangle and line calls under a scale and a shift, and the coverage and compositing of
// its image backend for them.
#include "d2d/box_spans.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "d2d/compose.h"

namespace platform::d2d {

namespace {

// Device coordinates are trusted only well within the range of cairo's fixed point, which
// wraps beyond 2^23 pixels.
constexpr double kSafeCoordinate = 4194304.0; // 2^22

// cairo's conversion to 24.8 fixed point: to the nearest 256th, ties to even. Adding
// 1.5 x 2^44 puts the 256ths in the low 32 bits of the double's mantissa.
inline int32_t ToFixed(double v) {
    const double shifted = v + 26388279066624.0;
    uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

inline bool Safe(double v) {
    return std::fabs(v) <= kSafeCoordinate;
}

// The edge of cairo's fixed point (2^23 pixels), with a pixel to spare.
constexpr double kFixedRange = 8388607.0;
// How far beyond the target a shape's clamped edges lie, in pixels: more than the reach of
// any edge's coverage.
constexpr int64_t kBeyond = 8;

// ToFixed in 64 bits, for sums that may leave the fixed point's range before they are
// clamped to the target (the same value wherever ToFixed holds it): v * 256 is exact, and
// rounding to the nearest integer in the default mode takes ties to even.
inline int64_t Fixed64(double v) {
    return static_cast<int64_t>(std::nearbyint(v * 256.0));
}
inline int64_t PixelOf64(int64_t f) {
    return f >= 0 ? f / 256 : -((-f + 255) / 256);
}
inline int64_t PixelPast64(int64_t f) {
    return f >= 0 ? (f + 255) / 256 : -((-f) / 256);
}

// The pixel holding the fixed-point coordinate `f`, and the first pixel past a box ending
// at `f`.
inline int PixelOf(int32_t f) {
    return static_cast<int>(std::floor(f / 256.0));
}
inline int PixelPast(int32_t f) {
    return static_cast<int>(std::ceil(f / 256.0));
}

inline long Area(const PixelBox& b) {
    return b.Empty() ? 0 : long(b.x1 - b.x0) * (b.y1 - b.y0);
}

inline int32_t Overlap(int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
    const int32_t lo = std::max(a0, b0), hi = std::min(a1, b1);
    return hi > lo ? hi - lo : 0;
}

// A pixel's coverage from the area of the boxes in it (1/65536 of a pixel), as cairo's
// rectangular scan converter scales it: full coverage is 255.
inline uint32_t Coverage(int32_t area) {
    const uint32_t c = static_cast<uint32_t>(area) >> 8;
    return c - (c >> 8);
}

// Pixels [x0, x1) of a row (relative to the row's first pixel) that take the same
// coverage, ready to compose: full coverage by an opaque colour is the colour itself; any
// other coverage of an opaque colour is cairo's interpolation, and any coverage of another
// colour pixman's "over" of the colour "in" the coverage.
struct Run {
    int x0, x1;
    bool fill;
    Blend blend;
    // A one-pixel run down a band (a vertical edge) meets the same pixel value row after
    // row: the last one met and what it became.
    uint32_t lastIn, lastOut;
};

// Written field by field into its place in the band's array: a run built whole and then
// copied there is stored in pieces and read back at once in wider ones, which stalls the
// processor on every run of every tile a line's edge crosses.
void MakeRun(Run& r, int x0, int x1, uint32_t c, const BoxColour& colour) {
    r.x0 = x0;
    r.x1 = x1;
    r.fill = colour.opaque && c == 255;
    if (colour.opaque) {
        r.blend.share = Mul2(colour.pixel, c, 0x007F007Fu) | Mul2(colour.pixel >> 8, c, 0x007F007Fu)
                                                                 << 8;
        r.blend.keep = 255 - c;
        r.blend.half = 0x7F;
    } else {
        r.blend.share = c == 255 ? colour.pixel : In(colour.pixel, c);
        r.blend.keep = 255 - (r.blend.share >> 24);
        r.blend.half = 0x80;
    }
    r.lastIn = 0;
    r.lastOut = BlendPixel(0, r.blend);
}

void Compose(uint32_t* row, Run& r) {
    if (r.fill) {
        std::fill(row + r.x0, row + r.x1, r.blend.share);
    } else if (r.x1 - r.x0 == 1) {
        uint32_t& p = row[r.x0];
        if (p != r.lastIn) {
            r.lastIn = p;
            r.lastOut = BlendPixel(p, r.blend);
        }
        p = r.lastOut;
    } else {
        ApplyBlend(row + r.x0, r.x1 - r.x0, r.blend);
    }
}

// Composes `r` into `row` except over pixels [s0, s1) (relative to the row's first pixel).
void ComposeOutside(uint32_t* row, Run& r, int s0, int s1) {
    if (s1 <= r.x0 || s0 >= r.x1 || s1 <= s0) {
        Compose(row, r);
        return;
    }
    Run part = r;
    if (r.x0 < s0) {
        part.x1 = s0;
        Compose(row, part);
    }
    if (s1 < r.x1) {
        part.x0 = s1;
        part.x1 = r.x1;
        Compose(row, part);
    }
}

// What composing leaves unchanged: the pixels of `box` (the store's coordinates; empty for
// none), where runs of full coverage (`blends`: and of any coverage) give them back.
struct Unchanged {
    PixelBox box;
    bool blends = false;
};

// The runs of one band of rows, composed into each of its rows once the band is known.
class Runs {
public:
    // `before`: the parts of one colour the pixels had; `learnt`: where the columns found
    // to be of one value are added (both may be null).
    Runs(const PixelRows& rows, const BoxColour& colour, int y0, int y1, const Unchanged& same,
         const SolidParts* before, SolidParts* learnt)
        : m_rows(rows), m_colour(colour), m_y0(y0), m_y1(y1), m_same(same), m_before(before),
          m_learnt(learnt) {}
    ~Runs() { Flush(); }

    // Device pixels [x0, x1) at coverage `c`.
    void Add(int x0, int x1, uint32_t c) {
        if (c == 0 || x1 <= x0)
            return;
        if (m_count > 0 && m_runs[m_count - 1].x1 == x0 - m_rows.box.x0 && m_last == c) {
            m_runs[m_count - 1].x1 = x1 - m_rows.box.x0;
            return;
        }
        if (m_count == kRuns)
            Flush();
        MakeRun(m_runs[m_count++], x0 - m_rows.box.x0, x1 - m_rows.box.x0, c, m_colour);
        m_last = c;
    }

private:
    // Runs never overlap, so a band may be composed in parts.
    // Run by run, each down the band's rows: a vertical edge's column of one pixel is a
    // tight loop.
    void Flush() {
        const int s0 = m_same.box.x0 - m_rows.box.x0, s1 = m_same.box.x1 - m_rows.box.x0;
        const int same0 = std::max(m_y0, m_same.box.y0), same1 = std::min(m_y1, m_same.box.y1);
        uint8_t* const first =
            m_rows.data + static_cast<size_t>(m_y0 - m_rows.box.y0) * m_rows.stride;
        for (int i = 0; i < m_count; ++i) {
            Run& r = m_runs[i];
            const bool passes = same0 < same1 && (r.fill || m_same.blends);
            uint8_t* row = first;
            if (!r.fill && r.x1 - r.x0 == 1) {
                const int x = m_rows.box.x0 + r.x0;
                // A column of one value that this blend gives back (the caps of thousands of
                // grid lines ending at one edge, once their blends have settled) is left as it
                // is, and stays known.
                // One that the blend changes (ticks and grid lines ending at it from either
                // side, in turn) becomes its next value without being read.
                const SolidPart* known = nullptr;
                if (m_before)
                    for (const SolidPart& p : m_before->part)
                        if (x >= p.box.x0 && x < p.box.x1 && p.box.y0 <= m_y0 && m_y1 <= p.box.y1)
                            known = &p;
                if (known) {
                    const uint32_t value = BlendPixel(known->colour, r.blend);
                    if (value != known->colour)
                        for (int y = m_y0; y < m_y1; ++y, row += m_rows.stride)
                            reinterpret_cast<uint32_t*>(row)[r.x0] = value;
                    Learn(x, value);
                    continue;
                }
                // Passed over where it lies in the part of this colour.
                const bool column = passes && r.x0 >= s0 && r.x0 < s1;
                const uint32_t top = reinterpret_cast<const uint32_t*>(row)[r.x0];
                bool one = !(column && same0 < m_y1 && same1 > m_y0);
                for (int y = m_y0; y < m_y1; ++y, row += m_rows.stride) {
                    if (column && y >= same0 && y < same1)
                        continue;
                    uint32_t& p = reinterpret_cast<uint32_t*>(row)[r.x0];
                    if (p != r.lastIn) {
                        r.lastIn = p;
                        r.lastOut = BlendPixel(p, r.blend);
                        one = one && p == top;
                    }
                    p = r.lastOut;
                }
                if (one)
                    Learn(x, BlendPixel(top, r.blend));
                continue;
            }
            // A run wholly within the part is passed over in the part's rows at once.
            const bool inside = passes && s0 <= r.x0 && r.x1 <= s1;
            for (int y = m_y0; y < m_y1; ++y, row += m_rows.stride) {
                if (inside && y >= same0 && y < same1) {
                    row += static_cast<size_t>(same1 - 1 - y) * m_rows.stride;
                    y = same1 - 1;
                    continue;
                }
                uint32_t* pixels = reinterpret_cast<uint32_t*>(row);
                if (passes && y >= same0 && y < same1)
                    ComposeOutside(pixels, r, s0, s1);
                else
                    Compose(pixels, r);
            }
        }
        m_count = 0;
    }

    static constexpr int kRuns = 32;
    // The column x of the band's rows is all `colour`.
    void Learn(int x, uint32_t colour) {
        if (!m_learnt)
            return;
        const PixelBox box{x, m_y0, x + 1, m_y1};
        SolidPart* slot = &m_learnt->part[0];
        for (SolidPart& p : m_learnt->part)
            if (Area(p.box) < Area(slot->box))
                slot = &p;
        if (Area(slot->box) < Area(box))
            *slot = SolidPart{box, colour};
    }

    const PixelRows& m_rows;
    const BoxColour& m_colour;
    int m_y0, m_y1;
    const Unchanged& m_same;
    const SolidParts* m_before;
    SolidParts* m_learnt;
    Run m_runs[kRuns];
    int m_count = 0;
    uint32_t m_last = 0;
};

// One box of height `h` (fixed point) in a band: its partial pixels at either end, the
// whole ones between, all within [lo, hi).
void AddBox(Runs& runs, const BoxShape::Box& b, int32_t h, int lo, int hi) {
    const int left = PixelOf(b.x0), right = PixelPast(b.x1) - 1;
    auto clipped = [&](int x0, int x1, int32_t area) {
        runs.Add(std::max(x0, lo), std::min(x1, hi), Coverage(area));
    };
    if (left == right) {
        clipped(left, left + 1, h * (b.x1 - b.x0));
        return;
    }
    clipped(left, left + 1, h * ((left + 1) * 256 - b.x0));
    clipped(left + 1, right, h * 256);
    clipped(right, right + 1, h * (b.x1 - right * 256));
}

// cairo's approximate extents of a stroke with flat caps around a path whose points span
// [x0, x1] x [y0, y1] (fixed point), in whole pixels: it draws nothing outside them. Its
// test for a transform that keeps lengths takes any matrix whose determinant is within a
// 256th of +-1 for one, and so under-estimates the extents of a pen that such a matrix
// stretches along one axis.
void StrokeExpansion(const cairo_matrix_t& m, double width, double* dx, double* dy) {
    const double expansion = 0.5 * width;
    const double det = m.xx * m.yy - m.yx * m.xy;
    *dx = *dy = expansion;
    if (!(std::fabs(det * det - 1.0) < 1.0 / 256)) {
        *dx = expansion * std::hypot(m.xx, m.xy);
        *dy = expansion * std::hypot(m.yy, m.yx);
    }
}

void StrokeExtents(const cairo_matrix_t& m, double width, int64_t x0, int64_t y0, int64_t x1,
                   int64_t y1, int64_t extents[4]) {
    double dx, dy;
    StrokeExpansion(m, width, &dx, &dy);
    extents[0] = PixelOf64(x0 - Fixed64(dx)) * 256;
    extents[1] = PixelOf64(y0 - Fixed64(dy)) * 256;
    extents[2] = PixelPast64(x1 + Fixed64(dx)) * 256;
    extents[3] = PixelPast64(y1 + Fixed64(dy)) * 256;
}

void ClipBoxes(BoxShape* shape, const int64_t e[4]) {
    for (int i = 0; i < shape->count; ++i) {
        BoxShape::Box& b = shape->boxes[i];
        b.x0 = static_cast<int32_t>(std::max<int64_t>(b.x0, e[0]));
        b.y0 = static_cast<int32_t>(std::max<int64_t>(b.y0, e[1]));
        b.x1 = static_cast<int32_t>(std::max<int64_t>(b.x0, std::min<int64_t>(b.x1, e[2])));
        b.y1 = static_cast<int32_t>(std::max<int64_t>(b.y0, std::min<int64_t>(b.y1, e[3])));
    }
}

// A pen cairo strokes as boxes: at least a fifth of a pixel wide along both axes (far
// thinner ones it may leave out, by its tolerance), within the safe range.
bool PenWidths(const cairo_matrix_t& m, float width, int32_t* hx, int32_t* hy) {
    const double w = width;
    if (!(w >= 0) || !Safe(std::fabs(m.xx) * w) || !Safe(std::fabs(m.yy) * w) ||
        std::fabs(m.xx) * w < 0.2 || std::fabs(m.yy) * w < 0.2)
        return false;
    *hx = ToFixed(std::fabs(m.xx) * w / 2.0);
    *hy = ToFixed(std::fabs(m.yy) * w / 2.0);
    return true;
}

// The corners cairo_rectangle gives the path: the first point, then the opposite corner
// reached by the relative width and height (each rounded on its own).
bool RectangleCorners(const cairo_matrix_t& m, const D2D1_RECT_F& rect, int32_t c[4]) {
    if (m.xy != 0 || m.yx != 0)
        return false;
    const double x = rect.left, y = rect.top;
    const double w = static_cast<float>(rect.right - rect.left);
    const double h = static_cast<float>(rect.bottom - rect.top);
    const double px = (m.xx * x + m.xy * y) + m.x0, py = (m.yx * x + m.yy * y) + m.y0;
    const double dx = m.xx * w + m.xy * h, dy = m.yx * w + m.yy * h;
    if (!Safe(px) || !Safe(py) || !Safe(dx) || !Safe(dy) || !Safe(px + dx) || !Safe(py + dy))
        return false;
    const int32_t ax = ToFixed(px), ay = ToFixed(py);
    const int32_t bx = ax + ToFixed(m.xx * w), by = ay + ToFixed(m.yy * h);
    c[0] = std::min(ax, bx);
    c[1] = std::min(ay, by);
    c[2] = std::max(ax, bx);
    c[3] = std::max(ay, by);
    return true;
}

} // namespace

PixelBox BoxShape::Pixels() const {
    PixelBox all;
    for (int i = 0; i < count; ++i) {
        const Box& b = boxes[i];
        if (b.x1 > b.x0 && b.y1 > b.y0)
            all.Add(PixelBox{PixelOf(b.x0), PixelOf(b.y0), PixelPast(b.x1), PixelPast(b.y1)});
    }
    return all;
}

bool FilledRectangle(const cairo_matrix_t& m, const D2D1_RECT_F& rect, BoxShape* shape) {
    int32_t c[4];
    if (!RectangleCorners(m, rect, c))
        return false;
    shape->boxes[0] = BoxShape::Box{c[0], c[1], c[2], c[3]};
    shape->count = 1;
    return true;
}

bool StrokedRectangle(const cairo_matrix_t& m, const D2D1_RECT_F& rect, float width,
                      BoxShape* shape) {
    int32_t c[4], hx, hy;
    if (!RectangleCorners(m, rect, c) || !PenWidths(m, width, &hx, &hy))
        return false;
    // A rectangle wider and taller than the pen is four sides that do not overlap; around
    // a smaller one the sides overlap, and what cairo fills is their union, one box. A
    // rectangle without width or height is a line, stroked otherwise.
    if (c[2] == c[0] || c[3] == c[1])
        return false;
    const int32_t outer[4] = {c[0] - hx, c[1] - hy, c[2] + hx, c[3] + hy};
    if (c[2] - c[0] > 2 * hx && c[3] - c[1] > 2 * hy) {
        const int32_t inner[4] = {c[0] + hx, c[1] + hy, c[2] - hx, c[3] - hy};
        shape->boxes[0] = BoxShape::Box{outer[0], outer[1], outer[2], inner[1]};
        shape->boxes[1] = BoxShape::Box{outer[0], inner[1], inner[0], inner[3]};
        shape->boxes[2] = BoxShape::Box{inner[2], inner[1], outer[2], inner[3]};
        shape->boxes[3] = BoxShape::Box{outer[0], inner[3], outer[2], outer[3]};
        shape->count = 4;
    } else {
        shape->boxes[0] = BoxShape::Box{outer[0], outer[1], outer[2], outer[3]};
        shape->count = 1;
    }
    int64_t e[4];
    StrokeExtents(m, width, c[0], c[1], c[2], c[3], e);
    ClipBoxes(shape, e);
    return true;
}

bool StrokedLine(const cairo_matrix_t& m, D2D1_POINT_2F p0, D2D1_POINT_2F p1, float width,
                 const PixelBox& target, BoxShape* shape) {
    const bool horizontal = p0.y == p1.y, vertical = p0.x == p1.x;
    if (m.xy != 0 || m.yx != 0 || horizontal == vertical)
        return false;
    const double w = width;
    const double hx = std::fabs(m.xx) * w / 2.0, hy = std::fabs(m.yy) * w / 2.0;
    // At least a fifth of a pixel wide along both axes: far thinner pens cairo may leave
    // out, by its tolerance.
    if (!(w >= 0) || !(2.0 * hx >= 0.2) || !(2.0 * hy >= 0.2))
        return false;
    const double ax = (m.xx * p0.x + m.xy * p0.y) + m.x0, ay = (m.yx * p0.x + m.yy * p0.y) + m.y0;
    const double bx = (m.xx * p1.x + m.xy * p1.y) + m.x0, by = (m.yx * p1.x + m.yy * p1.y) + m.y0;
    if (!Safe(ax) || !Safe(ay) || !Safe(bx) || !Safe(by))
        return false;
    // cairo adds the pen's half width to the segment's ends in its fixed point: both must
    // lie within its range, and so must their sum, where cairo's edges are still right.
    const double half = horizontal ? hy : hx, across = horizontal ? ay : ax;
    if (!Safe(half) || !(std::fabs(across) + half < kFixedRange))
        return false;
    const int64_t x0 = std::min(Fixed64(ax), Fixed64(bx)), x1 = std::max(Fixed64(ax), Fixed64(bx));
    const int64_t y0 = std::min(Fixed64(ay), Fixed64(by)), y1 = std::max(Fixed64(ay), Fixed64(by));
    if (horizontal ? x1 == x0 : y1 == y0)
        return false;
    int64_t box[4];
    if (horizontal) {
        const int64_t h = Fixed64(hy);
        box[0] = x0, box[1] = y0 - h, box[2] = x1, box[3] = y0 + h;
    } else {
        const int64_t h = Fixed64(hx);
        box[0] = x0 - h, box[1] = y0, box[2] = x0 + h, box[3] = y1;
    }
    // cairo's extents of the stroke clip the box; it finds them in its fixed point too.
    double dx, dy;
    StrokeExpansion(m, w, &dx, &dy);
    if (!((std::max)(std::fabs(ax), std::fabs(bx)) + dx < kFixedRange) ||
        !((std::max)(std::fabs(ay), std::fabs(by)) + dy < kFixedRange))
        return false;
    int64_t e[4];
    StrokeExtents(m, w, x0, y0, x1, y1, e);
    box[0] = std::max(box[0], e[0]);
    box[1] = std::max(box[1], e[1]);
    box[2] = std::max(box[0], std::min(box[2], e[2]));
    box[3] = std::max(box[1], std::min(box[3], e[3]));
    // An edge far beyond the target moves to a few pixels beyond it: the pixels of the
    // target keep their coverage, and the box fits the 24.8 fixed point of the shape.
    const int64_t lo[2] = {(int64_t(target.x0) - kBeyond) * 256,
                           (int64_t(target.y0) - kBeyond) * 256};
    const int64_t hi[2] = {(int64_t(target.x1) + kBeyond) * 256,
                           (int64_t(target.y1) + kBeyond) * 256};
    int32_t clamped[4];
    for (int i = 0; i < 4; ++i)
        clamped[i] = static_cast<int32_t>(std::clamp(box[i], lo[i % 2], hi[i % 2]));
    shape->boxes[0] = BoxShape::Box{clamped[0], clamped[1], clamped[2], clamped[3]};
    shape->count = 1;
    return true;
}

BoxColour ColourOf(double r, double g, double b, double a) {
    // cairo keeps each premultiplied component in 16 bits, and draws with their high bytes.
    auto component = [](double v) { return static_cast<uint32_t>(v * 65535.0 + 0.5); };
    const uint32_t alpha = component(a);
    BoxColour c;
    c.pixel = (alpha >> 8) << 24 | (component(r * a) >> 8) << 16 | (component(g * a) >> 8) << 8 |
              component(b * a) >> 8;
    c.opaque = alpha >= 0xFF00u;
    c.keepsItself = c.opaque;
    for (int shift = 0; shift < 32 && c.keepsItself; shift += 8) {
        const uint32_t v = (c.pixel >> shift) & 0xFFu;
        for (uint32_t cover = 1; cover < 255 && c.keepsItself; ++cover)
            c.keepsItself = (Mul2(v, cover, 0x7F) + Mul2(v, 255 - cover, 0x7F)) == v;
    }
    return c;
}

namespace {

// The pixels that the shape's largest box covers whole.
PixelBox WholePixels(const BoxShape& shape) {
    PixelBox best;
    for (int i = 0; i < shape.count; ++i) {
        const BoxShape::Box& b = shape.boxes[i];
        const PixelBox whole{PixelPast(b.x0), PixelPast(b.y0), PixelOf(b.x1), PixelOf(b.y1)};
        if (!whole.Empty() && (best.Empty() || Area(whole) > Area(best)))
            best = whole;
    }
    return best;
}

// Whether `a` and `b` (neither empty) together are one box, and that box.
bool OneBox(const PixelBox& a, const PixelBox& b, PixelBox* both) {
    PixelBox all = a;
    all.Add(b);
    const bool columns = a.y0 == b.y0 && a.y1 == b.y1 && a.x0 <= b.x1 && b.x0 <= a.x1;
    const bool rows = a.x0 == b.x0 && a.x1 == b.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
    const bool inside = Area(all) == Area(a) || Area(all) == Area(b);
    *both = all;
    return columns || rows || inside;
}

// What is known to be one colour once `shape` is composed in `colour` over `area` (its
// pixels in the rows), given what was before.
void SolidAfter(const BoxShape& shape, const BoxColour& colour, const PixelBox& area,
                const PixelRows& rows, SolidParts* solid) {
    // A part known before stays so where the drawing gives it back, or misses it.
    for (SolidPart& p : solid->part) {
        if (!(colour.keepsItself && p.colour == colour.pixel)) {
            SolidParts one{{p, SolidPart()}};
            one.Exclude(area);
            p = one.part[0];
        }
        if (p.box.Empty())
            p = SolidPart();
    }
    if (!colour.opaque)
        return;
    // An opaque colour at whole coverage is the colour itself.
    const PixelBox whole = WholePixels(shape).Intersect(rows.box);
    if (whole.Empty())
        return;
    for (SolidPart& p : solid->part) {
        PixelBox both;
        if (!p.box.Empty() && p.colour == colour.pixel && OneBox(p.box, whole, &both)) {
            p.box = both;
            return;
        }
    }
    SolidPart& smaller =
        Area(solid->part[0].box) <= Area(solid->part[1].box) ? solid->part[0] : solid->part[1];
    if (Area(smaller.box) < Area(whole))
        smaller = SolidPart{whole, colour.pixel};
}

} // namespace

void PaintShape(const BoxShape& shape, const BoxColour& colour, const PixelRows& rows,
                SolidParts* solid) {
    const PixelBox area = shape.Pixels().Intersect(rows.box);
    if (area.Empty())
        return;
    // Over pixels already of this opaque colour, whole coverage changes nothing, and nor
    // does any coverage of a colour that keeps itself: the larger such part is passed over.
    Unchanged same;
    if (solid && colour.opaque) {
        for (const SolidPart& p : solid->part) {
            const PixelBox box = p.box.Intersect(rows.box);
            if (p.colour == colour.pixel && Area(box) > Area(same.box))
                same.box = box;
        }
        same.blends = colour.keepsItself;
        if (same.blends && Area(same.box.Intersect(area)) == Area(area))
            return; // every pixel the shape reaches stays as it is
    }
    const SolidParts before = solid ? *solid : SolidParts();
    if (solid)
        SolidAfter(shape, colour, area, rows, solid);
    // Bands of rows in which every box covers the same height: a box's first and last rows
    // are bands of their own (partly covered), the rows between are whole.
    int cuts[4 * 4 + 2];
    int n = 0;
    cuts[n++] = area.y0;
    cuts[n++] = area.y1;
    for (int i = 0; i < shape.count; ++i) {
        const BoxShape::Box& b = shape.boxes[i];
        const int top = PixelOf(b.y0), bottom = PixelPast(b.y1);
        for (int y : {top, top + 1, bottom - 1, bottom})
            if (y > area.y0 && y < area.y1)
                cuts[n++] = y;
    }
    std::sort(cuts, cuts + n);
    n = static_cast<int>(std::unique(cuts, cuts + n) - cuts);
    for (int band = 0; band + 1 < n; ++band) {
        const int y0 = cuts[band], y1 = cuts[band + 1];
        const int32_t top = y0 * 256, bottom = top + 256;
        // The boxes the band meets, by their first pixel.
        const BoxShape::Box* active[4];
        int32_t heights[4];
        int count = 0;
        for (int i = 0; i < shape.count; ++i) {
            const BoxShape::Box& b = shape.boxes[i];
            const int32_t h = Overlap(b.y0, b.y1, top, bottom);
            if (h == 0 || b.x1 <= b.x0)
                continue;
            int k = count++;
            for (; k > 0 && active[k - 1]->x0 > b.x0; --k) {
                active[k] = active[k - 1];
                heights[k] = heights[k - 1];
            }
            active[k] = &b;
            heights[k] = h;
        }
        Runs runs(rows, colour, y0, y1, same, solid ? &before : nullptr, solid);
        // Boxes whose pixels do not meet give runs one by one; where several reach the
        // same pixels, their areas add up before the coverage is taken.
        for (int i = 0; i < count;) {
            int j = i + 1;
            int end = PixelPast(active[i]->x1);
            while (j < count && PixelOf(active[j]->x0) < end) {
                end = std::max(end, PixelPast(active[j]->x1));
                ++j;
            }
            if (j == i + 1) {
                AddBox(runs, *active[i], heights[i], area.x0, area.x1);
            } else {
                const int x1 = std::min(end, area.x1);
                for (int x = std::max(PixelOf(active[i]->x0), area.x0); x < x1; ++x) {
                    int32_t sum = 0;
                    for (int k = i; k < j; ++k)
                        sum += heights[k] *
                               Overlap(active[k]->x0, active[k]->x1, x * 256, x * 256 + 256);
                    runs.Add(x, x + 1, Coverage(sum));
                }
            }
            i = j;
        }
    }
}

} // namespace platform::d2d
