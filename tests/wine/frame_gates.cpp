#include "frame_gates.h"

#include <algorithm>
#include <array>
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
    for (int shift = 0; shift <= 16; shift += 8)
        d = (std::max)(d, std::abs(Channel(a, shift) - Channel(b, shift)));
    return d;
}

// The largest channel less the smallest: how far from grey a colour is.
int Chroma(uint32_t p) {
    const int r = Channel(p, 16), g = Channel(p, 8), b = Channel(p, 0);
    return (std::max)({r, g, b}) - (std::min)({r, g, b});
}

// The distance in RGB of `p` from the colours between `a` and `b`: what an outline adds to
// the edge between two fills, and nothing for a pixel that only blends the two.
double DistanceFromBlend(uint32_t p, uint32_t a, uint32_t b) {
    double ab[3], ap[3], len2 = 0, t = 0;
    for (int c = 0; c < 3; ++c) {
        ab[c] = Channel(b, 8 * c) - Channel(a, 8 * c);
        ap[c] = Channel(p, 8 * c) - Channel(a, 8 * c);
        len2 += ab[c] * ab[c];
        t += ab[c] * ap[c];
    }
    t = len2 > 0 ? std::clamp(t / len2, 0.0, 1.0) : 0.0;
    double d2 = 0;
    for (int c = 0; c < 3; ++c)
        d2 += (ap[c] - t * ab[c]) * (ap[c] - t * ab[c]);
    return std::sqrt(d2);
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
    int width = 0;
    int height = 0;
    const Image* ours = nullptr;
    const Image* wine = nullptr;
    std::vector<char> flat;      // pixel of an even fill (of ours)
    std::vector<uint32_t> fill;  // colour of the nearest even-fill pixel
    std::vector<double> inkOurs; // difference from that fill, 0 to 255
    std::vector<double> inkWine;
    std::vector<char> feature;  // ink in either frame above the noise
    std::vector<char> coloured; // coloured ink in either frame
    std::vector<char> onLine;   // part of a measured line or outline

    size_t At(int x, int y) const { return static_cast<size_t>(y) * width + x; }
    bool OnBorder(int x, int y) const {
        return x == 0 || y == 0 || x == width - 1 || y == height - 1;
    }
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

// One straight line or outline across the scan direction, as runs of ink in successive
// scan lines.
struct Segment {
    bool outline = false;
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

// A grid line's ink in one scan line, in each frame against that frame's own fill beside
// the line (so that a fill one level off on Wine is no ink), on the channel where the line
// differs most from its fill, with its sign: noise on either side of the fill cancels.
struct RunInk {
    double inkO = 0, inkW = 0, momentO = 0, momentW = 0, strongest = 0;
};

template <class Index>
RunInk GridLineInk(const Analysis& a, Index index, int pos, int end) {
    const Image& ours = *a.ours;
    const Image& wine = *a.wine;
    // The pixel of the strongest ink, in either frame, names the channel and the sign.
    size_t peak = index(pos);
    bool peakWine = false;
    double peakInk = -1;
    for (int p = pos; p <= end; ++p) {
        const size_t i = index(p);
        if (a.inkOurs[i] > peakInk)
            peakInk = a.inkOurs[i], peak = i, peakWine = false;
        if (a.inkWine[i] > peakInk)
            peakInk = a.inkWine[i], peak = i, peakWine = true;
    }
    const uint32_t fill = a.fill[index(pos - 3)];
    const uint32_t colour = peakWine ? wine.pixels[peak] : ours.pixels[peak];
    int shift = 0, diff = 0;
    for (int s = 0; s <= 16; s += 8) {
        const int d = Channel(colour, s) - Channel(fill, s);
        if (std::abs(d) > std::abs(diff))
            diff = d, shift = s;
    }
    const double sign = diff < 0 ? -1.0 : 1.0;
    auto level = [&](const Image& image, int p) { return Channel(image.pixels[index(p)], shift); };
    const double fillO = 0.5 * (level(ours, pos - 3) + level(ours, end + 3));
    const double fillW = 0.5 * (level(wine, pos - 3) + level(wine, end + 3));
    RunInk ink;
    for (int p = pos - 2; p <= end + 2; ++p) {
        const double o = sign * (level(ours, p) - fillO), w = sign * (level(wine, p) - fillW);
        ink.inkO += o;
        ink.inkW += w;
        ink.momentO += (std::max)(o, 0.0) * p;
        ink.momentW += (std::max)(w, 0.0) * p;
        ink.strongest = (std::max)({ink.strongest, o, w});
    }
    // The moments weigh the positive ink alone; their totals must too.
    double posO = 0, posW = 0;
    for (int p = pos - 2; p <= end + 2; ++p) {
        posO += (std::max)(sign * (level(ours, p) - fillO), 0.0);
        posW += (std::max)(sign * (level(wine, p) - fillW), 0.0);
    }
    ink.momentO = posO > 0 ? ink.momentO / posO : pos;
    ink.momentW = posW > 0 ? ink.momentW / posW : pos;
    return ink;
}

// An outline's ink in one scan line: each pixel's distance from the blends of the two
// fills beside it (that frame's own pixels there).
template <class Index>
RunInk OutlineInk(const Analysis& a, Index index, int pos, int end) {
    const Image& ours = *a.ours;
    const Image& wine = *a.wine;
    const uint32_t beforeO = ours.pixels[index(pos - 3)], afterO = ours.pixels[index(end + 3)];
    const uint32_t beforeW = wine.pixels[index(pos - 3)], afterW = wine.pixels[index(end + 3)];
    RunInk ink;
    double mO = 0, mW = 0;
    for (int p = pos - 1; p <= end + 1; ++p) {
        const size_t i = index(p);
        const double o = DistanceFromBlend(ours.pixels[i], beforeO, afterO);
        const double w = DistanceFromBlend(wine.pixels[i], beforeW, afterW);
        ink.inkO += o, ink.inkW += w, mO += o * p, mW += w * p;
        ink.strongest = (std::max)({ink.strongest, o, w});
    }
    ink.momentO = ink.inkO > 0 ? mO / ink.inkO : pos;
    ink.momentW = ink.inkW > 0 ? mW / ink.inkW : pos;
    return ink;
}

// An outline's pixels must differ from both fills by this much somewhere (of 255, in RGB
// distance): an antialiased edge between two fills with no outline blends them only.
constexpr double kOutlineMinInk = 16.0;

// Scans for lines and outlines perpendicular to the scan: vertical ones when scanning rows
// (transposed = false), horizontal ones when scanning columns.
void MeasureLines(Analysis& a, bool transposed, Report& report) {
    const int lines = transposed ? a.width : a.height;
    const int along = transposed ? a.height : a.width;
    auto index = [&](int scan, int pos) { return transposed ? a.At(scan, pos) : a.At(pos, scan); };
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
            // A line crossing one fill, or an outline between two: short, clear of other
            // ink for three pixels either side.
            bool isRun = width <= kMaxLineWidth && pos >= 4 && end + 4 < along;
            for (int k = 1; isRun && k <= 3; ++k)
                isRun = !a.feature[index(scan, pos - k)] && !a.feature[index(scan, end + k)];
            const bool outline = isRun && a.fill[index(scan, pos - 3)] != a.fill[index(scan, end + 3)];
            auto at = [&](int p) { return index(scan, p); };
            RunInk ink;
            if (isRun) {
                ink = outline ? OutlineInk(a, at, pos, end) : GridLineInk(a, at, pos, end);
                if (outline && ink.strongest < kOutlineMinInk)
                    isRun = false;
            }
            if (isRun) {
                Segment* segment = nullptr;
                for (Segment& s : open) {
                    if (s.outline == outline && s.last == scan - 1 &&
                        std::fabs(s.lastCentre - (pos + end) * 0.5) <= 1.0) {
                        segment = &s;
                        break;
                    }
                }
                Segment fresh;
                if (segment == nullptr) {
                    fresh.first = scan;
                    fresh.outline = outline;
                    segment = &fresh;
                }
                segment->last = scan;
                segment->lastCentre = (pos + end) * 0.5;
                segment->centreOurs += ink.momentO;
                segment->centreWine += ink.momentW;
                segment->inkOurs += ink.inkO;
                segment->inkWine += ink.inkW;
                segment->contrast = (std::max)(segment->contrast, ink.strongest);
                segment->runs.emplace_back(scan, pos);
                segment->widths.push_back(width);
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
        if (length < kMinLineLength || s.contrast <= 0)
            continue;
        for (size_t r = 0; r < s.runs.size(); ++r)
            for (int k = 0; k < s.widths[r]; ++k)
                a.onLine[index(s.runs[r].first, s.runs[r].second + k)] = 1;
        const double centreO = s.centreOurs / length, centreW = s.centreWine / length;
        const double coverageO = s.inkOurs / length / s.contrast;
        const double coverageW = s.inkWine / length / s.contrast;
        const double dCentre = std::fabs(centreO - centreW);
        const double from = s.first, to = s.last;
        if (s.outline) {
            const char* kind = transposed ? "horizontal outline at y" : "vertical outline at x";
            report.outlines += coverageO >= kOutlinePresentCoverage;
            report.outlinesWine += coverageW >= kOutlinePresentCoverage;
            const double ratio = s.inkOurs > 0 ? s.inkWine / s.inkOurs : 1e9;
            report.outlineInkRatioMin = (std::min)(report.outlineInkRatioMin, ratio);
            report.outlineInkRatioMax = (std::max)(report.outlineInkRatioMax, ratio);
            report.outlineCentreMax = (std::max)(report.outlineCentreMax, dCentre);
            if (ratio < kOutlineInkRatioMin || ratio > kOutlineInkRatioMax)
                report.failures.push_back(std::string(kind) +
                                          Format(" %.2f (%.0f to %.0f): Wine has %.2f of our ink",
                                                 centreO, from, to, ratio));
            else if (dCentre > kOutlineCentreTolerance)
                report.failures.push_back(
                    std::string(kind) +
                    Format(" %.2f (%.0f to %.0f): Wine's centre is %.2f px away", centreO, from,
                           to, dCentre));
            continue;
        }
        const char* kind = transposed ? "horizontal line at y" : "vertical line at x";
        report.lines += coverageO >= kPresentCoverage;
        report.linesWine += coverageW >= kPresentCoverage;
        const double dCoverage = std::fabs(coverageO - coverageW);
        report.lineCentreMax = (std::max)(report.lineCentreMax, dCentre);
        report.lineCoverageMax = (std::max)(report.lineCoverageMax, dCoverage);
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

// A group's dominant colour in one frame as a direction from the fill: the mean
// difference of its strongest pixels, each channel divided by the largest. Empty when the
// group is too faint there to have a colour.
struct Direction {
    bool valid = false;
    double c[3] = {0, 0, 0};
};

Direction Dominant(const Analysis& a, const std::vector<size_t>& group, const Image& image,
                   const std::vector<double>& ink) {
    double strongest = 0;
    for (size_t i : group)
        strongest = (std::max)(strongest, ink[i]);
    Direction d;
    if (strongest < kColourMinInk)
        return d;
    double sum[3] = {0, 0, 0};
    for (size_t i : group) {
        if (ink[i] < kDominantShare * strongest)
            continue;
        for (int c = 0; c < 3; ++c)
            sum[c] += Channel(image.pixels[i], 8 * c) - Channel(a.fill[i], 8 * c);
    }
    const double largest = (std::max)({std::fabs(sum[0]), std::fabs(sum[1]), std::fabs(sum[2])});
    if (largest <= 0)
        return d;
    d.valid = true;
    for (int c = 0; c < 3; ++c)
        d.c[c] = sum[c] / largest;
    return d;
}

// How far apart two directions are, their largest channel difference; 0 unless both are.
double DirectionDifference(const Direction& a, const Direction& b) {
    if (!a.valid || !b.valid)
        return 0.0;
    double d = 0;
    for (int c = 0; c < 3; ++c)
        d = (std::max)(d, std::fabs(a.c[c] - b.c[c]));
    return d;
}

void MeasureGroups(Analysis& a, LabelStyle labels, Report& report) {
    struct Placed {
        std::string where;
        double dx, dy; // Wine's ink centre less ours
    };
    std::vector<Placed> placed;
    const size_t n = a.flat.size();
    std::vector<char> seen(n, 0);
    double frameOurs = 0, frameWine = 0, tinyOurs = 0, tinyWine = 0;
    double borderOurs = 0, borderWine = 0;
    report.labelInkRatioMin = 1e9;
    report.labelInkRatioMax = 0;
    for (size_t start = 0; start < n; ++start) {
        const int sx = static_cast<int>(start % a.width), sy = static_cast<int>(start / a.width);
        // The client's frame is measured by itself: groups end before it, so that a label
        // the client's edge cuts stays a label.
        if (a.OnBorder(sx, sy)) {
            borderOurs += a.inkOurs[start];
            borderWine += a.inkWine[start];
            continue;
        }
        if (!a.feature[start] || a.onLine[start] || seen[start])
            continue;
        // One 8-connected group of ink, all of it coloured or all of it grey.
        const char kind = a.coloured[start];
        std::vector<size_t> group{start};
        seen[start] = 1;
        bool touchesLine = false, touchesColour = false, touchesBorder = false;
        for (size_t k = 0; k < group.size(); ++k) {
            const int x = static_cast<int>(group[k] % a.width);
            const int y = static_cast<int>(group[k] / a.width);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int qx = x + dx, qy = y + dy;
                    if (qx < 0 || qy < 0 || qx >= a.width || qy >= a.height)
                        continue;
                    if (a.OnBorder(qx, qy)) {
                        touchesBorder = true;
                        continue;
                    }
                    const size_t q = a.At(qx, qy);
                    touchesLine = touchesLine || a.onLine[q];
                    touchesColour = touchesColour || (a.feature[q] && a.coloured[q] != kind);
                    if (a.feature[q] && !a.onLine[q] && !seen[q] && a.coloured[q] == kind) {
                        seen[q] = 1;
                        group.push_back(q);
                    }
                }
            }
        }
        int x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
        double inkO = 0, inkW = 0, mxO = 0, myO = 0, mxW = 0, myW = 0;
        int largestDifference = 0;
        for (size_t i : group) {
            const int x = static_cast<int>(i % a.width), y = static_cast<int>(i / a.width);
            x0 = (std::min)(x0, x), y0 = (std::min)(y0, y);
            x1 = (std::max)(x1, x), y1 = (std::max)(y1, y);
            largestDifference =
                (std::max)(largestDifference, Delta(a.ours->pixels[i], a.wine->pixels[i]));
            inkO += a.inkOurs[i], inkW += a.inkWine[i];
            mxO += a.inkOurs[i] * x, myO += a.inkOurs[i] * y;
            mxW += a.inkWine[i] * x, myW += a.inkWine[i] * y;
        }
        const std::string where = Format("ink at (%.0f, %.0f)-(%.0f, %.0f)", x0, y0, x1, y1);
        const double colourDifference =
            DirectionDifference(Dominant(a, group, *a.ours, a.inkOurs),
                                Dominant(a, group, *a.wine, a.inkWine));
        if (kind) {
            // A mark: there in both frames, in the same colour.
            const bool inOurs = inkO >= kMarkMinInk, inWine = inkW >= kMarkMinInk;
            report.marks += inOurs;
            report.marksWine += inWine;
            if (inOurs != inWine) {
                report.failures.push_back(where + (inOurs ? ": our coloured mark is not on Wine"
                                                          : ": a coloured mark only Wine has"));
                continue;
            }
            report.colourDirectionMax = (std::max)(report.colourDirectionMax, colourDifference);
            if (colourDifference > kColourDirectionTolerance)
                report.failures.push_back(
                    where + Format(": Wine's mark has another colour (%.2f off)", colourDifference));
            continue;
        }
        // Text is more than a stroke wide and tall: a thin long group is a piece of a line
        // or outline that marks cut too short to measure (but a label the client's edge
        // cuts to a sliver is still one), and grey ink against coloured marks is their
        // edge.
        const int groupWidth = x1 - x0 + 1, groupHeight = y1 - y0 + 1;
        const bool fragment = !touchesBorder &&
                              (std::min)(groupWidth, groupHeight) <= kLabelMinStroke &&
                              (std::max)(groupWidth, groupHeight) >= kLabelMinHeight - 1;
        const bool label = !touchesLine && !touchesColour && !fragment &&
                           groupWidth <= kLabelMaxWidth &&
                           groupHeight <= kLabelMaxHeight &&
                           (inkO >= kLabelMinInk || inkW >= kLabelMinInk);
        if (!label) {
            frameOurs += inkO;
            frameWine += inkW;
            continue;
        }
        const bool tiny = groupHeight < kLabelMinHeight;
        (tiny ? report.tinyLabels : report.labels) += inkO >= kLabelMinInk;
        (tiny ? report.tinyLabelsWine : report.labelsWine) += inkW >= kLabelMinInk;
        // What the control's own rasteriser drew (grey defect marks) is the same in both
        // frames: there is no placement of text to measure.
        if (inkO < kLabelMinInk || largestDifference <= kFillTolerance) {
            // Wine's alone, or drawn alike: counted, and its ink in the total.
            frameOurs += inkO;
            frameWine += inkW;
            continue;
        }
        const double ratio = inkW / inkO;
        const double dCentre =
            inkW > 0 ? std::hypot(mxO / inkO - mxW / inkW, myO / inkO - myW / inkW) : 1e9;
        report.colourDirectionMax = (std::max)(report.colourDirectionMax, colourDifference);
        if (colourDifference > kColourDirectionTolerance)
            report.failures.push_back(
                where + Format(": Wine's label has another colour (%.2f off)", colourDifference));
        if (tiny) {
            tinyOurs += inkO;
            tinyWine += inkW;
            report.tinyLabelCentreMax = (std::max)(report.tinyLabelCentreMax, dCentre);
            if (dCentre > kTinyLabelCentreTolerance)
                report.failures.push_back(where +
                                          Format(": Wine's ink centre is %.2f px away", dCentre));
            continue;
        }
        report.labelInkRatioMin = (std::min)(report.labelInkRatioMin, ratio);
        report.labelInkRatioMax = (std::max)(report.labelInkRatioMax, ratio);
        if (ratio < kLabelInkRatioMin || ratio > kLabelInkRatioMax)
            report.failures.push_back(where + Format(": Wine has %.2f of our ink", ratio));
        if (inkW > 0)
            placed.push_back({where, mxW / inkW - mxO / inkO, myW / inkW - myO / inkO});
        else
            report.failures.push_back(where + ": Wine has no ink there");
    }
    // Labels drawn at the client's density are measured from where all of them sit
    // together, which is where Wine's text sits from ours.
    double shiftX = 0, shiftY = 0;
    if (labels == LabelStyle::Readable && !placed.empty()) {
        for (const Placed& p : placed)
            shiftX += p.dx, shiftY += p.dy;
        shiftX /= placed.size(), shiftY /= placed.size();
        report.labelShiftX = shiftX, report.labelShiftY = shiftY;
        if (std::hypot(shiftX - kReadableLabelShiftX, shiftY - kReadableLabelShiftY) >
            kReadableLabelShiftTolerance)
            report.failures.push_back(
                Format("labels: Wine's sit (%+.2f, %+.2f) px from ours, not (%+.2f, %+.2f)", shiftX,
                       shiftY, kReadableLabelShiftX, kReadableLabelShiftY));
    }
    for (const Placed& p : placed) {
        const double dx = p.dx - shiftX, dy = p.dy - shiftY;
        const double dCentre = std::hypot(dx, dy);
        report.labelCentreMax = (std::max)(report.labelCentreMax, dCentre);
        const bool off = labels == LabelStyle::Readable
                             ? std::fabs(dx) > kReadableLabelXTolerance ||
                                   std::fabs(dy) > kReadableLabelYTolerance
                             : dCentre > kLabelCentreTolerance;
        if (off)
            report.failures.push_back(p.where +
                                      Format(": Wine's ink centre is %.2f px away (%+.2f, %+.2f)",
                                             dCentre, p.dx - shiftX, p.dy - shiftY));
    }
    if (report.labelInkRatioMin > report.labelInkRatioMax) // no label placed
        report.labelInkRatioMin = report.labelInkRatioMax = 1.0;
    if (tinyOurs > 0) {
        report.tinyLabelInkRatio = tinyWine / tinyOurs;
        if (report.tinyLabelInkRatio < kLabelInkRatioMin ||
            report.tinyLabelInkRatio > kLabelInkRatioMax)
            report.failures.push_back(Format("labels under %.0f px: Wine has %.2f of our ink",
                                             kLabelMinHeight, report.tinyLabelInkRatio));
    }
    auto ratioOf = [](double wine, double ours) {
        return ours > 0 ? wine / ours : (wine > 0 ? 1e9 : 1.0);
    };
    report.borderInkRatio = ratioOf(borderWine, borderOurs);
    if (report.borderInkRatio < kBorderInkRatioMin || report.borderInkRatio > kBorderInkRatioMax)
        report.failures.push_back(Format("border: Wine has %.3f of our ink on the client's edge",
                                         report.borderInkRatio));
    report.frameInkRatio = ratioOf(frameWine, frameOurs);
    if (report.frameInkRatio < kFrameInkRatioMin || report.frameInkRatio > kFrameInkRatioMax)
        report.failures.push_back(Format("frame: Wine has %.3f of our ink outside lines and labels",
                                         report.frameInkRatio));
}

void CompareCounts(Report& report) {
    const struct {
        const char* what;
        int ours, wine;
    } counts[] = {
        {"lines", report.lines, report.linesWine},
        {"outlines", report.outlines, report.outlinesWine},
        {"marks", report.marks, report.marksWine},
        {"labels", report.labels, report.labelsWine},
    };
    for (const auto& c : counts)
        if (c.ours != c.wine)
            report.failures.push_back(std::string("count of ") + c.what +
                                      Format(": %.0f here, %.0f on Wine", c.ours, c.wine));
}

} // namespace

std::string Report::Summary() const {
    char text[768];
    std::snprintf(text, sizeof(text),
                  "fills: %ld px, max difference %d, %ld beyond %d; lines: %d (Wine %d), centre "
                  "within %.3f px, coverage within %.3f; outlines: %d (Wine %d), ink %.2f to "
                  "%.2fx, centre within %.3f px; marks: %d (Wine %d); colours within %.3f; "
                  "labels: %d (Wine %d), ink centre within %.3f px, ink %.2f to %.2fx, together "
                  "(%+.2f, %+.2f) px; tiny labels: %d (Wine %d), within %.3f px, ink %.2fx; "
                  "border ink %.3fx; frame ink %.3fx",
                  fillPixels, fillMaxDelta, fillFailures, kFillTolerance, lines, linesWine,
                  lineCentreMax, lineCoverageMax, outlines, outlinesWine, outlineInkRatioMin,
                  outlineInkRatioMax, outlineCentreMax, marks, marksWine, colourDirectionMax,
                  labels, labelsWine, labelCentreMax, labelInkRatioMin, labelInkRatioMax,
                  labelShiftX, labelShiftY, tinyLabels, tinyLabelsWine, tinyLabelCentreMax,
                  tinyLabelInkRatio, borderInkRatio, frameInkRatio);
    return text;
}

Report Compare(const Image& ours, const Image& wine, LabelStyle labels) {
    Report report;
    report.outlineInkRatioMin = 1e9;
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
    a.ours = &ours;
    a.wine = &wine;
    FindFills(ours, a);

    const size_t n = ours.pixels.size();
    a.inkOurs.resize(n);
    a.inkWine.resize(n);
    a.feature.resize(n);
    a.coloured.resize(n);
    a.onLine.assign(n, 0);
    long firstX = -1, firstY = -1;
    for (size_t i = 0; i < n; ++i) {
        a.inkOurs[i] = Delta(ours.pixels[i], a.fill[i]);
        a.inkWine[i] = Delta(wine.pixels[i], a.fill[i]);
        a.feature[i] = !a.flat[i] && (a.inkOurs[i] > kInkNoise || a.inkWine[i] > kInkNoise);
        const int fillChroma = Chroma(a.fill[i]) + kColourChroma;
        a.coloured[i] = a.feature[i] && (Chroma(ours.pixels[i]) > fillChroma ||
                                         Chroma(wine.pixels[i]) > fillChroma);
        if (!a.flat[i])
            continue;
        ++report.fillPixels;
        const int d = Delta(ours.pixels[i], wine.pixels[i]);
        report.fillMaxDelta = (std::max)(report.fillMaxDelta, d);
        if (d > kFillTolerance) {
            if (report.fillFailures++ == 0)
                firstX = static_cast<long>(i % a.width), firstY = static_cast<long>(i / a.width);
        }
    }
    if (report.fillFailures > 0)
        report.failures.push_back(Format("fills: %.0f pixels differ by more than %.0f (the "
                                         "first at (%.0f, %.0f))",
                                         report.fillFailures, kFillTolerance, firstX, firstY));
    MeasureLines(a, false, report);
    MeasureLines(a, true, report);
    if (report.outlines + report.outlinesWine == 0)
        report.outlineInkRatioMin = report.outlineInkRatioMax = 1.0;
    MeasureGroups(a, labels, report);
    CompareCounts(report);
    return report;
}

Image DifferenceImage(const Image& a, const Image& b) {
    Image diff;
    diff.width = (std::min)(a.width, b.width);
    diff.height = (std::min)(a.height, b.height);
    diff.pixels.resize(static_cast<size_t>(diff.width) * diff.height);
    for (int y = 0; y < diff.height; ++y) {
        for (int x = 0; x < diff.width; ++x) {
            const uint32_t pa = a.pixels[static_cast<size_t>(y) * a.width + x];
            const uint32_t pb = b.pixels[static_cast<size_t>(y) * b.width + x];
            uint32_t out = 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int d =
                    (std::min)(255, 4 * std::abs(Channel(pa, shift) - Channel(pb, shift)));
                out |= static_cast<uint32_t>(d) << shift;
            }
            diff.pixels[static_cast<size_t>(y) * diff.width + x] = out;
        }
    }
    return diff;
}

} // namespace wine_gates
