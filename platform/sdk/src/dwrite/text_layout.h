// The text layout object (text_layout.cpp: IDWriteTextLayout and the layout of its lines;
// layout_draw.cpp: drawing it for Direct2D). Internal to the platform layer.
#pragma once

#include "dwrite/dwrite_private.h"

#include <algorithm>
#include <vector>

namespace platform::dwrite {

constexpr double kPangoScale = PANGO_SCALE;
// Pango keeps sizes and widths in ints of 1/1024 DIP, and FreeType fails on faces far larger
// than 8192 pixels to the em: larger font sizes are clamped, and larger widths are laid out
// without a Pango width (aligned by this layer instead).
constexpr double kMaxPangoSize = 8192.0 * PANGO_SCALE;
constexpr double kMaxPangoWidth = 2147483647 / 4;
// Font-wide vertical metrics in ems, as DirectWrite derives them from a font's tables.
struct EmMetrics {
    double ascent = 0.8;
    double descent = 0.2;
    double lineGap = 0;
};

// The metrics of `font`, read once per font and kept on the font object, which Pango's
// font map caches (text_layout.cpp).
const EmMetrics& EmMetricsOf(PangoFont* font);

// A font size in Pango units, clamped to what Pango and FreeType take.
inline double FontSizeForPango(FLOAT size) {
    return std::clamp(static_cast<double>(size) * kPangoScale, 1.0, kMaxPangoSize);
}

class TextLayout final : public FormatObject<IDWriteTextLayout> {
public:
    TextLayout(PangoLayout* layout, const FormatState& format, Utf8Text text, FLOAT maxWidth,
               FLOAT maxHeight)
        : FormatObject("IDWriteTextLayout", format), m_layout(layout), m_text(std::move(text)),
          m_maxWidth(maxWidth), m_maxHeight(maxHeight) {}

    ~TextLayout() override {
        std::lock_guard<std::mutex> lock(PangoLock());
        g_object_unref(m_layout);
    }

    using FormatObject::GetFontCollection;
    using FormatObject::GetFontFamilyName;
    using FormatObject::GetFontFamilyNameLength;
    using FormatObject::GetFontSize;
    using FormatObject::GetFontStretch;
    using FormatObject::GetFontStyle;
    using FormatObject::GetFontWeight;
    using FormatObject::GetLocaleName;
    using FormatObject::GetLocaleNameLength;

    // SetMaxWidth and SetMaxHeight journal: values {the new value}; result the HRESULT.
    HRESULT STDMETHODCALLTYPE SetMaxWidth(FLOAT maxWidth) override {
        seam::Entry entry("SetMaxWidth", static_cast<IDWriteTextLayout*>(this));
        entry.Value(maxWidth);
        HRESULT hr = IsLength(maxWidth) ? S_OK : E_INVALIDARG;
        if (!hr) {
            m_maxWidth = maxWidth;
            m_dirty = true;
        }
        return entry.Return(hr);
    }
    HRESULT STDMETHODCALLTYPE SetMaxHeight(FLOAT maxHeight) override {
        seam::Entry entry("SetMaxHeight", static_cast<IDWriteTextLayout*>(this));
        entry.Value(maxHeight);
        HRESULT hr = IsLength(maxHeight) ? S_OK : E_INVALIDARG;
        if (!hr) {
            m_maxHeight = maxHeight;
            m_dirty = true;
        }
        return entry.Return(hr);
    }

    // Formatting of ranges is not part of this layer: the whole text keeps its format's
    // font, and the getters below report that font for every position.
    HRESULT STDMETHODCALLTYPE SetFontCollection(IDWriteFontCollection*,
                                                DWRITE_TEXT_RANGE) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetFontFamilyName(WCHAR const*, DWRITE_TEXT_RANGE) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetFontWeight(DWRITE_FONT_WEIGHT, DWRITE_TEXT_RANGE) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetFontStyle(DWRITE_FONT_STYLE, DWRITE_TEXT_RANGE) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetFontStretch(DWRITE_FONT_STRETCH, DWRITE_TEXT_RANGE) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetFontSize(FLOAT, DWRITE_TEXT_RANGE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetUnderline(BOOL, DWRITE_TEXT_RANGE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStrikethrough(BOOL, DWRITE_TEXT_RANGE) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetDrawingEffect(IUnknown*, DWRITE_TEXT_RANGE) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetInlineObject(IDWriteInlineObject*, DWRITE_TEXT_RANGE) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetTypography(IDWriteTypography*, DWRITE_TEXT_RANGE) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetLocaleName(WCHAR const*, DWRITE_TEXT_RANGE) override {
        return E_NOTIMPL;
    }

    FLOAT STDMETHODCALLTYPE GetMaxWidth() override { return m_maxWidth; }
    FLOAT STDMETHODCALLTYPE GetMaxHeight() override { return m_maxHeight; }

    HRESULT STDMETHODCALLTYPE GetFontCollection(UINT32, IDWriteFontCollection** fontCollection,
                                                DWRITE_TEXT_RANGE* textRange) override {
        WholeRange(textRange);
        return GetFontCollection(fontCollection);
    }
    HRESULT STDMETHODCALLTYPE GetFontFamilyNameLength(UINT32, UINT32* nameLength,
                                                      DWRITE_TEXT_RANGE* textRange) override {
        return Report(nameLength, GetFontFamilyNameLength(), textRange);
    }
    HRESULT STDMETHODCALLTYPE GetFontFamilyName(UINT32, WCHAR* fontFamilyName, UINT32 nameSize,
                                                DWRITE_TEXT_RANGE* textRange) override {
        WholeRange(textRange);
        return GetFontFamilyName(fontFamilyName, nameSize);
    }
    HRESULT STDMETHODCALLTYPE GetFontWeight(UINT32, DWRITE_FONT_WEIGHT* fontWeight,
                                            DWRITE_TEXT_RANGE* textRange) override {
        return Report(fontWeight, m_format.weight, textRange);
    }
    HRESULT STDMETHODCALLTYPE GetFontStyle(UINT32, DWRITE_FONT_STYLE* fontStyle,
                                           DWRITE_TEXT_RANGE* textRange) override {
        return Report(fontStyle, m_format.style, textRange);
    }
    HRESULT STDMETHODCALLTYPE GetFontStretch(UINT32, DWRITE_FONT_STRETCH* fontStretch,
                                             DWRITE_TEXT_RANGE* textRange) override {
        return Report(fontStretch, m_format.stretch, textRange);
    }
    HRESULT STDMETHODCALLTYPE GetFontSize(UINT32, FLOAT* fontSize,
                                          DWRITE_TEXT_RANGE* textRange) override {
        return Report(fontSize, m_format.size, textRange);
    }
    HRESULT STDMETHODCALLTYPE GetUnderline(UINT32, BOOL* hasUnderline,
                                           DWRITE_TEXT_RANGE* textRange) override {
        return Report(hasUnderline, FALSE, textRange);
    }
    HRESULT STDMETHODCALLTYPE GetStrikethrough(UINT32, BOOL* hasStrikethrough,
                                               DWRITE_TEXT_RANGE* textRange) override {
        return Report(hasStrikethrough, FALSE, textRange);
    }
    HRESULT STDMETHODCALLTYPE GetDrawingEffect(UINT32, IUnknown** drawingEffect,
                                               DWRITE_TEXT_RANGE* textRange) override {
        return Report(drawingEffect, static_cast<IUnknown*>(nullptr), textRange);
    }
    HRESULT STDMETHODCALLTYPE GetInlineObject(UINT32, IDWriteInlineObject** inlineObject,
                                              DWRITE_TEXT_RANGE* textRange) override {
        return Report(inlineObject, static_cast<IDWriteInlineObject*>(nullptr), textRange);
    }
    HRESULT STDMETHODCALLTYPE GetTypography(UINT32, IDWriteTypography** typography,
                                            DWRITE_TEXT_RANGE* textRange) override {
        return Report(typography, static_cast<IDWriteTypography*>(nullptr), textRange);
    }
    HRESULT STDMETHODCALLTYPE GetLocaleNameLength(UINT32, UINT32* nameLength,
                                                  DWRITE_TEXT_RANGE* textRange) override {
        return Report(nameLength, GetLocaleNameLength(), textRange);
    }
    HRESULT STDMETHODCALLTYPE GetLocaleName(UINT32, WCHAR* localeName, UINT32 nameSize,
                                            DWRITE_TEXT_RANGE* textRange) override {
        WholeRange(textRange);
        return GetLocaleName(localeName, nameSize);
    }

    // Drawing goes through Direct2D's DrawTextLayout; custom renderers are not supported.
    HRESULT STDMETHODCALLTYPE Draw(void*, IDWriteTextRenderer*, FLOAT, FLOAT) override {
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetLineMetrics(DWRITE_LINE_METRICS* lineMetrics, UINT32 maxLineCount,
                                             UINT32* actualLineCount) override;
    HRESULT STDMETHODCALLTYPE GetMetrics(DWRITE_TEXT_METRICS* textMetrics) override;
    HRESULT STDMETHODCALLTYPE GetOverhangMetrics(DWRITE_OVERHANG_METRICS* overhangs) override;
    HRESULT STDMETHODCALLTYPE GetClusterMetrics(DWRITE_CLUSTER_METRICS*, UINT32,
                                                UINT32* actualClusterCount) override {
        if (actualClusterCount)
            *actualClusterCount = 0;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DetermineMinWidth(FLOAT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE HitTestPoint(FLOAT, FLOAT, BOOL*, BOOL*,
                                           DWRITE_HIT_TEST_METRICS*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE HitTestTextPosition(UINT32, BOOL, FLOAT*, FLOAT*,
                                                  DWRITE_HIT_TEST_METRICS*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE HitTestTextRange(UINT32, UINT32, FLOAT, FLOAT,
                                               DWRITE_HIT_TEST_METRICS*, UINT32,
                                               UINT32* actualHitTestMetricsCount) override {
        if (actualHitTestMetricsCount)
            *actualHitTestMetricsCount = 0;
        return E_NOTIMPL;
    }

    // Fills the outlines of every line with the current source of `cr`, the top-left of
    // the layout box at (x, y). Call with PangoLock held.
    void DrawOutlines(cairo_t* cr, double x, double y);
    // The box of every line's ink, relative to the top-left of the layout box; false when
    // there is no ink. Call with PangoLock held.
    bool InkExtents(double& x0, double& y0, double& x1, double& y1);
    // Whether DrawOutlines draws from glyph masks under `toDevice` (the path its size and
    // glyphs take; masks can still be refused at the draw, for text beyond their reach).
    // Call with PangoLock held.
    bool DrawsMasks(const cairo_matrix_t& toDevice);
    // The coverage DrawOutlines composes from glyph masks at (x, y) under `toDevice`, within
    // `clip` (see LayoutMaskCoverage); false where it would draw otherwise. Call with
    // PangoLock held.
    bool MaskCoverage(double x, double y, const cairo_matrix_t& toDevice, const double clip[4],
                      GlyphCoverage* coverage);

protected:
    bool HasInterface(REFIID iid) const override {
        return iid == IID_IDWriteTextLayout || iid == IID_IDWriteTextFormat;
    }
    // Setters run without the Pango lock; the Pango layout catches up at its next use.
    void ParagraphChanged() override { m_dirty = true; }

private:
    // One line as laid out, in DIPs. x values are relative to the left of the layout box
    // before the block offset; tops relative to the top of the text.
    struct Line {
        PangoLayoutLine* line; // owned by the Pango layout, valid until it changes
        double originX;        // the line's origin, on its baseline
        double top;
        double height;
        double baseline; // from the line's top
        double left;     // the line's extent, trailing whitespace included
        double width;
        double contentLeft; // the same without trailing whitespace
        double contentWidth;
        double hiddenWidth; // whitespace at a wrap that Pango gives no width (hangs)
        PangoRectangle ink; // Pango units, relative to the origin on the baseline
        int byteStart, byteEnd, byteTrailing;
    };

    void WholeRange(DWRITE_TEXT_RANGE* textRange) const {
        if (textRange)
            *textRange = DWRITE_TEXT_RANGE{0, m_text.u16Length};
    }
    template <class T, class V>
    HRESULT Report(T* out, V value, DWRITE_TEXT_RANGE* textRange) const {
        if (!out)
            return E_INVALIDARG;
        *out = value;
        WholeRange(textRange);
        return S_OK;
    }

    void Update(); // with PangoLock held
    void ApplyParagraph();
    void MeasureLines();
    const EmMetrics& PrimaryMetrics();
    double WhitespaceWidth(const char* text, int length);
    void DrawGlyphs(cairo_t* cr, double x, double y, double outlineScale);
    // m_glyphs: every glyph of the lines, the layout box at (x, y); false for a font that
    // cairo cannot draw from.
    bool PlaceGlyphs(double x, double y);
    void FillOutlines(cairo_t* cr, double x, double y, double outlineScale);

    PangoLayout* m_layout;
    Utf8Text m_text;
    FLOAT m_maxWidth;
    FLOAT m_maxHeight;
    bool m_dirty = true;
    bool m_havePrimary = false;
    EmMetrics m_primary;

    std::vector<Line> m_lines;
    bool m_plainGlyphs = false;        // PlainGlyphs of the lines, set by MeasureLines
    std::vector<PlacedGlyph> m_glyphs; // scratch of DrawGlyphs
    double m_blockX = 0; // added to every line's x: alignment of a layout without a Pango width
    double m_top = 0;    // paragraph alignment
    double m_height = 0;
    UINT32 m_bidiDepth = 1;
};

} // namespace platform::dwrite
