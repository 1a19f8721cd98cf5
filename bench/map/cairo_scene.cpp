#include "cairo_scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace gdm_bench {
namespace {

constexpr int kLayerDensity = 4;

void SetColor(cairo_t* cr, uint32_t color, double alpha) {
    cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                          (color & 0xFF) / 255.0, alpha);
}

// A layer's context: user space in client DIPs under the view, four pixels per DIP.
cairo_t* LayerContext(cairo_surface_t* layer, const View& view) {
    cairo_t* cr = cairo_create(layer);
    cairo_scale(cr, kLayerDensity, kLayerDensity);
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
    cairo_set_line_width(cr, lineWidth / std::fabs(scale));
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
    const float ax = std::fabs(view.sx);
    const float ay = std::fabs(view.sy);
    const float half = 14.0f / ax;
    const float boxW = half + half;
    const float tickX = 5.0f / ax;
    const float tickY = 5.0f / ay;
    const float sw = glass.rulerLineWidth / ax;
    const float W = glass.width;
    const float H = glass.height;
    const int nX = static_cast<int>(W / glass.pitchX + 0.5f) + 1;
    const int nY = static_cast<int>(H / glass.pitchY + 0.5f) + 1;
    char label[16];

    text.Update(cr);
    cairo_set_line_width(cr, sw);
    for (int i = 0; i < nX; ++i) {
        const float x = static_cast<float>(i) * glass.pitchX;
        if (x > W)
            continue;
        if (i == 0)
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
        else
            SetColor(cr, glass.lineColor, 1.0);
        Line(cr, x, 0, x, H);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        Line(cr, x, 0, x, -tickY);
        std::snprintf(label, sizeof label, "%d", static_cast<int>(x));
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
        text.DrawLabel(cr, label, -tickX - boxW, y - tickY * 1.5f, boxW);
    }
}

void DrawCorner(cairo_t* cr, const Glass& glass, const View& view) {
    const float legX = glass.markSize / std::fabs(view.sx);
    const float legY = glass.markSize / std::fabs(view.sy);
    const float GW = glass.width;
    const float GH = glass.height;
    float p[6];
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
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(m_context, FALSE);
    m_font = pango_font_description_new();
    pango_font_description_set_family(m_font, "Calibri");
    pango_font_description_set_weight(m_font, PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(m_font, PANGO_STYLE_NORMAL);
    pango_font_description_set_stretch(m_font, PANGO_STRETCH_NORMAL);
    pango_font_description_set_absolute_size(m_font, 25.0 * PANGO_SCALE);
}

CairoText::~CairoText() {
    pango_font_description_free(m_font);
    g_object_unref(m_context);
    g_object_unref(m_fontMap);
}

void CairoText::Update(cairo_t* cr) {
    pango_cairo_update_context(cr, m_context);
}

void CairoText::DrawLabel(cairo_t* cr, const char* text, double x, double y, double boxWidth) {
    PangoLayout* layout = pango_layout_new(m_context);
    pango_layout_set_font_description(layout, m_font);
    pango_layout_set_width(layout, static_cast<int>(boxWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout, text, -1);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

cairo_surface_t* NewSurface(int width, int height) {
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
}

cairo_surface_t* BuildGlassLayer(const ClientSize& client, const Glass& glass, float zoom,
                                 CairoText& text) {
    const float W = static_cast<float>(client.width);
    const float H = static_cast<float>(client.height);
    const View view = FitView(W, H, zoom, glass);
    cairo_surface_t* layer =
        NewSurface(client.width * kLayerDensity, client.height * kLayerDensity);
    cairo_t* cr = LayerContext(layer, view);
    DrawRecord(cr, glass.rc, glass.lineColor, glass.lineOpacity, glass.fillColor, glass.fillOpacity,
               glass.lineWidth, view.sx);
    DrawRulers(cr, glass, view, text);
    cairo_identity_matrix(cr);
    cairo_scale(cr, kLayerDensity, kLayerDensity);
    const View corner = CornerView(W, H, view, glass);
    cairo_matrix_t m;
    cairo_matrix_init(&m, corner.sx, 0.0, 0.0, corner.sy, corner.tx, corner.ty);
    cairo_transform(cr, &m);
    DrawCorner(cr, glass, view);
    cairo_destroy(cr);
    cairo_surface_flush(layer);
    return layer;
}

cairo_surface_t* BuildCellLayer(const ClientSize& client, const Glass& glass,
                                const std::vector<Cell>& cells, float zoom) {
    const View view =
        FitView(static_cast<float>(client.width), static_cast<float>(client.height), zoom, glass);
    cairo_surface_t* layer =
        NewSurface(client.width * kLayerDensity, client.height * kLayerDensity);
    cairo_t* cr = LayerContext(layer, view);
    for (const Cell& c : cells)
        DrawRecord(cr, c.rc, c.lineColor, c.lineOpacity, c.fillColor, c.fillOpacity, c.lineWidth,
                   view.sx);
    cairo_destroy(cr);
    cairo_surface_flush(layer);
    return layer;
}

void DrawRulersInto(cairo_surface_t* layer, const ClientSize& client, const Glass& glass,
                    float zoom, CairoText& text) {
    const View view =
        FitView(static_cast<float>(client.width), static_cast<float>(client.height), zoom, glass);
    cairo_t* cr = LayerContext(layer, view);
    DrawRulers(cr, glass, view, text);
    cairo_destroy(cr);
    cairo_surface_flush(layer);
}

cairo_surface_t* DownscaleLayer(cairo_surface_t* layer, const ClientSize& client) {
    cairo_surface_t* src = layer;
    cairo_surface_t* half = nullptr;
    for (int step = 0; step < 2; ++step) {
        const int w = (step == 0) ? client.width * 2 : client.width;
        const int h = (step == 0) ? client.height * 2 : client.height;
        cairo_surface_t* dst = NewSurface(w, h);
        cairo_t* cr = cairo_create(dst);
        cairo_scale(cr, 0.5, 0.5);
        cairo_set_source_surface(cr, src, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(dst);
        if (half)
            cairo_surface_destroy(half);
        half = dst;
        src = dst;
    }
    return half;
}

void ComposeFrame(cairo_surface_t* frame, cairo_surface_t* glass1x, cairo_surface_t* cell1x,
                  uint32_t backColor) {
    const int w = cairo_image_surface_get_width(frame);
    const int h = cairo_image_surface_get_height(frame);
    cairo_t* cr = cairo_create(frame);
    SetColor(cr, backColor, 1.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, glass1x, 0, 0);
    cairo_paint(cr);
    cairo_set_source_surface(cr, cell1x, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, 60 / 255.0, 60 / 255.0, 60 / 255.0, 1.0);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(frame);
}

void CopyFramePixels(cairo_surface_t* frame, std::vector<uint8_t>& presented) {
    const int stride = cairo_image_surface_get_stride(frame);
    const int h = cairo_image_surface_get_height(frame);
    presented.resize(static_cast<size_t>(stride) * h);
    std::memcpy(presented.data(), cairo_image_surface_get_data(frame), presented.size());
}

} // namespace gdm_bench
