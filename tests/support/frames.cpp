/*
 * Compares rendered frames pixel by pixel and turns the result into test assertions.
 * MatchesReference loads the reference image and hands both frames to FramesMatch, which measures
 * them through CompareFrames and, when they differ too much, leaves images on disk through
 * WriteFailureImages. CompareFrames is the comparison of CompareFramesOutside with nothing
 * ignored, so both count by the same rules. An environment variable turns MatchesReference from
 * checking into writing the reference.
 */
#include "support/frames.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace gdm_test {

namespace {

// The mask leaves a value from 0 to 255 in a signed int, so PixelDelta can subtract two channels
// without wrapping around.
int Channel(uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// Covers all four bytes, the top one included, and returns the largest difference rather than the
// sum: 0xFF102030 against 0xFF132030 gives 3.
int PixelDelta(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(Channel(a, shift) - Channel(b, shift)));
    return worst;
}

// The right and bottom edges are exclusive, as usual for a RECT: {0, 0, 1, 1} holds only pixel (0,
// 0), and an empty or inverted rectangle holds none.
bool Inside(const RECT& rc, int x, int y) {
    return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

} // namespace

FrameDiff CompareFramesOutside(const pt::Image& actual, const pt::Image& expected, int tolerance,
                               const std::vector<RECT>& ignore) {
    FrameDiff diff;
    if (actual.width != expected.width || actual.height != expected.height) {
        // Frames of different size have no pixels to pair up. The count of 1 makes a caller that
        // looks only at the count see a difference too; maxDelta and bounds stay zero.
        diff.sizeMismatch = true;
        diff.count = 1;
        return diff;
    }
    bool any = false;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            int delta = PixelDelta(actual.at(x, y), expected.at(x, y));
            if (delta <= tolerance)
                continue;
            // The rectangles are searched only for pixels already beyond the tolerance, and a
            // pixel under several overlapping rectangles is still skipped just once.
            bool ignored = false;
            for (const RECT& rc : ignore)
                ignored = ignored || Inside(rc, x, y);
            if (ignored)
                continue;
            ++diff.count;
            diff.maxDelta = std::max(diff.maxDelta, delta);
            // The first differing pixel seeds the box; growing it from the initial zeros would pin
            // left and top at 0. Pixels (5, 2) and (3, 7) give {5, 2, 6, 3} and then {3, 2, 6, 8},
            // with right and bottom one past the last pixel.
            if (!any) {
                diff.bounds = RECT{x, y, x + 1, y + 1};
                any = true;
            } else {
                diff.bounds.left = std::min<LONG>(diff.bounds.left, x);
                diff.bounds.top = std::min<LONG>(diff.bounds.top, y);
                diff.bounds.right = std::max<LONG>(diff.bounds.right, x + 1);
                diff.bounds.bottom = std::max<LONG>(diff.bounds.bottom, y + 1);
            }
        }
    }
    return diff;
}

FrameDiff CompareFrames(const pt::Image& actual, const pt::Image& expected, int tolerance) {
    return CompareFramesOutside(actual, expected, tolerance, {});
}

std::string FileSafe(const std::string& name) {
    std::string safe = name;
    // Each byte is replaced in place, so the length stays the same and a multi-byte character
    // becomes several underscores. Dots and path separators go too, which keeps the name a single
    // path component. Different names can meet: "a/b" and "a b" both become "a_b".
    for (char& c : safe) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
        if (!keep)
            c = '_';
    }
    return safe;
}

std::string WriteFailureImages(const pt::Image& actual, const pt::Image& expected,
                               const std::string& name) {
    std::string prefix = (std::filesystem::current_path() / FileSafe(name)).string();
    pt::WritePng(actual, (prefix + ".actual.png").c_str());
    pt::WritePng(expected, (prefix + ".expected.png").c_str());
    // The loop uses one index for both pixel arrays, which matches the same place only when the
    // sizes agree.
    if (actual.width == expected.width && actual.height == expected.height) {
        pt::Image diff = expected;
        for (size_t i = 0; i < diff.pixels.size(); ++i) {
            // The tolerance is not applied here: a difference of 1 is already painted red, so the
            // image can show more pixels than the failure message counts.
            if (PixelDelta(actual.pixels[i], expected.pixels[i]) > 0)
                diff.pixels[i] = 0xFFFF0000u;
            else
                diff.pixels[i] = 0x40000000u | (diff.pixels[i] & 0x00FFFFFFu);
        }
        pt::WritePng(diff, (prefix + ".diff.png").c_str());
    }
    return prefix;
}

::testing::AssertionResult FramesMatch(const pt::Image& actual, const pt::Image& expected,
                                       int tolerance, const std::string& name, long allowed) {
    FrameDiff diff = CompareFrames(actual, expected, tolerance);
    // The size flag has to be tested on its own: a mismatch reports a count of 1, which would pass
    // whenever one or more pixels are allowed.
    if (!diff.sizeMismatch && diff.count <= allowed)
        return ::testing::AssertionSuccess();
    std::string prefix = WriteFailureImages(actual, expected, name);
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    if (diff.sizeMismatch) {
        failure << "frame is " << actual.width << " x " << actual.height << ", expected "
                << expected.width << " x " << expected.height;
    } else {
        failure << diff.count << " pixels differ by up to " << diff.maxDelta << " (tolerance "
                << tolerance << ", " << allowed << " allowed) within (" << diff.bounds.left << ", "
                << diff.bounds.top << ") - (" << diff.bounds.right << ", " << diff.bounds.bottom
                << ")";
    }
    return failure << "; images at " << prefix << ".*.png";
}

::testing::AssertionResult MatchesReference(const pt::Image& actual,
                                            const std::string& referencePath, int tolerance,
                                            long allowed, const std::string& name) {
    const char* update = std::getenv("GDM_UPDATE_REFERENCES");
    // Only the exact value "1" switches to writing. The null test comes first because a
    // std::string must not be built from a null pointer.
    if (update != nullptr && std::string(update) == "1") {
        if (!pt::WritePng(actual, referencePath.c_str()))
            return ::testing::AssertionFailure() << "cannot write " << referencePath;
        return ::testing::AssertionSuccess();
    }
    pt::Image expected;
    if (!pt::ReadPng(referencePath.c_str(), expected)) {
        return ::testing::AssertionFailure()
               << "missing reference " << referencePath << " (run with GDM_UPDATE_REFERENCES=1)";
    }
    return FramesMatch(actual, expected, tolerance, name, allowed);
}

bool IsUniform(const pt::Image& image) {
    // An image without pixels counts as uniform: the loop body never runs, so front() is not
    // called on an empty vector.
    for (uint32_t pixel : image.pixels) {
        if (pixel != image.pixels.front())
            return false;
    }
    return true;
}

} // namespace gdm_test
