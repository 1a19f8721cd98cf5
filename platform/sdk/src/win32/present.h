// How the drawing layer hands a finished frame to the window manager. Internal to the
// platform layer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

namespace platform::win32 {

// Replaces the window's presented frame with a copy of `width` x `height` premultiplied
// B8G8R8A8 pixels (`stride` bytes a row). Returns false, and keeps the old frame, when
// `hwnd` names no live window, or when there is no memory for the copy (`*outOfMemory`
// then says so, and capture reports it until a frame is presented again). A window whose
// client size differs from the frame's shows the frame stretched over its client area, as
// a swap chain does.
bool PresentFrame(HWND hwnd, int width, int height, const uint8_t* pixels, int stride,
                  bool* outOfMemory = nullptr);

// Shows `width` x `height` premultiplied B8G8R8A8 pixels in packed rows as the window's
// frame without copying them: the window and every picture of it read them where they are,
// and `lender` keeps them alive for as long as anything does. The caller must not change
// them before ending the lending with EndLentFrame. False, and the old frame kept, for no
// live window or no memory for the frame's record.
bool PresentLent(HWND hwnd, int width, int height, const uint8_t* pixels,
                 std::shared_ptr<void> lender);

// What ending a lending found.
enum class LentFrame {
    Returned,  // the window has its own copy, or shows `pixels` no longer: change them freely
    StillRead, // a picture of the window still reads them: they must stay as they are
    Lost,      // no memory for the window's copy: it shows no frame until the next present
};
// Before the pixels lent by PresentLent change: the window's frame becomes its own copy of
// them (in the memory of its earlier frame when that is free and large enough).
LentFrame EndLentFrame(HWND hwnd, const uint8_t* pixels);

// Notes that a frame for the window could not be made for lack of memory (its render
// target's surface), which capture reports until a frame is presented.
void FrameOutOfMemory(HWND hwnd);

} // namespace platform::win32
