// Drawing a text layout for Direct2D: small and moderate text from cached glyph masks,
// large text as filled outlines.
#include "dwrite/dwrite_draw.h"
#include "dwrite/text_layout.h"

#include <cmath>
#include <new>

namespace platform::dwrite {

namespace {

// The range of sizes, in pixels to the em, at which glyph outlines are asked of FreeType.
constexpr double kMinOutlineEm = 1.0;
constexpr double kMaxOutlineEm = 8192.0;
// The range of sizes on the target, in pixels to the em, drawn from cached glyph masks. Each
// mask is an image of about its em square, so larger text is filled as outlines instead;
// below one pixel the outline way keeps its clamp.
constexpr double kMinGlyphEm = 1.0;
constexpr double kMaxGlyphEm = 256.0;

// A surface to build glyph paths on; it is never drawn to. Kept for the process, used
// with PangoLock held. It has to be unbounded: cairo drops every glyph whose origin lies
// farther than ten ems outside the target's extents, from paths as well as from drawing,
// and on a bounded scratch surface that silently lost all text away from its corner.
cairo_surface_t* ScratchSurface() {
    static cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
    return surface;
}

} // namespace

namespace {

// The scale at which a layout is drawn under `ctm` on a target of device scale (sx, sy).
double DrawingScale(const cairo_matrix_t& ctm, double sx, double sy) {
    const double scale =
        std::max(std::hypot(ctm.xx * sx, ctm.yx * sy), std::hypot(ctm.xy * sx, ctm.yy * sy));
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

// Whether glyphs of `deviceEm` pixels to the em are drawn from masks.
bool MasksApply(double deviceEm, bool plainGlyphs) {
    return deviceEm >= kMinGlyphEm && deviceEm <= kMaxGlyphEm && plainGlyphs;
}

} // namespace

void TextLayout::DrawOutlines(cairo_t* cr, double x, double y) {
    Update();
    if (m_lines.empty())
        return;
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
    const double wanted = DrawingScale(ctm, sx, sy);
    const double emSize = FontSizeForPango(m_format.size) / kPangoScale;
    const double outlineScale = std::clamp(wanted, kMinOutlineEm / emSize, kMaxOutlineEm / emSize);
    if (MasksApply(emSize * wanted, m_plainGlyphs))
        DrawGlyphs(cr, x, y, outlineScale);
    else
        FillOutlines(cr, x, y, outlineScale);
}

bool TextLayout::DrawsMasks(const cairo_matrix_t& toDevice) {
    Update();
    const double emSize = FontSizeForPango(m_format.size) / kPangoScale;
    return MasksApply(emSize * DrawingScale(toDevice, 1, 1), m_plainGlyphs);
}

// Small and moderate text, the labels of a plate map among it, is drawn from cached masks
// of its glyphs (DrawGlyphMasks), several times cheaper than filling the outlines of every
// label; the outlines are the fallback wherever masks do not apply.
void TextLayout::DrawGlyphs(cairo_t* cr, double x, double y, double outlineScale) {
    if (!PlaceGlyphs(x, y) || !DrawGlyphMasks(cr, m_glyphs))
        FillOutlines(cr, x, y, outlineScale);
}

bool TextLayout::PlaceGlyphs(double x, double y) {
    m_glyphs.clear();
    for (const Line& line : m_lines) {
        double penX = x + m_blockX + line.originX;
        const double baseY = y + m_top + line.top + line.baseline;
        for (GSList* r = line.line->runs; r; r = r->next) {
            auto* run = static_cast<PangoGlyphItem*>(r->data);
            cairo_scaled_font_t* font =
                pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run->item->analysis.font));
            if (!font || cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS)
                return false;
            for (int g = 0; g < run->glyphs->num_glyphs; ++g) {
                const PangoGlyphInfo& info = run->glyphs->glyphs[g];
                if (info.glyph != PANGO_GLYPH_EMPTY)
                    m_glyphs.push_back(PlacedGlyph{font, info.glyph,
                                                   penX + info.geometry.x_offset / kPangoScale,
                                                   baseY + info.geometry.y_offset / kPangoScale});
                penX += info.geometry.width / kPangoScale;
            }
        }
    }
    return true;
}

bool TextLayout::MaskCoverage(double x, double y, const cairo_matrix_t& toDevice,
                              const double clip[4], GlyphCoverage* coverage) {
    *coverage = GlyphCoverage();
    if (!DrawsMasks(toDevice))
        return false;
    if (m_lines.empty())
        return true;
    return PlaceGlyphs(x, y) && SumGlyphMasks(m_glyphs, toDevice, 0, 0, clip, coverage);
}

// Large text is filled as outlines. They are made on a scratch context and then added to the
// caller's path, so that the caller's transform maps them like any other geometry. Outlines
// are taken at the size the glyphs will have on the target, up to kMaxOutlineEm pixels to
// the em: FreeType fails on faces scaled far beyond that, and a face that failed once stays
// broken for the whole process. Above the cap the outlines are scaled up as vectors, which is
// exact for unhinted glyphs. The outlines are built relative to the layout box and moved to
// (x, y) on the caller's context, so that the scratch coordinates stay as small as the
// layout itself whatever the origin and the outline scale.
void TextLayout::FillOutlines(cairo_t* cr, double x, double y, double outlineScale) {
    cairo_t* scratch = cairo_create(ScratchSurface());
    cairo_scale(scratch, outlineScale, outlineScale);
    for (const Line& line : m_lines) {
        cairo_move_to(scratch, m_blockX + line.originX, m_top + line.top + line.baseline);
        pango_cairo_layout_line_path(scratch, line.line);
    }
    cairo_path_t* path = cairo_copy_path(scratch);
    cairo_destroy(scratch);

    cairo_save(cr);
    cairo_new_path(cr);
    cairo_translate(cr, x, y);
    if (path->status == CAIRO_STATUS_SUCCESS)
        cairo_append_path(cr, path);
    // Glyph outlines overlap within a glyph and need the nonzero rule, whatever rule the
    // caller's geometry uses; text is antialiased whatever the primitives' mode.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_path_destroy(path);
}

bool DrawLayout(IDWriteTextLayout* layout, cairo_t* cr, double x, double y, HRESULT* error) {
    auto* ours = dynamic_cast<TextLayout*>(layout);
    HRESULT hr = E_INVALIDARG;
    if (ours && cr) {
        std::lock_guard<std::mutex> lock(PangoLock());
        try {
            ours->DrawOutlines(cr, x, y);
            return true;
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    if (error)
        *error = hr;
    return false;
}

HRESULT LayoutMaskCoverage(IDWriteTextLayout* layout, const cairo_matrix_t& toDevice, double x,
                           double y, const double clip[4], GlyphCoverage* coverage) {
    auto* ours = dynamic_cast<TextLayout*>(layout);
    if (!ours)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(PangoLock());
    try {
        return ours->MaskCoverage(x, y, toDevice, clip, coverage) ? S_OK : S_FALSE;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

bool LayoutDrawsMasks(IDWriteTextLayout* layout, const cairo_matrix_t& toDevice) {
    auto* ours = dynamic_cast<TextLayout*>(layout);
    if (!ours)
        return false;
    std::lock_guard<std::mutex> lock(PangoLock());
    try {
        return ours->DrawsMasks(toDevice);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

HRESULT LayoutInkBox(IDWriteTextLayout* layout, double x, double y, double box[4]) {
    auto* ours = dynamic_cast<TextLayout*>(layout);
    if (!ours)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(PangoLock());
    double x0, y0, x1, y1;
    try {
        if (!ours->InkExtents(x0, y0, x1, y1))
            return S_FALSE;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Glyphs are drawn from their outlines or from masks placed to a quarter pixel, whose
    // antialiased edges reach a little beyond the outlines' box: a tenth of an em more on
    // each side holds both.
    const double margin = 0.1 * ours->GetFontSize();
    box[0] = x + x0 - margin;
    box[1] = y + y0 - margin;
    box[2] = x + x1 + margin;
    box[3] = y + y1 + margin;
    return S_OK;
}

} // namespace platform::dwrite
