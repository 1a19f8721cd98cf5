// Helpers shared by the control's source files (src/control and src/render).
#pragma once

#include "GlassDefectMap.h"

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
