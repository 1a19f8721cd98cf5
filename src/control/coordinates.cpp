// Conversions between client pixels and glass units, through the view the next paint draws.
#include "control/control_private.h"

#include <cmath>

namespace {

bool IsFinitePoint(double x, double y) {
    return std::isfinite(static_cast<float>(x)) && std::isfinite(static_cast<float>(y));
}

} // namespace

bool ClientPixelToGlass(const D2D1_MATRIX_3X2_F& m, const D2D1_SIZE_F& szScale,
                        const CPoint& ptClient, D2D1_POINT_2F& ptGlass) {
    if (!IsDrawableView(szScale, m))
        return false;
    // The view maps a glass point p to p x M (row vector): undo the translation, then
    // invert the 2 x 2 part. Double precision keeps a round trip to the same pixel.
    const double det = static_cast<double>(m._11) * m._22 - static_cast<double>(m._12) * m._21;
    if (det == 0.0 || !std::isfinite(det))
        return false;
    const double x = static_cast<double>(ptClient.x) + 0.5 - m._31;
    const double y = static_cast<double>(ptClient.y) + 0.5 - m._32;
    const double gx = (x * m._22 - y * m._21) / det;
    const double gy = (y * m._11 - x * m._12) / det;
    if (!IsFinitePoint(gx, gy))
        return false;
    ptGlass = D2D1::Point2F(static_cast<FLOAT>(gx), static_cast<FLOAT>(gy));
    return true;
}

BOOL CGlassDefectMap::ClientToGlass(const CPoint& ptClient, D2D1_POINT_2F& ptGlass) const {
    D2D1_MATRIX_3X2_F m;
    D2D1_SIZE_F szScale, szTranslate;
    CalViewTransform(m, szScale, szTranslate);
    return ClientPixelToGlass(m, szScale, ptClient, ptGlass) ? TRUE : FALSE;
}

BOOL CGlassDefectMap::GlassToClient(const D2D1_POINT_2F& ptGlass, D2D1_POINT_2F& ptClient) const {
    D2D1_MATRIX_3X2_F m;
    D2D1_SIZE_F szScale, szTranslate;
    CalViewTransform(m, szScale, szTranslate);
    if (!IsDrawableView(szScale, m))
        return FALSE;
    const double cx =
        static_cast<double>(ptGlass.x) * m._11 + static_cast<double>(ptGlass.y) * m._21 + m._31;
    const double cy =
        static_cast<double>(ptGlass.x) * m._12 + static_cast<double>(ptGlass.y) * m._22 + m._32;
    if (!IsFinitePoint(cx, cy))
        return FALSE;
    ptClient = D2D1::Point2F(static_cast<FLOAT>(cx), static_cast<FLOAT>(cy));
    return TRUE;
}
