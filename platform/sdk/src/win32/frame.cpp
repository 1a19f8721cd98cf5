// Presented frames: what the drawing layer shows in a window, kept for capture.
#include "win32/present.h"
#include "win32/win32_private.h"

#include <cstring>
#include <new>

namespace platform::win32 {

namespace {

// Frame memory of the window's own for `bytes`, to be written whole: its current frame or its
// spare one when no picture reads it and it is large enough, else new memory (not zeroed);
// null without the memory. Called with the lock held.
std::shared_ptr<FramePixels> OwnFrame(Window& w, size_t bytes) {
    for (std::shared_ptr<FramePixels>* f : {&w.frame, &w.spareFrame}) {
        if (*f && !(*f)->lent && f->use_count() == 1 && (*f)->size >= bytes) {
            std::shared_ptr<FramePixels> own = std::move(*f);
            w.spareFrame.reset();
            return own;
        }
    }
    // Memory nobody can use any more goes before new memory is asked for.
    w.spareFrame.reset();
    std::shared_ptr<FramePixels> made;
    try {
        made = std::make_shared<FramePixels>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    made->data.reset(new (std::nothrow) uint8_t[bytes > 0 ? bytes : 1]);
    made->size = bytes;
    return made->data ? made : nullptr;
}

} // namespace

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
    std::shared_ptr<FramePixels> own = OwnFrame(*w, bytes);
    if (!own) {
        // The old frame stays as it was and is still shown.
        w->frameOutOfMemory = true;
        if (outOfMemory)
            *outOfMemory = true;
        return false;
    }
    w->frame = std::move(own);
    w->frameOutOfMemory = false;
    for (int y = 0; y < height; ++y)
        std::memcpy(w->frame->data.get() + y * row, pixels + static_cast<ptrdiff_t>(y) * stride,
                    row);
    w->frameWidth = width;
    w->frameHeight = height;
    return true;
}

bool PresentLent(HWND hwnd, int width, int height, const uint8_t* pixels,
                 std::shared_ptr<void> lender) {
    if (width <= 0 || height <= 0 || !pixels)
        return false;
    std::shared_ptr<FramePixels> made;
    try {
        made = std::make_shared<FramePixels>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    made->lent = pixels;
    made->lender = std::move(lender);
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hwnd);
    if (!w)
        return false;
    // The window's own memory waits for the copy that ends the lending, unless a picture
    // still reads it.
    if (w->frame && !w->frame->lent && w->frame.use_count() == 1)
        w->spareFrame = std::move(w->frame);
    w->frame = std::move(made);
    w->frameOutOfMemory = false;
    w->frameWidth = width;
    w->frameHeight = height;
    return true;
}

LentFrame EndLentFrame(HWND hwnd, const uint8_t* pixels) {
    std::lock_guard<std::mutex> lock(Lock());
    Window* w = Find(hwnd);
    if (!w || !w->frame || w->frame->lent != pixels)
        return LentFrame::Returned;
    // A picture made before shares the lent record and reads the pixels after the lock is
    // let go: they must not change under it.
    if (w->frame.use_count() > 1)
        return LentFrame::StillRead;
    const size_t bytes = static_cast<size_t>(w->frameWidth) * 4 * w->frameHeight;
    std::shared_ptr<FramePixels> own = OwnFrame(*w, bytes);
    if (!own) {
        w->frame.reset();
        w->frameOutOfMemory = true;
        return LentFrame::Lost;
    }
    std::memcpy(own->data.get(), pixels, bytes);
    w->frame = std::move(own);
    return LentFrame::Returned;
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
