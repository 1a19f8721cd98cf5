// The readable ruler style: the grid lines and ticks of the classic rulers, with labels a
// person can read at every origin corner and zoom: upright, of a fixed size in DIPs, with
// the exact decimal value, thinned out in a regular pattern where they would overlap, and
// kept inside the client area.
//
// Where the labels are drawn. Not in the glass layer with the lines: held along the client's
// edge while the plate edge is outside it, they lie over the plate, where the cell and defect
// layers would cover them. They have a layer of their own, drawn over those, and cached like
// them, so that a paint without a view change still costs one bitmap draw per layer. That
// is sound because every view change, a pan included, releases the layers: labels placed for
// the view of the build stay where they belong until the next change rebuilds them. The
// layer has the client's own pixels (text needs no supersampling), and the labels are drawn
// in its DIPs, which are the client's, under the identity transform, at whole pixels, so
// that their glyphs are upright, crisp and of one size whatever the view's scale, mirroring
// and position.
#include "render/render.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

namespace {

// Each ruler draws at most this many of the positions the client shows, lowest first, as
// the classic rulers do: a tiny pitch cannot stall a paint, and no client shows more grid
// lines than that apart.
const int kMaxVisiblePositions = 10000;

const WCHAR kLabelFamily[] = {'C', 'a', 'l', 'i', 'b', 'r', 'i', 0};
const WCHAR kLabelLocale[] = {'e', 'n', '-', 'u', 's', 0};

// Distances in DIPs: between a tick's outer end and its label, and between a label and the
// client's edge (where the control's frame is drawn).
const FLOAT kTickGap = 2.0f;
const FLOAT kEdgeMargin = 2.0f;
// The least room between two neighbouring labels, in ems of the label font: across the
// X ruler's labels (side by side) and between the Y ruler's (one above the other).
const FLOAT kSideBySideGap = 0.5f;
const FLOAT kStackedGap = 0.1f;
// Lower bounds of a label's extent in ems, to skip at once a thinning step whose labels
// could not fit: one digit is about half an em wide, and a line at least an em high.
const FLOAT kLeastLabelWidth = 0.4f;
const FLOAT kLeastLabelHeight = 1.0f;

// The longest label: a float's largest value has 39 digits, and three decimals follow.
const int kMaxLabelLength = 48;

// The range of indices i whose positions i * pitch lie on the plate (0 to size) and at
// client coordinates scale * position + offset within [lo, hi], widened by one index on
// each side for the rounding of the float products (each position is tested again where it
// is used). False when no position can be there.
bool PositionRange(FLOAT size, FLOAT pitch, FLOAT scale, FLOAT offset, FLOAT lo, FLOAT hi,
                   int& first, int& last) {
    if (!(pitch > 0.0f) || !std::isfinite(pitch) || !(size >= 0.0f) || !std::isfinite(size) ||
        scale == 0.0f)
        return false;
    double g0 = (static_cast<double>(lo) - offset) / scale;
    double g1 = (static_cast<double>(hi) - offset) / scale;
    if (g0 > g1)
        std::swap(g0, g1);
    g0 = (std::max)(g0, 0.0);
    g1 = (std::min)(g1, static_cast<double>(size));
    if (!(g0 <= g1))
        return false;
    const double i0 = (std::max)(0.0, std::ceil(g0 / pitch) - 1.0);
    double i1 = std::floor(g1 / pitch) + 1.0;
    if (!(i0 < static_cast<double>(INT_MAX - kMaxVisiblePositions)))
        return false;
    i1 = (std::min)(i1, i0 + (kMaxVisiblePositions - 1));
    first = static_cast<int>(i0);
    last = static_cast<int>(i1);
    return true;
}

// One ruler as its labels see it, in client DIPs. "Along" is the ruler's direction (client
// x for the X ruler), "across" the other one.
struct LabelAxis {
    FLOAT size, pitch;   // the plate's extent and the pitch along the ruler, glass units
    FLOAT scale, offset; // a position lies at scale * position + offset along
    FLOAT edge;          // where the plate edge that carries the ruler lies across
    bool bOutwardLess;   // the labels lie on the side of smaller coordinates across
    FLOAT tick;          // the ticks' length on the client
    FLOAT along, across; // the client's extent along and across
    bool bVertical;      // the Y ruler: along is client y
    FLOAT gap;           // the least room between neighbouring labels
    FLOAT leastExtent;   // a lower bound of any label's extent along
};

struct PlacedLabel {
    IDWriteTextLayout* pLayout;
    D2D1_RECT_F rc;       // the label's box on the client
    D2D1_POINT_2F origin; // where the layout is drawn
    FLOAT centre;         // its position along
    FLOAT extent;         // its length along
};

void ReleaseLabels(std::vector<PlacedLabel>& labels) {
    for (PlacedLabel& label : labels)
        SafeRelease(&label.pLayout);
    labels.clear();
}

// Lays out the label of one position and places its box: centred on the position along the
// ruler, beyond the tick across it, and held inside the client area across (so that the
// labels stay along the nearest client edge when the plate edge is outside). False, with
// nothing kept, when the layout cannot be made or the box does not fit along.
bool PlaceLabel(IDWriteFactory* pFactory, IDWriteTextFormat* pFormat, const LabelAxis& axis,
                FLOAT fPosition, FLOAT fCentre, PlacedLabel& label) {
    WCHAR text[kMaxLabelLength + 8];
    const UINT32 nLength = FormatGlassValue(fPosition, text);
    if (nLength == 0)
        return false;
    const FLOAT fFontSize = pFormat->GetFontSize();
    IDWriteTextLayout* pLayout = NULL;
    if (pFactory->CreateTextLayout(text, nLength, pFormat, fFontSize * kMaxLabelLength,
                                   fFontSize * 2.0f, &pLayout) != S_OK) {
        SafeRelease(&pLayout);
        return false;
    }
    DWRITE_TEXT_METRICS metrics;
    if (pLayout->GetMetrics(&metrics) != S_OK || !std::isfinite(metrics.width) ||
        !std::isfinite(metrics.height)) {
        SafeRelease(&pLayout);
        return false;
    }

    const FLOAT alongLength = axis.bVertical ? metrics.height : metrics.width;
    const FLOAT acrossLength = axis.bVertical ? metrics.width : metrics.height;
    const FLOAT alongStart = fCentre - alongLength * 0.5f;
    const FLOAT acrossRoom = axis.across - kEdgeMargin - acrossLength;
    if (alongStart < kEdgeMargin || alongStart + alongLength > axis.along - kEdgeMargin ||
        acrossRoom < kEdgeMargin) {
        SafeRelease(&pLayout);
        return false;
    }
    FLOAT acrossStart = axis.bOutwardLess ? axis.edge - axis.tick - kTickGap - acrossLength
                                          : axis.edge + axis.tick + kTickGap;
    acrossStart = (std::min)((std::max)(acrossStart, kEdgeMargin), acrossRoom);
    // Whole pixels: every label's glyphs then fall on the pixel grid alike.
    acrossStart = std::floor(acrossStart + 0.5f);
    const FLOAT alongPixel = std::floor(alongStart + 0.5f);

    label.pLayout = pLayout;
    label.centre = fCentre;
    label.extent = alongLength;
    if (axis.bVertical)
        label.rc = D2D1::RectF(acrossStart, alongPixel, acrossStart + acrossLength,
                               alongPixel + alongLength);
    else
        label.rc = D2D1::RectF(alongPixel, acrossStart, alongPixel + alongLength,
                               acrossStart + acrossLength);
    label.origin = D2D1::Point2F(label.rc.left - metrics.left, label.rc.top - metrics.top);
    return true;
}

// The labels of one ruler: every k-th position (k = 1, 2, 5, 10, 20, 50 ...), counted from
// position 0, for the smallest k at which no two neighbouring labels come closer than the
// axis's gap. Grid lines keep every position; only labels are left out.
void PlaceLabels(IDWriteFactory* pFactory, IDWriteTextFormat* pFormat, const LabelAxis& axis,
                 std::vector<PlacedLabel>& labels) {
    int first = 0, last = -1;
    if (!PositionRange(axis.size, axis.pitch, axis.scale, axis.offset, 0.0f, axis.along, first,
                       last))
        return;
    const double spacing = std::fabs(static_cast<double>(axis.scale) * axis.pitch);
    static const int kSteps[] = {1, 2, 5};
    for (long long decade = 1;; decade *= 10) {
        for (int step : kSteps) {
            const long long k = step * decade;
            if (spacing * static_cast<double>(k) < axis.leastExtent + axis.gap &&
                k <= static_cast<long long>(last))
                continue;
            bool bFits = true;
            for (long long i = (first + k - 1) / k * k; i <= last && bFits; i += k) {
                const FLOAT fPosition = static_cast<FLOAT>(i) * axis.pitch;
                if (fPosition > axis.size)
                    break;
                const FLOAT fCentre = axis.scale * fPosition + axis.offset;
                if (!(fCentre >= 0.0f && fCentre <= axis.along))
                    continue;
                PlacedLabel label;
                if (!PlaceLabel(pFactory, pFormat, axis, fPosition, fCentre, label))
                    continue;
                if (!labels.empty()) {
                    const PlacedLabel& previous = labels.back();
                    const FLOAT room = std::fabs(fCentre - previous.centre) -
                                       (label.extent + previous.extent) * 0.5f;
                    // Each of the two may have moved by half a pixel to the grid.
                    if (room < axis.gap + 1.0f) {
                        SafeRelease(&label.pLayout);
                        bFits = false;
                        break;
                    }
                }
                labels.push_back(label);
            }
            // With k beyond the last position at most one label is left, which always fits.
            if (bFits || k > static_cast<long long>(last))
                return;
            ReleaseLabels(labels);
        }
    }
}

bool Intersect(const D2D1_RECT_F& a, const D2D1_RECT_F& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The lengths the rulers give in pixels, in glass units under a view of scale szScale: the
// Y ruler's ticks (along X), the X ruler's ticks (along Y) and every stroke's width (by
// the X scale, as the classic rulers have it). False when one of them is not finite.
bool RulerLengths(const CDrawData_Glass& glass, const D2D1_SIZE_F& szScale, FLOAT& tickX,
                  FLOAT& tickY, FLOAT& sw) {
    const FLOAT ax = std::fabs(szScale.width);
    const FLOAT ay = std::fabs(szScale.height);
    tickX = 5.0f / ax;
    tickY = 5.0f / ay;
    sw = glass.m_fRulerLineWidth / ax;
    return std::isfinite(tickX) && std::isfinite(tickY) && std::isfinite(sw) &&
           std::isfinite(glass.m_fGlassWidth) && std::isfinite(glass.m_fGlassHeight);
}

// A solid brush of the colour on the target, or null when it cannot be made.
ID2D1SolidColorBrush* MakeBrush(ID2D1RenderTarget* pRenderTarget, const D2D1_COLOR_F& color) {
    ID2D1SolidColorBrush* pBrush = NULL;
    if (pRenderTarget->CreateSolidColorBrush(color, &pBrush) != S_OK)
        SafeRelease(&pBrush);
    return pBrush;
}

bool IsFinite(const D2D1_MATRIX_3X2_F& m) {
    return std::isfinite(m._11) && std::isfinite(m._12) && std::isfinite(m._21) &&
           std::isfinite(m._22) && std::isfinite(m._31) && std::isfinite(m._32);
}

} // namespace

// The decimal text of a position as a person writes it: the shortest form with at most
// three decimals (487.5, 0.25, 1850000), no group separators, whatever the locale.
UINT32 FormatGlassValue(FLOAT fValue, WCHAR* pText) {
    char text[kMaxLabelLength + 8];
    int n = 0;
    double d = fValue;
    const bool bNegative = d < 0.0;
    if (bNegative)
        d = -d;
    if (d < 1e15) {
        const unsigned long long nThousandths =
            static_cast<unsigned long long>(std::llround(d * 1000.0));
        unsigned long long nWhole = nThousandths / 1000;
        unsigned int nFraction = static_cast<unsigned int>(nThousandths % 1000);
        if (bNegative && nThousandths != 0)
            text[n++] = '-';
        char whole[24];
        int w = 0;
        do {
            whole[w++] = static_cast<char>('0' + nWhole % 10);
            nWhole /= 10;
        } while (nWhole != 0);
        while (w > 0)
            text[n++] = whole[--w];
        if (nFraction != 0) {
            text[n++] = '.';
            const char digits[3] = {static_cast<char>('0' + nFraction / 100),
                                    static_cast<char>('0' + nFraction / 10 % 10),
                                    static_cast<char>('0' + nFraction % 10)};
            int last = 2;
            while (digits[last] == '0')
                --last;
            for (int i = 0; i <= last; ++i)
                text[n++] = digits[i];
        }
    } else {
        // Beyond 10^15 a float is a whole number; "%.0f" writes it without a decimal point.
        n = std::snprintf(text, sizeof text, "%s%.0f", bNegative ? "-" : "", d);
        if (n < 0 || n > kMaxLabelLength)
            n = 0;
    }
    for (int i = 0; i < n; ++i)
        pText[i] = static_cast<WCHAR>(text[i]);
    pText[n] = 0;
    return static_cast<UINT32>(n);
}

// Labels about 80 to 150 pixels apart: with pitches of 1, 2 and 5 times a power of ten
// the steps are 2x and 2.5x, so some zooms land a little outside, on the nearer side.
const FLOAT kAutoPitchLeast = 80.0f;
const FLOAT kAutoPitchMost = 150.0f;

CDrawData_Glass RulerGlass(const CDrawData_Glass& glass, int nPitchMode,
                           const D2D1_SIZE_F& szScale) {
    CDrawData_Glass out = glass;
    if (nPitchMode != GDM_PITCH_AUTO)
        return out;
    const FLOAT fX = RoundGlassLength(szScale.width, kAutoPitchLeast, kAutoPitchMost);
    const FLOAT fY = RoundGlassLength(szScale.height, kAutoPitchLeast, kAutoPitchMost);
    // A view whose scale gives no length keeps the record's pitches.
    if (fX > 0.0f)
        out.m_fRulerPitchX = fX;
    if (fY > 0.0f)
        out.m_fRulerPitchY = fY;
    return out;
}

void CGlassDefectMap::UpdateReadableRuler(ID2D1RenderTarget* pRenderTarget,
                                          const CDrawData_Glass* pGlass,
                                          const D2D1_SIZE_F& szScale) {
    const FLOAT W = pGlass->m_fGlassWidth;
    const FLOAT H = pGlass->m_fGlassHeight;
    const FLOAT pX = pGlass->m_fRulerPitchX;
    const FLOAT pY = pGlass->m_fRulerPitchY;
    FLOAT tickX = 0, tickY = 0, sw = 0;
    D2D1_MATRIX_3X2_F view;
    pRenderTarget->GetTransform(&view);
    if (!RulerLengths(*pGlass, szScale, tickX, tickY, sw) || !IsFinite(view))
        return;

    ID2D1SolidColorBrush* pBlackBrush = MakeBrush(pRenderTarget, D2D1::ColorF(0, 0, 0, 1));
    if (pBlackBrush == NULL)
        return;
    // The grid lines take the plate's outline colour at full opacity.
    ID2D1SolidColorBrush* pGridBrush =
        MakeBrush(pRenderTarget, CDrawData::ConvertColor(pGlass->m_nLineColor, 1.0f));
    if (pGridBrush == NULL) {
        SafeRelease(&pBlackBrush);
        return;
    }

    // The positions that can show on the target (a line at its edge may still show half
    // its width), in the classic order: the X ruler's, then the Y ruler's, each grid line
    // followed by its tick. The grid keeps every position of the pitch.
    const D2D1_SIZE_F szTarget = pRenderTarget->GetSize();
    const FLOAT fLineMargin = std::fabs(sw * view._11) + std::fabs(sw * view._22) + 1.0f;
    int iFirst = 0, iLast = -1, jFirst = 0, jLast = -1;
    const bool bX = PositionRange(W, pX, view._11, view._31, -fLineMargin,
                                  szTarget.width + fLineMargin, iFirst, iLast);
    const bool bY = PositionRange(H, pY, view._22, view._32, -fLineMargin,
                                  szTarget.height + fLineMargin, jFirst, jLast);
    // A line or tick that covers the whole target hides everything drawn before it, as in
    // the classic rulers: from the last such position of a ruler on, and none of the X
    // ruler under such a position of the Y ruler.
    bool bXTickCovers = false, bYTickCovers = false;
    const int iCover = bX ? LastCoveringPosition(view, szTarget, true, pX, W, false, H, tickY,
                                                 sw, iFirst, iLast, &bXTickCovers)
                          : -1;
    const int jCover = bY ? LastCoveringPosition(view, szTarget, false, pY, H, false, W, tickX,
                                                 sw, jFirst, jLast, &bYTickCovers)
                          : -1;
    if (bX && jCover < 0) {
        for (int i = iCover >= 0 ? iCover : iFirst; i <= iLast; ++i) {
            const FLOAT x = static_cast<FLOAT>(i) * pX;
            if (x > W)
                break;
            if (!(i == iCover && bXTickCovers))
                pRenderTarget->DrawLine(D2D1::Point2F(x, 0.0f), D2D1::Point2F(x, H),
                                        i == 0 ? pBlackBrush : pGridBrush, sw, NULL);
            pRenderTarget->DrawLine(D2D1::Point2F(x, 0.0f), D2D1::Point2F(x, -tickY), pBlackBrush,
                                    sw, NULL);
        }
    }
    if (bY) {
        for (int j = jCover >= 0 ? jCover : jFirst; j <= jLast; ++j) {
            const FLOAT y = static_cast<FLOAT>(j) * pY;
            if (y > H)
                break;
            if (!(j == jCover && bYTickCovers))
                pRenderTarget->DrawLine(D2D1::Point2F(0.0f, y), D2D1::Point2F(W, y),
                                        j == 0 ? pBlackBrush : pGridBrush, sw, NULL);
            pRenderTarget->DrawLine(D2D1::Point2F(0.0f, y), D2D1::Point2F(-tickX, y), pBlackBrush,
                                    sw, NULL);
        }
    }

    SafeRelease(&pBlackBrush);
    SafeRelease(&pGridBrush);
}

void DrawRulerLabels(ID2D1RenderTarget* pRenderTarget, IDWriteFactory* pDWriteFactory,
                     const CDrawData_Glass* pGlass, const D2D1_SIZE_F& szScale,
                     const D2D1_MATRIX_3X2_F& matView, FLOAT fFontSize,
                     std::vector<D2D1_RECT_F>* pPlaced) {
    FLOAT tickX = 0, tickY = 0, sw = 0;
    if (!RulerLengths(*pGlass, szScale, tickX, tickY, sw) || !IsFinite(matView) ||
        pDWriteFactory == NULL)
        return;

    ID2D1SolidColorBrush* pBlackBrush = MakeBrush(pRenderTarget, D2D1::ColorF(0, 0, 0, 1));
    if (pBlackBrush == NULL)
        return;
    IDWriteTextFormat* pTextFormat = NULL;
    if (pDWriteFactory->CreateTextFormat(kLabelFamily, NULL, DWRITE_FONT_WEIGHT_NORMAL,
                                         DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                         fFontSize, kLabelLocale, &pTextFormat) != S_OK) {
        SafeRelease(&pTextFormat);
        SafeRelease(&pBlackBrush);
        return;
    }
    pTextFormat->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);

    // The X ruler lies on the plate edge y = 0, its labels beyond it on the side where
    // glass y is negative; the Y ruler likewise on x = 0.
    const D2D1_SIZE_F szTarget = pRenderTarget->GetSize();
    const LabelAxis xAxis = {pGlass->m_fGlassWidth,
                             pGlass->m_fRulerPitchX,
                             matView._11,
                             matView._31,
                             matView._32,
                             matView._22 > 0.0f,
                             std::fabs(tickY * matView._22),
                             szTarget.width,
                             szTarget.height,
                             false,
                             fFontSize * kSideBySideGap,
                             fFontSize * kLeastLabelWidth};
    const LabelAxis yAxis = {pGlass->m_fGlassHeight,
                             pGlass->m_fRulerPitchY,
                             matView._22,
                             matView._32,
                             matView._31,
                             matView._11 > 0.0f,
                             std::fabs(tickX * matView._11),
                             szTarget.height,
                             szTarget.width,
                             true,
                             fFontSize * kStackedGap,
                             fFontSize * kLeastLabelHeight};
    std::vector<PlacedLabel> xLabels, yLabels;
    PlaceLabels(pDWriteFactory, pTextFormat, yAxis, yLabels);
    PlaceLabels(pDWriteFactory, pTextFormat, xAxis, xLabels);

    // Where the two rulers' labels meet (near the origin corner, or both held along the
    // client's edges), the Y ruler's keep their place and the X ruler's give way.
    for (PlacedLabel& label : xLabels) {
        for (const PlacedLabel& other : yLabels) {
            if (Intersect(label.rc, other.rc)) {
                SafeRelease(&label.pLayout);
                break;
            }
        }
    }

    for (const std::vector<PlacedLabel>* pLabels : {&yLabels, &xLabels}) {
        for (const PlacedLabel& label : *pLabels) {
            if (label.pLayout == NULL)
                continue;
            pRenderTarget->DrawTextLayout(label.origin, label.pLayout, pBlackBrush,
                                          D2D1_DRAW_TEXT_OPTIONS_NONE);
            try {
                if (pPlaced != NULL)
                    pPlaced->push_back(label.rc);
            } catch (const std::bad_alloc&) {
                // The boxes only guide the legend's automatic corner.
                pPlaced->clear();
                pPlaced = NULL;
            }
        }
    }

    ReleaseLabels(xLabels);
    ReleaseLabels(yLabels);
    SafeRelease(&pTextFormat);
    SafeRelease(&pBlackBrush);
}
