// The floors: the scenes of scene.h drawn directly with cairo and Pango, the way a careful
// cairo program would draw them, on surfaces of the same sizes as the control's. What the
// control costs above these is what our Direct2D and DirectWrite layer adds on top of the
// rasterizer itself.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <vector>

#include "scene.h"

namespace gdm_bench {

// A Pango context and font description made once and shared by every label, as one text
// format is shared by every label of a ruler build.
class CairoText {
public:
    CairoText();
    ~CairoText();
    CairoText(const CairoText&) = delete;
    CairoText& operator=(const CairoText&) = delete;

    // Takes over the transform of `cr` for the labels drawn next.
    void Update(cairo_t* cr);
    // One label: a new layout of `text`, `boxWidth` wide and centred, drawn with its layout
    // box's top-left corner at (x, y) in the user space of `cr`.
    void DrawLabel(cairo_t* cr, const char* text, double x, double y, double boxWidth);

private:
    PangoFontMap* m_fontMap;
    PangoContext* m_context;
    PangoFontDescription* m_font;
};

// Surfaces of the scenes. Every function makes what it returns; the caller destroys it.
cairo_surface_t* NewSurface(int width, int height);

// The glass layer: a new 4x surface with the plate, both rulers and the corner mark.
cairo_surface_t* BuildGlassLayer(const ClientSize& client, const Glass& glass, float zoom,
                                 CairoText& text);
// The cell layer: a new 4x surface with every cell.
cairo_surface_t* BuildCellLayer(const ClientSize& client, const Glass& glass,
                                const std::vector<Cell>& cells, float zoom);
// Both rulers of `glass` into an existing 4x surface, under the view of `zoom`.
void DrawRulersInto(cairo_surface_t* layer, const ClientSize& client, const Glass& glass,
                    float zoom, CairoText& text);
// A client-sized copy of a 4x layer: two bilinear halvings, each an exact 2 x 2 average.
cairo_surface_t* DownscaleLayer(cairo_surface_t* layer, const ClientSize& client);
// One frame: background, the two client-sized layers, the one-pixel frame, into `frame`.
void ComposeFrame(cairo_surface_t* frame, cairo_surface_t* glass1x, cairo_surface_t* cell1x,
                  uint32_t backColor);

// The presented pixels of a frame, as the window manager keeps them.
void CopyFramePixels(cairo_surface_t* frame, std::vector<uint8_t>& presented);

} // namespace gdm_bench
