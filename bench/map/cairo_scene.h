// The floors: the scenes of scene.h drawn directly with cairo and Pango, the way a careful
// cairo program would draw them, in two designs: the picture alone at the client's size
// (the limit for the picture), and the control's layer design done plainly (the limit for
// that design). What the control costs above them is what our Direct2D and DirectWrite
// layer, and the layer design, add on top of the rasterizer itself.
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

// The supersampling factor of the control's layers.
constexpr int kLayerDensity = 4;

// Surfaces of the scenes. Every function that makes a surface returns it; the caller
// destroys it.
cairo_surface_t* NewSurface(int width, int height);
// Every pixel of `surface` to transparent black.
void ClearSurface(cairo_surface_t* surface);

// The glass layer's content (plate, both rulers, the corner mark), drawn into `target`,
// whose pixels are `density` per client DIP, under the view of `zoom`, moved by a pan of
// (panX, panY) client DIPs.
void DrawGlass(cairo_surface_t* target, int density, const ClientSize& client, const Glass& glass,
               float zoom, CairoText& text, float panX = 0.0f, float panY = 0.0f);
// Every cell, the same way.
void DrawCells(cairo_surface_t* target, int density, const ClientSize& client, const Glass& glass,
               const std::vector<Cell>& cells, float zoom, float panX = 0.0f, float panY = 0.0f);
// Both rulers of `glass` alone, the same way.
void DrawRulersInto(cairo_surface_t* target, int density, const ClientSize& client,
                    const Glass& glass, float zoom, CairoText& text);
// The client-sized copy of a 4x layer: every 4 x 4 block averaged (SSE2), rounded to the
// nearest value, into `copy`.
void Average4x4(cairo_surface_t* layer, cairo_surface_t* copy);
// One frame: background, the two client-sized layers, the one-pixel frame, into `frame`.
void ComposeFrame(cairo_surface_t* frame, cairo_surface_t* glass1x, cairo_surface_t* cell1x,
                  uint32_t backColor);
// The one-pixel frame along the client area's edge, as the control draws it last.
void DrawFrameLine(cairo_surface_t* frame);

// The presented pixels of a frame, as the window manager keeps them.
void CopyFramePixels(cairo_surface_t* frame, std::vector<uint8_t>& presented);

// The limit of the picture: the whole scene drawn by plain cairo and Pango straight into one
// client-sized frame, with cairo's own antialiasing. Its surfaces are made once.
class Picture1x {
public:
    Picture1x(const ClientSize& size, int cells);
    ~Picture1x();
    Picture1x(const Picture1x&) = delete;
    Picture1x& operator=(const Picture1x&) = delete;

    // A view change: the whole frame drawn again at `zoom`, then presented.
    void Step(float zoom, CairoText& text);
    // The glass layer's content alone, or the cells alone, into a cleared client-sized
    // surface.
    void GlassAlone(float zoom, CairoText& text);
    void CellsAlone(float zoom);
    cairo_surface_t* frame() const { return m_frame; }
    cairo_surface_t* scratch() const { return m_scratch; }
    // The pan of the views drawn from now on, in client DIPs.
    void SetPan(float x, float y) {
        m_panX = x;
        m_panY = y;
    }

private:
    float m_panX = 0.0f, m_panY = 0.0f;
    ClientSize m_size;
    Glass m_glass;
    std::vector<Cell> m_cells;
    cairo_surface_t* m_frame;
    cairo_surface_t* m_scratch;
    std::vector<uint8_t> m_presented;
};

// The limit of the layer design: two 4x layers and their client-sized copies, made once
// and reused; each build clears its layer whole, draws it with cairo at 4x, and averages
// every 4 x 4 block; a paint composes the copies into the frame and presents it.
class Fair4x {
public:
    Fair4x(const ClientSize& size, int cells);
    ~Fair4x();
    Fair4x(const Fair4x&) = delete;
    Fair4x& operator=(const Fair4x&) = delete;

    // A view change: both layers built again at `zoom`, averaged, composed and presented.
    void Step(float zoom, CairoText& text);
    // A paint from the cached copies.
    void Paint();
    // One layer build alone: cleared, drawn at 4x (no averaging: the control averages when
    // it draws the layer).
    void GlassAlone(float zoom, CairoText& text);
    void CellsAlone(float zoom);
    cairo_surface_t* frame() const { return m_frame; }
    cairo_surface_t* glassLayer() const { return m_glass4x; }
    // The pan of the views drawn from now on, in client DIPs.
    void SetPan(float x, float y) {
        m_panX = x;
        m_panY = y;
    }

private:
    float m_panX = 0.0f, m_panY = 0.0f;
    ClientSize m_size;
    Glass m_glass;
    std::vector<Cell> m_cells;
    cairo_surface_t* m_glass4x;
    cairo_surface_t* m_cell4x;
    cairo_surface_t* m_glass1x;
    cairo_surface_t* m_cell1x;
    cairo_surface_t* m_frame;
    std::vector<uint8_t> m_presented;
};

} // namespace gdm_bench
