// Presented frames: what the drawing layer shows in a window, kept for capture.
#include "win32/present.h"
#include "win32/win32_private.h"

#include <cstring>
#include <new>

namespace platform::win32 {

bool PresentFrame(HWND hwnd, int width, int height, const uint8_t* pixels, int stride,
                  bool* outOfMemory) {
    if (outOfMemory)
        *outOfMemory = false;
    if (width < 0 || height < 0 || (width > 0 && height > 0 && (!pixels || stride < width * 4)))
        return false;
    // The copy goes straight into the window's frame, whose storage is reused from one
    // present to the next: a frame-sized buffer zeroed and swapped in on every present
    // cost as much as the copy itself.
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hwnd);
    if (!w)
        return false;
    const size_t row = static_cast<size_t>(width) * 4;
    try {
        w->frame.resize(row * height);
    } catch (const std::bad_alloc&) {
        // A vector that cannot grow stays as it was: the old frame is still shown.
        w->frameOutOfMemory = true;
        if (outOfMemory)
            *outOfMemory = true;
        return false;
    }
    w->frameOutOfMemory = false;
    for (int y = 0; y < height; ++y)
        std::memcpy(w->frame.data() + y * row, pixels + static_cast<ptrdiff_t>(y) * stride, row);
    w->frameWidth = width;
    w->frameHeight = height;
    return true;
}

void FrameOutOfMemory(HWND hwnd) {
    std::lock_guard<std::mutex> lock(Lock());
    if (Window* w = Find(hwnd))
        w->frameOutOfMemory = true;
}

namespace {

void PictureLocked(const Window* w, WindowPicture& p) {
    p.x = w->rect.left;
    p.y = w->rect.top;
    p.clientWidth = w->Width();
    p.clientHeight = w->Height();
    p.frameWidth = w->frameWidth;
    p.frameHeight = w->frameHeight;
    p.outOfMemory = w->frameOutOfMemory;
    p.frame = w->frame;
    for (HWND c : w->children) {
        const Window* cw = Find(c);
        if (!cw || !(cw->style & WS_VISIBLE))
            continue;
        p.children.emplace_back();
        PictureLocked(cw, p.children.back());
        p.outOfMemory = p.outOfMemory || p.children.back().outOfMemory;
    }
}

} // namespace

bool PictureOf(HWND hwnd, WindowPicture& picture) {
    std::lock_guard<std::mutex> lock(Lock());
    const Window* w = Find(hwnd);
    if (!w)
        return false;
    picture = WindowPicture{};
    try {
        PictureLocked(w, picture);
    } catch (const std::bad_alloc&) {
        picture = WindowPicture{};
        picture.outOfMemory = true;
    }
    return true;
}

} // namespace platform::win32
