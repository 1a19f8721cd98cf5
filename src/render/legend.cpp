// Drawn at every paint over the cached layers, so that changing them rebuilds nothing: the
// legend of the defect classes, in a corner of the client area, and the scale bar.
#include "render/render.h"

#include "defects/defect_set.h"
#include "raster/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

namespace {

// The legend: at most this many class rows (then one row that counts the rest), in a
// corner of the client area.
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
// Classic rulers draw their labels beside the plate's edges, in glass units: the automatic
// corner keeps this far from the plate's outline instead of looking for them.
const FLOAT kClassicLabelBand = 30.0f;

// The scale bar: 60 to 160 pixels long, its bar this thick, in a box in a corner.
const FLOAT kScaleBarLeast = 60.0f;
const FLOAT kScaleBarMost = 160.0f;
const FLOAT kScaleBarThickness = 4.0f;
const FLOAT kScaleBarPadding = 4.0f;

const WCHAR kLegendFamily[] = {'C', 'a', 'l', 'i', 'b', 'r', 'i', 0};
const WCHAR kLegendLocale[] = {'e', 'n', '-', 'u', 's', 0};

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

// The first nMaxLength characters of the text of nBytes bytes. Only the bytes that can
// hold them are converted (a character of the thread's code page takes at most four), so
// that a name of megabytes costs what its first characters cost.
LegendText Widen(const char* psz, size_t nBytes, size_t nMaxLength) {
    const size_t nTake = (std::min)(nBytes, 4 * nMaxLength + 4);
    if (nTake == 0)
        return LegendText();
    const int nWide =
        MultiByteToWideChar(CP_THREAD_ACP, 0, psz, static_cast<int>(nTake), NULL, 0);
    if (nWide <= 0)
        return LegendText();
    std::vector<WCHAR> vecWide(static_cast<size_t>(nWide));
    MultiByteToWideChar(CP_THREAD_ACP, 0, psz, static_cast<int>(nTake), vecWide.data(), nWide);
    LegendText str(vecWide.begin(), vecWide.end());
    if (str.size() > nMaxLength)
        str.resize(nMaxLength);
    return str;
}

LegendText Widen(const std::string& str, size_t nMaxLength) {
    return Widen(str.c_str(), str.size(), nMaxLength);
}

struct LegendRow {
    LegendText strText;
    UINT nColor;
    int nShape;    // the class's mark shape, or -1 for a row without a swatch
    bool bVisible; // the class is drawn (a hollow swatch otherwise)
    IDWriteTextLayout* pLayout;
    size_t nName; // the characters of strText that name the class (the count follows)
};

void ReleaseRows(std::vector<LegendRow>& rows) {
    for (size_t i = 0; i < rows.size(); ++i)
        SafeRelease(&rows[i].pLayout);
}

LegendRow TextRow(const std::string& str) {
    LegendRow row = {Widen(str, 2 * kLegendNameLength), 0, -1, true, NULL, 0};
    return row;
}

FLOAT Overlap(const D2D1_RECT_F& a, const D2D1_RECT_F& b) {
    const FLOAT w = (std::min)(a.right, b.right) - (std::max)(a.left, b.left);
    const FLOAT h = (std::min)(a.bottom, b.bottom) - (std::max)(a.top, b.top);
    return w > 0.0f && h > 0.0f ? w * h : 0.0f;
}

// The legend's box of fWidth x fHeight in a corner of the client (0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right), at whole pixels.
D2D1_RECT_F CornerBox(int nCorner, FLOAT fWidth, FLOAT fHeight, const D2D1_SIZE_F& szClient) {
    const bool bRight = nCorner == 1 || nCorner == 3, bBottom = nCorner >= 2;
    const FLOAT fLeft =
        bRight ? std::floor(szClient.width - kLegendMargin - fWidth) : kLegendMargin;
    const FLOAT fTop =
        bBottom ? std::floor(szClient.height - kLegendMargin - fHeight) : kLegendMargin;
    return D2D1::RectF(fLeft, fTop, fLeft + fWidth, fTop + fHeight);
}

// The corner (not nExcluded) whose box of fWidth x fHeight covers nothing to avoid and the
// least of the plate; where every corner covers something to avoid, the one that covers
// the least of it. Ties keep the order of kOrder.
int ChooseCorner(const OverlayPlace& place, FLOAT fWidth, FLOAT fHeight, int nExcluded,
                 const int (&kOrder)[4]) {
    std::vector<D2D1_RECT_F> avoid;
    if (place.pAvoid != NULL)
        avoid = *place.pAvoid;
    if (place.bClassicLabels) {
        // The classic labels lie in bands beside the plate's outline.
        const D2D1_RECT_F& p = place.rcPlate;
        const FLOAT b = kClassicLabelBand;
        avoid.push_back(D2D1::RectF(p.left - b, p.top - b, p.right + b, p.top));
        avoid.push_back(D2D1::RectF(p.left - b, p.bottom, p.right + b, p.bottom + b));
        avoid.push_back(D2D1::RectF(p.left - b, p.top, p.left, p.bottom));
        avoid.push_back(D2D1::RectF(p.right, p.top, p.right + b, p.bottom));
    }
    int nBest = -1;
    FLOAT fBestAvoid = 0.0f, fBestPlate = 0.0f;
    for (int k = 0; k < 4; ++k) {
        if (kOrder[k] == nExcluded)
            continue;
        const D2D1_RECT_F rc = CornerBox(kOrder[k], fWidth, fHeight, place.szClient);
        FLOAT fAvoid = 0.0f;
        for (size_t i = 0; i < avoid.size(); ++i)
            fAvoid += Overlap(rc, avoid[i]);
        const FLOAT fPlate = Overlap(rc, place.rcPlate);
        if (nBest < 0 || fAvoid < fBestAvoid || (fAvoid == fBestAvoid && fPlate < fBestPlate)) {
            nBest = kOrder[k];
            fBestAvoid = fAvoid;
            fBestPlate = fPlate;
        }
    }
    return nBest;
}

// A swatch in the class's shape, filled, or outlined for a class that is not drawn.
void DrawSwatch(ID2D1RenderTarget* pTarget, ID2D1Factory* pFactory, ID2D1SolidColorBrush* pBrush,
                const D2D1_RECT_F& rc, int nShape, bool bFilled) {
    const FLOAT cx = (rc.left + rc.right) * 0.5f, cy = (rc.top + rc.bottom) * 0.5f;
    const FLOAT h = (rc.right - rc.left) * 0.5f;
    const FLOAT fPen = 1.0f;
    if (nShape == kShapeCircle) {
        const D2D1_ELLIPSE e = D2D1::Ellipse(D2D1::Point2F(cx, cy), bFilled ? h : h - 0.5f,
                                             bFilled ? h : h - 0.5f);
        if (bFilled)
            pTarget->FillEllipse(&e, pBrush);
        else
            pTarget->DrawEllipse(&e, pBrush, fPen, NULL);
        return;
    }
    if (nShape == kShapeCross) {
        // Bars a third of the side thick, as the marks draw them.
        const FLOAT t = (std::max)(1.0f, std::floor(2.0f * h / 3.0f + 0.5f)) * 0.5f;
        const D2D1_RECT_F bars[2] = {D2D1::RectF(rc.left, cy - t, rc.right, cy + t),
                                     D2D1::RectF(cx - t, rc.top, cx + t, rc.bottom)};
        for (const D2D1_RECT_F& bar : bars) {
            if (bFilled)
                pTarget->FillRectangle(&bar, pBrush);
            else
                pTarget->DrawRectangle(&bar, pBrush, fPen, NULL);
        }
        return;
    }
    if ((nShape == kShapeDiamond || nShape == kShapeTriangle) && pFactory != NULL) {
        ID2D1PathGeometry* pGeometry = NULL;
        ID2D1GeometrySink* pSink = NULL;
        if (pFactory->CreatePathGeometry(&pGeometry) == S_OK && pGeometry->Open(&pSink) == S_OK) {
            if (nShape == kShapeDiamond) {
                pSink->BeginFigure(D2D1::Point2F(cx, rc.top), D2D1_FIGURE_BEGIN_FILLED);
                pSink->AddLine(D2D1::Point2F(rc.right, cy));
                pSink->AddLine(D2D1::Point2F(cx, rc.bottom));
                pSink->AddLine(D2D1::Point2F(rc.left, cy));
            } else {
                pSink->BeginFigure(D2D1::Point2F(cx, rc.top), D2D1_FIGURE_BEGIN_FILLED);
                pSink->AddLine(D2D1::Point2F(rc.right, rc.bottom));
                pSink->AddLine(D2D1::Point2F(rc.left, rc.bottom));
            }
            pSink->EndFigure(D2D1_FIGURE_END_CLOSED);
            if (pSink->Close() == S_OK) {
                if (bFilled)
                    pTarget->FillGeometry(pGeometry, pBrush, NULL);
                else
                    pTarget->DrawGeometry(pGeometry, pBrush, fPen, NULL);
            }
        }
        SafeRelease(&pSink);
        SafeRelease(&pGeometry);
        return;
    }
    if (bFilled) {
        pTarget->FillRectangle(&rc, pBrush);
    } else {
        const D2D1_RECT_F rcHollow =
            D2D1::RectF(rc.left + 0.5f, rc.top + 0.5f, rc.right - 0.5f, rc.bottom - 0.5f);
        pTarget->DrawRectangle(&rcHollow, pBrush, fPen, NULL);
    }
}

// What the legend's rows say: in density mode the ramp's range and what it counts per
// first, then every class present (at most kLegendRows of them, then a count of the rest),
// by the names the host set. False when memory runs out.
bool LegendRows(const LegendInputs& in, std::vector<LegendRow>& rows) {
    const CGlassDefectSet& defects = *in.pDefects;
    try {
        if (in.bDensity) {
            std::string strPer = Decimal(GDM_DENSITY_CELL) + " x " + Decimal(GDM_DENSITY_CELL) +
                                 " px";
            if (in.fDensityCell > 0.0f) {
                WCHAR text[64];
                const UINT32 n = FormatGlassValue(in.fDensityCell, text);
                const std::string strSide(text, text + n);
                strPer = strSide + " x " + strSide + " of glass";
            }
            rows.push_back(
                TextRow("1 to " + CountText((std::max<UINT>)(1, in.nDensityPeak)) + " per " +
                        strPer));
        }
        const DefectClassCountList& counts = defects.ClassCounts();
        for (size_t k = 0; k < counts.size() && k < kLegendRows; ++k) {
            const UINT nClass = counts[k].first;
            const DefectStyle style = ResolveDefectStyle(defects.Classes(), nClass);
            const LegendText* pName = in.pNames != NULL ? in.pNames->Find(nClass) : NULL;
            LegendRow row = {pName != NULL && !pName->empty()
                                 ? *pName
                                 : Widen("Class " + Decimal(nClass), kLegendNameLength),
                             style.nColor, style.nShape, style.bVisible, NULL, 0};
            row.nName = row.strText.size();
            row.strText += Widen("  " + CountText(counts[k].second), 32);
            rows.push_back(row);
        }
        if (counts.size() > kLegendRows)
            rows.push_back(TextRow("+ " + CountText(counts.size() - kLegendRows) + " more classes"));
        if (counts.empty())
            rows.push_back(TextRow("No defects"));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Whether a laid-out row stands on one line within the legend's widest text.
bool FitsRow(IDWriteTextLayout* pLayout, FLOAT& fWidth) {
    DWRITE_TEXT_METRICS metrics;
    if (pLayout->GetMetrics(&metrics) != S_OK)
        return true;
    fWidth = metrics.width;
    return metrics.width <= kLegendMaxTextWidth && metrics.height <= kLegendRowHeight;
}

// A class row whose name does not fit on its line: the longest start of the name that fits
// with an ellipsis and the count after it, found by halving (a few layouts, made only for
// such a row); the name's first character at the least.
void ShortenRow(IDWriteFactory* pDWriteFactory, IDWriteTextFormat* pFormat, LegendRow& row) {
    const WCHAR kEllipsis = 0x2026;
    const LegendText strCount = row.strText.substr(row.nName);
    size_t lo = 1, hi = row.nName - 1, best = 1;
    while (lo <= hi) {
        const size_t mid = (lo + hi) / 2;
        LegendText strTry = row.strText.substr(0, mid) + kEllipsis + strCount;
        IDWriteTextLayout* pTry = NULL;
        FLOAT fWidth = 0.0f;
        if (pDWriteFactory->CreateTextLayout(strTry.c_str(), static_cast<UINT32>(strTry.size()),
                                             pFormat, kLegendMaxTextWidth, kLegendRowHeight,
                                             &pTry) == S_OK &&
            FitsRow(pTry, fWidth)) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
        SafeRelease(&pTry);
    }
    LegendText strShort = row.strText.substr(0, best) + kEllipsis + strCount;
    IDWriteTextLayout* pShort = NULL;
    if (pDWriteFactory->CreateTextLayout(strShort.c_str(), static_cast<UINT32>(strShort.size()),
                                         pFormat, kLegendMaxTextWidth, kLegendRowHeight,
                                         &pShort) != S_OK) {
        SafeRelease(&pShort);
        return;
    }
    SafeRelease(&row.pLayout);
    row.pLayout = pShort;
    row.strText.swap(strShort);
    row.nName = best + 1;
}

// Lays the rows out and gives the widest; a row that cannot be laid out is left out, and a
// class's name too wide for its line is shortened, so that the legend draws at most what
// fits in it.
FLOAT LayOutRows(IDWriteFactory* pDWriteFactory, IDWriteTextFormat* pFormat,
                 const CLegendNames* pNames, std::vector<LegendRow>& rows) {
    FLOAT fTextWidth = 0.0f;
    for (size_t i = 0; i < rows.size(); ++i) {
        // A row an earlier paint shortened is laid out as it was shortened.
        const LegendText* pShort = pNames != NULL ? pNames->Shortened(rows[i].strText) : NULL;
        if (pShort != NULL) {
            try {
                rows[i].strText = *pShort;
                rows[i].nName = 0;
            } catch (const std::bad_alloc&) {
            }
        }
        if (pDWriteFactory->CreateTextLayout(
                rows[i].strText.c_str(), static_cast<UINT32>(rows[i].strText.size()), pFormat,
                kLegendMaxTextWidth, kLegendRowHeight, &rows[i].pLayout) != S_OK) {
            SafeRelease(&rows[i].pLayout);
            continue;
        }
        FLOAT fWidth = 0.0f;
        if (!FitsRow(rows[i].pLayout, fWidth) && rows[i].nName > 1) {
            try {
                const LegendText strRow = rows[i].strText;
                ShortenRow(pDWriteFactory, pFormat, rows[i]);
                if (pNames != NULL && rows[i].strText != strRow)
                    pNames->KeepShortened(strRow, rows[i].strText);
            } catch (const std::bad_alloc&) {
                // The row keeps the layout it has.
            }
            FitsRow(rows[i].pLayout, fWidth);
        }
        fTextWidth = (std::max)(fTextWidth, (std::min)(kLegendMaxTextWidth, fWidth));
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

// One row: its swatch at x in the class's shape (hollow for an invisible class), its text
// at xText.
void DrawLegendRow(ID2D1RenderTarget* pRenderTarget, ID2D1Factory* pD2DFactory,
                   ID2D1SolidColorBrush* pBrush, const LegendRow& row, FLOAT x, FLOAT xText,
                   FLOAT y) {
    if (row.nShape >= 0) {
        const FLOAT fSwatchTop = y + (kLegendRowHeight - kLegendSwatch) * 0.5f;
        const D2D1_RECT_F rc =
            D2D1::RectF(x, fSwatchTop, x + kLegendSwatch, fSwatchTop + kLegendSwatch);
        pBrush->SetColor(CDrawData::ConvertColor(row.nColor, 1.0f));
        DrawSwatch(pRenderTarget, pD2DFactory, pBrush, rc, row.nShape, row.bVisible);
    }
    if (row.pLayout != NULL) {
        const FLOAT fGrey = row.bVisible ? 0.0f : 0.55f;
        pBrush->SetColor(D2D1::ColorF(fGrey, fGrey, fGrey, 1.0f));
        pRenderTarget->DrawTextLayout(D2D1::Point2F(xText, y), row.pLayout, pBrush,
                                      D2D1_DRAW_TEXT_OPTIONS_NONE);
    }
}

} // namespace

bool CLegendNames::Set(UINT nClass, const CString& strName) {
    try {
        LegendText text = Widen(static_cast<LPCSTR>(strName),
                                static_cast<size_t>(strName.GetLength()), kLegendNameLength);
        std::vector<std::pair<UINT, LegendText>>::iterator it = std::lower_bound(
            m_vecText.begin(), m_vecText.end(), nClass,
            [](const std::pair<UINT, LegendText>& entry, UINT n) { return entry.first < n; });
        if (it != m_vecText.end() && it->first == nClass)
            it->second.swap(text);
        else
            m_vecText.insert(it, std::make_pair(nClass, text));
        m_vecShort.clear();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

const LegendText* CLegendNames::Shortened(const LegendText& strRow) const {
    for (size_t i = 0; i < m_vecShort.size(); ++i)
        if (m_vecShort[i].first == strRow)
            return &m_vecShort[i].second;
    return NULL;
}

void CLegendNames::KeepShortened(const LegendText& strRow, const LegendText& strShort) const {
    // The legend shows a dozen rows: more than that many kept means the counts moved on.
    if (m_vecShort.size() >= 4 * kLegendRows)
        m_vecShort.clear();
    m_vecShort.push_back(std::make_pair(strRow, strShort));
}

const LegendText* CLegendNames::Find(UINT nClass) const {
    std::vector<std::pair<UINT, LegendText>>::const_iterator it = std::lower_bound(
        m_vecText.begin(), m_vecText.end(), nClass,
        [](const std::pair<UINT, LegendText>& entry, UINT n) { return entry.first < n; });
    return it != m_vecText.end() && it->first == nClass ? &it->second : NULL;
}

FLOAT RoundGlassLength(FLOAT fPixelsPerUnit, FLOAT fLeast, FLOAT fMost) {
    const double scale = std::fabs(static_cast<double>(fPixelsPerUnit));
    if (!(scale > 0.0) || !std::isfinite(scale))
        return 0.0f;
    // The candidates about the middle of the range, 1, 2 and 5 in each decade; the one
    // nearest the range (by ratio) wins, the longer on a tie.
    const double target = std::sqrt(static_cast<double>(fLeast) * fMost) / scale;
    const double decade = std::pow(10.0, std::floor(std::log10(target)));
    double best = 0.0, bestMiss = HUGE_VAL;
    for (int e = -1; e <= 1; ++e) {
        for (double m : {1.0, 2.0, 5.0}) {
            const double length = m * decade * std::pow(10.0, e);
            const double pixels = length * scale;
            const double miss = pixels < fLeast  ? std::log(fLeast / pixels)
                                : pixels > fMost ? std::log(pixels / fMost)
                                                 : 0.0;
            if (miss <= bestMiss) {
                best = length;
                bestMiss = miss;
            }
        }
    }
    const FLOAT fLength = static_cast<FLOAT>(best);
    return std::isfinite(fLength) && fLength > 0.0f ? fLength : 0.0f;
}

void DrawClassLegend(ID2D1RenderTarget* pRenderTarget, ID2D1Factory* pD2DFactory,
                     IDWriteFactory* pDWriteFactory, const LegendInputs& in) {
    if (pRenderTarget == NULL || pDWriteFactory == NULL || in.pDefects == NULL)
        return;
    std::vector<LegendRow> rows;
    if (!LegendRows(in, rows))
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
    const FLOAT fTextWidth = LayOutRows(pDWriteFactory, pFormat, in.pNames, rows);

    const FLOAT fLead = kLegendSwatch + kLegendPadding;
    // Whole pixels, so that the box, its border and the swatches are crisp.
    const FLOAT fWidth = std::ceil(kLegendPadding + fLead +
                                   (std::max)(fTextWidth, in.bDensity ? kDensityRampWidth : 0.0f) +
                                   kLegendPadding);
    const FLOAT fRows = static_cast<FLOAT>(rows.size()) + (in.bDensity ? 1.0f : 0.0f);
    const FLOAT fHeight = kLegendPadding * 2.0f + kLegendRowHeight * fRows;
    int nCorner = in.nCorner;
    if (nCorner == GDM_LEGEND_AUTO) {
        try {
            // The legend's own corner first, then the others.
            static const int kLegendOrder[4] = {1, 0, 3, 2};
            nCorner = ChooseCorner(in.place, fWidth, fHeight, -1, kLegendOrder);
        } catch (const std::bad_alloc&) {
            nCorner = 1;
        }
    }
    const D2D1_RECT_F rcBack = CornerBox(nCorner, fWidth, fHeight, in.place.szClient);
    pRenderTarget->FillRectangle(&rcBack, pBrush);
    pBrush->SetColor(D2D1::ColorF(0.4f, 0.4f, 0.4f, 1.0f));
    const D2D1_RECT_F rcBorder = D2D1::RectF(rcBack.left + 0.5f, rcBack.top + 0.5f,
                                             rcBack.right - 0.5f, rcBack.bottom - 0.5f);
    pRenderTarget->DrawRectangle(&rcBorder, pBrush, 1.0f, NULL);

    const FLOAT x = rcBack.left + kLegendPadding;
    FLOAT y = rcBack.top + kLegendPadding;
    if (in.bDensity) {
        DrawDensityRamp(pRenderTarget, pBrush, x + fLead, y);
        y += kLegendRowHeight;
    }
    for (size_t i = 0; i < rows.size(); ++i, y += kLegendRowHeight)
        DrawLegendRow(pRenderTarget, pD2DFactory, pBrush, rows[i], x, x + fLead, y);

    ReleaseRows(rows);
    SafeRelease(&pFormat);
    SafeRelease(&pBrush);
}

bool ScaleBarBox(const D2D1_SIZE_F& szScale, const OverlayPlace& place, int nLegendCorner,
                 D2D1_RECT_F& rcBox) {
    const FLOAT fLength = RoundGlassLength(szScale.width, kScaleBarLeast, kScaleBarMost);
    if (!(fLength > 0.0f))
        return false;
    const FLOAT fPixels = std::floor(fLength * std::fabs(szScale.width) + 0.5f);
    const FLOAT fHeight = kScaleBarPadding * 3.0f + kLegendRowHeight + kScaleBarThickness;
    const FLOAT fWidth = std::ceil((std::max)(fPixels, 40.0f) + kScaleBarPadding * 2.0f);
    int nCorner = 2;
    try {
        // The bottom-left corner first, where maps keep their scale.
        static const int kBarOrder[4] = {2, 3, 0, 1};
        nCorner = ChooseCorner(place, fWidth, fHeight, nLegendCorner, kBarOrder);
    } catch (const std::bad_alloc&) {
        nCorner = nLegendCorner == 2 ? 3 : 2;
    }
    rcBox = CornerBox(nCorner, fWidth, fHeight, place.szClient);
    return true;
}

void DrawScaleBar(ID2D1RenderTarget* pRenderTarget, IDWriteFactory* pDWriteFactory,
                  const D2D1_SIZE_F& szScale, const D2D1_RECT_F& rcBox) {
    const FLOAT fLength = RoundGlassLength(szScale.width, kScaleBarLeast, kScaleBarMost);
    if (pRenderTarget == NULL || pDWriteFactory == NULL || !(fLength > 0.0f))
        return;
    const FLOAT fPixels = std::floor(fLength * std::fabs(szScale.width) + 0.5f);
    WCHAR text[64];
    const UINT32 nText = FormatGlassValue(fLength, text);

    IDWriteTextFormat* pFormat = NULL;
    IDWriteTextLayout* pLayout = NULL;
    ID2D1SolidColorBrush* pBrush = NULL;
    if (pDWriteFactory->CreateTextFormat(kLegendFamily, NULL, DWRITE_FONT_WEIGHT_NORMAL,
                                         DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                         kLegendFontSize, kLegendLocale, &pFormat) != S_OK ||
        pDWriteFactory->CreateTextLayout(text, nText, pFormat, kScaleBarMost, kLegendRowHeight,
                                         &pLayout) != S_OK ||
        pRenderTarget->CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.88f), &pBrush) !=
            S_OK) {
        SafeRelease(&pLayout);
        SafeRelease(&pFormat);
        SafeRelease(&pBrush);
        return;
    }
    pRenderTarget->FillRectangle(&rcBox, pBrush);
    pBrush->SetColor(D2D1::ColorF(0.1f, 0.1f, 0.1f, 1.0f));
    const FLOAT x0 = rcBox.left + kScaleBarPadding;
    const FLOAT yText = rcBox.top + kScaleBarPadding;
    pRenderTarget->DrawTextLayout(D2D1::Point2F(x0, yText), pLayout, pBrush,
                                  D2D1_DRAW_TEXT_OPTIONS_NONE);
    const FLOAT yBar = yText + kLegendRowHeight + kScaleBarPadding;
    const D2D1_RECT_F rcBar = D2D1::RectF(x0, yBar, x0 + fPixels, yBar + kScaleBarThickness);
    pRenderTarget->FillRectangle(&rcBar, pBrush);
    SafeRelease(&pLayout);
    SafeRelease(&pFormat);
    SafeRelease(&pBrush);
}
