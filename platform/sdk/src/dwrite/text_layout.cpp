// IDWriteTextLayout over a Pango layout: the layout of its lines and their metrics.
//
// Pango breaks and positions the text horizontally (shaping, wrapping, alignment within the
// maximum width). The lines are then stacked the way DirectWrite stacks them: each line is
// as tall as its fonts' ascent + descent + line gap taken from their OpenType tables, with
// the baseline one ascent below its top. Pango's own line height (the horizontal header's
// ascender and descender) is smaller for many fonts, Carlito among them.
#include "dwrite/text_layout.h"

#include <hb.h>

#include <climits>
#include <cmath>
#include <new>

namespace platform::dwrite {

namespace {

int BigS16(const char* p) {
    return static_cast<int16_t>((static_cast<uint8_t>(p[0]) << 8) | static_cast<uint8_t>(p[1]));
}
unsigned BigU16(const char* p) {
    return (static_cast<uint8_t>(p[0]) << 8) | static_cast<uint8_t>(p[1]);
}

// With the OS/2 table's "use typographic metrics" flag, the typographic ascender,
// descender and line gap; otherwise the Windows ascent and descent, and as line gap
// whatever the horizontal header's spacing adds beyond them.
EmMetrics ReadEmMetrics(PangoFont* font) {
    EmMetrics em;
    hb_font_t* hb = pango_font_get_hb_font(font);
    if (!hb)
        return em;
    hb_face_t* face = hb_font_get_face(hb);
    const double upem = hb_face_get_upem(face);
    if (!(upem > 0))
        return em;
    hb_blob_t* os2 = hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2'));
    hb_blob_t* hhea = hb_face_reference_table(face, HB_TAG('h', 'h', 'e', 'a'));
    unsigned os2Size = 0, hheaSize = 0;
    const char* o = hb_blob_get_data(os2, &os2Size);
    const char* h = hb_blob_get_data(hhea, &hheaSize);
    const bool haveHhea = h && hheaSize >= 10;
    const double hheaAscent = haveHhea ? BigS16(h + 4) : 0;
    const double hheaDescent = haveHhea ? -BigS16(h + 6) : 0;
    const double hheaGap = haveHhea ? BigS16(h + 8) : 0;
    if (o && os2Size >= 78) {
        const bool useTypo = (BigU16(o + 62) & 0x80) != 0;
        if (useTypo) {
            em.ascent = BigS16(o + 68) / upem;
            em.descent = -BigS16(o + 70) / upem;
            em.lineGap = std::max(0, BigS16(o + 72)) / upem;
        } else {
            const double winAscent = BigU16(o + 74);
            const double winDescent = BigU16(o + 76);
            em.ascent = winAscent / upem;
            em.descent = winDescent / upem;
            em.lineGap =
                std::max(0.0, hheaAscent + hheaDescent + hheaGap - winAscent - winDescent) / upem;
        }
    } else if (haveHhea) {
        em.ascent = hheaAscent / upem;
        em.descent = hheaDescent / upem;
        em.lineGap = std::max(0.0, hheaGap) / upem;
    }
    hb_blob_destroy(os2);
    hb_blob_destroy(hhea);
    return em;
}

} // namespace

const EmMetrics& EmMetricsOf(PangoFont* font) {
    static const char* const kKey = "glassdefectmap-dwrite-em-metrics";
    auto* metrics = static_cast<EmMetrics*>(g_object_get_data(G_OBJECT(font), kKey));
    if (!metrics) {
        metrics = new EmMetrics(ReadEmMetrics(font));
        g_object_set_data_full(G_OBJECT(font), kKey, metrics,
                               [](gpointer p) { delete static_cast<EmMetrics*>(p); });
    }
    return *metrics;
}

namespace {

PangoStyle ToPangoStyle(DWRITE_FONT_STYLE style) {
    switch (style) {
    case DWRITE_FONT_STYLE_OBLIQUE:
        return PANGO_STYLE_OBLIQUE;
    case DWRITE_FONT_STYLE_ITALIC:
        return PANGO_STYLE_ITALIC;
    default:
        return PANGO_STYLE_NORMAL;
    }
}

// Where a block of width `content` starts in a box of width `box` under an alignment.
double AlignOffset(DWRITE_TEXT_ALIGNMENT alignment, bool rightToLeft, double box, double content) {
    switch (alignment) {
    case DWRITE_TEXT_ALIGNMENT_CENTER:
        return (box - content) / 2;
    case DWRITE_TEXT_ALIGNMENT_TRAILING:
        return rightToLeft ? 0 : box - content;
    default: // leading, and justified (a block without a width has nothing to justify)
        return rightToLeft ? box - content : 0;
    }
}

// Whether every run of a line holds only glyphs of a font, which can be drawn from cached
// glyph masks. Missing glyphs (drawn by Pango as boxes with the code point) and runs without
// a font go the outline way.
bool PlainGlyphs(const PangoLayoutLine* line) {
    for (GSList* r = line->runs; r; r = r->next) {
        auto* run = static_cast<PangoGlyphItem*>(r->data);
        if (!run->item->analysis.font || !PANGO_IS_CAIRO_FONT(run->item->analysis.font))
            return false;
        for (int g = 0; g < run->glyphs->num_glyphs; ++g) {
            const PangoGlyph glyph = run->glyphs->glyphs[g].glyph;
            if (glyph != PANGO_GLYPH_EMPTY && (glyph & PANGO_GLYPH_UNKNOWN_FLAG))
                return false;
        }
    }
    return true;
}

} // namespace

void TextLayout::Update() {
    if (!m_dirty)
        return;
    ApplyParagraph();
    MeasureLines();
    m_dirty = false;
}

void TextLayout::ApplyParagraph() {
    const bool rightToLeft = m_format.readingDirection == DWRITE_READING_DIRECTION_RIGHT_TO_LEFT;
    const double width = static_cast<double>(m_maxWidth) * kPangoScale;
    const bool wraps =
        m_format.wordWrapping != DWRITE_WORD_WRAPPING_NO_WRAP && width < kMaxPangoWidth;
    pango_layout_set_width(m_layout, wraps ? static_cast<int>(std::lround(width)) : -1);
    // DirectWrite's default wrapping breaks lines between words only: a word wider than the
    // layout overflows it on a line of its own ("300" in a box narrower than it stays
    // whole). Breaking inside such a word is what the emergency break adds.
    switch (m_format.wordWrapping) {
    case DWRITE_WORD_WRAPPING_EMERGENCY_BREAK:
        pango_layout_set_wrap(m_layout, PANGO_WRAP_WORD_CHAR);
        break;
    case DWRITE_WORD_WRAPPING_CHARACTER:
        pango_layout_set_wrap(m_layout, PANGO_WRAP_CHAR);
        break;
    default: // DWRITE_WORD_WRAPPING_WRAP, DWRITE_WORD_WRAPPING_WHOLE_WORD
        pango_layout_set_wrap(m_layout, PANGO_WRAP_WORD);
        break;
    }
    PangoAlignment alignment = rightToLeft ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
    if (m_format.textAlignment == DWRITE_TEXT_ALIGNMENT_CENTER)
        alignment = PANGO_ALIGN_CENTER;
    else if (m_format.textAlignment == DWRITE_TEXT_ALIGNMENT_TRAILING)
        alignment = rightToLeft ? PANGO_ALIGN_LEFT : PANGO_ALIGN_RIGHT;
    pango_layout_set_alignment(m_layout, alignment);
    pango_layout_set_justify(m_layout, m_format.textAlignment == DWRITE_TEXT_ALIGNMENT_JUSTIFIED);
    if (m_text.bytes.find('\t') != std::string::npos) {
        // One stop; Pango repeats the last interval for every further tab.
        PangoTabArray* tabs = pango_tab_array_new_with_positions(
            1, FALSE, PANGO_TAB_LEFT,
            static_cast<int>(std::lround(std::min(
                static_cast<double>(m_format.EffectiveTabStop()) * kPangoScale, kMaxPangoWidth))));
        pango_layout_set_tabs(m_layout, tabs);
        pango_tab_array_free(tabs);
    }
}

const EmMetrics& TextLayout::PrimaryMetrics() {
    if (!m_havePrimary) {
        PangoFont* font = pango_context_load_font(pango_layout_get_context(m_layout),
                                                  pango_layout_get_font_description(m_layout));
        if (font) {
            m_primary = EmMetricsOf(font);
            g_object_unref(font);
        }
        m_havePrimary = true;
    }
    return m_primary;
}

// The advance of a run of whitespace in the layout's font, laid out on its own.
double TextLayout::WhitespaceWidth(const char* text, int length) {
    PangoLayout* alone = pango_layout_new(pango_layout_get_context(m_layout));
    pango_layout_set_font_description(alone, pango_layout_get_font_description(m_layout));
    pango_layout_set_attributes(alone, pango_layout_get_attributes(m_layout));
    pango_layout_set_text(alone, text, length);
    PangoRectangle logical;
    pango_layout_get_extents(alone, nullptr, &logical);
    g_object_unref(alone);
    return logical.width / kPangoScale;
}

void TextLayout::MeasureLines() {
    const double emSize = FontSizeForPango(m_format.size) / kPangoScale;
    const char* text = m_text.bytes.c_str();
    m_lines.clear();
    m_plainGlyphs = true;
    int maxLevel = 0;
    double top = 0;
    PangoLayoutIter* it = pango_layout_get_iter(m_layout);
    do {
        PangoLayoutLine* pl = pango_layout_iter_get_line_readonly(it);
        PangoRectangle inLayout, ink, logical;
        pango_layout_iter_get_line_extents(it, nullptr, &inLayout);
        pango_layout_line_get_extents(pl, &ink, &logical);

        Line line{};
        line.line = pl;
        line.ink = ink;
        line.originX = (inLayout.x - logical.x) / kPangoScale;

        double ascent = 0, below = 0;
        bool anyRun = false;
        for (GSList* r = pl->runs; r; r = r->next) {
            auto* run = static_cast<PangoGlyphItem*>(r->data);
            maxLevel = std::max(maxLevel, static_cast<int>(run->item->analysis.level));
            if (!run->item->analysis.font)
                continue;
            const EmMetrics& em = EmMetricsOf(run->item->analysis.font);
            ascent = std::max(ascent, em.ascent * emSize);
            below = std::max(below, (em.descent + em.lineGap) * emSize);
            anyRun = true;
        }
        if (!anyRun) {
            const EmMetrics& em = PrimaryMetrics();
            ascent = em.ascent * emSize;
            below = (em.descent + em.lineGap) * emSize;
        }
        line.top = top;
        line.baseline = ascent;
        line.height = ascent + below;
        top += line.height;

        // Trailing whitespace: the characters at the end of the line's text that are
        // spaces, and the width of the glyphs that stand for them.
        line.byteStart = pl->start_index;
        line.byteEnd = pl->start_index + pl->length;
        int trailing = line.byteEnd;
        while (trailing > line.byteStart) {
            const char* prev = g_utf8_find_prev_char(text + line.byteStart, text + trailing);
            if (!prev || !g_unichar_isspace(g_utf8_get_char(prev)))
                break;
            trailing = static_cast<int>(prev - text);
        }
        line.byteTrailing = trailing;
        double trailingWidth = 0;
        if (trailing < line.byteEnd) {
            for (GSList* r = pl->runs; r; r = r->next) {
                auto* run = static_cast<PangoGlyphItem*>(r->data);
                for (int g = 0; g < run->glyphs->num_glyphs; ++g)
                    if (run->item->offset + run->glyphs->log_clusters[g] >= trailing)
                        trailingWidth += run->glyphs->glyphs[g].geometry.width / kPangoScale;
            }
        }
        // At a wrap Pango lets the final space hang with no width; DirectWrite still
        // counts it in the width that includes trailing whitespace.
        if (trailing < line.byteEnd)
            line.hiddenWidth = std::max(
                0.0, WhitespaceWidth(text + trailing, line.byteEnd - trailing) - trailingWidth);
        line.left = line.originX + logical.x / kPangoScale;
        line.width = logical.width / kPangoScale;
        line.contentWidth = std::max(0.0, line.width - trailingWidth);
        line.contentLeft =
            pl->resolved_dir == PANGO_DIRECTION_RTL ? line.left + trailingWidth : line.left;
        m_plainGlyphs = m_plainGlyphs && PlainGlyphs(pl);
        m_lines.push_back(line);
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);

    m_height = top;
    m_bidiDepth = static_cast<UINT32>(maxLevel) + 1;

    m_blockX = 0;
    if (pango_layout_get_width(m_layout) < 0) {
        PangoRectangle logical;
        pango_layout_get_extents(m_layout, nullptr, &logical);
        m_blockX = AlignOffset(m_format.textAlignment,
                               m_format.readingDirection == DWRITE_READING_DIRECTION_RIGHT_TO_LEFT,
                               m_maxWidth, logical.width / kPangoScale);
    }
    switch (m_format.paragraphAlignment) {
    case DWRITE_PARAGRAPH_ALIGNMENT_FAR:
        m_top = m_maxHeight - m_height;
        break;
    case DWRITE_PARAGRAPH_ALIGNMENT_CENTER:
        m_top = (m_maxHeight - m_height) / 2;
        break;
    default:
        m_top = 0;
        break;
    }
}

HRESULT TextLayout::GetMetrics(DWRITE_TEXT_METRICS* textMetrics) {
    if (!textMetrics)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(PangoLock());
    Update();
    double left = HUGE_VAL, right = -HUGE_VAL, rightWithSpace = -HUGE_VAL;
    for (const Line& line : m_lines) {
        left = std::min(left, line.contentLeft);
        right = std::max(right, line.contentLeft + line.contentWidth);
        rightWithSpace = std::max(rightWithSpace, line.left + line.width + line.hiddenWidth);
    }
    textMetrics->left = static_cast<FLOAT>(m_blockX + left);
    textMetrics->top = static_cast<FLOAT>(m_top);
    textMetrics->width = static_cast<FLOAT>(right - left);
    textMetrics->widthIncludingTrailingWhitespace =
        static_cast<FLOAT>(std::max(right, rightWithSpace) - left);
    textMetrics->height = static_cast<FLOAT>(m_height);
    textMetrics->layoutWidth = m_maxWidth;
    textMetrics->layoutHeight = m_maxHeight;
    textMetrics->maxBidiReorderingDepth = m_bidiDepth;
    textMetrics->lineCount = static_cast<UINT32>(m_lines.size());
    return S_OK;
}

HRESULT TextLayout::GetLineMetrics(DWRITE_LINE_METRICS* lineMetrics, UINT32 maxLineCount,
                                   UINT32* actualLineCount) {
    if (!actualLineCount || (!lineMetrics && maxLineCount > 0))
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(PangoLock());
    Update();
    const size_t count = m_lines.size();
    *actualLineCount = static_cast<UINT32>(count);
    for (size_t i = 0; i < count && i < maxLineCount; ++i) {
        const Line& line = m_lines[i];
        // A line owns its text up to where the next one starts, the paragraph separator
        // that Pango leaves out of its lines included.
        const UINT32 start = m_text.U16At(line.byteStart);
        const UINT32 next =
            i + 1 < count ? m_text.U16At(m_lines[i + 1].byteStart) : m_text.u16Length;
        const UINT32 end = m_text.U16At(line.byteEnd);
        const UINT32 trailing = m_text.U16At(line.byteTrailing);
        DWRITE_LINE_METRICS& out = lineMetrics[i];
        out.length = next - start;
        out.newlineLength = next - end;
        out.trailingWhitespaceLength = (end - trailing) + out.newlineLength;
        out.height = static_cast<FLOAT>(line.height);
        out.baseline = static_cast<FLOAT>(line.baseline);
        out.isTrimmed = FALSE;
    }
    return count > maxLineCount ? HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) : S_OK;
}

bool TextLayout::InkExtents(double& x0, double& y0, double& x1, double& y1) {
    Update();
    x0 = y0 = HUGE_VAL;
    x1 = y1 = -HUGE_VAL;
    for (const Line& line : m_lines) {
        if (line.ink.width <= 0 || line.ink.height <= 0)
            continue;
        const double ox = m_blockX + line.originX, oy = m_top + line.top + line.baseline;
        x0 = std::min(x0, ox + line.ink.x / kPangoScale);
        y0 = std::min(y0, oy + line.ink.y / kPangoScale);
        x1 = std::max(x1, ox + (line.ink.x + line.ink.width) / kPangoScale);
        y1 = std::max(y1, oy + (line.ink.y + line.ink.height) / kPangoScale);
    }
    return x0 <= x1;
}

HRESULT TextLayout::GetOverhangMetrics(DWRITE_OVERHANG_METRICS* overhangs) {
    if (!overhangs)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(PangoLock());
    double x0, y0, x1, y1;
    if (!InkExtents(x0, y0, x1, y1)) { // no ink at all: an empty rectangle where the text starts
        x0 = x1 = m_blockX + (m_lines.empty() ? 0 : m_lines.front().contentLeft);
        y0 = y1 = m_top;
    }
    overhangs->left = static_cast<FLOAT>(-x0);
    overhangs->top = static_cast<FLOAT>(-y0);
    overhangs->right = static_cast<FLOAT>(x1 - m_maxWidth);
    overhangs->bottom = static_cast<FLOAT>(y1 - m_maxHeight);
    return S_OK;
}

IDWriteTextLayout* NewTextLayout(PangoContext* context, const FormatState& format, Utf8Text text,
                                 FLOAT maxWidth, FLOAT maxHeight) {
    if (!RoomForPangoWork())
        return nullptr;
    PangoLayout* layout = pango_layout_new(context);
    if (!layout)
        return nullptr;
    // The paragraph direction comes from the format, not from the first strong character.
    pango_layout_set_auto_dir(layout, FALSE);

    PangoFontDescription* desc = pango_font_description_new();
    const std::string family =
        ToUtf8(format.family.data(), static_cast<UINT32>(format.family.size())).bytes;
    pango_font_description_set_family(desc, family.c_str());
    pango_font_description_set_weight(desc, static_cast<PangoWeight>(format.weight));
    pango_font_description_set_style(desc, ToPangoStyle(format.style));
    // DirectWrite counts stretches from 1 (ultra-condensed), Pango from 0.
    pango_font_description_set_stretch(desc, static_cast<PangoStretch>(format.stretch - 1));
    pango_font_description_set_absolute_size(desc, FontSizeForPango(format.size));
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    PangoAttrList* attrs = pango_attr_list_new();
    // DirectWrite breaks a word that does not fit without adding a hyphen; Pango would
    // draw one and measure the line with it.
    pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
    if (!format.locale.empty()) {
        const std::string locale =
            ToUtf8(format.locale.data(), static_cast<UINT32>(format.locale.size())).bytes;
        pango_attr_list_insert(attrs,
                               pango_attr_language_new(pango_language_from_string(locale.c_str())));
    }
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_text(layout, text.bytes.data(), static_cast<int>(text.bytes.size()));
    // Laid out now, while the room for Pango's threads is known to be there; the lines are
    // kept for the metrics and the drawing that follow.
    pango_layout_get_extents(layout, nullptr, nullptr);
    try {
        return new TextLayout(layout, format, std::move(text), maxWidth, maxHeight);
    } catch (const std::bad_alloc&) {
        g_object_unref(layout);
        return nullptr;
    }
}

} // namespace platform::dwrite
