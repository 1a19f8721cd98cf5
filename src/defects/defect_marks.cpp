// Mark geometry: inside tests and distances for each shape.
#include "defects/defect_marks.h"

#include <algorithm>
#include <cmath>

namespace {

struct Vec2 {
    float x, y;
};

// Distance from p to the segment ab.
float SegmentDistance(Vec2 a, Vec2 b, Vec2 p) {
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float len2 = ex * ex + ey * ey;
    // A segment of zero length takes t = 0, which avoids a division by zero and measures the
    // distance to a.
    float t = len2 > 0.0f ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2 : 0.0f;
    // Clamping t keeps the nearest point between a and b; without it the distance would be to the
    // endless line through them.
    t = (std::min)(1.0f, (std::max)(0.0f, t));
    return std::hypot(p.x - (a.x + t * ex), p.y - (a.y + t * ey));
}

// Inside a convex polygon given counter-clockwise on screen (y down: clockwise in y-up
// terms), edges included.
bool PolygonContains(const Vec2* v, int n, Vec2 p) {
    for (int i = 0; i < n; ++i) {
        const Vec2 a = v[i], b = v[(i + 1) % n];
        // The cross product is negative when p lies on the outer side of edge ab, and zero on its
        // line, which counts as inside. For the edge (0,-4) to (4,0) of a diamond with h = 4, the
        // centre gives 16 and the point (4,-4) gives -16.
        if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) < 0.0f)
            return false;
    }
    return true;
}

// Zero inside or on an edge, otherwise the least distance to an edge. The closing edge, from the
// last corner to the first, seeds the minimum.
float PolygonDistance(const Vec2* v, int n, Vec2 p) {
    if (PolygonContains(v, n, p))
        return 0.0f;
    float d = SegmentDistance(v[n - 1], v[0], p);
    for (int i = 0; i + 1 < n; ++i)
        d = (std::min)(d, SegmentDistance(v[i], v[i + 1], p));
    return d;
}

// Writes the corners into v, which needs room for four, and returns their number. Their order must
// stay as PolygonContains expects, or its sign test would reject points inside.
int ShapePolygon(int nShape, float h, Vec2* v) {
    if (nShape == kShapeDiamond) {
        v[0] = {0.0f, -h};
        v[1] = {h, 0.0f};
        v[2] = {0.0f, h};
        v[3] = {-h, 0.0f};
        return 4;
    }
    // The triangle, apex up.
    v[0] = {0.0f, -h};
    v[1] = {h, h};
    v[2] = {-h, h};
    return 3;
}

// Half of a bar's thickness: the bar is a third of the mark's size but at least 1 thick, so size 9
// gives 1.5 and size 2 gives 0.5.
float CrossHalfThickness(float fSize) {
    return (std::max)(1.0f, fSize / 3.0f) * 0.5f;
}

} // namespace

float BoxDistance(float x0, float y0, float x1, float y1, float px, float py) {
    const float dx = (std::max)(0.0f, (std::max)(x0 - px, px - x1));
    const float dy = (std::max)(0.0f, (std::max)(y0 - py, py - y1));
    // With one offset zero, the sum is already the distance, so hypot is needed only beyond a
    // corner.
    return (dx == 0.0f || dy == 0.0f) ? dx + dy : std::hypot(dx, dy);
}

float MarkDistance(int nShape, float fSize, float dx, float dy) {
    const float h = fSize * 0.5f;
    switch (nShape) {
    case kShapeCircle:
        return (std::max)(0.0f, std::hypot(dx, dy) - h);
    case kShapeCross: {
        const float t = CrossHalfThickness(fSize);
        // The cross is the union of two bars, so the nearer bar decides.
        return (std::min)(BoxDistance(-h, -t, h, t, dx, dy), BoxDistance(-t, -h, t, h, dx, dy));
    }
    case kShapeDiamond:
    case kShapeTriangle: {
        Vec2 v[4];
        const int n = ShapePolygon(nShape, h, v);
        return PolygonDistance(v, n, Vec2{dx, dy});
    }
    default:
        return BoxDistance(-h, -h, h, h, dx, dy);
    }
}

bool MarkContains(int nShape, float fSize, float dx, float dy) {
    const float h = fSize * 0.5f;
    switch (nShape) {
    case kShapeCircle:
        // Comparing squares gives the same disc as MarkDistance without a square root.
        return dx * dx + dy * dy <= h * h;
    case kShapeCross: {
        const float t = CrossHalfThickness(fSize);
        const float ax = std::fabs(dx), ay = std::fabs(dy);
        return (ax <= h && ay <= t) || (ax <= t && ay <= h);
    }
    case kShapeDiamond:
    case kShapeTriangle: {
        Vec2 v[4];
        const int n = ShapePolygon(nShape, h, v);
        return PolygonContains(v, n, Vec2{dx, dy});
    }
    default:
        return std::fabs(dx) <= h && std::fabs(dy) <= h;
    }
}

bool DrawnAsMark(const CDrawData_Defect& defect, const D2D1_MATRIX_3X2_F& matView,
                 bool bMinimumMark, float fMarkSize) {
    if (IsPointDefect(defect))
        return true;
    if (!bMinimumMark || !IsUsableDefect(defect))
        return false;
    const float w = defect.m_szSize.width, h = defect.m_szSize.height;
    // Summing absolute values gives the extent of the transformed box under rotation too: w = 10,
    // h = 2 turned by 90 degrees is 2 across and 10 down. The translation has no effect on size.
    const float fAcross = std::fabs(w * matView._11) + std::fabs(h * matView._21);
    const float fDown = std::fabs(w * matView._12) + std::fabs(h * matView._22);
    return fAcross < fMarkSize && fDown < fMarkSize;
}

ClientBox SizedDefectBox(const CDrawData_Defect& defect, const D2D1_MATRIX_3X2_F& matView,
                         float fLeastSide) {
    const float hw = std::fabs(defect.m_szSize.width) * 0.5f;
    const float hh = std::fabs(defect.m_szSize.height) * 0.5f;
    const D2D1_POINT_2F a = ViewPoint(matView, defect.m_ptPos.x - hw, defect.m_ptPos.y - hh);
    const D2D1_POINT_2F b = ViewPoint(matView, defect.m_ptPos.x + hw, defect.m_ptPos.y + hh);
    // The view may flip an axis, so the mapped corners are sorted again to keep x0 <= x1 and y0 <=
    // y1.
    ClientBox box = {(std::min)(a.x, b.x), (std::min)(a.y, b.y), (std::max)(a.x, b.x),
                     (std::max)(a.y, b.y)};
    const float h = fLeastSide * 0.5f;
    // A side that is too short grows equally about its centre: 10 to 11 with a least side of 4
    // becomes 8.5 to 12.5. Each axis is treated on its own.
    if (box.x1 - box.x0 < fLeastSide) {
        const float cx = (box.x0 + box.x1) * 0.5f;
        box.x0 = cx - h;
        box.x1 = cx + h;
    }
    if (box.y1 - box.y0 < fLeastSide) {
        const float cy = (box.y0 + box.y1) * 0.5f;
        box.y0 = cy - h;
        box.y1 = cy + h;
    }
    return box;
}
