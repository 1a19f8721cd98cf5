/*
 * Draws the benchmark scene with cairo and Pango in two designs: Picture1x paints straight into
 * the frame, while Fair4x draws glass and cells into oversized layers, averages them down and
 * composes the frame from the small copies. Both go through the same DrawGlass and DrawCells,
 * which take the pixel density as a parameter, so the designs differ in their surfaces and not in
 * the scene. The drawing functions add to whatever the target holds, so the caller clears or
 * paints it first. Code that touches pixels directly depends on cairo_surface_flush before the
 * access and cairo_surface_mark_dirty after a change.
 */
#include "cairo_scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gdm_bench {
namespace {

// Reads `color` as 0xRRGGBB and ignores the top byte; opacity comes from `alpha` alone. 0xFF8000
// becomes 1.0, 0.502, 0.0.
void SetColor(cairo_t* cr, uint32_t color, double alpha) {
    cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                          (color & 0xFF) / 255.0, alpha);
}

// A layer's context: user space in client DIPs under the view, `density` pixels per DIP.
cairo_t* LayerContext(cairo_surface_t* layer, int density, const View& view) {
    // cairo applies the transform added last to the coordinates first, so a point goes through the
    // view and then the density. With sx = 2, tx = 10 and density 4, x = 5 lands on DIP 20 and
    // pixel 80. The caller destroys the context.
    cairo_t* cr = cairo_create(layer);
    cairo_scale(cr, density, density);
    cairo_matrix_t m;
    cairo_matrix_init(&m, view.sx, 0.0, 0.0, view.sy, view.tx, view.ty);
    cairo_transform(cr, &m);
    return cr;
}

// One record: fill, then the outline on top, its width kept in pixels.
void DrawRecord(cairo_t* cr, const RectF& rc, uint32_t lineColor, float lineOpacity,
                uint32_t fillColor, float fillOpacity, float lineWidth, float scale) {
    const double w = rc.right - rc.left;
    const double h = rc.bottom - rc.top;
    SetColor(cr, fillColor, fillOpacity);
    cairo_rectangle(cr, rc.left, rc.top, w, h);
    cairo_fill(cr);
    SetColor(cr, lineColor, lineOpacity);
    // The pen is scaled by the view as well, so the width is divided by the scale in advance: 2 at
    // scale 0.5 is set as 4 and comes out as 2 DIPs. A mirrored view has a negative scale, hence
    // fabs.
    cairo_set_line_width(cr, lineWidth / std::fabs(scale));
    // cairo_fill consumed the path, so the rectangle has to be added again for the outline.
    cairo_rectangle(cr, rc.left, rc.top, w, h);
    cairo_stroke(cr);
}

void Line(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// Both rulers as the control draws them: grid line, tick and label per position.
void DrawRulers(cairo_t* cr, const Glass& glass, const View& view, CairoText& text) {
    // The lengths below are fixed in DIPs (half a label box 14, a tick 5) and divided by the scale
    // to give glass units, so they keep their screen size at any zoom. The magnitudes keep them
    // positive when an axis is mirrored.
    const float ax = std::fabs(view.sx);
    const float ay = std::fabs(view.sy);
    const float half = 14.0f / ax;
    const float boxW = half + half;
    const float tickX = 5.0f / ax;
    const float tickY = 5.0f / ay;
    const float sw = glass.rulerLineWidth / ax;
    const float W = glass.width;
    const float H = glass.height;
    // One position per pitch plus the origin, with the quotient rounded to the nearest whole
    // number. W = 1000 and pitch 300 give 4 positions, 0 to 900. W = 1100 rounds up to 5, and the
    // last one, 1200, is past the edge and is skipped in the loop.
    const int nX = static_cast<int>(W / glass.pitchX + 0.5f) + 1;
    const int nY = static_cast<int>(H / glass.pitchY + 0.5f) + 1;
    char label[16];

    // Needed once the transform is in place and before the first label; one call serves both
    // rulers, as the transform does not change between them.
    text.Update(cr);
    cairo_set_line_width(cr, sw);
    for (int i = 0; i < nX; ++i) {
        const float x = static_cast<float>(i) * glass.pitchX;
        if (x > W)
            continue;
        // The line through the origin is black, and the other grid lines take the glass's line
        // colour.
        if (i == 0)
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
        else
            SetColor(cr, glass.lineColor, 1.0);
        Line(cr, x, 0, x, H);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        // Ticks and labels lie at negative coordinates, outside the glass, so they do not cover
        // it.
        Line(cr, x, 0, x, -tickY);
        std::snprintf(label, sizeof label, "%d", static_cast<int>(x));
        // The box is centred on the grid line, 28 DIPs wide, and starts five tick lengths (25
        // DIPs) from the edge; the label itself is centred inside it.
        text.DrawLabel(cr, label, x - half, -tickY - tickY * 4, boxW);
    }
    for (int j = 0; j < nY; ++j) {
        const float y = static_cast<float>(j) * glass.pitchY;
        if (y > H)
            continue;
        if (j == 0)
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
        else
            SetColor(cr, glass.lineColor, 1.0);
        Line(cr, 0, y, W, y);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        Line(cr, 0, y, -tickX, y);
        std::snprintf(label, sizeof label, "%d", static_cast<int>(y));
        // The box ends where the tick ends, and starts 1.5 tick lengths (7.5 DIPs) before the
        // line, so that the text sits beside the tick.
        text.DrawLabel(cr, label, -tickX - boxW, y - tickY * 1.5f, boxW);
    }
}

void DrawCorner(cairo_t* cr, const Glass& glass, const View& view) {
    // The legs keep a size of markSize DIPs at any zoom. `view` is the glass's view, though the
    // context is under the corner's view by now.
    const float legX = glass.markSize / std::fabs(view.sx);
    const float legY = glass.markSize / std::fabs(view.sy);
    const float GW = glass.width;
    const float GH = glass.height;
    float p[6];
    // Bit 0 of the corner number picks the far end in x and bit 1 the far end in y, and both legs
    // run inwards from there. Corner 3 starts at (GW, GH) and subtracts both legs. A number
    // outside 0 to 3 draws no mark.
    switch (glass.markCorner) {
    case 0: {
        const float q[6] = {0, 0, legX, 0, 0, legY};
        std::memcpy(p, q, sizeof p);
        break;
    }
    case 1: {
        const float q[6] = {GW, 0, GW - legX, 0, GW, legY};
        std::memcpy(p, q, sizeof p);
        break;
    }
    case 2: {
        const float q[6] = {0, GH, legX, GH, 0, GH - legY};
        std::memcpy(p, q, sizeof p);
        break;
    }
    case 3: {
        const float q[6] = {GW, GH, GW - legX, GH, GW, GH - legY};
        std::memcpy(p, q, sizeof p);
        break;
    }
    default:
        return;
    }
    cairo_move_to(cr, p[0], p[1]);
    cairo_line_to(cr, p[2], p[3]);
    cairo_line_to(cr, p[4], p[5]);
    cairo_close_path(cr);
    SetColor(cr, glass.markColor, 1.0);
    cairo_fill(cr);
}

} // namespace

CairoText::CairoText() {
    m_fontMap = pango_cairo_font_map_new();
    m_context = pango_font_map_create_context(m_fontMap);
    // Unhinted outlines and unrounded positions, so that text scales with the transform.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(m_context, options);
    // The Pango context keeps its own copy of the options, so they can be freed here.
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(m_context, FALSE);
    m_font = pango_font_description_new();
    pango_font_description_set_family(m_font, "Calibri");
    pango_font_description_set_weight(m_font, PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(m_font, PANGO_STYLE_NORMAL);
    pango_font_description_set_stretch(m_font, PANGO_STRETCH_NORMAL);
    // An absolute size is in user space units and not in points, so the screen's resolution plays
    // no part: labels are 25 glass units high before the view scales them.
    pango_font_description_set_absolute_size(m_font, 25.0 * PANGO_SCALE);
}

CairoText::~CairoText() {
    pango_font_description_free(m_font);
    g_object_unref(m_context);
    g_object_unref(m_fontMap);
}

// Brings the Pango context in line with the transform of `cr`. Call it again whenever that
// transform or the target changes, before the next DrawLabel.
void CairoText::Update(cairo_t* cr) {
    pango_cairo_update_context(cr, m_context);
}

void CairoText::DrawLabel(cairo_t* cr, const char* text, double x, double y, double boxWidth) {
    PangoLayout* layout = pango_layout_new(m_context);
    pango_layout_set_font_description(layout, m_font);
    // Pango counts in 1/1024 units: at a scale of 0.5 the 28 DIP box is 56 units wide, set as
    // 57344.
    pango_layout_set_width(layout, static_cast<int>(boxWidth * PANGO_SCALE));
    // Permits a break inside a word, so a number too wide for its box continues on a second line
    // instead of running out of it.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout, text, -1);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// The caller owns the surface and must destroy it. A new image surface starts fully transparent,
// and its pixels hold premultiplied colour.
cairo_surface_t* NewSurface(int width, int height) {
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
}

void ClearSurface(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    // Zero bytes are transparent black. Stride times height also covers any padding at the ends of
    // the rows.
    std::memset(cairo_image_surface_get_data(surface), 0,
                static_cast<size_t>(cairo_image_surface_get_stride(surface)) *
                    cairo_image_surface_get_height(surface));
    cairo_surface_mark_dirty(surface);
}

// Draws the glass with its outline, then the rulers, then the corner mark, so that later parts
// cover earlier ones. The pan is in client DIPs.
void DrawGlass(cairo_surface_t* target, int density, const ClientSize& client, const Glass& glass,
               float zoom, CairoText& text, float panX, float panY) {
    const float W = static_cast<float>(client.width);
    const float H = static_cast<float>(client.height);
    View view = FitView(W, H, zoom, glass);
    // Added to the translation after the fit, so the pan moves the picture by the same distance at
    // every zoom.
    view.tx += panX;
    view.ty += panY;
    cairo_t* cr = LayerContext(target, density, view);
    DrawRecord(cr, glass.rc, glass.lineColor, glass.lineOpacity, glass.fillColor, glass.fillOpacity,
               glass.lineWidth, view.sx);
    DrawRulers(cr, glass, view, text);
    // The corner mark has a view of its own. Without this reset its transform would be multiplied
    // onto the glass's view; the density has to be put back because the reset removes it too.
    cairo_identity_matrix(cr);
    cairo_scale(cr, density, density);
    View corner = CornerView(W, H, view, glass);
    corner.tx += panX;
    corner.ty += panY;
    cairo_matrix_t m;
    cairo_matrix_init(&m, corner.sx, 0.0, 0.0, corner.sy, corner.tx, corner.ty);
    cairo_transform(cr, &m);
    DrawCorner(cr, glass, view);
    cairo_destroy(cr);
    // Finishes the pending drawing, so that the surface's memory can be read directly afterwards.
    cairo_surface_flush(target);
}

void DrawCells(cairo_surface_t* target, int density, const ClientSize& client, const Glass& glass,
               const std::vector<Cell>& cells, float zoom, float panX, float panY) {
    // The same fit and pan as in DrawGlass, so that the cells line up with the glass when both get
    // the same arguments. Records are drawn in list order, and a later one covers an earlier one
    // where they overlap.
    View view =
        FitView(static_cast<float>(client.width), static_cast<float>(client.height), zoom, glass);
    view.tx += panX;
    view.ty += panY;
    cairo_t* cr = LayerContext(target, density, view);
    for (const Cell& c : cells)
        DrawRecord(cr, c.rc, c.lineColor, c.lineOpacity, c.fillColor, c.fillOpacity, c.lineWidth,
                   view.sx);
    cairo_destroy(cr);
    cairo_surface_flush(target);
}

// The rulers alone, without a pan, on top of whatever the target already holds.
void DrawRulersInto(cairo_surface_t* target, int density, const ClientSize& client,
                    const Glass& glass, float zoom, CairoText& text) {
    const View view =
        FitView(static_cast<float>(client.width), static_cast<float>(client.height), zoom, glass);
    cairo_t* cr = LayerContext(target, density, view);
    DrawRulers(cr, glass, view, text);
    cairo_destroy(cr);
    cairo_surface_flush(target);
}

// Makes each pixel of `copy` the rounded mean of a 4 x 4 block of `layer`. The size comes from
// `copy`, so `layer` must be at least four times as wide and as high, or the reads run past its
// end. Averaging the channels separately is right because the colours are premultiplied.
void Average4x4(cairo_surface_t* layer, cairo_surface_t* copy) {
    cairo_surface_flush(layer);
    cairo_surface_flush(copy);
    const uint8_t* src = cairo_image_surface_get_data(layer);
    const size_t srcStride = static_cast<size_t>(cairo_image_surface_get_stride(layer));
    uint8_t* dst = cairo_image_surface_get_data(copy);
    const size_t dstStride = static_cast<size_t>(cairo_image_surface_get_stride(copy));
    const int width = cairo_image_surface_get_width(copy);
    const int height = cairo_image_surface_get_height(copy);
    for (int y = 0; y < height; ++y) {
        const uint8_t* r0 = src + static_cast<size_t>(y) * 4 * srcStride;
        uint32_t* out = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        // Half of the divisor 16, added before the shift so that the mean is rounded and not cut
        // off.
        const __m128i half = _mm_set1_epi16(8);
        // One output pixel from the 16 bytes of its block in each of the four rows: the
        // 16-bit sums of its pixels 0 + 2 and 1 + 3, whose halves add up to the block.
        for (; x + 2 <= width; x += 2) {
            __m128i sums[2];
            for (int k = 0; k < 2; ++k) {
                const size_t at = static_cast<size_t>(x + k) * 16;
                __m128i lo = zero, hi = zero;
                for (int j = 0; j < 4; ++j) {
                    const __m128i p =
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + j * srcStride + at));
                    // Bytes are widened to 16 bits before they are added. A channel's sum over the
                    // block is at most 16 x 255 = 4080, so no lane can overflow.
                    lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(p, zero));
                    hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(p, zero));
                }
                sums[k] = _mm_add_epi16(lo, hi);
            }
            // Puts the 0 + 2 sums of both output pixels in one register and the 1 + 3 sums in
            // another; adding them completes the two blocks side by side.
            const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(sums[0], sums[1]),
                                              _mm_unpackhi_epi64(sums[0], sums[1]));
            const __m128i avg = _mm_srli_epi16(_mm_add_epi16(sum, half), 4);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(avg, zero));
        }
#endif
        // Handles the last column of an odd width, or the whole row where SSE2 is missing, with
        // the same rounding as above.
        for (; x < width; ++x) {
            uint32_t c[4] = {0, 0, 0, 0};
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    for (int ch = 0; ch < 4; ++ch)
                        c[ch] += r0[j * srcStride + static_cast<size_t>(x * 4 + i) * 4 + ch];
            uint8_t* o = reinterpret_cast<uint8_t*>(out + x);
            // With 8 of the 16 samples at 255 the sum is 2040, and (2040 + 8) >> 4 gives 128.
            for (int ch = 0; ch < 4; ++ch)
                o[ch] = static_cast<uint8_t>((c[ch] + 8) >> 4);
        }
    }
    cairo_surface_mark_dirty(copy);
}

void ComposeFrame(cairo_surface_t* frame, cairo_surface_t* glass1x, cairo_surface_t* cell1x,
                  uint32_t backColor) {
    cairo_t* cr = cairo_create(frame);
    SetColor(cr, backColor, 1.0);
    // SOURCE replaces the old frame outright; OVER is set again afterwards so that the transparent
    // parts of the layers let the background through. The glass goes first, and the cells lie on
    // it.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, glass1x, 0, 0);
    cairo_paint(cr);
    cairo_set_source_surface(cr, cell1x, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    DrawFrameLine(frame);
}

void DrawFrameLine(cairo_surface_t* frame) {
    cairo_t* cr = cairo_create(frame);
    cairo_set_source_rgba(cr, 60 / 255.0, 60 / 255.0, 60 / 255.0, 1.0);
    cairo_set_line_width(cr, 1.0);
    // The path runs along the surface's very edge, so the outer half of the one-pixel line is
    // clipped and the border pixels are only half covered.
    cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(frame),
                    cairo_image_surface_get_height(frame));
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(frame);
}

// Expects a flushed frame, which DrawFrameLine leaves behind. Later calls at the same size reuse
// the vector's storage.
void CopyFramePixels(cairo_surface_t* frame, std::vector<uint8_t>& presented) {
    const int stride = cairo_image_surface_get_stride(frame);
    const int h = cairo_image_surface_get_height(frame);
    presented.resize(static_cast<size_t>(stride) * h);
    std::memcpy(presented.data(), cairo_image_surface_get_data(frame), presented.size());
}

// ---------------------------------------------------------------------------------------
// The two floors

Picture1x::Picture1x(const ClientSize& size, int cells)
    : m_size(size), m_cells(MakeCells(cells, m_glass)),
      m_frame(NewSurface(size.width, size.height)), m_scratch(NewSurface(size.width, size.height)) {
}

Picture1x::~Picture1x() {
    cairo_surface_destroy(m_frame);
    cairo_surface_destroy(m_scratch);
}

// A full redraw for every call: white background, glass, cells and border, all at density 1, with
// no layer kept between steps.
void Picture1x::Step(float zoom, CairoText& text) {
    cairo_t* cr = cairo_create(m_frame);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    DrawGlass(m_frame, 1, m_size, m_glass, zoom, text, m_panX, m_panY);
    DrawCells(m_frame, 1, m_size, m_glass, m_cells, zoom, m_panX, m_panY);
    DrawFrameLine(m_frame);
    CopyFramePixels(m_frame, m_presented);
}

// Draws into the scratch surface, so the frame of the last Step stays as it was.
void Picture1x::GlassAlone(float zoom, CairoText& text) {
    ClearSurface(m_scratch);
    DrawGlass(m_scratch, 1, m_size, m_glass, zoom, text, m_panX, m_panY);
}

void Picture1x::CellsAlone(float zoom) {
    ClearSurface(m_scratch);
    DrawCells(m_scratch, 1, m_size, m_glass, m_cells, zoom, m_panX, m_panY);
}

Fair4x::Fair4x(const ClientSize& size, int cells)
    : m_size(size), m_cells(MakeCells(cells, m_glass)),
      m_glass4x(NewSurface(size.width * kLayerDensity, size.height * kLayerDensity)),
      m_cell4x(NewSurface(size.width * kLayerDensity, size.height * kLayerDensity)),
      m_glass1x(NewSurface(size.width, size.height)), m_cell1x(NewSurface(size.width, size.height)),
      m_frame(NewSurface(size.width, size.height)) {}

Fair4x::~Fair4x() {
    for (cairo_surface_t* s : {m_glass4x, m_cell4x, m_glass1x, m_cell1x, m_frame})
        cairo_surface_destroy(s);
}

// Both layers must be drawn before they are averaged, and averaged before Paint, which reads only
// the small copies. A new zoom or pan therefore shows only after another Step.
void Fair4x::Step(float zoom, CairoText& text) {
    GlassAlone(zoom, text);
    CellsAlone(zoom);
    Average4x4(m_glass4x, m_glass1x);
    Average4x4(m_cell4x, m_cell1x);
    Paint();
}

// Rebuilds the frame from the existing 1x copies without redrawing the scene, which makes it the
// cheap part of a step.
void Fair4x::Paint() {
    ComposeFrame(m_frame, m_glass1x, m_cell1x, 0xFFFFFF);
    CopyFramePixels(m_frame, m_presented);
}

// Renews only the large layer; the 1x copy stays out of date until Average4x4 runs. CellsAlone
// works the same way.
void Fair4x::GlassAlone(float zoom, CairoText& text) {
    ClearSurface(m_glass4x);
    DrawGlass(m_glass4x, kLayerDensity, m_size, m_glass, zoom, text, m_panX, m_panY);
}

void Fair4x::CellsAlone(float zoom) {
    ClearSurface(m_cell4x);
    DrawCells(m_cell4x, kLayerDensity, m_size, m_glass, m_cells, zoom, m_panX, m_panY);
}

} // namespace gdm_bench
