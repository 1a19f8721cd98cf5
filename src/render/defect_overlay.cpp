// Drawn at every paint over the cached layers, so that changing them rebuilds nothing: the
// ring around the highlighted defect and the legend of the defect classes.
#include "render/render.h"

#include "defects/defect_set.h"
#include "raster/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

namespace {

// The ring: a dark band with a light line inside it, visible on any background, this far
// outside the mark. With the default 5-pixel mark at a pixel's centre the ring's radius is
// a whole number, so that both lines cover whole pixels.
const FLOAT kRingGap = 4.5f;
const FLOAT kRingDarkWidth = 3.0f;
const FLOAT kRingLightWidth = 1.0f;

// The legend: at most this many class rows (then one row that counts the rest), in the
// top-right corner of the client area.
const size_t kLegendRows = 12;
const FLOAT kLegendMargin = 8.0f;
const FLOAT kLegendPadding = 6.0f;
const FLOAT kLegendRowHeight = 16.0f;
const FLOAT kLegendSwatch = 10.0f;
const FLOAT kLegendFontSize = 12.0f;
const FLOAT kLegendMaxTextWidth = 260.0f;
const size_t kLegendNameLength = 40; // characters of a class name shown
const int kDensityRampSteps = 16;
const FLOAT kDensityRampWidth = 96.0f;

const WCHAR kLegendFamily[] = {'C', 'a', 'l', 'i', 'b', 'r', 'i', 0};
const WCHAR kLegendLocale[] = {'e', 'n', '-', 'u', 's', 0};

// WCHAR is wchar_t on Windows and a 16-bit type elsewhere.
typedef std::basic_string<WCHAR> WideString;

// A number in decimal. (snprintf rather than std::to_string, whose digit table would be a
// symbol that keeps the library from ever being unloaded.)
std::string Decimal(size_t n) {
    char sz[32];
    std::snprintf(sz, sizeof(sz), "%llu", static_cast<unsigned long long>(n));
    return sz;
}

// A count with thousands separated: 1,234,567.
std::string CountText(size_t n) {
    std::string digits = Decimal(n);
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

WideString Widen(const char* psz, size_t nMaxLength) {
    const int nWide = MultiByteToWideChar(CP_THREAD_ACP, 0, psz, -1, NULL, 0);
    if (nWide <= 1)
        return WideString();
    std::vector<WCHAR> vecWide(static_cast<size_t>(nWide));
    MultiByteToWideChar(CP_THREAD_ACP, 0, psz, -1, vecWide.data(), nWide);
    WideString str(vecWide.begin(), vecWide.end() - 1);
    if (str.size() > nMaxLength)
        str.resize(nMaxLength);
    return str;
}

struct LegendRow {
    WideString strText;
    UINT nColor;
    bool bSwatch;  // a class swatch leads the row
    bool bVisible; // the class is drawn (a hollow swatch otherwise)
    IDWriteTextLayout* pLayout;
};

void ReleaseRows(std::vector<LegendRow>& rows) {
    for (size_t i = 0; i < rows.size(); ++i)
        SafeRelease(&rows[i].pLayout);
}

LegendRow TextRow(const std::string& str, UINT nColor, bool bSwatch, bool bVisible) {
    LegendRow row = {Widen(str.c_str(), 2 * kLegendNameLength), nColor, bSwatch, bVisible, NULL};
    return row;
}

} // namespace

void DrawDefectRing(ID2D1RenderTarget* pRenderTarget, const CGlassDefectSet& defects, int nIndex,
                    const D2D1_MATRIX_3X2_F& matView, const D2D1_SIZE_F& szScale) {
    if (pRenderTarget == NULL || nIndex < 0 || static_cast<size_t>(nIndex) >= defects.Count())
        return;
    const CDrawData_Defect& d = *defects.At(static_cast<size_t>(nIndex));
    if (!IsUsableDefect(d) || !IsDrawableView(szScale, matView))
        return;

    ID2D1SolidColorBrush* pDark = NULL;
    ID2D1SolidColorBrush* pLight = NULL;
    if (pRenderTarget->CreateSolidColorBrush(D2D1::ColorF(0.1f, 0.1f, 0.1f, 1.0f), &pDark) !=
            S_OK ||
        pRenderTarget->CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), &pLight) !=
            S_OK) {
        SafeRelease(&pDark);
        SafeRelease(&pLight);
        return;
    }
    if (IsPointDefect(d)) {
        const DefectStyle style = ResolveDefectStyle(defects.Classes(), d.m_nClass);
        const D2D1_POINT_2F c = ViewPoint(matView, d.m_ptPos.x, d.m_ptPos.y);
        const FLOAT r = style.fMarkSize * 0.5f + kRingGap;
        pRenderTarget->DrawEllipse(D2D1::Ellipse(c, r, r), pDark, kRingDarkWidth);
        pRenderTarget->DrawEllipse(D2D1::Ellipse(c, r, r), pLight, kRingLightWidth);
    } else {
        const ClientBox box = SizedDefectBox(d, matView);
        const D2D1_RECT_F rc =
            D2D1::RectF(box.x0 - kRingGap, box.y0 - kRingGap, box.x1 + kRingGap, box.y1 + kRingGap);
        pRenderTarget->DrawRectangle(&rc, pDark, kRingDarkWidth, NULL);
        pRenderTarget->DrawRectangle(&rc, pLight, kRingLightWidth, NULL);
    }
    SafeRelease(&pDark);
    SafeRelease(&pLight);
}

namespace {

// What the legend's rows say: in density mode the ramp first, then every class present (at
// most kLegendRows of them, then a count of the rest). False when memory runs out.
bool LegendText(const CGlassDefectSet& defects, bool bDensity, UINT nDensityPeak,
                std::vector<LegendRow>& rows) {
    try {
        if (bDensity)
            rows.push_back(TextRow("1 to " + CountText((std::max<UINT>)(1, nDensityPeak)) +
                                       " per " + Decimal(GDM_DENSITY_CELL) + " x " +
                                       Decimal(GDM_DENSITY_CELL) + " px",
                                   0, false, true));
        const DefectClassCountList& counts = defects.ClassCounts();
        for (size_t k = 0; k < counts.size() && k < kLegendRows; ++k) {
            const UINT nClass = counts[k].first;
            const CDrawData_DefectClass* pStyle = FindDefectClass(defects.Classes(), nClass);
            const DefectStyle style = ResolveDefectStyle(defects.Classes(), nClass);
            std::string strName = pStyle != NULL ? static_cast<LPCSTR>(pStyle->m_strName) : "";
            if (strName.empty())
                strName = "Class " + Decimal(nClass);
            LegendRow row = TextRow(strName, style.nColor, true, style.bVisible);
            if (row.strText.size() > kLegendNameLength)
                row.strText.resize(kLegendNameLength);
            row.strText += Widen(("  " + CountText(counts[k].second)).c_str(), 32);
            rows.push_back(row);
        }
        if (counts.size() > kLegendRows)
            rows.push_back(TextRow("+ " + CountText(counts.size() - kLegendRows) + " more classes",
                                   0, false, true));
        if (counts.empty())
            rows.push_back(TextRow("No defects", 0, false, true));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Lays the rows out and gives the widest; a row that cannot be laid out is left out.
FLOAT LayOutRows(IDWriteFactory* pDWriteFactory, IDWriteTextFormat* pFormat,
                 std::vector<LegendRow>& rows) {
    FLOAT fTextWidth = 0.0f;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (pDWriteFactory->CreateTextLayout(
                rows[i].strText.c_str(), static_cast<UINT32>(rows[i].strText.size()), pFormat,
                kLegendMaxTextWidth, kLegendRowHeight, &rows[i].pLayout) != S_OK) {
            SafeRelease(&rows[i].pLayout);
            continue;
        }
        DWRITE_TEXT_METRICS metrics;
        if (rows[i].pLayout->GetMetrics(&metrics) == S_OK)
            fTextWidth = (std::max)(fTextWidth, (std::min)(kLegendMaxTextWidth, metrics.width));
    }
    return fTextWidth;
}

// The density ramp from one defect to the most, low to high from left to right, in the row
// whose text starts at (x, y).
void DrawDensityRamp(ID2D1RenderTarget* pRenderTarget, ID2D1SolidColorBrush* pBrush, FLOAT x,
                     FLOAT y) {
    const FLOAT fStep = kDensityRampWidth / kDensityRampSteps;
    for (int k = 0; k < kDensityRampSteps; ++k) {
        const UINT nColor = DensityRampColor(static_cast<float>(k) / (kDensityRampSteps - 1));
        pBrush->SetColor(CDrawData::ConvertColor(nColor, 1.0f));
        const FLOAT x0 = x + fStep * static_cast<FLOAT>(k);
        const D2D1_RECT_F rc = D2D1::RectF(x0, y + 3.0f, x0 + fStep, y + kLegendRowHeight - 3.0f);
        pRenderTarget->FillRectangle(&rc, pBrush);
    }
}

// One row: its swatch at x (hollow for an invisible class), its text at xText.
void DrawLegendRow(ID2D1RenderTarget* pRenderTarget, ID2D1SolidColorBrush* pBrush,
                   const LegendRow& row, FLOAT x, FLOAT xText, FLOAT y) {
    if (row.bSwatch) {
        const FLOAT fSwatchTop = y + (kLegendRowHeight - kLegendSwatch) * 0.5f;
        const D2D1_RECT_F rc =
            D2D1::RectF(x, fSwatchTop, x + kLegendSwatch, fSwatchTop + kLegendSwatch);
        pBrush->SetColor(CDrawData::ConvertColor(row.nColor, 1.0f));
        if (row.bVisible) {
            pRenderTarget->FillRectangle(&rc, pBrush);
        } else {
            const D2D1_RECT_F rcHollow =
                D2D1::RectF(rc.left + 0.5f, rc.top + 0.5f, rc.right - 0.5f, rc.bottom - 0.5f);
            pRenderTarget->DrawRectangle(&rcHollow, pBrush, 1.0f, NULL);
        }
    }
    if (row.pLayout != NULL) {
        const FLOAT fGrey = row.bVisible ? 0.0f : 0.55f;
        pBrush->SetColor(D2D1::ColorF(fGrey, fGrey, fGrey, 1.0f));
        pRenderTarget->DrawTextLayout(D2D1::Point2F(xText, y), row.pLayout, pBrush,
                                      D2D1_DRAW_TEXT_OPTIONS_NONE);
    }
}

} // namespace

void DrawClassLegend(ID2D1RenderTarget* pRenderTarget, IDWriteFactory* pDWriteFactory,
                     const CGlassDefectSet& defects, bool bDensity, UINT nDensityPeak,
                     FLOAT fClientWidth) {
    if (pRenderTarget == NULL || pDWriteFactory == NULL)
        return;

    std::vector<LegendRow> rows;
    if (!LegendText(defects, bDensity, nDensityPeak, rows))
        return;
    IDWriteTextFormat* pFormat = NULL;
    ID2D1SolidColorBrush* pBrush = NULL;
    if (pDWriteFactory->CreateTextFormat(kLegendFamily, NULL, DWRITE_FONT_WEIGHT_NORMAL,
                                         DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                         kLegendFontSize, kLegendLocale, &pFormat) != S_OK ||
        pRenderTarget->CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.88f), &pBrush) !=
            S_OK) {
        SafeRelease(&pFormat);
        SafeRelease(&pBrush);
        return;
    }
    const FLOAT fTextWidth = LayOutRows(pDWriteFactory, pFormat, rows);

    const FLOAT fLead = kLegendSwatch + kLegendPadding;
    // Whole pixels, so that the box, its border and the swatches are crisp.
    const FLOAT fWidth = kLegendPadding + fLead +
                         (std::max)(fTextWidth, bDensity ? kDensityRampWidth : 0.0f) +
                         kLegendPadding;
    const FLOAT fRows = static_cast<FLOAT>(rows.size()) + (bDensity ? 1.0f : 0.0f);
    const FLOAT fHeight = kLegendPadding * 2.0f + kLegendRowHeight * fRows;
    const FLOAT fLeft = std::floor(fClientWidth - kLegendMargin - std::ceil(fWidth));
    const FLOAT fTop = kLegendMargin;
    const FLOAT fRight = fLeft + std::ceil(fWidth), fBottom = fTop + fHeight;

    const D2D1_RECT_F rcBack = D2D1::RectF(fLeft, fTop, fRight, fBottom);
    pRenderTarget->FillRectangle(&rcBack, pBrush);
    pBrush->SetColor(D2D1::ColorF(0.4f, 0.4f, 0.4f, 1.0f));
    const D2D1_RECT_F rcBorder =
        D2D1::RectF(fLeft + 0.5f, fTop + 0.5f, fRight - 0.5f, fBottom - 0.5f);
    pRenderTarget->DrawRectangle(&rcBorder, pBrush, 1.0f, NULL);

    FLOAT y = fTop + kLegendPadding;
    if (bDensity) {
        DrawDensityRamp(pRenderTarget, pBrush, fLeft + kLegendPadding + fLead, y);
        y += kLegendRowHeight;
    }
    for (size_t i = 0; i < rows.size(); ++i, y += kLegendRowHeight)
        DrawLegendRow(pRenderTarget, pBrush, rows[i], fLeft + kLegendPadding,
                      fLeft + kLegendPadding + fLead, y);

    ReleaseRows(rows);
    SafeRelease(&pFormat);
    SafeRelease(&pBrush);
}
