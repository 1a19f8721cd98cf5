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
    // present to the next unless a picture of the window still holds it: a frame-sized
    // buffer made (and zeroed) on every present cost as much as the copy itself.
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hwnd);
    if (!w)
        return false;
    const size_t row = static_cast<size_t>(width) * 4;
    const size_t bytes = row * static_cast<size_t>(height);
    if (!w->frame || w->frame.use_count() > 1 || w->frame->size < bytes) {
        std::shared_ptr<FramePixels> made;
        try {
            made = std::make_shared<FramePixels>();
        } catch (const std::bad_alloc&) {
        }
        if (made) {
            // Not zeroed: every byte is written below.
            made->data.reset(new (std::nothrow) uint8_t[bytes > 0 ? bytes : 1]);
            made->size = bytes;
        }
        if (!made || !made->data) {
            // The old frame stays as it was and is still shown.
            w->frameOutOfMemory = true;
            if (outOfMemory)
                *outOfMemory = true;
            return false;
        }
        w->frame = std::move(made);
    }
    w->frameOutOfMemory = false;
    for (int y = 0; y < height; ++y)
        std::memcpy(w->frame->data.get() + y * row, pixels + static_cast<ptrdiff_t>(y) * stride,
                    row);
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
