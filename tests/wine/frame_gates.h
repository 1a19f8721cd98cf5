// Comparing the control's frame drawn on Wine (an independent Direct2D and DirectWrite)
// with the frame of the same scene drawn here.
//
// Wine rasterises without antialiasing: a line lands whole on the pixels nearest its
// centre and the plate's outline on its right or bottom pixel only, and glyphs come out
// with hard edges. So the frames are not compared pixel by pixel but by what each part of
// the map must keep:
//   fills    every pixel whose 5 x 5 neighbourhood here is one colour (backgrounds, the
//            plate, cells, the mark) has that colour on Wine too, within kFillTolerance;
//   lines    every straight grid line (a run of at most kMaxLineWidth pixels across, at
//            least kMinLineLength long) has its centre within kLineCentreTolerance pixels
//            and its coverage (its ink across the line, in pixels of full colour) within
//            kLineCoverageTolerance of ours;
//   labels   every small isolated group of ink (ruler labels, ticks) has its ink centre
//            within kLabelCentreTolerance pixels and between kLabelInkRatioMin and
//            kLabelInkRatioMax of our ink; text less than kLabelMinHeight pixels tall (at
//            small zooms) is a few pixels of ink per glyph, which hard edges change by
//            up to half, so it keeps its ink only all together (the same ratios) and
//            each label its place within kTinyLabelCentreTolerance; the labels of the
//            readable style (upright, in the client's pixels) are placed by their centres
//            relative to where all of them sit together, which may differ from ours by up
//            to kReadableLabelShiftTolerance;
//   frame    whatever ink is left (the plate and cell outlines, the mark's edges, where
//            lines meet) is compared by its total alone, between kFrameInkRatioMin and
//            kFrameInkRatioMax of ours.
// Ink is measured against the colour of the nearest pixel of an even fill here, so a line
// over the plate and a label on the background are each measured against their own fill.
#pragma once

#include <platform/capture.h>

#include <string>
#include <vector>

namespace wine_gates {

using Image = platform::capture::Image;

// Two renderers' fills of the same colour agree exactly but for rounding of the colour
// conversion (a channel value / 255 and back), which may differ by one on either side.
constexpr int kFillTolerance = 2;
// A pixel belongs to an even fill when every pixel within this radius has its colour
// (within kFlatNoise): two pixels clear of any antialiased edge, whose blur reaches one
// pixel beyond a line, plus the half pixel a non-antialiased line may move.
constexpr int kFlatRadius = 2;
constexpr int kFlatNoise = 1;
// Ink below this (of 255, on the channel that differs most from the fill) is rounding
// noise, not drawing.
constexpr int kInkNoise = 8;
// A line snapped to the nearest pixel centre moves by up to half a pixel; our 4 x 4
// supersampled line sits where the transform puts it. Measured on Wine 8: 0.34 at most.
constexpr double kLineCentreTolerance = 0.4;
// A one-pixel line is one pixel of full colour either way; the rest is rounding of the
// 4 x 4 average. Measured: 0.024 at most.
constexpr double kLineCoverageTolerance = 0.05;
constexpr int kMaxLineWidth = 4;
constexpr int kMinLineLength = 16;
// Glyphs rasterised without antialiasing by another engine from the same outlines: the ink
// sits where ours does, its amount differs with the hard edges. Measured: centres within
// 0.32, ink 0.77 to 1.07 of ours.
constexpr double kLabelCentreTolerance = 0.4;
constexpr double kLabelInkRatioMin = 0.7;
constexpr double kLabelInkRatioMax = 1.15;
// Below this height a label's ink, rasterised without antialiasing, varies from 0.35 to
// 1.55 of ours label by label (measured at 3 to 5 pixels), though not in total.
constexpr int kLabelMinHeight = 6;
constexpr double kTinyLabelCentreTolerance = 1.0;
// Wine's DirectWrite sets a line's baseline about 0.06 em higher than ours (Carlito, at
// 11 to 12 pixels: 0.65 to 0.77 px up, measured on Wine 8), which the readable style's
// upright labels show whole; the control's own labels, smaller and in 4x layers, within
// kLabelCentreTolerance.
constexpr double kReadableLabelShiftTolerance = 0.9;
// A label is a group of ink no larger than this that touches no line.
constexpr int kLabelMaxWidth = 48;
constexpr int kLabelMaxHeight = 24;
// A group with less ink than this (one and a half pixels of full contrast) is too small
// to measure a centre on; it still counts in the frame's total.
constexpr double kLabelMinInk = 1.5 * 255.0;
// Outlines drawn on one pixel instead of spread over two keep their total ink.
constexpr double kFrameInkRatioMin = 0.85;
constexpr double kFrameInkRatioMax = 1.15;

struct Report {
    bool sizeMismatch = false;
    long fillPixels = 0;
    long fillFailures = 0; // fill pixels beyond kFillTolerance
    int fillMaxDelta = 0;
    int lines = 0;
    double lineCentreMax = 0.0;   // largest centre difference, pixels
    double lineCoverageMax = 0.0; // largest coverage difference, pixels
    int labels = 0;
    double labelCentreMax = 0.0;
    double labelInkRatioMin = 0.0; // of Wine's ink to ours, over the labels
    double labelInkRatioMax = 0.0;
    double labelShiftX = 0.0, labelShiftY = 0.0; // readable labels: Wine's all together
    int tinyLabels = 0;                          // labels under kLabelMinHeight, judged together
    double tinyLabelCentreMax = 0.0;
    double tinyLabelInkRatio = 1.0;
    double frameInkRatio = 1.0;
    std::vector<std::string> failures; // one line per broken gate, with where

    bool Passed() const { return failures.empty(); }
    // One line of the figures.
    std::string Summary() const;
};

// How the labels of a scene are drawn: by the control (its classic rulers) or in the
// readable style (upright, of a fixed size, on a layer of the client's pixels).
enum class LabelStyle { Classic, Readable };

// `ours` is the frame drawn here (antialiased), `wine` the frame of the same scene on Wine.
Report Compare(const Image& ours, const Image& wine, LabelStyle labels = LabelStyle::Classic);

// Each channel's difference, four times brighter, on black: what to look at on a failure.
Image DifferenceImage(const Image& a, const Image& b);

} // namespace wine_gates
