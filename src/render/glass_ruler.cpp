// The glass rulers: a grid line across the plate, a tick outside its edge and a label at
// every multiple of the ruler pitch, along X on the edge y = 0 and along Y on x = 0.
//
// All arithmetic is single precision, one operation per statement in the order given, so
// that positions and sizes are the same float values on every compiler (the library is
// built without floating-point contraction).
#include "render/render_private.h"

#include <cmath>
#include <climits>

namespace {

// Each ruler tries at most this many positions, so that a tiny pitch cannot stall a
// paint; no sensible plate comes near it.
const int kMaxRulerPositions = 100000;

// Font of the labels. Its size is in glass units: the labels grow and shrink with the
// zoom, while lines, ticks and label boxes keep their size on screen.
const WCHAR kLabelFamily[] = {'C', 'a', 'l', 'i', 'b', 'r', 'i', 0};
const WCHAR kLabelLocale[] = {'e', 'n', '-', 'u', 's', 0};
const FLOAT kLabelFontSize = 25.0f;

// Truncates toward zero as a 32-bit conversion does, with the processor's answer for a
// value that has no such integer (NaN or out of range): INT_MIN.
int TruncateToInt(FLOAT fValue) {
    if (!(fValue > -2147483904.0f && fValue < 2147483648.0f))
        return INT_MIN;
    return static_cast<int>(fValue);
}

// The number of positions tried on a ruler of the given size and pitch: one more than
// size / pitch taken to the nearest integer. A quotient that has no integer gives a
// negative count, so the ruler has no positions; the count is capped at
// kMaxRulerPositions.
int RulerPositionCount(FLOAT fSize, FLOAT fPitch) {
    FLOAT fQuotient = fSize / fPitch;
    FLOAT fRounded = fQuotient + 0.5f;
    int nTruncated = TruncateToInt(fRounded);
    if (nTruncated >= kMaxRulerPositions)
        return kMaxRulerPositions;
    return nTruncated + 1;
}

// Whether a position has a 32-bit integer label: a magnitude below 2^31. NaN has none.
bool HasIntegerLabel(FLOAT fPosition) {
    return std::fabs(fPosition) < 2147483648.0f;
}

// Lays out the label of one position: "%d" of the truncated value, widened from the
// thread's code page. Returns NULL in *ppLayout when the layout cannot be made.
void CreateLabelLayout(IDWriteFactory* pFactory, IDWriteTextFormat* pFormat, FLOAT fPosition,
                       FLOAT fBoxWidth, FLOAT fBoxHeight, IDWriteTextLayout** ppLayout) {
    *ppLayout = NULL;

    CString strLabel;
    strLabel.Format("%d", static_cast<int>(fPosition));

    // "%d" gives at most 11 characters and the terminating zero.
    WCHAR wszLabel[16];
    int nWide = MultiByteToWideChar(CP_THREAD_ACP, 0, static_cast<LPCSTR>(strLabel), -1, wszLabel,
                                    static_cast<int>(sizeof(wszLabel) / sizeof(wszLabel[0])));
    if (nWide <= 0)
        return;

    // The length passed is in code units, without the terminating zero.
    if (pFactory->CreateTextLayout(wszLabel, static_cast<UINT32>(nWide - 1), pFormat, fBoxWidth,
                                   fBoxHeight, ppLayout) != S_OK) {
        SafeRelease(ppLayout);
    }
}

} // namespace

void CGlassDefectMap::UpdateGlassRuler(ID2D1RenderTarget* pRenderTarget,
                                       const CDrawData_Glass* pGlass, const D2D1_SIZE_F& szScale) {
    const FLOAT W = pGlass->m_fGlassWidth;
    const FLOAT H = pGlass->m_fGlassHeight;
    const FLOAT pX = pGlass->m_fRulerPitchX;
    const FLOAT pY = pGlass->m_fRulerPitchY;
    const int nX = RulerPositionCount(W, pX);
    const int nY = RulerPositionCount(H, pY);
    // A plate of unbounded size has no grid line across it that could be drawn.
    const int nXDrawn = std::isfinite(H) ? nX : 0;
    const int nYDrawn = std::isfinite(W) ? nY : 0;

    ID2D1SolidColorBrush* pBlackBrush = NULL;
    if (pRenderTarget->CreateSolidColorBrush(D2D1::ColorF(0.0f, 0.0f, 0.0f, 1.0f), &pBlackBrush) !=
        S_OK) {
        SafeRelease(&pBlackBrush);
        return;
    }

    // The grid lines take the plate's outline colour at full opacity.
    ID2D1SolidColorBrush* pGridBrush = NULL;
    if (pRenderTarget->CreateSolidColorBrush(CDrawData::ConvertColor(pGlass->m_nLineColor, 1.0f),
                                             &pGridBrush) != S_OK) {
        SafeRelease(&pGridBrush);
        SafeRelease(&pBlackBrush);
        return;
    }

    // Lengths given in pixels, turned into glass units. Every line width is divided by the
    // X scale, the Y ruler's horizontal lines included.
    const FLOAT ax = std::fabs(szScale.width);
    const FLOAT ay = std::fabs(szScale.height);
    const FLOAT half = 14.0f / ax;
    const FLOAT boxW = half + half;
    const FLOAT tickX = 5.0f / ax;
    const FLOAT tickY = 5.0f / ay;
    const FLOAT sw = pGlass->m_fRulerLineWidth / ax;
    // Where the labels go: the top of every X label (the same for all of them), the left
    // edge of every Y label, and how far a Y label starts above its position. They are
    // made of the lengths above and checked with them.
    const FLOAT labelTickX = tickY * 4.0f;
    const FLOAT xLabelTop = -tickY - labelTickX;
    const FLOAT yLabelLeft = -tickX - boxW;
    const FLOAT labelTickY = tickY * 1.5f;

    // Every line and label of both rulers uses these values, so when one of them is not
    // finite (a huge or NaN line width, or a scale too small for the lengths) no part of
    // the rulers can be drawn as it should: nothing is drawn, and the brushes are released
    // as when the text format cannot be made. The positions themselves are finite (they
    // lie within the plate and have an integer label), and so are the lines and label
    // origins made of them and these values.
    const FLOAT lengths[] = {half, boxW, tickX, tickY, sw, xLabelTop, yLabelLeft, labelTickY};
    for (FLOAT fLength : lengths) {
        if (!std::isfinite(fLength)) {
            SafeRelease(&pBlackBrush);
            SafeRelease(&pGridBrush);
            return;
        }
    }

    // Without a text format nothing of either ruler is drawn, lines included; a missing
    // DirectWrite factory counts as a format that cannot be made.
    IDWriteTextFormat* pTextFormat = NULL;
    if (m_pDWriteFactory == NULL ||
        m_pDWriteFactory->CreateTextFormat(kLabelFamily, NULL, DWRITE_FONT_WEIGHT_NORMAL,
                                           DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                           kLabelFontSize, kLabelLocale, &pTextFormat) != S_OK) {
        SafeRelease(&pTextFormat);
        SafeRelease(&pBlackBrush);
        SafeRelease(&pGridBrush);
        return;
    }

    // X ruler: vertical grid lines of length H, ticks pointing to negative y, labels in a
    // box centred on the tick, 25 pixels above the edge (origin y = -tickY - tickY * 4).
    for (int i = 0; i < nXDrawn; ++i) {
        const FLOAT x = static_cast<FLOAT>(i) * pX;
        if (x > W || !HasIntegerLabel(x))
            continue;

        pRenderTarget->DrawLine(D2D1::Point2F(x, 0.0f), D2D1::Point2F(x, H),
                                i == 0 ? pBlackBrush : pGridBrush, sw, NULL);
        pRenderTarget->DrawLine(D2D1::Point2F(x, 0.0f), D2D1::Point2F(x, -tickY), pBlackBrush, sw,
                                NULL);

        IDWriteTextLayout* pLayout = NULL;
        CreateLabelLayout(m_pDWriteFactory, pTextFormat, x, boxW, tickY, &pLayout);
        if (pLayout == NULL)
            continue;
        pLayout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
        const FLOAT originX = x - half;
        pRenderTarget->DrawTextLayout(D2D1::Point2F(originX, xLabelTop), pLayout, pBlackBrush,
                                      D2D1_DRAW_TEXT_OPTIONS_NONE);
        SafeRelease(&pLayout);
    }

    // Y ruler: horizontal grid lines of length W, ticks pointing to negative x, labels in a
    // box that ends at the tick's outer end, from 7.5 to 2.5 pixels above the tick.
    for (int j = 0; j < nYDrawn; ++j) {
        const FLOAT y = static_cast<FLOAT>(j) * pY;
        if (y > H || !HasIntegerLabel(y))
            continue;

        pRenderTarget->DrawLine(D2D1::Point2F(0.0f, y), D2D1::Point2F(W, y),
                                j == 0 ? pBlackBrush : pGridBrush, sw, NULL);
        pRenderTarget->DrawLine(D2D1::Point2F(0.0f, y), D2D1::Point2F(-tickX, y), pBlackBrush, sw,
                                NULL);

        IDWriteTextLayout* pLayout = NULL;
        CreateLabelLayout(m_pDWriteFactory, pTextFormat, y, boxW, tickY, &pLayout);
        if (pLayout == NULL)
            continue;
        pLayout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
        const FLOAT originY = y - labelTickY;
        pRenderTarget->DrawTextLayout(D2D1::Point2F(yLabelLeft, originY), pLayout, pBlackBrush,
                                      D2D1_DRAW_TEXT_OPTIONS_NONE);
        SafeRelease(&pLayout);
    }

    SafeRelease(&pTextFormat);
    SafeRelease(&pBlackBrush);
    SafeRelease(&pGridBrush);
}
