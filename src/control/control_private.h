// Helpers shared by the control's source files, and the control's own state. The layer
// code they call, and the COM release idiom, come from src/render's header.
#pragma once

#include "control/map_state.h"
#include "render/render.h"

#include <cstring>

// Releases what was made with the window render target: the three layer bitmaps in the
// order given, then the render target itself when ppRenderTarget is not null. Each that
// is held is released and set to null.
void ReleaseDeviceResources(ID2D1Bitmap** ppFirstLayer, ID2D1Bitmap** ppSecondLayer,
                            ID2D1Bitmap** ppThirdLayer, ID2D1HwndRenderTarget** ppRenderTarget);

// The glass point under the centre of a client pixel, by the view m of scale szScale; false
// when the view cannot be inverted or the point is not finite.
bool ClientPixelToGlass(const D2D1_MATRIX_3X2_F& m, const D2D1_SIZE_F& szScale,
                        const CPoint& ptClient, D2D1_POINT_2F& ptGlass);

// Whether two floats are the same value bit for bit: what a setter compares records by, so
// that handing the same record again (NaN fields included) changes nothing.
inline bool SameFloatBits(FLOAT a, FLOAT b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Tells the handler whose forwarding `pForward` names, if any, that its control is being
// destroyed: it must then do nothing more with the object (mouse.cpp).
void ForgetMouseForward(CGlassMouseForward* pForward);

// The processors the process may run on, by its affinity (1 when that cannot be told): the
// count of worker threads when the host leaves it to the control (layers.cpp).
int UsableProcessors();
