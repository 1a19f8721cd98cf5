// Frame comparison for tests that look at real rendered frames: whole frames against each
// other or against reference images, with the actual, expected and difference images
// written on failure so that a reader can see what changed.
#pragma once

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gdm_test {

namespace pt = platform::testing;

// Channels are compared one by one; a pixel differs when any channel differs by more than
// the tolerance.
struct FrameDiff {
    long count = 0;             // differing pixels
    int maxDelta = 0;           // largest channel difference
    RECT bounds = {0, 0, 0, 0}; // bounding box of the differing pixels
    bool sizeMismatch = false;
};
FrameDiff CompareFrames(const pt::Image& actual, const pt::Image& expected, int tolerance);
// The same, counting only pixels outside every rectangle of `ignore`.
FrameDiff CompareFramesOutside(const pt::Image& actual, const pt::Image& expected, int tolerance,
                               const std::vector<RECT>& ignore);

// Expects two frames to match: at most `allowed` pixels may differ by more than the
// tolerance. On failure writes actual, expected and difference images named after `name`
// and says where they are and where the frames differ.
::testing::AssertionResult FramesMatch(const pt::Image& actual, const pt::Image& expected,
                                       int tolerance, const std::string& name, long allowed = 0);

// FramesMatch against the reference image at referencePath. With GDM_UPDATE_REFERENCES=1
// in the environment the frame is written there instead (review it before committing).
::testing::AssertionResult MatchesReference(const pt::Image& actual,
                                            const std::string& referencePath, int tolerance,
                                            long allowed, const std::string& name);

// Writes the three failure images (name.actual.png, name.expected.png and, for frames of
// one size, name.diff.png: differing pixels red over a faded copy of the expected frame)
// into the test's working folder, which ctest sets to the suite's build folder, and
// returns their common prefix.
std::string WriteFailureImages(const pt::Image& actual, const pt::Image& expected,
                               const std::string& name);

// True when every pixel of the frame has the same value (a frame with nothing drawn).
bool IsUniform(const pt::Image& image);

// A file-system friendly form of a case name.
std::string FileSafe(const std::string& name);

} // namespace gdm_test
