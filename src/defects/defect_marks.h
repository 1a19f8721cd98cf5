// The shapes of the defect marks in client pixels, about the mark's centre: what the defect
// layer rasterises and what the hit-tests measure against, so that both agree.
#pragma once

#include "defects/defect_style.h"

#include <cmath>

// Whether the point (dx, dy), relative to the centre of a mark of the given shape and size,
// lies inside the mark. The marks are upright whatever the view's mirroring: a square of
// side fSize, a circle of diameter fSize, an upright cross of two bars fSize long and
// fSize / 3 (at least one pixel) thick, a diamond with diagonals fSize, and a triangle with
// its apex up, fSize wide and high.
bool MarkContains(int nShape, float fSize, float dx, float dy);

// The distance from (dx, dy) to the nearest point of the mark; 0 inside it.
float MarkDistance(int nShape, float fSize, float dx, float dy);

// The distance from (px, py) to the rectangle [x0, x1] x [y0, y1]; 0 inside it.
float BoxDistance(float x0, float y0, float x1, float y1, float px, float py);

// The client rectangle a sized defect is drawn in: its extent under the view, normalised,
// and grown about its centre to at least fLeastSide pixels each way (one pixel, so that it
// never vanishes, or its class's mark size with the minimum mark).
struct ClientBox {
    float x0, y0, x1, y1;
};
ClientBox SizedDefectBox(const CDrawData_Defect& defect, const D2D1_MATRIX_3X2_F& matView,
                         float fLeastSide = 1.0f);

// Whether a defect is drawn as its class's mark of fMarkSize pixels at its centre: a point
// defect always; with the minimum mark, also a usable sized defect whose extent under the
// view is smaller than the mark both ways.
bool DrawnAsMark(const CDrawData_Defect& defect, const D2D1_MATRIX_3X2_F& matView,
                 bool bMinimumMark, float fMarkSize);

// Where the view puts a glass point.
inline D2D1_POINT_2F ViewPoint(const D2D1_MATRIX_3X2_F& m, float x, float y) {
    D2D1_POINT_2F p;
    p.x = x * m._11 + y * m._21 + m._31;
    p.y = x * m._12 + y * m._22 + m._32;
    return p;
}

// Whether a defect takes part in drawing, hit-testing and queries: a finite position and
// a finite size.
inline bool IsUsableDefect(const CDrawData_Defect& defect) {
    return std::isfinite(defect.m_ptPos.x) && std::isfinite(defect.m_ptPos.y) &&
           std::isfinite(defect.m_szSize.width) && std::isfinite(defect.m_szSize.height);
}

// Whether the defect is a point defect (drawn as its class's mark).
inline bool IsPointDefect(const CDrawData_Defect& defect) {
    return defect.m_szSize.width == 0.0f && defect.m_szSize.height == 0.0f;
}
