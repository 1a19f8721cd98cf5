// Frame capture: a window's last presented frame, shown at its current client size, with
// its visible children composed on top at their positions, as the screen would show it.
#include <platform/capture.h>

#include "win32/win32_private.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace platform::capture {

namespace {

// Paints `p` with its client origin at (x, y). A child covers its parent where it lies,
// as child windows do; one that never presented covers it with transparent black. False
// when a frame's copy could not be made (no memory).
bool Compose(cairo_t* cr, const win32::WindowPicture& p, double x, double y) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, p.clientWidth, p.clientHeight);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (!p.frame || p.frameWidth <= 0 || p.frameHeight <= 0) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
    } else {
        // The frame's rows are packed, which is cairo's own stride for 32-bit pixels: it is
        // painted from where the window keeps it (only read), not from a copy.
        cairo_surface_t* frame = cairo_image_surface_create_for_data(
            const_cast<unsigned char*>(p.frame->pixels()), CAIRO_FORMAT_ARGB32, p.frameWidth,
            p.frameHeight, p.frameWidth * 4);
        if (cairo_surface_status(frame) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(frame);
            cairo_restore(cr);
            return false;
        }
        cairo_translate(cr, x, y);
        bool same = p.frameWidth == p.clientWidth && p.frameHeight == p.clientHeight;
        if (!same)
            cairo_scale(cr, double(p.clientWidth) / p.frameWidth,
                        double(p.clientHeight) / p.frameHeight);
        cairo_set_source_surface(cr, frame, 0, 0);
        cairo_pattern_t* pattern = cairo_get_source(cr);
        // A stretched frame is filtered as a swap chain's scaling would; its edges repeat
        // outward instead of fading into transparency.
        cairo_pattern_set_filter(pattern, same ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_surface_destroy(frame);
    }
    cairo_restore(cr);
    for (const win32::WindowPicture& c : p.children) {
        cairo_save(cr);
        cairo_rectangle(cr, x, y, p.clientWidth, p.clientHeight);
        cairo_clip(cr);
        const bool composed = Compose(cr, c, x + c.x, y + c.y);
        cairo_restore(cr);
        if (!composed)
            return false;
    }
    return true;
}

uint32_t Unpremultiply(uint32_t px) {
    uint32_t a = px >> 24;
    if (a == 0)
        return 0;
    if (a == 255)
        return px;
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (un((px >> 16) & 0xFF) << 16) | (un((px >> 8) & 0xFF) << 8) | un(px & 0xFF);
}

// The window's picture, or why there is none to compose: NoWindow or NoMemory (Captured
// when there is one).
CaptureResult PictureToCompose(HWND hwnd, win32::WindowPicture& picture) {
    if (!win32::PictureOf(hwnd, picture))
        return CaptureResult::NoWindow;
    if (picture.outOfMemory)
        return CaptureResult::NoMemory;
    if (picture.clientWidth <= 0 || picture.clientHeight <= 0)
        return CaptureResult::NoWindow;
    return CaptureResult::Captured;
}

} // namespace

CaptureResult CaptureWindowInto(HWND hwnd, uint32_t* pixels, int width, int height, size_t stride,
                                Alpha alpha) {
    win32::WindowPicture picture;
    const CaptureResult found = PictureToCompose(hwnd, picture);
    if (found != CaptureResult::Captured)
        return found;
    width = std::min(width, picture.clientWidth);
    height = std::min(height, picture.clientHeight);
    if (!pixels || width <= 0 || height <= 0 || stride < static_cast<size_t>(width) * 4 ||
        stride % 4 != 0 || stride > static_cast<size_t>(INT32_MAX))
        return CaptureResult::NoWindow;
    // The windows are composed straight into the caller's pixels (premultiplied, as cairo
    // draws them), which are then made straight in place when asked.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                            CAIRO_FORMAT_ARGB32, width, height, int(stride));
    bool composed = false;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(surface);
        composed = Compose(cr, picture, 0, 0) && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    cairo_surface_destroy(surface);
    if (!composed)
        return CaptureResult::NoMemory;
    if (alpha == Alpha::Straight) {
        for (int y = 0; y < height; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                                        static_cast<size_t>(y) * stride);
            for (int x = 0; x < width; ++x)
                row[x] = Unpremultiply(row[x]);
        }
    }
    return picture.frame && picture.frameWidth > 0 && picture.frameHeight > 0
               ? CaptureResult::Captured
               : CaptureResult::NoFrame;
}

// Every allocation here is checked: a frame too large for the memory left gives an empty
// image and NoMemory, never an exception or a copy into a surface that was not made.
CaptureResult CaptureWindow(HWND hwnd, Image& image) {
    image = Image{};
    win32::WindowPicture picture;
    const CaptureResult found = PictureToCompose(hwnd, picture);
    if (found != CaptureResult::Captured)
        return found;
    // One frame-sized buffer in all: the image's own pixels.
    const int width = picture.clientWidth, height = picture.clientHeight;
    picture = win32::WindowPicture{};
    try {
        image.pixels.resize(static_cast<size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        image = Image{};
        return CaptureResult::NoMemory;
    }
    const CaptureResult result = CaptureWindowInto(hwnd, image.pixels.data(), width, height,
                                                   static_cast<size_t>(width) * 4, Alpha::Straight);
    if (result != CaptureResult::Captured && result != CaptureResult::NoFrame) {
        image = Image{};
        return result;
    }
    image.width = width;
    image.height = height;
    return result;
}

bool ViewWindowFrame(HWND hwnd, FrameView& view) {
    view = FrameView{};
    win32::WindowPicture picture;
    if (!win32::PictureOf(hwnd, picture) || picture.outOfMemory || !picture.frame ||
        !picture.children.empty() || picture.frameWidth <= 0 || picture.frameHeight <= 0 ||
        picture.frameWidth != picture.clientWidth || picture.frameHeight != picture.clientHeight)
        return false;
    // Premultiplied B8G8R8A8 in memory is the 0xAARRGGBB word, premultiplied; opaque, it is
    // the colour as it is.
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(picture.frame->pixels());
    const size_t count = static_cast<size_t>(picture.frameWidth) * picture.frameHeight;
    for (size_t i = 0; i < count; ++i)
        if (pixels[i] < 0xFF000000u)
            return false;
    view.width = picture.frameWidth;
    view.height = picture.frameHeight;
    view.pixels = pixels;
    view.shared = std::move(picture.frame);
    return true;
}

Image CaptureWindow(HWND hwnd) {
    Image image;
    CaptureWindow(hwnd, image);
    return image;
}

} // namespace platform::capture
