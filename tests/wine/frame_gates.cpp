/*
 * Judges a frame drawn here against the same scene drawn on Wine, part by part rather than pixel
 * by pixel. Compare takes the fills from our frame alone, then measures both frames' ink against
 * those fills. The passes share one Analysis and add their figures and failures to one Report.
 * Order matters: the ink needs the fills, and the grouping pass must follow both line passes
 * because it leaves out the pixels they mark as line. Ink that is neither line nor label is
 * compared only as a total.
 */
#include "frame_gates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace wine_gates {
namespace {

// Takes one 8-bit channel out of a packed pixel. The result is signed, so callers can subtract two
// channels and take the absolute value without wrapping round.
int Channel(uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// The largest difference of the red, green and blue channels.
int Delta(uint32_t a, uint32_t b) {
    int d = 0;
    // Shifts 0, 8 and 16 cover the three colour channels; the top byte, alpha, never counts as a
    // difference.
    for (int shift = 0; shift <= 16; shift += 8)
        d = std::max(d, std::abs(Channel(a, shift) - Channel(b, shift)));
    return d;
}

// Every argument arrives as a double, integers included, so a format may hold only floating
// conversions such as %.0f; a %d would not match. Arguments the format doesn't use are ignored,
// and text beyond 255 characters is cut off.
std::string Format(const char* format, double a, double b = 0.0, double c = 0.0, double d = 0.0) {
    char text[256];
    std::snprintf(text, sizeof(text), format, a, b, c, d);
    return text;
}

// What both frames are measured with: the even fill under every pixel and each frame's ink.
struct Analysis {
    // The vectors below hold one entry per pixel, row by row, and are indexed through At.
    int width = 0;
    int height = 0;
    std::vector<char> flat;      // pixel of an even fill (of ours)
    std::vector<uint32_t> fill;  // colour of the nearest even-fill pixel
    std::vector<double> inkOurs; // difference from that fill, 0 to 255
    std::vector<double> inkWine;
    // An even-fill pixel is never a feature, even where Wine differs there: that difference
    // belongs to the fill gate.
    std::vector<char> feature; // ink in either frame above the noise
    std::vector<char> onLine;  // part of a measured line

    size_t At(int x, int y) const { return static_cast<size_t>(y) * width + x; }
};

// Works in two steps: mark the pixels whose neighbourhood is even, then spread their colours over
// the rest. Only our frame is read, so both frames are later measured against the same reference
// colours.
void FindFills(const Image& ours, Analysis& a) {
    const size_t n = ours.pixels.size();
    a.flat.assign(n, 0);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const uint32_t centre = ours.pixels[a.At(x, y)];
            bool even = true;
            for (int dy = -kFlatRadius; dy <= kFlatRadius && even; ++dy) {
                for (int dx = -kFlatRadius; dx <= kFlatRadius && even; ++dx) {
                    // Clamping repeats the border pixels outwards, so a pixel at the frame's edge
                    // can still count as even fill.
                    const int qx = std::clamp(x + dx, 0, a.width - 1);
                    const int qy = std::clamp(y + dy, 0, a.height - 1);
                    even = Delta(ours.pixels[a.At(qx, qy)], centre) <= kFlatNoise;
                }
            }
            a.flat[a.At(x, y)] = even;
        }
    }
    // The nearest fill of every other pixel, by a breadth-first walk out of the fills.
    a.fill.assign(n, 0);
    // The queue starts with every fill pixel at distance zero, so each other pixel is first
    // reached from a nearest fill, counting a diagonal step as one. Between equally near fills,
    // the one queued earlier wins. With no even pixel at all the queue is empty and every fill
    // colour stays 0.
    std::vector<char> reached(n, 0);
    std::deque<size_t> queue;
    for (size_t i = 0; i < n; ++i) {
        if (a.flat[i]) {
            a.fill[i] = ours.pixels[i];
            reached[i] = 1;
            queue.push_back(i);
        }
    }
    while (!queue.empty()) {
        const size_t i = queue.front();
        queue.pop_front();
        const int x = static_cast<int>(i % a.width), y = static_cast<int>(i / a.width);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int qx = x + dx, qy = y + dy;
                if (qx < 0 || qy < 0 || qx >= a.width || qy >= a.height)
                    continue;
                const size_t q = a.At(qx, qy);
                if (!reached[q]) {
                    reached[q] = 1;
                    a.fill[q] = a.fill[i];
                    queue.push_back(q);
                }
            }
        }
    }
}

// One straight line across the scan direction, as runs of ink in successive scan lines.
struct Segment {
    int first = 0, last = 0; // scan lines
    // Middle of the latest run in pixels, used only to link the next scan line's run; the
    // ink-weighted centres are summed separately below.
    double lastCentre = 0.0;
    double centreOurs = 0.0, centreWine = 0.0; // sums over scan lines
    double inkOurs = 0.0, inkWine = 0.0;       // sums over scan lines
    double contrast = 0.0;                     // the strongest ink of a pixel
    // A segment gains exactly one run per scan line, without gaps, so the number of runs equals
    // last - first + 1 and the sums can be divided by that length.
    std::vector<std::pair<int, int>> runs;     // (scan line, first pixel) ...
    std::vector<int> widths;
};

// Scans for lines perpendicular to the scan: vertical lines when scanning rows
// (transposed = false), horizontal lines when scanning columns.
void MeasureLines(Analysis& a, bool transposed, Report& report) {
    const int lines = transposed ? a.width : a.height;
    const int along = transposed ? a.height : a.width;
    // Maps (scan line, position along it) to a pixel index, so one body of code serves both
    // directions.
    auto index = [&](int scan, int pos) { return transposed ? a.At(scan, pos) : a.At(pos, scan); };
    // `open` holds the segments that reached the previous scan line, `next` those that reach this
    // one, and `done` those that have ended.
    std::vector<Segment> open, done;
    for (int scan = 0; scan < lines; ++scan) {
        std::vector<Segment> next;
        int pos = 0;
        while (pos < along) {
            if (!a.feature[index(scan, pos)]) {
                ++pos;
                continue;
            }
            int end = pos;
            while (end + 1 < along && a.feature[index(scan, end + 1)])
                ++end;
            const int width = end - pos + 1;
            // A line crossing one fill: short, clear of other ink for two pixels either
            // side, the same fill on both sides.
            bool isLine = width <= kMaxLineWidth && pos >= 3 && end + 3 < along;
            // Three clear pixels are required on each side, one more than the ink sum below
            // reaches, so that sum takes in no neighbouring feature. Where a horizontal line
            // crosses, the run becomes too wide and the vertical line splits into separate
            // segments there.
            for (int k = 1; isLine && k <= 3; ++k)
                isLine = !a.feature[index(scan, pos - k)] && !a.feature[index(scan, end + k)];
            if (isLine)
                isLine = a.fill[index(scan, pos - 1)] == a.fill[index(scan, end + 1)];
            if (isLine) {
                // The faint blur beside the run (below the noise level, so not part of it)
                // still belongs to the line's ink.
                double inkO = 0, inkW = 0, momentO = 0, momentW = 0, strongest = 0;
                // For example, a line of 0x96 on 0xC0 centred at 100.3 covers 0.2 of pixel 99 and
                // 0.8 of pixel 100, giving ink 8 and 34. The 8 is not above kInkNoise, so the run
                // is pixel 100 alone, yet the sum is the full 42 and the centre (8 * 99 + 34 *
                // 100) / 42 = 99.81. A hard-edged line on pixel 100 has ink 42 and centre 100,
                // 0.19 away.
                for (int p = pos - 2; p <= end + 2; ++p) {
                    const size_t i = index(scan, p);
                    inkO += a.inkOurs[i];
                    inkW += a.inkWine[i];
                    momentO += a.inkOurs[i] * p;
                    momentW += a.inkWine[i] * p;
                    strongest = std::max({strongest, a.inkOurs[i], a.inkWine[i]});
                }
                // A frame without ink here has no centre, so the run's first pixel stands in and
                // the division by zero is avoided. A line missing on Wine then shows up as zero
                // coverage.
                const double centreO = inkO > 0 ? momentO / inkO : pos;
                const double centreW = inkW > 0 ? momentW / inkW : pos;
                Segment* segment = nullptr;
                for (Segment& s : open) {
                    // The middle may move by up to one pixel between scan lines, so a run that
                    // widens or shifts slightly still continues the same segment.
                    if (s.last == scan - 1 && std::fabs(s.lastCentre - (pos + end) * 0.5) <= 1.0) {
                        segment = &s;
                        break;
                    }
                }
                Segment fresh;
                if (segment == nullptr) {
                    fresh.first = scan;
                    segment = &fresh;
                }
                segment->last = scan;
                segment->lastCentre = (pos + end) * 0.5;
                segment->centreOurs += centreO;
                segment->centreWine += centreW;
                segment->inkOurs += inkO;
                segment->inkWine += inkW;
                segment->contrast = std::max(segment->contrast, strongest);
                segment->runs.emplace_back(scan, pos);
                segment->widths.push_back(width);
                // `next` receives a copy, so the original in `open` is then marked with -2. That
                // keeps it from being matched by another run of this scan line and from being
                // moved to `done` as if it had ended.
                next.push_back(*segment);
                if (segment != &fresh)
                    segment->last = -2; // taken over by `next`
            }
            pos = end + 1;
        }
        for (Segment& s : open)
            if (s.last != -2)
                done.push_back(s);
        open = std::move(next);
    }
    for (Segment& s : open)
        done.push_back(s);

    for (const Segment& s : done) {
        const int length = s.last - s.first + 1;
        // Shorter pieces are not marked as line, so their ink is left for MeasureGroups. The
        // contrast test also protects the divisions below.
        if (length < kMinLineLength || s.contrast <= 0)
            continue;
        // The pixels are marked whether or not the line passes its gates, so a faulty line is not
        // counted again as a label or as frame ink.
        ++report.lines;
        for (size_t r = 0; r < s.runs.size(); ++r)
            for (int k = 0; k < s.widths[r]; ++k)
                a.onLine[index(s.runs[r].first, s.runs[r].second + k)] = 1;
        const double centreO = s.centreOurs / length, centreW = s.centreWine / length;
        // Mean ink per scan line over the strongest ink of a pixel gives a width in full-colour
        // pixels: 42 / 42 = 1.0 in the example above. Both frames are divided by the same
        // contrast, so a line drawn fainter in one of them gets a lower coverage.
        const double coverageO = s.inkOurs / length / s.contrast;
        const double coverageW = s.inkWine / length / s.contrast;
        const double dCentre = std::fabs(centreO - centreW);
        const double dCoverage = std::fabs(coverageO - coverageW);
        report.lineCentreMax = std::max(report.lineCentreMax, dCentre);
        report.lineCoverageMax = std::max(report.lineCoverageMax, dCoverage);
        const char* kind = transposed ? "horizontal line at y" : "vertical line at x";
        const double from = s.first, to = s.last;
        if (dCentre > kLineCentreTolerance)
            report.failures.push_back(std::string(kind) +
                                      Format(" %.2f (%.0f to %.0f): Wine's centre is %.2f px away",
                                             centreO, from, to, dCentre));
        if (dCoverage > kLineCoverageTolerance)
            report.failures.push_back(
                std::string(kind) +
                Format(" %.2f: coverage %.3f here, %.3f on Wine", centreO, coverageO, coverageW));
    }
}

// Flood-fills the ink that is not part of a line into groups, then sorts each into label, tiny
// label or frame ink. A group joins the features of both frames, so a label that moved slightly is
// measured over both of its positions.
void MeasureGroups(Analysis& a, LabelStyle labels, Report& report) {
    struct Placed {
        std::string where;
        double dx, dy; // Wine's ink centre less ours
    };
    std::vector<Placed> placed;
    const size_t n = a.flat.size();
    std::vector<char> seen(n, 0);
    // Tiny labels and frame ink are only summed in the loop; their ratios are judged at the end.
    double frameOurs = 0, frameWine = 0, tinyOurs = 0, tinyWine = 0;
    report.labelInkRatioMin = 1e9;
    report.labelInkRatioMax = 0;
    for (size_t start = 0; start < n; ++start) {
        if (!a.feature[start] || a.onLine[start] || seen[start])
            continue;
        // One 8-connected group of ink.
        std::vector<size_t> group{start};
        seen[start] = 1;
        bool touchesLine = false;
        // The group serves as its own work list: pixels appended here are visited by later rounds.
        // Indexing is needed because push_back may reallocate the vector.
        for (size_t k = 0; k < group.size(); ++k) {
            const int x = static_cast<int>(group[k] % a.width);
            const int y = static_cast<int>(group[k] / a.width);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int qx = x + dx, qy = y + dy;
                    if (qx < 0 || qy < 0 || qx >= a.width || qy >= a.height)
                        continue;
                    const size_t q = a.At(qx, qy);
                    // Looks at the neighbours as well, so ink that merely borders a line, such as
                    // a crossing, is not taken for a label.
                    touchesLine = touchesLine || a.onLine[q];
                    if (a.feature[q] && !a.onLine[q] && !seen[q]) {
                        seen[q] = 1;
                        group.push_back(q);
                    }
                }
            }
        }
        int x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
        double inkO = 0, inkW = 0, mxO = 0, myO = 0, mxW = 0, myW = 0;
        for (size_t i : group) {
            const int x = static_cast<int>(i % a.width), y = static_cast<int>(i / a.width);
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            inkO += a.inkOurs[i], inkW += a.inkWine[i];
            mxO += a.inkOurs[i] * x, myO += a.inkOurs[i] * y;
            mxW += a.inkWine[i] * x, myW += a.inkWine[i] * y;
        }
        // The minimum applies to our ink, which keeps the divisions by inkO below from dividing by
        // zero. Ink that only Wine drew therefore goes into the frame total.
        const bool label = !touchesLine && x1 - x0 + 1 <= kLabelMaxWidth &&
                           y1 - y0 + 1 <= kLabelMaxHeight && inkO >= kLabelMinInk;
        if (!label) {
            frameOurs += inkO;
            frameWine += inkW;
            continue;
        }
        const double ratio = inkW / inkO;
        // Without ink on Wine the distance is set to 1e9, so a tiny label missing there fails its
        // centre gate.
        const double dCentre =
            inkW > 0 ? std::hypot(mxO / inkO - mxW / inkW, myO / inkO - myW / inkW) : 1e9;
        const std::string where = Format("ink at (%.0f, %.0f)-(%.0f, %.0f)", x0, y0, x1, y1);
        if (y1 - y0 + 1 < kLabelMinHeight) {
            ++report.tinyLabels;
            tinyOurs += inkO;
            tinyWine += inkW;
            report.tinyLabelCentreMax = std::max(report.tinyLabelCentreMax, dCentre);
            if (dCentre > kTinyLabelCentreTolerance)
                report.failures.push_back(where +
                                          Format(": Wine's ink centre is %.2f px away", dCentre));
            continue;
        }
        ++report.labels;
        report.labelInkRatioMin = std::min(report.labelInkRatioMin, ratio);
        report.labelInkRatioMax = std::max(report.labelInkRatioMax, ratio);
        // For example, a 6 x 8 black block whose two edge columns are half covered here has ink 8
        // * (4 * 255 + 2 * 127) = 10192. Hard-edged without those columns it has 8160, a ratio of
        // 0.80, which passes.
        if (ratio < kLabelInkRatioMin || ratio > kLabelInkRatioMax)
            report.failures.push_back(where + Format(": Wine has %.2f of our ink", ratio));
        if (inkW > 0)
            placed.push_back({where, mxW / inkW - mxO / inkO, myW / inkW - myO / inkO});
        else
            report.failures.push_back(where + ": Wine has no ink there");
    }
    // Readable labels are measured from where all of them sit together.
    double shiftX = 0, shiftY = 0;
    // The mean offset is judged by its own tolerance and then taken out of each label's offset. If
    // every label sits one pixel right, the shift is 1.0 and fails, while the individual offsets
    // become 0. For classic labels the shift stays 0 and each is judged by its whole offset.
    if (labels == LabelStyle::Readable && !placed.empty()) {
        for (const Placed& p : placed)
            shiftX += p.dx, shiftY += p.dy;
        shiftX /= placed.size(), shiftY /= placed.size();
        report.labelShiftX = shiftX, report.labelShiftY = shiftY;
        if (std::hypot(shiftX, shiftY) > kReadableLabelShiftTolerance)
            report.failures.push_back(
                Format("labels: Wine's sit (%+.2f, %+.2f) px from ours", shiftX, shiftY));
    }
    for (const Placed& p : placed) {
        const double dCentre = std::hypot(p.dx - shiftX, p.dy - shiftY);
        report.labelCentreMax = std::max(report.labelCentreMax, dCentre);
        if (dCentre > kLabelCentreTolerance)
            report.failures.push_back(p.where +
                                      Format(": Wine's ink centre is %.2f px away (%+.2f, %+.2f)",
                                             dCentre, p.dx - shiftX, p.dy - shiftY));
    }
    // Replaces the starting values 1e9 and 0 when no label was measured, so the summary shows a
    // neutral ratio.
    if (report.labels == 0)
        report.labelInkRatioMin = report.labelInkRatioMax = 1.0;
    if (report.tinyLabels > 0) {
        report.tinyLabelInkRatio = tinyWine / tinyOurs;
        if (report.tinyLabelInkRatio < kLabelInkRatioMin ||
            report.tinyLabelInkRatio > kLabelInkRatioMax)
            report.failures.push_back(Format("labels under %.0f px: Wine has %.2f of our ink",
                                             kLabelMinHeight, report.tinyLabelInkRatio));
    }
    // With no frame ink in either picture the ratio is 1 and passes; ink on Wine alone gives 1e9
    // and fails.
    report.frameInkRatio = frameOurs > 0 ? frameWine / frameOurs : (frameWine > 0 ? 1e9 : 1.0);
    if (report.frameInkRatio < kFrameInkRatioMin || report.frameInkRatio > kFrameInkRatioMax)
        report.failures.push_back(Format("frame: Wine has %.3f of our ink outside lines and labels",
                                         report.frameInkRatio));
}

} // namespace

std::string Report::Summary() const {
    char text[512];
    std::snprintf(text, sizeof(text),
                  "fills: %ld px, max difference %d, %ld beyond %d; lines: %d, centre within "
                  "%.3f px, coverage within %.3f; labels: %d, ink centre within %.3f px, ink "
                  "%.2f to %.2fx, together (%+.2f, %+.2f) px; tiny labels: %d, within %.3f px, ink "
                  "%.2fx; frame ink %.3fx",
                  fillPixels, fillMaxDelta, fillFailures, kFillTolerance, lines, lineCentreMax,
                  lineCoverageMax, labels, labelCentreMax, labelInkRatioMin, labelInkRatioMax,
                  labelShiftX, labelShiftY, tinyLabels, tinyLabelCentreMax, tinyLabelInkRatio,
                  frameInkRatio);
    return text;
}

Report Compare(const Image& ours, const Image& wine, LabelStyle labels) {
    Report report;
    // The later passes use one index for both frames, so a mismatch must return before anything is
    // measured.
    if (ours.width != wine.width || ours.height != wine.height || ours.width <= 0 ||
        ours.height <= 0 || ours.pixels.size() != wine.pixels.size()) {
        report.sizeMismatch = true;
        report.failures.push_back(Format("size: %.0f x %.0f here, %.0f x %.0f on Wine", ours.width,
                                         ours.height, wine.width, wine.height));
        return report;
    }
    Analysis a;
    a.width = ours.width;
    a.height = ours.height;
    FindFills(ours, a);

    const size_t n = ours.pixels.size();
    a.inkOurs.resize(n);
    a.inkWine.resize(n);
    a.feature.resize(n);
    a.onLine.assign(n, 0);
    long firstX = -1, firstY = -1;
    for (size_t i = 0; i < n; ++i) {
        a.inkOurs[i] = Delta(ours.pixels[i], a.fill[i]);
        a.inkWine[i] = Delta(wine.pixels[i], a.fill[i]);
        // Ink in either frame is enough, so something drawn only on Wine is still measured,
        // provided it lies outside our even fills.
        a.feature[i] = !a.flat[i] && (a.inkOurs[i] > kInkNoise || a.inkWine[i] > kInkNoise);
        if (!a.flat[i])
            continue;
        ++report.fillPixels;
        const int d = Delta(ours.pixels[i], wine.pixels[i]);
        report.fillMaxDelta = std::max(report.fillMaxDelta, d);
        if (d > kFillTolerance) {
            // Only the first bad pixel in row order is remembered, and one failure line reports
            // them together.
            if (report.fillFailures++ == 0)
                firstX = static_cast<long>(i % a.width), firstY = static_cast<long>(i / a.width);
        }
    }
    if (report.fillFailures > 0)
        report.failures.push_back(Format("fills: %.0f pixels differ by more than %.0f (the "
                                         "first at (%.0f, %.0f))",
                                         report.fillFailures, kFillTolerance, firstX, firstY));
    // Both directions must be scanned before grouping, or grid lines not yet marked would be
    // gathered into the groups.
    MeasureLines(a, false, report);
    MeasureLines(a, true, report);
    MeasureGroups(a, labels, report);
    return report;
}

Image DifferenceImage(const Image& a, const Image& b) {
    Image diff;
    // Covers only the area the two images share; each image is indexed with its own width, since
    // the widths may differ.
    diff.width = std::min(a.width, b.width);
    diff.height = std::min(a.height, b.height);
    diff.pixels.resize(static_cast<size_t>(diff.width) * diff.height);
    for (int y = 0; y < diff.height; ++y) {
        for (int x = 0; x < diff.width; ++x) {
            const uint32_t pa = a.pixels[static_cast<size_t>(y) * a.width + x];
            const uint32_t pb = b.pixels[static_cast<size_t>(y) * b.width + x];
            uint32_t out = 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                // A channel difference of 3 shows as 12, and one of 64 or more is held at 255 so
                // that it cannot spill into the next channel.
                const int d = std::min(255, 4 * std::abs(Channel(pa, shift) - Channel(pb, shift)));
                out |= static_cast<uint32_t>(d) << shift;
            }
            diff.pixels[static_cast<size_t>(y) * diff.width + x] = out;
        }
    }
    return diff;
}

} // namespace wine_gates
