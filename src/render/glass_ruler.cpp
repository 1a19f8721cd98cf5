// The glass rulers: a grid line across the plate, a tick outside its edge and a label at
// every multiple of the ruler pitch, along X on the edge y = 0 and along Y on x = 0.
//
// All arithmetic is single precision, one operation per statement in the order given, so
// that positions and sizes are the same float values on every compiler (the library is
// built without floating-point contraction). Only the tests of what the target can show,
// which decide what is drawn and never change a drawn value, are in double precision.
#include "render/render.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Each ruler draws at most this many positions that its target can show, the lowest
// first, so that a pitch tiny against the view cannot stall a paint: beyond that number
// the positions lie closer than a pixel apart on any screen, and the ruler is no longer
// readable anyway. Positions the target cannot show cost nothing, so a zoomed view shows
// the positions it holds wherever they lie on the plate.
const int kMaxRulerPositions = 10000;
// Each ruler tests at most this many positions that its target might show, a bound for
// targets whose transform cannot be inverted (or views whose every position lies just
// beyond the target); each test is a few multiplications.
const int kMaxRulerTries = 1000000;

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

// The number of positions on a ruler of the given size and pitch: one more than size /
// pitch taken to the nearest integer. A quotient that has no integer gives a negative
// count, so the ruler has no positions.
int RulerPositionCount(FLOAT fSize, FLOAT fPitch) {
    FLOAT fQuotient = fSize / fPitch;
    FLOAT fRounded = fQuotient + 0.5f;
    int nTruncated = TruncateToInt(fRounded);
    if (nTruncated == INT_MAX)
        return INT_MAX;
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

// How far the ink of a label can reach beyond its layout box, in font sizes. A label has
// at most eleven characters; each advances less than one font size, and wrapped one to a
// line they stack less than 1.5 font sizes each. Centred text wider than its box overhangs
// both sides equally, and no glyph of a digit or minus sign reaches more than half a font
// size beyond its cell.
const double kLabelReachAcross = 12.0;
const double kLabelReachAbove = 1.0;
const double kLabelReachBelow = 17.0;

// Device-independent pixels around the target within which an element still counts as
// meeting it: antialiasing spreads an edge by at most half a pixel.
const double kEdgeMargin = 1.0;

// A label whose font size on the target exceeds this many times the target's larger side
// is left out: no glyph of it can be read there, since the target shows at most a small
// piece of a single glyph, and filling such outlines is what made those paints slow.
const double kMaxGlyphToTarget = 4.0;

// What the target of one ruler call can show: its surface in DIPs, seen through its
// current transform. Elements whose box misses that surface are left out, so that the cost
// of a build follows what the target shows, not how many positions the rulers have. When
// the transform or the size is not finite, or the size is empty, nothing is left out.
class RulerReach {
public:
    explicit RulerReach(ID2D1RenderTarget* pRenderTarget) {
        D2D1_MATRIX_3X2_F mat;
        pRenderTarget->GetTransform(&mat);
        const D2D1_SIZE_F szTarget = pRenderTarget->GetSize();
        // Kept in double precision, where products of any two floats are finite.
        m_11 = mat._11;
        m_12 = mat._12;
        m_21 = mat._21;
        m_22 = mat._22;
        m_31 = mat._31;
        m_32 = mat._32;
        m_width = szTarget.width;
        m_height = szTarget.height;
        const double values[] = {m_11, m_12, m_21, m_22, m_31, m_32, m_width, m_height};
        m_bKnown = m_width > 0.0 && m_height > 0.0;
        for (double value : values)
            m_bKnown = m_bKnown && std::isfinite(value);
    }

    // Whether the box (x0, y0) to (x1, y1) in user units, in either order, can put ink on
    // the target. A box with a coordinate that is not a number counts as meeting it.
    bool Meets(double x0, double y0, double x1, double y1) const {
        if (!m_bKnown)
            return true;
        const double xs[] = {x0, x1};
        const double ys[] = {y0, y1};
        double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
        for (double x : xs) {
            for (double y : ys) {
                const double dx = x * m_11 + y * m_21 + m_31;
                const double dy = x * m_12 + y * m_22 + m_32;
                if (std::isnan(dx) || std::isnan(dy))
                    return true;
                left = (std::min)(left, dx);
                right = (std::max)(right, dx);
                top = (std::min)(top, dy);
                bottom = (std::max)(bottom, dy);
            }
        }
        return right >= -kEdgeMargin && left <= m_width + kEdgeMargin && bottom >= -kEdgeMargin &&
               top <= m_height + kEdgeMargin;
    }

    // The range of user-space x (bAlongX) or y that the target shows, widened by fReach:
    // every element that lies within fReach of a position along that axis and meets the
    // target has its position in [*pLow, *pHigh]. False when it cannot be told (the
    // transform cannot be inverted, or a value is not finite).
    bool AxisRange(bool bAlongX, double fReach, double* pLow, double* pHigh) const {
        const double det = m_11 * m_22 - m_12 * m_21;
        if (!m_bKnown || det == 0.0 || !std::isfinite(det) || !std::isfinite(fReach))
            return false;
        const double xs[] = {-kEdgeMargin, m_width + kEdgeMargin};
        const double ys[] = {-kEdgeMargin, m_height + kEdgeMargin};
        double low = HUGE_VAL, high = -HUGE_VAL;
        for (double dx : xs) {
            for (double dy : ys) {
                // The inverse of the row-vector mapping, corner by corner.
                const double u = dx - m_31;
                const double v = dy - m_32;
                const double value =
                    bAlongX ? (u * m_22 - v * m_21) / det : (v * m_11 - u * m_12) / det;
                low = (std::min)(low, value);
                high = (std::max)(high, value);
            }
        }
        *pLow = low - fReach;
        *pHigh = high + fReach;
        return std::isfinite(*pLow) && std::isfinite(*pHigh);
    }

    // Whether text of the given font size, in user units, is far larger than the target
    // in every direction (the transform's smaller stretch, taken from below).
    bool GlyphsFarLarger(double fFontSize) const {
        if (!m_bKnown)
            return false;
        const double det = m_11 * m_22 - m_12 * m_21;
        const double norm = std::sqrt(m_11 * m_11 + m_12 * m_12 + m_21 * m_21 + m_22 * m_22);
        if (!(norm > 0.0) || !std::isfinite(det / norm))
            return false;
        const double fSmallerStretch = std::fabs(det) / norm;
        return fFontSize * fSmallerStretch > kMaxGlyphToTarget * (std::max)(m_width, m_height);
    }

private:
    double m_11, m_12, m_21, m_22, m_31, m_32; // the transform
    double m_width;
    double m_height;
    bool m_bKnown;
};

// The first and last index of the positions i * fPitch (i from 0 to nCount - 1) that can
// hold an element the target shows, given how far an element reaches from its position
// along the ruler's axis. Without a range the target can tell, every index. The bounds are
// widened by more than float rounding can move a position.
void RulerIndexRange(const RulerReach& reach, bool bAlongX, double fReach, FLOAT fPitch, int nCount,
                     int* pFirst, int* pLast) {
    *pFirst = 0;
    *pLast = nCount - 1;
    double low = 0.0, high = 0.0;
    if (nCount <= 0 || !reach.AxisRange(bAlongX, fReach, &low, &high) || !(fPitch != 0.0f))
        return;
    const double a = low / fPitch;
    const double b = high / fPitch;
    double first = std::floor((std::min)(a, b));
    double last = std::ceil((std::max)(a, b));
    first -= 2.0 + std::fabs(first) * 1e-6;
    last += 2.0 + std::fabs(last) * 1e-6;
    if (!(first == first) || !(last == last))
        return;
    if (first > *pFirst)
        *pFirst = first < static_cast<double>(nCount) ? static_cast<int>(first) : nCount;
    if (last < *pLast)
        *pLast = last >= 0.0 ? static_cast<int>(last) : -1;
}

// Whether a line from (x0, y0) to (x1, y1) of the given stroke width can put ink on the
// target: its box, widened by half the stroke on every side (flat or square caps alike).
bool LineMeets(const RulerReach& reach, FLOAT x0, FLOAT y0, FLOAT x1, FLOAT y1, FLOAT fWidth) {
    const double d = std::fabs(static_cast<double>(fWidth)) / 2.0;
    return reach.Meets((std::min<double>)(x0, x1) - d, (std::min<double>)(y0, y1) - d,
                       (std::max<double>)(x0, x1) + d, (std::max<double>)(y0, y1) + d);
}

// Whether a label laid out in a box of the given size at the given origin can put ink on
// the target.
bool LabelMeets(const RulerReach& reach, FLOAT originX, FLOAT originY, FLOAT fBoxWidth,
                FLOAT fBoxHeight) {
    const double across = kLabelReachAcross * kLabelFontSize;
    return reach.Meets(originX - across, originY - kLabelReachAbove * kLabelFontSize,
                       originX + fBoxWidth + across,
                       originY + fBoxHeight + kLabelReachBelow * kLabelFontSize);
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

    // A length that is not finite (a huge or NaN line width, or a scale too small for the
    // lengths) leaves out what depends on it and nothing else, as the other builders do:
    // the lines of both rulers when their width is not finite, the ticks of a ruler when
    // their length is not, the labels when their box or origin offsets are not. The
    // positions themselves are finite (they lie within the plate and have an integer
    // label), and so are the lines and label origins made of them and these values.
    const bool bLines = std::isfinite(sw);
    const bool bTicksX = bLines && std::isfinite(tickY);
    const bool bTicksY = bLines && std::isfinite(tickX);
    const FLOAT labelLengths[] = {half, boxW, tickX, tickY, xLabelTop, yLabelLeft, labelTickY};
    bool bLabels = true;
    for (FLOAT fLength : labelLengths)
        bLabels = bLabels && std::isfinite(fLength);
    if (!bLines && !bLabels) {
        SafeRelease(&pBlackBrush);
        SafeRelease(&pGridBrush);
        return;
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

    // What the target shows: lines and labels that cannot put ink on it are left out, and
    // so are labels whose glyphs are far larger than it. Only the positions whose elements
    // can reach the target are tried: an element lies, along the ruler's axis, within half
    // a stroke (lines) or a label box with its glyphs' reach (labels) of its position.
    const RulerReach reach(pRenderTarget);
    const bool bLabelsSeen = bLabels && !reach.GlyphsFarLarger(kLabelFontSize);
    const double fLineReach = bLines ? std::fabs(static_cast<double>(sw)) / 2.0 : 0.0;
    const double fLabelReach = bLabelsSeen ? static_cast<double>(boxW) + tickX + tickY +
                                                 labelTickY + kLabelReachBelow * kLabelFontSize
                                           : 0.0;
    const double fAxisReach = (std::max)(fLineReach, fLabelReach);
    int iFirst = 0, iLast = -1, jFirst = 0, jLast = -1;
    RulerIndexRange(reach, true, fAxisReach, pX, nXDrawn, &iFirst, &iLast);
    RulerIndexRange(reach, false, fAxisReach, pY, nYDrawn, &jFirst, &jLast);

    // A line or tick that covers the whole target hides everything drawn before it, which
    // is then not drawn: from the last such position of a ruler on, and the whole X ruler
    // under such a position of the Y ruler, drawn after it. Lines as wide as the target
    // would otherwise each be filled over the whole target, ten thousand times.
    D2D1_MATRIX_3X2_F matView;
    pRenderTarget->GetTransform(&matView);
    const D2D1_SIZE_F szTarget = pRenderTarget->GetSize();
    bool bXTickCovers = false, bYTickCovers = false;
    const int iCover =
        bLines ? LastCoveringPosition(matView, szTarget, true, pX, W, true, H,
                                      bTicksX ? tickY : NAN, sw, iFirst, iLast, &bXTickCovers)
               : -1;
    const int jCover =
        bLines ? LastCoveringPosition(matView, szTarget, false, pY, H, true, W,
                                      bTicksY ? tickX : NAN, sw, jFirst, jLast, &bYTickCovers)
               : -1;
    if (jCover >= 0) {
        iFirst = 0;
        iLast = -1;
        jFirst = jCover;
    } else if (iCover >= 0) {
        iFirst = iCover;
    }

    // X ruler: vertical grid lines of length H, ticks pointing to negative y, labels in a
    // box centred on the tick, 25 pixels above the edge (origin y = -tickY - tickY * 4).
    int nShown = 0;
    for (int i = iFirst; i <= iLast && i - iFirst < kMaxRulerTries && nShown < kMaxRulerPositions;
         ++i) {
        const FLOAT x = static_cast<FLOAT>(i) * pX;
        if (x > W || !HasIntegerLabel(x))
            continue;

        const FLOAT originX = x - half;
        const bool bLine =
            bLines && !(i == iCover && bXTickCovers) && LineMeets(reach, x, 0.0f, x, H, sw);
        const bool bTick = bTicksX && LineMeets(reach, x, 0.0f, x, -tickY, sw);
        const bool bLabel = bLabelsSeen && LabelMeets(reach, originX, xLabelTop, boxW, tickY);
        if (!bLine && !bTick && !bLabel)
            continue;
        ++nShown;

        if (bLine) {
            pRenderTarget->DrawLine(D2D1::Point2F(x, 0.0f), D2D1::Point2F(x, H),
                                    i == 0 ? pBlackBrush : pGridBrush, sw, NULL);
        }
        if (bTick) {
            pRenderTarget->DrawLine(D2D1::Point2F(x, 0.0f), D2D1::Point2F(x, -tickY), pBlackBrush,
                                    sw, NULL);
        }

        if (!bLabel)
            continue;
        IDWriteTextLayout* pLayout = NULL;
        CreateLabelLayout(m_pDWriteFactory, pTextFormat, x, boxW, tickY, &pLayout);
        if (pLayout == NULL)
            continue;
        pLayout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
        pRenderTarget->DrawTextLayout(D2D1::Point2F(originX, xLabelTop), pLayout, pBlackBrush,
                                      D2D1_DRAW_TEXT_OPTIONS_NONE);
        SafeRelease(&pLayout);
    }

    // Y ruler: horizontal grid lines of length W, ticks pointing to negative x, labels in a
    // box that ends at the tick's outer end, from 7.5 to 2.5 pixels above the tick.
    nShown = 0;
    for (int j = jFirst; j <= jLast && j - jFirst < kMaxRulerTries && nShown < kMaxRulerPositions;
         ++j) {
        const FLOAT y = static_cast<FLOAT>(j) * pY;
        if (y > H || !HasIntegerLabel(y))
            continue;

        const FLOAT originY = y - labelTickY;
        const bool bLine =
            bLines && !(j == jCover && bYTickCovers) && LineMeets(reach, 0.0f, y, W, y, sw);
        const bool bTick = bTicksY && LineMeets(reach, 0.0f, y, -tickX, y, sw);
        const bool bLabel = bLabelsSeen && LabelMeets(reach, yLabelLeft, originY, boxW, tickY);
        if (!bLine && !bTick && !bLabel)
            continue;
        ++nShown;

        if (bLine) {
            pRenderTarget->DrawLine(D2D1::Point2F(0.0f, y), D2D1::Point2F(W, y),
                                    j == 0 ? pBlackBrush : pGridBrush, sw, NULL);
        }
        if (bTick) {
            pRenderTarget->DrawLine(D2D1::Point2F(0.0f, y), D2D1::Point2F(-tickX, y), pBlackBrush,
                                    sw, NULL);
        }

        if (!bLabel)
            continue;
        IDWriteTextLayout* pLayout = NULL;
        CreateLabelLayout(m_pDWriteFactory, pTextFormat, y, boxW, tickY, &pLayout);
        if (pLayout == NULL)
            continue;
        pLayout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
        pRenderTarget->DrawTextLayout(D2D1::Point2F(yLabelLeft, originY), pLayout, pBlackBrush,
                                      D2D1_DRAW_TEXT_OPTIONS_NONE);
        SafeRelease(&pLayout);
    }

    SafeRelease(&pTextFormat);
    SafeRelease(&pBlackBrush);
    SafeRelease(&pGridBrush);
}
