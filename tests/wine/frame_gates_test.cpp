// The gates that compare Wine's frames with ours, on synthetic frames: a plate with one
// grid line and a label, drawn antialiased as here and hard-edged as Wine draws them.
#include "frame_gates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using wine_gates::Image;

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kPlate = 0xFFC0C0C0;
constexpr uint32_t kLine = 0xFF969696;
constexpr uint32_t kInk = 0xFF000000;

uint32_t Mix(uint32_t under, uint32_t over, double coverage) {
    uint32_t out = 0xFF000000;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double a = (under >> shift) & 0xFF, b = (over >> shift) & 0xFF;
        out |= static_cast<uint32_t>(std::lround(a + (b - a) * coverage)) << shift;
    }
    return out;
}

// A one-pixel line's coverage of pixel column x when the line is centred at `centre`
// (pixel x spans x to x + 1), antialiased or snapped whole to the nearest pixel.
double LineCoverage(int x, double centre, bool antialiased) {
    if (!antialiased)
        return static_cast<int>(std::floor(centre)) == x ? 1.0 : 0.0;
    const double left = centre - 0.5, right = centre + 0.5;
    return std::max(0.0, std::min<double>(x + 1, right) - std::max<double>(x, left));
}

struct Scene {
    double lineCentre = 100.3;
    bool antialiased = true;
    uint32_t plate = kPlate;
    double labelInk = 1.0; // scales the label's darkness
    int labelShift = 0;    // moves the label right, in pixels
    int width = 200;
};

// A 200 x 120 frame: white, a plate (20, 20)-(180, 100), a vertical grid line over it and a
// 6 x 8 label on the white above.
Image Draw(const Scene& s) {
    Image image;
    image.width = s.width;
    image.height = 120;
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, kWhite);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            uint32_t& p = image.pixels[static_cast<size_t>(y) * image.width + x];
            if (x >= 20 && x < 180 && y >= 20 && y < 100) {
                p = Mix(s.plate, kLine, LineCoverage(x, s.lineCentre, s.antialiased));
            }
            const int lx = x - s.labelShift;
            if (lx >= 40 && lx < 46 && y >= 4 && y < 12) {
                // A glyph-like block: half-covered edge columns antialiased, none hard-edged
                // (0.8 of the ink, the same centre).
                const double edge = s.antialiased && (lx == 40 || lx == 45) ? 0.5 : 1.0;
                const double cover = s.antialiased ? edge : (lx == 40 || lx == 45 ? 0.0 : 1.0);
                p = Mix(kWhite, kInk, std::min(1.0, cover * s.labelInk));
            }
        }
    }
    return image;
}

TEST(WineGates, HardEdgedFramesOfTheSameScenePassAndFaultsAreNamed) {
    const Image ours = Draw(Scene{});
    static const struct {
        const char* what;
        std::function<void(Scene&)> change;
        const char* failure; // empty: every gate holds
        wine_gates::LabelStyle style = wine_gates::LabelStyle::Classic;
    } cases[] = {
        {"the same frame", [](Scene&) {}, ""},
        {"Wine's hard edges", [](Scene& s) { s.antialiased = false; }, ""},
        {"the line one pixel off",
         [](Scene& s) {
             s.antialiased = false;
             s.lineCentre = 101.3;
         },
         "vertical line"},
        {"the line missing",
         [](Scene& s) {
             s.antialiased = false;
             s.lineCentre = -10.0;
         },
         "coverage"},
        {"a plate colour three off", [](Scene& s) { s.plate = 0xFFC3C0C0; }, "fills"},
        {"a label drawn faint",
         [](Scene& s) {
             s.antialiased = false;
             s.labelInk = 0.4;
         },
         "of our ink"},
        {"a label one pixel right",
         [](Scene& s) {
             s.antialiased = false;
             s.labelShift = 1;
         },
         "ink centre"},
        {"another size", [](Scene& s) { s.width = 201; }, "size"},
        // Wine's text at the client's density sits higher than ours (frame_gates.h): where
        // ours sits is where it should not.
        {"readable labels where ours sit", [](Scene& s) { s.antialiased = false; },
         "labels: Wine's sit", wine_gates::LabelStyle::Readable},
        {"readable labels all a pixel right",
         [](Scene& s) {
             s.antialiased = false;
             s.labelShift = 1;
         },
         "labels: Wine's sit", wine_gates::LabelStyle::Readable},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].what);
        Scene scene;
        cases[i].change(scene);
        const wine_gates::Report report = wine_gates::Compare(ours, Draw(scene), cases[i].style);
        SCOPED_TRACE(report.Summary());
        if (cases[i].failure[0] == '\0') {
            EXPECT_TRUE(report.Passed()) << report.failures.front();
            EXPECT_EQ(1, report.lines);
            EXPECT_EQ(1, report.labels);
            continue;
        }
        ASSERT_FALSE(report.Passed());
        EXPECT_TRUE(report.Names(cases[i].failure))
            << "expected a failure naming '" << cases[i].failure
            << "', first: " << report.failures.front();
    }
}

} // namespace
