// How the drawing layer hands a finished frame to the window manager. Internal to the
// platform layer.
#pragma once

#include <windows.h>

#include <cstdint>

namespace platform::win32 {

// Replaces the window's presented frame with a copy of `width` x `height` premultiplied
// B8G8R8A8 pixels (`stride` bytes a row). Returns false, and keeps the old frame, when
// `hwnd` names no live window, or when there is no memory for the copy (`*outOfMemory`
// then says so, and capture reports it until a frame is presented again). A window whose
// client size differs from the frame's shows the frame stretched over its client area, as
// a swap chain does.
bool PresentFrame(HWND hwnd, int width, int height, const uint8_t* pixels, int stride,
                  bool* outOfMemory = nullptr);

// Notes that a frame for the window could not be made for lack of memory (its render
// target's surface), which capture reports until a frame is presented.
void FrameOutOfMemory(HWND hwnd);

} // namespace platform::win32
