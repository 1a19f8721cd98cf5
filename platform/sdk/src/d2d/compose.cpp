// Pixel compositing as cairo's image backend and pixman round it: a constant blend over a
// run, and "over" pixel by pixel, four pixels at a time where SSE2 is there.
#include "d2d/compose.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::d2d {

#if defined(__SSE2__)
namespace {

// Each 16-bit lane of `v` (a channel) times the lane of `k`, plus `h`, plus its own high
// byte, shifted down: x * k / 255 rounded as Mul2 rounds it, exact for every 8-bit product.
inline __m128i Scale(__m128i v, __m128i k, __m128i h) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(v, k), h);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

} // namespace
#endif

void ApplyBlend(uint32_t* row, int count, const Blend& b) {
    int x = 0;
#if defined(__SSE2__)
    if (count >= 4) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i k = _mm_set1_epi16(static_cast<short>(b.keep));
        const __m128i h = _mm_set1_epi16(static_cast<short>(b.half));
        const __m128i add = _mm_set1_epi32(static_cast<int>(b.share));
        for (; x + 4 <= count; x += 4) {
            __m128i* p = reinterpret_cast<__m128i*>(row + x);
            const __m128i d = _mm_loadu_si128(p);
            const __m128i scaled = _mm_packus_epi16(Scale(_mm_unpacklo_epi8(d, zero), k, h),
                                                    Scale(_mm_unpackhi_epi8(d, zero), k, h));
            _mm_storeu_si128(p, _mm_adds_epu8(scaled, add));
        }
    }
#endif
    for (; x < count; ++x)
        row[x] = BlendPixel(row[x], b);
}

void OverPixels(uint32_t* dst, const uint32_t* src, int count) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(255);
    const __m128i h = _mm_set1_epi16(0x80);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; x + 4 <= count; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        __m128i* p = reinterpret_cast<__m128i*>(dst + x);
        // Four opaque sources replace what is there; four transparent ones leave it.
        const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alpha), alpha));
        if (opaque == 0xFFFF) {
            _mm_storeu_si128(p, s);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF)
            continue;
        const __m128i d = _mm_loadu_si128(p);
        // 255 - alpha of each source pixel, in all four lanes of its channels.
        auto keep = [&](__m128i s16) {
            const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
            return _mm_sub_epi16(ones, a);
        };
        const __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
        const __m128i scaled = _mm_packus_epi16(Scale(_mm_unpacklo_epi8(d, zero), keep(slo), h),
                                                Scale(_mm_unpackhi_epi8(d, zero), keep(shi), h));
        _mm_storeu_si128(p, _mm_adds_epu8(scaled, s));
    }
#endif
    for (; x < count; ++x) {
        const uint32_t s = src[x];
        if (s != 0)
            dst[x] = OverPixel(dst[x], s);
    }
}

void OverMask(uint32_t* dst, const uint8_t* mask, int count, uint32_t colour) {
    const bool opaque = colour >> 24 == 255;
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time: the colour "in" each coverage, then "over" what is there, each
    // channel in a 16-bit lane, rounded as In and OverPixel round.
    const __m128i zero = _mm_setzero_si128();
    const __m128i h = _mm_set1_epi16(0x80);
    const __m128i ones = _mm_set1_epi16(255);
    const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
    const __m128i solid = _mm_set1_epi32(static_cast<int>(colour));
    for (; x + 4 <= count; x += 4) {
        uint32_t four;
        std::memcpy(&four, mask + x, sizeof four);
        if (four == 0)
            continue;
        __m128i* p = reinterpret_cast<__m128i*>(dst + x);
        if (four == 0xFFFFFFFFu && opaque) {
            _mm_storeu_si128(p, solid);
            continue;
        }
        // Each coverage in the four lanes of its pixel.
        const __m128i m8 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
        const __m128i m16 = _mm_unpacklo_epi16(m8, m8);
        const __m128i mlo = _mm_unpacklo_epi32(m16, m16), mhi = _mm_unpackhi_epi32(m16, m16);
        const __m128i slo = Scale(c16, mlo, h), shi = Scale(c16, mhi, h);
        auto keep = [&](__m128i s16) {
            return _mm_sub_epi16(ones, _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF));
        };
        const __m128i d = _mm_loadu_si128(p);
        const __m128i scaled = _mm_packus_epi16(Scale(_mm_unpacklo_epi8(d, zero), keep(slo), h),
                                                Scale(_mm_unpackhi_epi8(d, zero), keep(shi), h));
        _mm_storeu_si128(p, _mm_adds_epu8(scaled, _mm_packus_epi16(slo, shi)));
    }
#endif
    for (; x < count; ++x) {
        const uint32_t m = mask[x];
        if (m == 0)
            continue;
        if (m == 255 && opaque) {
            dst[x] = colour;
            continue;
        }
        const uint32_t s = m == 255 ? colour : In(colour, m);
        if (s != 0)
            dst[x] = OverPixel(dst[x], s);
    }
}

} // namespace platform::d2d
