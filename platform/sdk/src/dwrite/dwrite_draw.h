// How the Direct2D layer draws a DirectWrite text layout. Internal to the platform layer.
#pragma once

#include <windows.h>

#include <cairo.h>

#include <cstdint>

struct IDWriteTextLayout;

namespace platform::dwrite {

// Draws `layout` with the top-left corner of its layout box at (x, y) in the current user
// space of `cr`, filled with the current source of `cr`, unhinted so that the glyphs scale
// and mirror with the transform. Returns false, drawing nothing, for a layout that this
// layer did not make (`*error` E_INVALIDARG, when given), and when the memory ran out while
// drawing (E_OUTOFMEMORY).
bool DrawLayout(IDWriteTextLayout* layout, cairo_t* cr, double x, double y,
                HRESULT* error = nullptr);

// The box that holds the ink DrawLayout draws with the layout box's top-left corner at
// (x, y), in the same user space, as left, top, right, bottom, with a margin for the glyphs'
// antialiased edges: S_OK; S_FALSE when the layout draws no ink; E_INVALIDARG for a layout
// this layer did not make, E_OUTOFMEMORY when the memory ran out.
HRESULT LayoutInkBox(IDWriteTextLayout* layout, double x, double y, double box[4]);

// The coverage of a layout's glyphs drawn from masks: `width` x `height` values (0 to 255),
// `stride` bytes a row, whose first is the pixel (x0, y0) of the target.
struct GlyphCoverage {
    int x0 = 0, y0 = 0, width = 0, height = 0, stride = 0;
    const uint8_t* data = nullptr;
};

// What DrawLayout composes with its source for `layout` at (x, y) under `toDevice` (user
// space to the target's pixels) where it draws from glyph masks, within `clip` (left, top,
// right, bottom in pixels): S_OK with the coverage (empty where nothing is drawn); S_FALSE
// where it draws otherwise (outlines), E_INVALIDARG for a layout of another implementation,
// E_OUTOFMEMORY. The coverage is the thread's, until the next call.
HRESULT LayoutMaskCoverage(IDWriteTextLayout* layout, const cairo_matrix_t& toDevice, double x,
                           double y, const double clip[4], GlyphCoverage* coverage);

// Whether DrawLayout draws `layout` from cached glyph masks under `toDevice` (user space to
// device pixels): masks land on whole pixels and come out the same wherever the target's
// surface begins, while outlines are filled as paths. False for a layout of another
// implementation.
bool LayoutDrawsMasks(IDWriteTextLayout* layout, const cairo_matrix_t& toDevice);

} // namespace platform::dwrite
