// What the layer builders share, and what the control calls of them: the COM release
// idiom, the test that decides whether a view can be drawn, the layer build steps, the
// record drawing (in render_common.cpp with the build steps) and the window render target.
// This header depends on nothing of src/control; src/control includes it.
#pragma once

#include "GlassDefectMap.h"
#include "view/view.h"

// Releases a COM interface pointer, if it holds one, and sets it to null: the idiom that
// keeps "one reference per member" true on every path.
template <class T> inline void SafeRelease(T** ppInterface) {
    if (*ppInterface != NULL) {
        (*ppInterface)->Release();
        *ppInterface = NULL;
    }
}

// Makes the render target of the control's window at the given pixel size, with every
// render-target property at its default (default DPI, so one DIP per pixel). On failure
// *ppRenderTarget stays null; the caller does not examine the result.
void CreateWindowRenderTarget(ID2D1Factory* pFactory, HWND hWnd, D2D1_SIZE_U szPixel,
                              ID2D1HwndRenderTarget** ppRenderTarget);

// True when the view scale is finite and non-zero on both axes, large enough that the
// on-screen lengths divided by it stay finite, and the view transform is finite. Line
// widths, tick lengths, label boxes and the mark size are divided by the scale, so under
// any other view they would reach the drawing calls as infinite or NaN values; the
// builders then make their layer but draw nothing into it.
bool IsDrawableView(const D2D1_SIZE_F& szScale, const D2D1_MATRIX_3X2_F& matView);

// Layer build, first steps: makes the compatible (bitmap) render target for a layer of
// szLayer DIPs and szLayerPixel pixels on the parent target, and begins drawing on it.
// When the parent's largest bitmap cannot hold szLayerPixel, the layer gets the largest
// whole multiple of szClientPixel from 3 down to 1 that fits; its size in DIPs stays.
// Returns false, with nothing made, when the target cannot be created.
bool BeginLayerBuild(ID2D1RenderTarget* pParentTarget, const D2D1_SIZE_F& szLayer,
                     const D2D1_SIZE_U& szLayerPixel, const D2D1_SIZE_U& szClientPixel,
                     ID2D1BitmapRenderTarget** ppLayerTarget);

// Layer build, last steps: ends drawing, replaces *ppLayer by the target's bitmap and
// releases the target, whose bitmap lives on in *ppLayer.
void EndLayerBuild(ID2D1BitmapRenderTarget** ppLayerTarget, ID2D1Bitmap** ppLayer);
