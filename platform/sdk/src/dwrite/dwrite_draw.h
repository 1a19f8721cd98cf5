// How the Direct2D layer draws a DirectWrite text layout. Internal to the platform layer.
#pragma once

#include <windows.h>

#include <cairo.h>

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

// Whether DrawLayout draws `layout` from cached glyph masks under `toDevice` (user space to
// device pixels): masks land on whole pixels and come out the same wherever the target's
// surface begins, while outlines are filled as paths. False for a layout of another
// implementation.
bool LayoutDrawsMasks(IDWriteTextLayout* layout, const cairo_matrix_t& toDevice);

} // namespace platform::dwrite
