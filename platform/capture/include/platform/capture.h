// Frames of windows as images, for hosts and their tests: a window's presented frame
// captured as an RGBA image, and PNG files written from images and read back. Linux only,
// part of the platform library; the control never uses it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

namespace platform::capture {

// A captured frame: row-major 0xAARRGGBB, not premultiplied.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// What a capture found.
enum class CaptureResult {
    Captured, // the window's frame
    NoFrame,  // the window never presented one: the image shows it transparent black
    NoWindow, // no such window, or one without a client area: the image is empty
    NoMemory, // the window's last frame, or the image, did not fit in memory: it is empty
};

// The window's last presented frame at its current client size; a window with children
// comes composed with its visible children at their positions.
CaptureResult CaptureWindow(HWND hwnd, Image& image);
// The same, the image alone: empty (0 x 0) unless a frame could be shown.
Image CaptureWindow(HWND hwnd);

// How captured pixels hold their colour.
enum class Alpha {
    Straight,      // 0xAARRGGBB, not premultiplied, as Image holds them
    Premultiplied, // as windows keep frames: each colour already times its alpha
};
// The same composition into the caller's memory instead of an image of its own: `width` x
// `height` 32-bit pixels at `pixels`, rows `stride` bytes apart (a multiple of 4). The part
// of them the window's client covers is written (at most its client size, from the top left
// corner); the rest is left as it is. NoWindow also for memory that cannot be written so.
CaptureResult CaptureWindowInto(HWND hwnd, uint32_t* pixels, int width, int height,
                                size_t stride, Alpha alpha);

// A window's presented frame read where the window keeps it, without a copy: row-major
// 0xAARRGGBB words, opaque (so that premultiplied or not they are the same). `shared` keeps
// the pixels alive and unchanged for as long as it is held (a render target drawing on
// them again takes a copy of them first).
struct FrameView {
    int width = 0;
    int height = 0;
    const uint32_t* pixels = nullptr;
    std::shared_ptr<const void> shared;
};

// The window's last frame as a view, when it can be read as it is: a window without visible
// children, whose frame has its client's size and is opaque in every pixel (as a window
// render target presents them). False otherwise, `view` empty: CaptureWindow composes the
// window's picture then.
bool ViewWindowFrame(HWND hwnd, FrameView& view);

// What a PNG file holds of each pixel.
enum class PngChannels {
    Rgb,  // the colour only: for opaque frames, a quarter smaller
    Rgba, // colour and alpha
};

// Encodes `width` x `height` pixels (row-major 0xAARRGGBB, not premultiplied) as an 8-bit
// PNG into `file`, which stays open. On failure returns false with a one-line reason in
// `error` (when given); a failed write of the file shows in ferror(file) as well.
bool EncodePng(std::FILE* file, int width, int height, const uint32_t* pixels, PngChannels channels,
               std::string* error = nullptr);

// `image` as an RGBA PNG file at `path`; false for an empty or inconsistent image or when
// the file cannot be written.
bool WritePng(const Image& image, const char* path);
// A PNG file of any colour type and depth, as 8-bit RGBA; false when it cannot be read.
bool ReadPng(const char* path, Image& image);

} // namespace platform::capture
