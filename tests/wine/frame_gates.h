// Comparing the control's frame drawn on Wine (an independent Direct2D and DirectWrite)
// with the frame of the same scene drawn here.
//
// Wine rasterises without antialiasing: a line lands whole on the pixels nearest its
// centre, an outline and the client's frame on their right or bottom pixel only, and
// glyphs come out with hard edges. So the frames are not compared pixel by pixel but by
// what each part of the map must keep:
//   fills    every pixel whose 5 x 5 neighbourhood here is one colour (backgrounds, the
//            plate, cells, the mark) has that colour on Wine too, within kFillTolerance;
//   lines    every straight grid line (a run of at most kMaxLineWidth pixels across, at
//            least kMinLineLength long, the same fill on both sides) has its centre within
//            kLineCentreTolerance pixels and its coverage (its ink across the line, in
//            pixels of full colour, each frame measured against its own fill beside the
//            line) within kLineCoverageTolerance of ours;
//   outlines every straight edge between two different fills that carries ink of its own
//            (the plate's and the cells' outlines) has it on Wine too: its ink, measured
//            against the nearer of the two fills, between kOutlineInkRatioMin and
//            kOutlineInkRatioMax of ours, its centre within kOutlineCentreTolerance;
//   marks    every group of coloured ink (more colourful than its fill could make grey
//            ink: the corner mark, defect marks, the legend's swatches) is there on Wine
//            too, with the same dominant colour (kColourDirectionTolerance);
//   labels   every small isolated group of grey ink (ruler labels, the legend's text) has
//            its ink centre within kLabelCentreTolerance pixels, between kLabelInkRatioMin
//            and kLabelInkRatioMax of our ink, and our dominant colour; text less than
//            kLabelMinHeight pixels tall (at small zooms) is a few pixels of ink per glyph,
//            which hard edges change by up to half, so it keeps its ink only all together
//            (the same ratios) and each label its place within kTinyLabelCentreTolerance;
//            the labels drawn at the client's pixel density (the readable style and the
//            legend) are placed by their centres relative to where all of them sit
//            together (within kReadableLabelXTolerance across, kReadableLabelYTolerance
//            up and down), which must be kReadableLabelShift from ours within
//            kReadableLabelShiftTolerance; grey ink that touches coloured marks and thin
//            pieces of lines are not labels, nor is what both frames have alike (grey
//            defect marks, which the control's own rasteriser draws);
//   counts   the lines, outlines, labels and marks present in each frame are as many;
//   border   the client's one-pixel frame (its outermost pixels, kept out of every group,
//            so that labels cut by the client's edge stay labels) keeps its ink within
//            kFrameInkRatioMin and kFrameInkRatioMax;
//   frame    whatever ink is left (ticks, the mark's edges, where lines meet) is compared
//            by its total alone, within the same ratios.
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
// An outline drawn on one pixel instead of spread over two: its distance from the blends
// of the two fills is the outline's whole there and less than half of it on the side of
// ours that blends towards the lighter fill, so Wine's is larger, and it sits up to a
// pixel from our centre (on the right or bottom pixel). Measured on Wine 8: 0.93 to 1.77
// of ours, centres within 0.59 px; an outline left out has none of it.
constexpr double kOutlineInkRatioMin = 0.6;
constexpr double kOutlineInkRatioMax = 2.2;
constexpr double kOutlineCentreTolerance = 1.0;
// A line is present in a frame when it has at least this much of its full coverage there,
// an outline this much of its contrast (ours, antialiased, has 0.25 to 0.85 of it); the
// counts compare how many each frame has.
constexpr double kPresentCoverage = 0.5;
constexpr double kOutlinePresentCoverage = 0.1;
// A pixel is coloured ink when its chroma (its largest channel less its smallest) exceeds
// its fill's by this much: grey ink over a fill (text, outlines, lines) only lowers the
// chroma, a mark of colour raises it.
constexpr int kColourChroma = 32;
// A group's dominant colour: the mean of its pixels with at least this share of its
// strongest ink, taken as a direction from the fill (each channel's difference divided by
// the largest), so that the same colour at another coverage gives the same direction.
// Wine's edges and ours of the same colour agree within 0.13 (measured on Wine 8); a
// defect class's colour for another's differs by 0.4 or more, red and blue swapped too.
constexpr double kDominantShare = 0.75;
constexpr double kColourDirectionTolerance = 0.25;
// Groups fainter than this at their strongest pixel carry too little colour to compare.
constexpr double kColourMinInk = 48.0;
// A coloured group with less ink than this (half a pixel of full contrast) is present in
// neither frame for the count.
constexpr double kMarkMinInk = 0.5 * 255.0;
// Glyphs rasterised without antialiasing by another engine from the same outlines: the ink
// sits where ours does, its amount differs with the hard edges, the more so the larger the
// text. Measured on Wine 8: centres within 0.33 px and ink 0.77 to 1.08 of ours at 600 x
// 400, within 0.56 px and 0.91 to 1.24 for the 13-pixel labels of 1920 x 1080.
constexpr double kLabelCentreTolerance = 0.65;
constexpr double kLabelInkRatioMin = 0.7;
constexpr double kLabelInkRatioMax = 1.3;
// Below this height a label's ink, rasterised without antialiasing, varies from 0.35 to
// 1.55 of ours label by label (measured at 3 to 5 pixels), though not in total.
constexpr int kLabelMinHeight = 6;
constexpr double kTinyLabelCentreTolerance = 1.0;
// Wine's DirectWrite sets a line's baseline about 0.06 em higher than ours (Carlito, at
// 11 to 12 pixels), which the labels drawn at the client's density show whole: measured on
// Wine 8, every such label of every scene sits (-0.11, -0.69) px from ours, all of a scene
// together within 0.05 px of that. The limit is centred there: a scene whose labels all
// moved by a pixel is 1 px from it. The control's own labels, smaller and in 4x layers,
// sit where ours do, within kLabelCentreTolerance.
constexpr double kReadableLabelShiftX = -0.11;
constexpr double kReadableLabelShiftY = -0.69;
constexpr double kReadableLabelShiftTolerance = 0.3;
// Each of those labels sits where all of them do within 0.16 px up or down; across, the
// legend's counts, aligned on their right edge, show that Wine's advances add up to a
// slightly different width (measured: 0.69 px at most, other labels 0.15).
constexpr double kReadableLabelXTolerance = 1.0;
constexpr double kReadableLabelYTolerance = 0.4;
// A label is a group of ink no larger than this that touches no line and no coloured
// mark, wider and taller than kLabelMinStroke unless the client's edge cuts it.
constexpr int kLabelMaxWidth = 48;
constexpr int kLabelMaxHeight = 24;
constexpr int kLabelMinStroke = 2;
// A group with less ink than this (one and a half pixels of full contrast) is too small
// to measure a centre on; it still counts in the frame's total. A label is present in a
// frame with this much ink; the labels under kLabelMinHeight, whose ink hard edges change
// by up to half, are not counted.
constexpr double kLabelMinInk = 1.5 * 255.0;
// Outlines drawn on one pixel instead of spread over two keep their total ink.
constexpr double kFrameInkRatioMin = 0.85;
constexpr double kFrameInkRatioMax = 1.15;
// The client's frame: ours is half a pixel on each outermost pixel, Wine's a whole one on
// the right and bottom ones, with the top and left ones left to what lies under them (the
// plate, when the view is panned over it). Measured on Wine 8: 0.81 to 1.09 of ours.
constexpr double kBorderInkRatioMin = 0.7;
constexpr double kBorderInkRatioMax = 1.3;

struct Report {
    bool sizeMismatch = false;
    long fillPixels = 0;
    long fillFailures = 0; // fill pixels beyond kFillTolerance
    int fillMaxDelta = 0;
    int lines = 0, linesWine = 0; // grid lines present here and on Wine
    double lineCentreMax = 0.0;   // largest centre difference, pixels
    double lineCoverageMax = 0.0; // largest coverage difference, pixels
    int outlines = 0, outlinesWine = 0;
    double outlineInkRatioMin = 0.0, outlineInkRatioMax = 0.0; // of Wine's ink to ours
    double outlineCentreMax = 0.0;
    int marks = 0, marksWine = 0;     // groups of coloured ink
    double colourDirectionMax = 0.0;  // marks and labels
    int labels = 0, labelsWine = 0;   // labels of kLabelMinHeight and more
    double labelCentreMax = 0.0;
    double labelInkRatioMin = 0.0; // of Wine's ink to ours, over the labels
    double labelInkRatioMax = 0.0;
    double labelShiftX = 0.0, labelShiftY = 0.0; // readable labels: Wine's all together
    int tinyLabels = 0, tinyLabelsWine = 0;       // under kLabelMinHeight, judged together
    double tinyLabelCentreMax = 0.0;
    double tinyLabelInkRatio = 1.0;
    double borderInkRatio = 1.0;
    double frameInkRatio = 1.0;
    std::vector<std::string> failures; // one line per broken gate, with where

    bool Passed() const { return failures.empty(); }
    // Whether a failure's line contains `text`.
    bool Names(const std::string& text) const {
        for (const std::string& failure : failures)
            if (failure.find(text) != std::string::npos)
                return true;
        return false;
    }
    // One line of the figures.
    std::string Summary() const;
};

// How the labels of a scene are drawn: by the control (its classic rulers) or in the
// readable style (upright, of a fixed size, on a layer of the client's pixels, as the
// legend's text is).
enum class LabelStyle { Classic, Readable };

// `ours` is the frame drawn here (antialiased), `wine` the frame of the same scene on Wine.
Report Compare(const Image& ours, const Image& wine, LabelStyle labels = LabelStyle::Classic);

// Each channel's difference, four times brighter, on black: what to look at on a failure.
Image DifferenceImage(const Image& a, const Image& b);

} // namespace wine_gates
