// Navigation: the view centre, zooming about a client point and zooming to a glass
// rectangle. All three only change the view's inputs (zoom level and view centre); the
// next paint computes the view from them, as it always does.
#include "control/control_private.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsFinitePoint(const D2D1_POINT_2F& pt) {
    return std::isfinite(pt.x) && std::isfinite(pt.y);
}

} // namespace

void CGlassDefectMap::SetMapViewCenter(const D2D1_POINT_2F& ptGlass) {
    if (!IsFinitePoint(ptGlass))
        return;

    // The view changes only when the point shown at the centre does: the plate's own
    // centre on a view without one is the same view.
    const D2D1_POINT_2F ptShown = GetMapViewCenter();
    const bool bSameView = ptShown.x == ptGlass.x && ptShown.y == ptGlass.y;

    // A centre that would make a view that can be drawn one that cannot (a translation
    // beyond a float at a huge zoom) is refused, as ZoomAt and ZoomToRect refuse theirs. A
    // view that cannot be drawn already (no window yet, a zero zoom) is not the centre's
    // doing, and the centre is kept for when it can be.
    CGlassDefectMapState& state = *m_pState;
    bool bWholePixels = false;
    if (!bSameView) {
        ViewInputs in = {m_nScaleMode, m_fZoomLevel, m_szClient, m_ptScaleCenter, &m_drawGlass,
                         &ptShown};
        const ViewTransform now = ComputeView(in);
        in.pViewCenter = &ptGlass;
        const ViewTransform next = ComputeView(in);
        if (IsDrawableView(now.szScale, now.matTransform) &&
            !IsDrawableView(next.szScale, next.matTransform))
            return;
        // A pan by whole pixels of the view the defect layer's marks were last drawn for
        // keeps their transform, with the layer's first pixel moved, so that the next build
        // moves the marks it holds and draws only what comes into view.
        int nDx = 0, nDy = 0;
        if (state.m_bDefectViewKnown && SameMatrix(state.m_matDefectFor, now.matTransform) &&
            WholePixelPan(state.m_matDefectRaster, next.matTransform, nDx, nDy)) {
            bWholePixels = true;
            state.m_matDefectFor = next.matTransform;
            state.m_nDefectOriginX = -nDx;
            state.m_nDefectOriginY = -nDy;
        }
    }
    state.m_ptViewCenter = ptGlass;
    state.m_bViewCenter = TRUE;
    if (!bSameView) {
        // The layer of the marks goes on to the next build, or the one a pan before this
        // kept when no paint has come since.
        ID2D1Bitmap* pKeep = NULL;
        if (bWholePixels && state.m_bDefectLayerMarks && m_pDefectLayer != NULL) {
            pKeep = m_pDefectLayer;
            m_pDefectLayer = NULL;
        } else if (bWholePixels) {
            pKeep = state.m_pKeptDefectLayer;
            state.m_pKeptDefectLayer = NULL;
        }
        ReleaseAllLayers();
        state.m_pKeptDefectLayer = pKeep;
    }
}

D2D1_POINT_2F CGlassDefectMap::GetMapViewCenter() const {
    if (m_pState->m_bViewCenter)
        return m_pState->m_ptViewCenter;
    return D2D1::Point2F(m_drawGlass.m_fGlassWidth * 0.5f, m_drawGlass.m_fGlassHeight * 0.5f);
}

void CGlassDefectMap::ZoomAt(float fFactor, const CPoint& ptClient) {
    if (!std::isfinite(fFactor) || !(fFactor > 0.0f) || fFactor == 1.0f)
        return;
    float fZoom = m_fZoomLevel * fFactor;
    if (!std::isfinite(fZoom) || !(fZoom != 0.0f))
        return;
    // Within the zoom limits, from wherever the zoom is now: a zoom beyond them (set by
    // SetMapZoomLevel) may come back towards them, never go further.
    float fMin, fMax;
    GetZoomLimits(fMin, fMax);
    if (m_fZoomLevel > 0.0f) {
        if (fFactor > 1.0f)
            fZoom = (std::min)(fZoom, (std::max)(fMax, m_fZoomLevel));
        else
            fZoom = (std::max)(fZoom, (std::min)(fMin, m_fZoomLevel));
        if (fZoom == m_fZoomLevel)
            return;
    }

    // The glass point at the centre of the pixel, under the view as it is.
    D2D1_POINT_2F ptGlass;
    if (!ClientToGlass(ptClient, ptGlass))
        return;

    // Under the new zoom the view centre lies (pixel - client centre) / scale away from
    // that point: then the point stays where it is on the client.
    const D2D1_POINT_2F ptCenter = GetMapViewCenter();
    ViewInputs in = {m_nScaleMode, fZoom, m_szClient, m_ptScaleCenter, &m_drawGlass, &ptCenter};
    const ViewTransform view = ComputeView(in);
    if (!IsDrawableView(view.szScale, view.matTransform))
        return;
    const double px = static_cast<double>(ptClient.x) + 0.5 - m_szClient.width * 0.5;
    const double py = static_cast<double>(ptClient.y) + 0.5 - m_szClient.height * 0.5;
    const D2D1_POINT_2F ptNewCenter =
        D2D1::Point2F(static_cast<FLOAT>(ptGlass.x - px / view.szScale.width),
                      static_cast<FLOAT>(ptGlass.y - py / view.szScale.height));
    if (!IsFinitePoint(ptNewCenter))
        return;

    m_fZoomLevel = fZoom;
    m_pState->m_ptViewCenter = ptNewCenter;
    m_pState->m_bViewCenter = TRUE;
    ReleaseAllLayers();
}

void CGlassDefectMap::ZoomToRect(const D2D1_RECT_F& rcGlass) {
    const D2D1_POINT_2F corners[2] = {D2D1::Point2F(rcGlass.left, rcGlass.top),
                                      D2D1::Point2F(rcGlass.right, rcGlass.bottom)};
    if (!IsFinitePoint(corners[0]) || !IsFinitePoint(corners[1]))
        return;
    const double left = (std::min)(rcGlass.left, rcGlass.right);
    const double right = (std::max)(rcGlass.left, rcGlass.right);
    const double top = (std::min)(rcGlass.top, rcGlass.bottom);
    const double bottom = (std::max)(rcGlass.top, rcGlass.bottom);
    const double width = right - left;
    const double height = bottom - top;
    if (!(width > 0.0) || !(height > 0.0))
        return;

    // The fitted scale at zoom 1, then the largest zoom at which the rectangle fits both
    // ways.
    ViewInputs in = {m_nScaleMode, 1.0f, m_szClient, m_ptScaleCenter, &m_drawGlass, NULL};
    const ViewTransform fitted = ComputeView(in);
    const double zoomX = m_szClient.width / (std::fabs(fitted.szScale.width) * width);
    const double zoomY = m_szClient.height / (std::fabs(fitted.szScale.height) * height);
    FLOAT fZoom = static_cast<FLOAT>((std::min)(zoomX, zoomY));
    float fMin, fMax;
    GetZoomLimits(fMin, fMax);
    if (std::isfinite(fZoom))
        fZoom = (std::max)(fMin, (std::min)(fZoom, fMax));
    const D2D1_POINT_2F ptCenter = D2D1::Point2F(static_cast<FLOAT>((left + right) * 0.5),
                                                 static_cast<FLOAT>((top + bottom) * 0.5));
    if (!std::isfinite(fZoom) || !(fZoom > 0.0f) || !IsFinitePoint(ptCenter))
        return;
    in.fZoomLevel = fZoom;
    in.pViewCenter = &ptCenter;
    const ViewTransform view = ComputeView(in);
    if (!IsDrawableView(view.szScale, view.matTransform))
        return;

    const D2D1_POINT_2F ptShown = GetMapViewCenter();
    if (m_pState->m_bViewCenter && fZoom == m_fZoomLevel && ptShown.x == ptCenter.x &&
        ptShown.y == ptCenter.y)
        return;
    m_fZoomLevel = fZoom;
    m_pState->m_ptViewCenter = ptCenter;
    m_pState->m_bViewCenter = TRUE;
    ReleaseAllLayers();
}
