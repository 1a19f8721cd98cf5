// Pixel probes on captured or written frames: the default scene's colours, the view
// formulas that say where the control puts things, and probe tables with named
// tolerances.
#pragma once

#include <gtest/gtest.h>
#include <platform/testing.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace gdm_test {

// Colours of the default scene, 0xRRGGBB.
constexpr uint32_t kWhite = 0xFFFFFF;    // default background
constexpr uint32_t kPlate = 0xC0C0C0;    // plate fill
constexpr uint32_t kOutline = 0x969696;  // plate outline, grid lines, cell outline
constexpr uint32_t kCellFill = 0xD2D237; // the default cell
constexpr uint32_t kMark = 0xC00000;     // corner mark
constexpr uint32_t kFrame = 0x3C3C3C;    // the one-pixel frame along the client area
constexpr uint32_t kBlack = 0x000000;    // ruler ticks and labels

// Inside a flat area every layer pixel of a 4 x 4 block has the same colour, so the
// reduced pixel differs from it only by the rounding of premultiplication and averaging.
constexpr int kFlatTolerance = 3;
// A pixel partly covered by a one-pixel line or edge: the expected value mixes the two
// colours by the exact covered area, and antialiasing at four times the density plus the
// 4 x 4 reduction approximate that area to within about 1/16 of the colour difference.
constexpr int kEdgeTolerance = 14;

// The view transform of a control in scale mode 0: glass (x, y) lands at client
// (sx x + tx, sy y + ty). Computed in single precision as the control computes it.
struct View {
    float sx = 1, sy = 1, tx = 0, ty = 0;
    float X(float x) const { return sx * x + tx; }
    float Y(float y) const { return sy * y + ty; }
    // The plate image's edges on the client, whatever the mirroring.
    float Left(float gw) const { return std::min(X(0), X(gw)); }
    float Right(float gw) const { return std::max(X(0), X(gw)); }
    float Top(float gh) const { return std::min(Y(0), Y(gh)); }
    float Bottom(float gh) const { return std::max(Y(0), Y(gh)); }
};

inline View FitView(int width, int height, float gw, float gh, float zoom, int origin) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float a = w / gw, b = h / gh;
    const float fit = b > a ? a : b;
    View v;
    v.sx = zoom * fit;
    v.sy = zoom * fit;
    const float left = (w - v.sx * gw) * 0.5f, top = (h - v.sy * gh) * 0.5f;
    v.tx = (origin == 1 || origin == 3) ? w - left : left;
    v.ty = (origin == 2 || origin == 3) ? h - top : top;
    if (origin == 1 || origin == 3)
        v.sx = -v.sx;
    if (origin == 2 || origin == 3)
        v.sy = -v.sy;
    return v;
}

// The colour `a` over `b` with `coverage` of `a`, per channel.
inline uint32_t Mix(uint32_t a, uint32_t b, float coverage) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        float ca = static_cast<float>((a >> shift) & 0xFF),
              cb = static_cast<float>((b >> shift) & 0xFF);
        out |= static_cast<uint32_t>(std::lround(ca * coverage + cb * (1 - coverage))) << shift;
    }
    return out;
}

// How much of pixel column (or row) p a one-pixel line centred on c covers.
inline float LineCoverage(float c, int p) {
    float lo = std::max(c - 0.5f, static_cast<float>(p)),
          hi = std::min(c + 0.5f, static_cast<float>(p + 1));
    return std::max(0.0f, hi - lo);
}

// The pixel column (or row) that a one-pixel line centred on c covers most.
inline int LinePixel(float c) {
    return static_cast<int>(std::floor(c));
}

struct Probe {
    const char* what;
    int x, y;
    uint32_t rgb;
    int tolerance;
};

inline std::string Hex(uint32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", rgb & 0xFFFFFF);
    return text;
}

// Checks one probe; the message names the probe, its place and both colours.
inline void ExpectProbe(const platform::testing::Image& image, const Probe& probe) {
    ASSERT_TRUE(probe.x >= 0 && probe.y >= 0 && probe.x < image.width && probe.y < image.height)
        << probe.what << " at (" << probe.x << ", " << probe.y << ") lies outside the "
        << image.width << "x" << image.height << " image";
    uint32_t actual = image.at(probe.x, probe.y) & 0xFFFFFF;
    int worst = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((actual >> shift) & 0xFF) -
                                         static_cast<int>((probe.rgb >> shift) & 0xFF)));
    EXPECT_LE(worst, probe.tolerance)
        << probe.what << " at (" << probe.x << ", " << probe.y << "): expected " << Hex(probe.rgb)
        << ", got " << Hex(actual);
}

// Checks every probe of a table.
inline void ExpectProbes(const platform::testing::Image& image, const std::vector<Probe>& probes) {
    for (const Probe& probe : probes)
        ExpectProbe(image, probe);
}

} // namespace gdm_test
