// The glass layer's corner mark: its transform and its triangle.
#include "render/render.h"

#include <cmath>

void CGlassDefectMap::CalCornerTransformMatrix(
    const D2D1_SIZE_F& szTranslate, const D2D1_SIZE_F& szScale, const D2D1_POINT_2F& ptScaleCenter,
    const D2D1_SIZE_F& szClient, const CDrawData_Glass* pGlass, D2D1_MATRIX_3X2_F& matCorner) {
    // The view's own translation is not needed: the unmirrored centring is recomputed
    // from the scale's magnitudes.
    (void)szTranslate;
    matCorner = ComputeCornerTransform(szScale, ptScaleCenter, szClient, *pGlass);
}

void CGlassDefectMap::UpdateGlassCorner(ID2D1RenderTarget* pRenderTarget,
                                        const CDrawData_Glass* pGlass, const D2D1_SIZE_F& szScale) {
    if (m_pD2DFactory == NULL)
        return;

    ID2D1PathGeometry* pGeometry = NULL;
    if (m_pD2DFactory->CreatePathGeometry(&pGeometry) != S_OK) {
        SafeRelease(&pGeometry);
        return;
    }

    ID2D1GeometrySink* pSink = NULL;
    if (pGeometry->Open(&pSink) != S_OK) {
        SafeRelease(&pSink);
        SafeRelease(&pGeometry);
        return;
    }

    // The legs are given in pixels; in glass units they shrink as the zoom grows.
    const FLOAT legX = pGlass->m_fMarkSize / std::fabs(szScale.width);
    const FLOAT legY = pGlass->m_fMarkSize / std::fabs(szScale.height);
    const FLOAT GW = pGlass->m_fGlassWidth;
    const FLOAT GH = pGlass->m_fGlassHeight;
    const FLOAT innerX = GW - legX;
    const FLOAT innerY = GH - legY;

    D2D1_POINT_2F pt[3];
    switch (pGlass->m_nMarkCorner) {
    case 0:
        pt[0] = D2D1::Point2F(0.0f, 0.0f);
        pt[1] = D2D1::Point2F(legX, 0.0f);
        pt[2] = D2D1::Point2F(0.0f, legY);
        break;
    case 1:
        pt[0] = D2D1::Point2F(GW, 0.0f);
        pt[1] = D2D1::Point2F(innerX, 0.0f);
        pt[2] = D2D1::Point2F(GW, legY);
        break;
    case 2:
        pt[0] = D2D1::Point2F(0.0f, GH);
        pt[1] = D2D1::Point2F(legX, GH);
        pt[2] = D2D1::Point2F(0.0f, innerY);
        break;
    case 3:
        pt[0] = D2D1::Point2F(GW, GH);
        pt[1] = D2D1::Point2F(innerX, GH);
        pt[2] = D2D1::Point2F(GW, innerY);
        break;
    default:
        // No corner named: the open sink is dropped without a figure.
        SafeRelease(&pGeometry);
        SafeRelease(&pSink);
        return;
    }

    // Legs that are not finite in glass units (a huge or NaN mark size, or a scale too
    // small for it), or a corner that they or a plate of unbounded size put out of reach,
    // give no triangle that could be drawn: the mark is left out as when no corner is
    // named. The plate and the rulers do not depend on it and are drawn as usual.
    for (const D2D1_POINT_2F& point : pt) {
        if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
            SafeRelease(&pGeometry);
            SafeRelease(&pSink);
            return;
        }
    }

    pSink->BeginFigure(pt[0], D2D1_FIGURE_BEGIN_FILLED);
    pSink->AddLine(pt[1]);
    pSink->AddLine(pt[2]);
    pSink->EndFigure(D2D1_FIGURE_END_CLOSED);
    pSink->Close();
    SafeRelease(&pSink);

    ID2D1SolidColorBrush* pBrush = NULL;
    if (pRenderTarget->CreateSolidColorBrush(CDrawData::ConvertColor(pGlass->m_nMarkColor, 1.0f),
                                             &pBrush) != S_OK) {
        SafeRelease(&pBrush);
        SafeRelease(&pGeometry);
        return;
    }

    // A filled triangle with no outline.
    pRenderTarget->FillGeometry(pGeometry, pBrush, NULL);

    SafeRelease(&pBrush);
    SafeRelease(&pGeometry);
}
