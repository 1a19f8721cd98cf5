// Pixel compositing as cairo's image backend and pixman round it (compose.cpp): the blends
// that drawing straight into pixels (box_spans.h, averaged_tiles.h) must reproduce bit for
// bit. Pixels are premultiplied B8G8R8A8 words. Internal to the platform layer.
#pragma once

#include <cstdint>

namespace platform::d2d {

// Two channels at once (the 16-bit halves of a word): x * a / 255, rounded with `half`
// (0x7f in each half is cairo's rounding, 0x80 pixman's).
inline uint32_t Mul2(uint32_t x, uint32_t a, uint32_t half) {
    const uint32_t t = (x & 0x00FF00FFu) * a + half;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}
// Two channels added, each saturating at 255.
inline uint32_t Add2(uint32_t x, uint32_t y) {
    uint32_t t = x + y;
    t |= 0x01000100u - ((t >> 8) & 0x00FF00FFu);
    return t & 0x00FF00FFu;
}
// Each channel of `s` times `m` / 255, rounded as pixman rounds (its "in").
inline uint32_t In(uint32_t s, uint32_t m) {
    return Mul2(s, m, 0x00800080u) | Mul2(s >> 8, m, 0x00800080u) << 8;
}

// One blend applied to a run of pixels: each becomes `share` plus itself times `keep` / 255
// (rounded with `half`, 0x7f or 0x80), saturating. cairo's interpolation of an opaque
// colour s by coverage c is the share s x c (rounded with 0x7f) and keep 255 - c; pixman's
// "over" of a colour s is the share s and keep 255 minus its alpha, rounded with 0x80.
struct Blend {
    uint32_t share, keep, half;
};
// The run [0, count) of `row`.
void ApplyBlend(uint32_t* row, int count, const Blend& blend);
// One pixel of it.
inline uint32_t BlendPixel(uint32_t pixel, const Blend& b) {
    const uint32_t halves = b.half << 16 | b.half;
    return Add2(Mul2(pixel, b.keep, halves), b.share & 0x00FF00FFu) |
           Add2(Mul2(pixel >> 8, b.keep, halves), (b.share >> 8) & 0x00FF00FFu) << 8;
}

// pixman's "over" of `count` pixels of `src` onto those of `dst`: each becomes its source
// plus itself times (255 - the source's alpha) / 255, rounded with 0x80, saturating.
void OverPixels(uint32_t* dst, const uint32_t* src, int count);
// pixman's "over" of one source pixel onto one pixel.
inline uint32_t OverPixel(uint32_t d, uint32_t s) {
    const uint32_t keep = 255 - (s >> 24);
    return Add2(Mul2(d, keep, 0x00800080u), s & 0x00FF00FFu) |
           Add2(Mul2(d >> 8, keep, 0x00800080u), (s >> 8) & 0x00FF00FFu) << 8;
}
// pixman's "over" of the solid `colour` through the coverage `mask` (its "in" first) onto
// `count` pixels of `dst`, as cairo composes a mask with a colour.
void OverMask(uint32_t* dst, const uint8_t* mask, int count, uint32_t colour);

} // namespace platform::d2d
