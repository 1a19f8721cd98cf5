// The gates that compare Wine's frames with ours, against the faults they exist for: frames
// captured on Wine 8 (frames/NAME-wine.png) and ours of the same scenes (NAME-ours.png),
// stored, pass as they are; each fault the Windows side could bring is made by editing the
// Wine frame as that fault would have drawn it, and some gate must name it.
//   default   --rulers classic (the control's own picture)
//   readable  glassmap's default, the readable rulers
//   defects   --rulers classic --random-defects 1000,7 (the default's view with defects)
#include "frame_gates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using wine_gates::Image;

constexpr uint32_t kBackground = 0xFFFFFFFF;
constexpr uint32_t kPlate = 0xFFC0C0C0;
constexpr uint32_t kCell = 0xFFD2D237;
constexpr uint32_t kMark = 0xFFC00000;
// The generated plate's classes as the stored frames show them, in their order; the last,
// the translucent black stain, is left out of the palette shift.
constexpr uint32_t kClassColours[] = {0xFFD55E00, 0xFF0072B2, 0xFF009E73, 0xFFCC79A7,
                                      0xFFE69F00, 0xFF56B4E9};

Image Load(const std::string& name) {
    Image image;
    const std::string path = std::string(GDM_TEST_DATA_DIR) + "/frames/" + name + ".png";
    EXPECT_TRUE(platform::capture::ReadPng(path.c_str(), image)) << path;
    return image;
}

uint32_t& At(Image& image, int x, int y) {
    return image.pixels[static_cast<size_t>(y) * image.width + x];
}

// The bounding box of the pixels of one colour.
struct Box {
    int x0, y0, x1, y1;
};
Box BoxOf(const Image& image, uint32_t colour) {
    Box box{image.width, image.height, -1, -1};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y) == colour)
                box = {(std::min)(box.x0, x), (std::min)(box.y0, y), (std::max)(box.x1, x),
                       (std::max)(box.y1, y)};
    return box;
}

// Moves every pixel of the box that is not the background by (dx, dy), leaving the
// background where it was: a label drawn elsewhere.
void MoveInk(Image& image, Box box, int dx, int dy) {
    const Image before = image;
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x)
            if (before.at(x, y) != kBackground)
                At(image, x, y) = kBackground;
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x)
            if (before.at(x, y) != kBackground)
                At(image, x + dx, y + dy) = before.at(x, y);
}

// The outline of a filled rectangle left out: the pixels from two outside its fill to its
// fill's first row and column show what lies under them instead (`outside` beyond the
// fill's box, the fill inside it), but where a grid line or tick crosses, seen from four
// pixels further out and in.
void DropOutline(Image& image, uint32_t fill, uint32_t outside) {
    const Box box = BoxOf(image, fill);
    const Image before = image;
    for (int y = box.y0 - 3; y <= box.y1 + 3; ++y) {
        for (int x = box.x0 - 3; x <= box.x1 + 3; ++x) {
            const bool inside = x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1;
            const bool edge = !(x > box.x0 && x < box.x1 && y > box.y0 && y < box.y1);
            if (!edge)
                continue;
            // A line across this side continues past it: look along it both ways.
            const bool horizontalSide = y <= box.y0 || y >= box.y1;
            const int ix = horizontalSide ? x : (x <= box.x0 ? box.x0 + 4 : box.x1 - 4);
            const int iy = horizontalSide ? (y <= box.y0 ? box.y0 + 4 : box.y1 - 4) : y;
            const int ox = horizontalSide ? x : (x <= box.x0 ? box.x0 - 6 : box.x1 + 6);
            const int oy = horizontalSide ? (y <= box.y0 ? box.y0 - 6 : box.y1 + 6) : y;
            if (before.at(ix, iy) != fill || before.at(ox, oy) != outside)
                continue;
            At(image, x, y) = inside ? fill : outside;
        }
    }
}

// The defect layer's pixels: where the defects' frame differs from the same view without.
template <class Change>
void EditDefectLayer(Image& image, Change change) {
    const Image plain = Load("default-wine");
    for (size_t i = 0; i < image.pixels.size(); ++i)
        if (image.pixels[i] != plain.pixels[i])
            image.pixels[i] = change(image.pixels[i]);
}

TEST(WineGateRegressions, StoredFramesPassAndEveryWindowsSideFaultIsCaught) {
    static const struct {
        const char* what;
        const char* scene;
        wine_gates::LabelStyle style;
        std::function<void(Image&)> fault;
        const char* failure; // a gate's message must name it; empty: every gate holds
    } cases[] = {
        {"the default scene as drawn", "default", wine_gates::LabelStyle::Classic,
         [](Image&) {}, ""},
        {"the readable scene as drawn", "readable", wine_gates::LabelStyle::Readable,
         [](Image&) {}, ""},
        {"the defects as drawn", "defects", wine_gates::LabelStyle::Classic, [](Image&) {}, ""},
        // A fill one level lighter is rounding, not a fault: no line may fail on it.
        {"Wine's fills a level lighter", "default", wine_gates::LabelStyle::Classic,
         [](Image& image) {
             for (uint32_t& p : image.pixels)
                 for (int shift = 0; shift <= 16; shift += 8)
                     if (((p >> shift) & 0xFF) < 0xFF)
                         p += 1u << shift;
         },
         ""},
        {"the corner mark dropped", "default", wine_gates::LabelStyle::Classic,
         [](Image& image) {
             for (uint32_t& p : image.pixels)
                 if (p == kMark)
                     p = kPlate;
         },
         "mark"},
        {"the plate's and the cell's outlines dropped", "default",
         wine_gates::LabelStyle::Classic,
         [](Image& image) {
             DropOutline(image, kCell, kPlate);
             DropOutline(image, kPlate, kBackground);
         },
         "outline"},
        {"the cell's outline dropped", "default", wine_gates::LabelStyle::Classic,
         [](Image& image) { DropOutline(image, kCell, kPlate); }, "outline"},
        // "1200" along the top, which the client's edge cuts.
        {"an X label moved 2 px right", "default", wine_gates::LabelStyle::Classic,
         [](Image& image) { MoveInk(image, {410, 0, 436, 2}, 2, 0); }, "ink centre"},
        {"a Y label moved 2 px up", "default", wine_gates::LabelStyle::Classic,
         [](Image& image) { MoveInk(image, {60, 94, 84, 106}, 0, -2); }, "ink centre"},
        // "600" along the top.
        {"a readable label moved 2 px right", "readable", wine_gates::LabelStyle::Readable,
         [](Image& image) { MoveInk(image, {245, 3, 272, 13}, 2, 0); }, "ink centre"},
        {"all readable labels 1 px down", "readable", wine_gates::LabelStyle::Readable,
         [](Image& image) {
             MoveInk(image, {1, 1, image.width - 2, 13}, 0, 1);
             MoveInk(image, {1, 22, 85, image.height - 3}, 0, 1);
         },
         "labels: Wine's sit"},
        {"the defect palette shifted by one class", "defects", wine_gates::LabelStyle::Classic,
         [](Image& image) {
             EditDefectLayer(image, [](uint32_t p) {
                 const uint32_t* end = std::end(kClassColours);
                 const uint32_t* it = std::find(std::begin(kClassColours), end, p);
                 return it == end || it + 1 == end ? p : *(it + 1);
             });
         },
         "another colour"},
        {"red and blue swapped in the defect layer", "defects", wine_gates::LabelStyle::Classic,
         [](Image& image) {
             EditDefectLayer(image, [](uint32_t p) {
                 return (p & 0xFF00FF00u) | ((p >> 16) & 0xFF) | ((p & 0xFF) << 16);
             });
         },
         "another colour"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].what);
        const Image ours = Load(std::string(cases[i].scene) + "-ours");
        Image wine = Load(std::string(cases[i].scene) + "-wine");
        ASSERT_FALSE(ours.pixels.empty());
        ASSERT_FALSE(wine.pixels.empty());
        const Image unchanged = wine;
        cases[i].fault(wine);
        const bool edited = wine.pixels != unchanged.pixels;
        const wine_gates::Report report = wine_gates::Compare(ours, wine, cases[i].style);
        SCOPED_TRACE(report.Summary());
        if (cases[i].failure[0] == '\0') {
            EXPECT_TRUE(report.Passed()) << report.failures.front();
            continue;
        }
        ASSERT_TRUE(edited) << "the fault changed nothing in the frame";
        if (report.Passed()) {
            ADD_FAILURE() << "no gate caught it";
            continue;
        }
        EXPECT_TRUE(report.Names(cases[i].failure))
            << "expected a failure naming '" << cases[i].failure
            << "', first: " << report.failures.front();
    }
}

} // namespace
