// Presented frames: what the drawing layer shows in a window, kept for capture.
#include "win32/present.h"
#include "win32/win32_private.h"

#include <cstring>

namespace platform::win32 {

bool PresentFrame(HWND hwnd, int width, int height, const uint8_t* pixels, int stride) {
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
    w->frame.resize(row * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(w->frame.data() + y * row, pixels + static_cast<ptrdiff_t>(y) * stride, row);
    w->frameWidth = width;
    w->frameHeight = height;
    return true;
}

namespace {

void PictureLocked(const Window* w, WindowPicture& p) {
    p.x = w->rect.left;
    p.y = w->rect.top;
    p.clientWidth = w->Width();
    p.clientHeight = w->Height();
    p.frameWidth = w->frameWidth;
    p.frameHeight = w->frameHeight;
    p.frame = w->frame;
    for (HWND c : w->children) {
        const Window* cw = Find(c);
        if (!cw || !(cw->style & WS_VISIBLE))
            continue;
        p.children.emplace_back();
        PictureLocked(cw, p.children.back());
    }
}

} // namespace

bool PictureOf(HWND hwnd, WindowPicture& picture) {
    std::lock_guard<std::mutex> lock(Lock());
    const Window* w = Find(hwnd);
    if (!w)
        return false;
    picture = WindowPicture{};
    PictureLocked(w, picture);
    return true;
}

} // namespace platform::win32
