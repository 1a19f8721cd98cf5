/*
 * Turns the collected figures into Markdown: BuildReport makes the main table with its notes and
 * explanations, BuildWideReport the table of clients wider than 4096 pixels, and both return text
 * without printing it. Benchmark results are found by name through Get, which answers with an
 * empty figure for a name that was not measured, so a gap becomes a dash or "not measured" and not
 * an error. Helpers fill Row values with finished text, verdict included, and Table only joins
 * them. A ratio that cannot be formed travels as NAN until Ratio prints it as a dash.
 */
#include "report.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace gdm_bench {
namespace {

// Peak memory above the baseline may be at most this many times the layers' own bytes.
constexpr double kMemoryRatioTarget = 1.25;
// The cost of 1,000 more cells may grow by at most this factor from the first interval to
// the second: more would mean a build that is worse than linear in the number of cells.
constexpr double kLinearTolerance = 1.5;

// The format must hold exactly one floating-point conversion; text beyond 63 characters is cut
// off.
std::string Format(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// "1.23 ms (1.20–1.31)": the median and the smallest and largest repetition.
std::string Millis(const Figure& f) {
    // A figure that is not ok and carries no error was never measured and gets a dash; one with an
    // error was tried and failed.
    if (!f.ok)
        return f.error.empty() ? "—" : "failed";
    // The median alone chooses the number of decimals, and all three values share it so that they
    // can be compared: a median of 0.05 prints as 0.0500, 1.234 as 1.234 and 25 as 25.0.
    const char* format = f.median < 0.1 ? "%.4f" : (f.median < 10 ? "%.3f" : "%.1f");
    return Format(format, f.median) + " ms (" + Format(format, f.min) + "–" +
           Format(format, f.max) + ")";
}

// Takes kilobytes; a negative value is the mark for "not measured". 2048 gives "2.0 MB".
std::string Megabytes(double kb) {
    if (kb < 0)
        return "—";
    return Format("%.1f", kb / 1024.0) + " MB";
}

// Two decimals below 10 and none from there on: 1.5 gives "1.50×" and 12.3 gives "12×". NAN, zero
// and negative values all become a dash, so callers need not test first.
std::string Ratio(double r) {
    if (!std::isfinite(r) || r <= 0)
        return "—";
    return Format(r < 10 ? "%.2f" : "%.0f", r) + "×";
}

// Uses find and not operator[], since the results are const and a lookup must not add entries. The
// shared empty figure is static so that the returned reference stays valid.
const Figure& Get(const Results& results, const std::string& name) {
    static const Figure none;
    const auto it = results.find(name);
    return it == results.end() ? none : it->second;
}

// One line of the main table, a field for each column, already formatted. Each builder below has
// to fill the fields it does not use with a dash, or the cell stays blank.
struct Row {
    std::string scene, figure, ours, picture, ratioPicture, fair, ratioFair, bound, ratioBound,
        target, met;
};

// What a timed figure is held to; zero for none.
struct Targets {
    double limitMs = 0;    // the figure's own time
    double maxPicture = 0; // ours / the 1x picture
    double maxFair = 0;    // ours / the fair 4x design
};

// Joins items with "; ": used for lists of targets and of missed targets, where an empty list
// means that there are none.
void Append(std::string& list, const std::string& item) {
    list += (list.empty() ? "" : "; ") + item;
}

// A timed figure with its two floors and its memory bound (empty names for none).
Row TimedRow(const Results& results, const std::string& scene, const std::string& figure,
             const std::string& ours, const std::string& picture, const std::string& fair,
             const std::string& bound, const Targets& t) {
    // An empty name finds no result, so a column without a floor goes through the same steps and
    // ends as a dash.
    const Figure& o = Get(results, ours);
    const Figure& p = Get(results, picture);
    const Figure& f = Get(results, fair);
    const Figure& b = Get(results, bound);
    Row row;
    row.scene = scene;
    row.figure = figure;
    row.ours = Millis(o);
    row.picture = picture.empty() ? "—" : Millis(p);
    row.fair = fair.empty() ? "—" : Millis(f);
    row.bound = bound.empty() ? "—" : Millis(b);
    // NAN when either side is missing. The isfinite tests below then keep a floor without a figure
    // from being counted as a missed target.
    const double rp = (o.ok && p.ok) ? o.median / p.median : NAN;
    const double rf = (o.ok && f.ok) ? o.median / f.median : NAN;
    const double rb = (o.ok && b.ok) ? o.median / b.median : NAN;
    row.ratioPicture = Ratio(rp);
    row.ratioFair = Ratio(rf);
    row.ratioBound = Ratio(rb);
    std::string target, misses;
    // Each target adds its text to target, and adds to misses only when it is exceeded. With a
    // limit of 5 ms and a median of 6 ms the miss reads "1.2× the time".
    if (t.limitMs > 0) {
        Append(target, "≤ " + Format("%g", t.limitMs) + " ms");
        if (o.ok && o.median > t.limitMs)
            Append(misses, Format("%.3g", o.median / t.limitMs) + "× the time");
    }
    // A median of 12 ms against a picture of 2 ms is 6.00, over a limit of 5, and reads "6.00×
    // 1x". A ratio equal to the limit passes.
    if (t.maxPicture > 0) {
        Append(target, "≤ " + Format("%g", t.maxPicture) + "× 1x");
        if (std::isfinite(rp) && rp > t.maxPicture)
            Append(misses, Format("%.2f", rp) + "× 1x");
    }
    if (t.maxFair > 0) {
        Append(target, "≤ " + Format("%g", t.maxFair) + "× fair 4x");
        if (std::isfinite(rf) && rf > t.maxFair)
            Append(misses, Format("%.2f", rf) + "× fair 4x");
    }
    row.target = target.empty() ? "—" : target;
    // The missing figure is dealt with first: without it misses is empty too, and the last branch
    // would say "yes".
    if (!o.ok)
        row.met = o.error.empty() ? "not measured" : "no: " + o.error;
    else if (target.empty())
        row.met = "(reported)";
    else
        row.met = misses.empty() ? "yes" : "no: " + misses;
    return row;
}

// The order of the fields has to match the header line; a new column needs a change in the header,
// the rule below it and the loop.
std::string Table(const std::vector<Row>& rows) {
    std::ostringstream out;
    out << "| Scene | Figure | Ours: median (min–max) | 1x picture | Ours / 1x | Fair 4x | "
           "Ours / 4x | Bound | Ours / bound | Target | Met |\n";
    out << "|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (const Row& r : rows)
        out << "| " << r.scene << " | " << r.figure << " | " << r.ours << " | " << r.picture
            << " | " << r.ratioPicture << " | " << r.fair << " | " << r.ratioFair << " | "
            << r.bound << " | " << r.ratioBound << " | " << r.target << " | " << r.met << " |\n";
    return out.str();
}

std::string CellsName(int cells) {
    if (cells == 1)
        return "default (1 cell)";
    std::string digits = std::to_string(cells);
    // Commas go in from the right, so an insertion never moves the places still to come: 1000000
    // becomes 1000,000 and then 1,000,000. The test i > 0 keeps a comma from standing in front, as
    // it would for 100000.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<size_t>(i), ",");
    return digits + " cells";
}

// The two floors' names of a figure.
std::string Picture(const char* figure, const ClientSize& size, int cells = -1) {
    // The default of -1 is handed on to Name for figures that have no cell count.
    return Name("pic1x", figure, size, cells);
}
std::string Fair(const char* figure, const ClientSize& size, int cells = -1) {
    return Name("fair4x", figure, size, cells);
}

// The cost of 1,000 more cells between 100, 10,000 and 100,000 cells, for one benchmark.
bool PerThousand(const Results& r, const char* who, const ClientSize& size, double& a, double& b) {
    // The names are fixed to 100, 10,000 and 100,000 cells, so the row has figures only when all
    // three counts were measured.
    const Figure& c100 = Get(r, Name(who, "cell_layer", size, 100));
    const Figure& c10k = Get(r, Name(who, "cell_layer", size, 10000));
    const Figure& c100k = Get(r, Name(who, "cell_layer", size, 100000));
    // On false, a and b are left as they were, so the caller must not use them.
    if (!c100.ok || !c10k.ok || !c100k.ok)
        return false;
    // The divisors are the added cells in thousands: (10,000 - 100) / 1,000 is 9.9 and (100,000 -
    // 10,000) / 1,000 is 90. Medians of 1, 10.9 and 109.9 ms give 1.000 and then 1.100 ms per
    // thousand.
    a = (c10k.median - c100.median) / 9.9;
    b = (c100k.median - c10k.median) / 90.0;
    return true;
}

std::string PerThousandText(double a, double b) {
    return Format("%.3f", a) + " / " + Format("%.3f", b);
}

// Shows whether building the cell layer stays linear as cells are added. The floors get their
// values for comparison, but only the control's decide the verdict.
Row LinearityRow(const Results& r, const ClientSize& size) {
    Row row;
    row.scene = SizeName(size);
    row.figure = "cell layer, ms per 1,000 cells (100→10,000 / 10,000→100,000)";
    // Dashes first; the two floors' columns are overwritten below if their figures exist.
    row.picture = row.fair = row.ratioPicture = row.ratioFair = row.bound = row.ratioBound = "—";
    // The factor is written out in this text, so it has to be changed together with
    // kLinearTolerance.
    row.target = "linear (the second at most 1.5× the first)";
    double a = 0, b = 0;
    if (PerThousand(r, "pic1x", size, a, b))
        row.picture = PerThousandText(a, b);
    if (PerThousand(r, "fair4x", size, a, b))
        row.fair = PerThousandText(a, b);
    // Asked for last, because a and b are shared by the three calls and the verdict below needs
    // the control's values in them.
    if (!PerThousand(r, "map", size, a, b)) {
        row.ours = "—";
        row.met = "not measured";
        return row;
    }
    row.ours = PerThousandText(a, b);
    // With 1.000 and 1.100 this is 1.10 and the verdict "yes (1.10)"; anything above 1.5 is a
    // "no".
    const double q = b / a;
    row.met = (q <= kLinearTolerance ? "yes (" : "no (") + Format("%.2f", q) + ")";
    return row;
}

// Absolute peak-memory targets of the default scene, in megabytes; 0 for none.
double PeakTargetMb(const ClientSize& size, int cells) {
    // Only the scene with one cell has an absolute limit, and only at the two sizes below; the
    // rest are held to the ratio to their layers alone.
    if (cells != 1)
        return 0;
    if (size.width == 1920 && size.height == 1080)
        return 80;
    if (size.width == 3840 && size.height == 2160)
        return 200;
    return 0;
}

// Has up to two targets: an absolute peak from PeakTargetMb, and the peak above the baseline
// against the layers' own bytes. Both are tested, and both can appear among the misses.
Row MemoryRow(const MemoryScene& m) {
    Row row;
    row.scene = SizeName(m.size) + ", " + CellsName(m.cells);
    row.figure = "peak resident memory";
    row.ours = Megabytes(static_cast<double>(m.mapKb));
    row.picture = Megabytes(static_cast<double>(m.pictureKb));
    row.fair = Megabytes(static_cast<double>(m.fairKb));
    // The floor's figure must be above zero because it is the divisor; the control's only has to
    // be measured.
    row.ratioPicture =
        (m.mapKb >= 0 && m.pictureKb > 0) ? Ratio(static_cast<double>(m.mapKb) / m.pictureKb) : "—";
    row.ratioFair =
        (m.mapKb >= 0 && m.fairKb > 0) ? Ratio(static_cast<double>(m.mapKb) / m.fairKb) : "—";
    const double layersKb = LayerBytes(m.size) / 1024.0;
    // The bound is what a process with everything loaded would hold if it added nothing but the
    // layers.
    row.bound =
        m.mapBaselineKb >= 0 ? Megabytes(static_cast<double>(m.mapBaselineKb) + layersKb) : "—";
    // Here too 1.25 is written out, and has to follow kMemoryRatioTarget.
    std::string target = "(peak − baseline) ≤ 1.25 × layers", misses;
    const double limitMb = PeakTargetMb(m.size, m.cells);
    if (limitMb > 0) {
        // The absolute limit goes in front, so at 1920x1080 with one cell the text reads "≤ 80 MB;
        // (peak − baseline) ≤ 1.25 × layers".
        target = "≤ " + Format("%g", limitMb) + " MB; " + target;
        if (m.mapKb >= 0 && m.mapKb / 1024.0 > limitMb)
            Append(misses, Megabytes(static_cast<double>(m.mapKb)));
    }
    row.target = target;
    // Both values are needed for the ratio. Returning here keeps the -1 of a failed child out of
    // the subtraction.
    if (m.mapKb < 0 || m.mapBaselineKb < 0) {
        row.ratioBound = "—";
        row.met = "not measured";
        return row;
    }
    // A baseline of 40,000 kB, a peak of 60,000 and layers of 16,000 give 1.25, which still
    // passes, as only more than the target is a miss.
    const double q = (static_cast<double>(m.mapKb - m.mapBaselineKb)) / layersKb;
    row.ratioBound = Format("%.2f", q) + "× layers";
    if (q > kMemoryRatioTarget)
        Append(misses, Format("%.2f", q) + "× layers");
    row.met = misses.empty() ? "yes" : "no: " + misses;
    return row;
}

// The host application's run against the C program and an empty process; its peak memory
// against the C program's; and against matplotlib when it was there to measure.
void HostRows(const HostRuns& host, std::vector<Row>& rows) {
    // Adds three rows: the run's time, its peak memory, and matplotlib's time. They are added even
    // when nothing was measured, so the table keeps its shape.
    const bool ours = host.ours.ok;
    Row row;
    row.scene = "600x400, default";
    row.figure = "host application's default run (whole process)";
    // Looks at host.error and not at the figure's own error, because MeasureHost puts its reasons
    // there, such as a missing binary or picture.
    row.ours = ours ? Millis(host.ours) : (host.error.empty() ? "—" : "failed");
    row.picture = Millis(host.floor);
    row.fair = "—";
    row.ratioFair = "—";
    row.bound = Millis(host.empty);
    // NAN when either run is missing, so that the test against 1.25 further down passes over it.
    const double rc = (ours && host.floor.ok) ? host.ours.median / host.floor.median : NAN;
    const double rb = (ours && host.empty.ok) ? host.ours.median / host.empty.median : NAN;
    row.ratioPicture = Ratio(rc);
    row.ratioBound = Ratio(rb);
    row.target = "well under 100 ms; ≤ 1.25× 1x";
    if (!ours) {
        row.met = host.error.empty() ? "not measured" : "no: " + host.error;
    } else {
        std::string misses;
        // The "well under 100 ms" of the target is tested as a plain limit: a median of 150 ms
        // reads "1.5× the time".
        if (host.ours.median >= 100)
            Append(misses, Format("%.3g", host.ours.median / 100) + "× the time");
        if (std::isfinite(rc) && rc > 1.25)
            Append(misses, Format("%.2f", rc) + "× 1x");
        row.met = misses.empty() ? "yes" : "no: " + misses;
    }
    rows.push_back(row);

    Row mem;
    mem.scene = "600x400, default";
    mem.figure = "host application's peak resident memory";
    mem.ours = Megabytes(static_cast<double>(host.oursPeakKb));
    mem.picture = Megabytes(static_cast<double>(host.floorPeakKb));
    // A peak of zero counts as not measured, which also keeps the divisor above zero.
    const double rm = (host.oursPeakKb > 0 && host.floorPeakKb > 0)
                          ? static_cast<double>(host.oursPeakKb) / host.floorPeakKb
                          : NAN;
    mem.ratioPicture = Ratio(rm);
    mem.fair = mem.ratioFair = mem.ratioBound = "—";
    // Only the layers' bytes at 600x400, with no baseline added, unlike in MemoryRow; hence the
    // word in brackets, and no ratio to it.
    mem.bound = Megabytes(LayerBytes({600, 400}) / 1024.0) + " (layers)";
    mem.target = "≤ 2× 1x";
    mem.met = !std::isfinite(rm) ? "not measured"
              : rm <= 2.0        ? "yes"
                                 : "no: " + Format("%.2f", rm) + "× 1x";
    rows.push_back(mem);

    Row mpl;
    mpl.scene = "600x400, default";
    mpl.figure = "matplotlib drawing the same picture (whole process)";
    mpl.picture = mpl.ratioPicture = mpl.fair = mpl.ratioFair = mpl.bound = "—";
    mpl.target = "ours ≥ 20× faster";
    // When there is a note, such as that the package is not installed, it takes the place of the
    // verdict.
    if (!host.matplotlib.ok) {
        mpl.ours = "—";
        mpl.ratioBound = "—";
        mpl.met = host.matplotlibNote.empty() ? "not measured" : host.matplotlibNote;
    } else {
        mpl.ours = Millis(host.matplotlib);
        // The other way round from the ratios above, matplotlib over ours, so that larger is
        // better: 2000 ms against 80 ms gives 25.0 and meets the 20. It is shown in the column of
        // the bound's ratio, with "ours" added to the text.
        const double q = ours ? host.matplotlib.median / host.ours.median : NAN;
        mpl.ratioBound = std::isfinite(q) ? Format("%.1f", q) + "× ours" : "—";
        mpl.met = !std::isfinite(q) ? "not measured"
                  : q >= 20         ? "yes"
                                    : "no: " + Format("%.1f", q) + "×";
    }
    rows.push_back(mpl);
}

} // namespace

// The first of WideSizes() is the reference: each later client is compared with it per pixel, in
// time and in memory. Returns an empty string when the reference has no time and no wide memory
// was measured, which leaves the section out.
std::string BuildWideReport(const ReportInput& in) {
    const std::vector<ClientSize>& sizes = WideSizes();
    const Results& r = in.results;
    // Worked out in double, so that the product of the two sides cannot overflow an int.
    auto pixels = [](const ClientSize& s) { return static_cast<double>(s.width) * s.height; };
    // The largest factor from 4 down to 1 that keeps both sides within 16384 pixels: a width of
    // 4096 gives 4, 5120 gives 3 (15360) and 7680 gives 2 (15360). It is computed here for the
    // table, not asked of the control.
    auto density = [](const ClientSize& s) {
        for (int k = 4; k > 1; --k)
            if (s.width * k <= 16384 && s.height * k <= 16384)
                return k;
        return 1;
    };
    const ClientSize& first = sizes.front();
    const Figure& ref = Get(r, Name("map", "zoom_step", first, 1));
    const MemoryScene* refMemory = in.wide.empty() ? nullptr : &in.wide.front();
    // Peak less baseline, or -1 when there is no entry or either part is missing; Megabytes prints
    // that as a dash.
    auto heldKb = [](const MemoryScene* m) {
        return m && m->mapKb >= 0 && m->mapBaselineKb >= 0
                   ? static_cast<double>(m->mapKb - m->mapBaselineKb)
                   : -1.0;
    };
    if (!ref.ok && in.wide.empty())
        return std::string();
    std::ostringstream out;
    out << "\n## Clients wider than 4096 pixels\n\n"
        << "The default scene (one cell) at clients too wide for 4x layers (the largest bitmap "
           "is 16384 pixels a side): the zoom step and the peak memory above the baseline, each "
           "per pixel of the client and against " << SizeName(first)
        << "'s, the widest client with 4x layers. Floors in the same run: the 1x picture's zoom "
           "step (cairo) and a frame's memcpy.\n\n"
        << "| Client | Layers | Zoom step | ns per pixel | / " << SizeName(first)
        << " | 1x picture | Frame memcpy | Peak − baseline | Bytes per pixel | / "
        << SizeName(first) << " | Target | Met |\n"
        << "|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    // in.wide is matched to the sizes by index, so it has to be in the order of WideSizes(). It
    // may be shorter or empty, as after --no-processes, and then the memory cells show dashes.
    for (size_t i = 0; i < sizes.size(); ++i) {
        const ClientSize& s = sizes[i];
        const Figure& o = Get(r, Name("map", "zoom_step", s, 1));
        const MemoryScene* m = i < in.wide.size() ? &in.wide[i] : nullptr;
        // 40 ms for 8,000,000 pixels is 5 ns a pixel and 120 ms for 16,000,000 is 7.5; the ratio
        // of 1.50 is over the 1.3 allowed.
        const double timeRatio =
            (o.ok && ref.ok) ? (o.median / pixels(s)) / (ref.median / pixels(first)) : NAN;
        const double kb = heldKb(m), refKb = heldKb(refMemory);
        const double memoryRatio =
            (kb >= 0 && refKb > 0) ? (kb / pixels(s)) / (refKb / pixels(first)) : NAN;
        std::string met = "—";
        // The reference row would only be compared with itself, so it gets no verdict.
        if (i > 0) {
            std::string misses;
            // One missing ratio is enough for "not measured", but the other is still tested, so
            // the verdict can name both.
            if (!std::isfinite(timeRatio) || !std::isfinite(memoryRatio))
                misses = "not measured";
            if (std::isfinite(timeRatio) && timeRatio > 1.3)
                Append(misses, "time " + Ratio(timeRatio));
            if (std::isfinite(memoryRatio) && memoryRatio > 1.3)
                Append(misses, "memory " + Ratio(memoryRatio));
            met = misses.empty() ? "yes" : "no: " + misses;
        }
        // Milliseconds times 1e6 are nanoseconds, and kilobytes times 1024 are bytes, each then
        // divided by the client's pixels.
        out << "| " << SizeName(s) << " | " << density(s) << "x | " << Millis(o) << " | "
            << (o.ok ? Format("%.2f", o.median * 1e6 / pixels(s)) : "—") << " | "
            << (i > 0 ? Ratio(timeRatio) : "—") << " | "
            << Millis(Get(r, Name("pic1x", "zoom_step", s, 1))) << " | "
            << Millis(Get(r, Name("bound", "frame_memcpy", s))) << " | " << Megabytes(kb) << " | "
            << (kb >= 0 ? Format("%.1f", kb * 1024.0 / pixels(s)) : "—") << " | "
            << (i > 0 ? Ratio(memoryRatio) : "—") << " | "
            << (i > 0 ? "time and memory per pixel ≤ 1.3×" : "the reference") << " | " << met
            << " |\n";
    }
    return out.str();
}

// For each size the rows go from the cheapest paint to the layers, rulers, navigation steps and
// memory; the host's rows follow once at the end. The benchmark names used here must be the ones
// under which the figures were registered, since a name that does not match shows up only as "not
// measured".
std::string BuildReport(const ReportInput& in) {
    const Results& r = in.results;
    std::vector<Row> rows;
    for (const ClientSize& size : in.sizes) {
        const std::string s = SizeName(size);
        // Several targets hold at just these two sizes; the flags pick them below.
        const bool small = size.width == 600 && size.height == 400;
        const bool hd = size.width == 1920 && size.height == 1080;

        Targets paint;
        // 1 ms at 600x400, 5 ms at 1920x1080, and 0, meaning no time limit, at other sizes, where
        // the ratio to the fair design is the only target.
        paint.limitMs = small ? 1.0 : hd ? 5.0 : 0;
        paint.maxFair = 1.0;
        // The empty name stands for the 1x picture, which has no cached paint to compare with.
        rows.push_back(TimedRow(r, s, "cached paint", Name("map", "cached_paint", size), "",
                                Fair("cached_paint", size), Name("bound", "frame_memcpy", size),
                                paint));
        for (int cells : SceneCellCounts()) {
            Targets zoom;
            zoom.maxFair = 1.2;
            // With one cell the zoom step is held to the 1x picture at the two named sizes and to
            // 16.7 ms at the others. With more cells only the ratio to the fair design counts.
            if (cells == 1 && (small || hd))
                zoom.maxPicture = 5.0;
            else if (cells == 1)
                zoom.limitMs = 16.7;
            rows.push_back(
                TimedRow(r, s + ", " + CellsName(cells), "zoom step",
                         Name("map", "zoom_step", size, cells), Picture("zoom_step", size, cells),
                         Fair("zoom_step", size, cells), Name("bound", "layers_copy", size), zoom));
        }
        // Used for the glass layer here and again for the rulers' row below.
        Targets layer;
        layer.maxFair = 1.2;
        rows.push_back(TimedRow(r, s, "glass layer alone", Name("map", "glass_layer", size),
                                Picture("glass_layer", size), Fair("glass_layer", size),
                                Name("bound", "layer_copy", size), layer));
        for (int cells : SceneCellCounts()) {
            Targets t;
            // At 100,000 cells the control has to be at least as fast as the fair design; with
            // fewer it may take a fifth longer.
            t.maxFair = cells == 100000 ? 1.0 : 1.2;
            // The only absolute limit on the cell layer: 10,000 cells at 600x400.
            if (cells == 10000 && small)
                t.limitMs = 60;
            rows.push_back(
                TimedRow(r, s + ", " + CellsName(cells), "cell layer alone",
                         Name("map", "cell_layer", size, cells), Picture("cell_layer", size, cells),
                         Fair("cell_layer", size, cells), Name("bound", "layer_copy", size), t));
        }
        rows.push_back(LinearityRow(r, size));
        rows.push_back(TimedRow(r, s, "rulers, 1,000 positions", Name("map", "rulers_1000", size),
                                Picture("rulers_1000", size), Fair("rulers_1000", size), "",
                                layer));
        // The navigation steps, where they were measured.
        if (Get(r, Name("map", "pan_step", size)).ok || Get(r, Picture("pan_step", size)).ok) {
            // Either the control's figure or the picture's is enough to get here, so a build
            // without the control still shows the floors' steps.
            const std::string d = s + ", " + CellsName(1);
            // figure is the text shown in the table and name the part of the benchmark's name; the
            // limit is in milliseconds.
            const struct {
                const char* figure;
                const char* name;
                double limitMs;
            } steps[] = {{"pan step", "pan_step", 25.0},
                         {"zoom step at a point", "zoom_at_step", 25.0},
                         {"resize step", "resize_step", 30.0}};
            for (const auto& step : steps) {
                Targets t;
                // The time limits hold at 1920x1080 alone; a quick run at another size is judged
                // by the ratio only.
                t.limitMs = hd ? step.limitMs : 0;
                t.maxFair = 1.2;
                rows.push_back(TimedRow(r, d, step.figure, Name("map", step.name, size),
                                        Picture(step.name, size), Fair(step.name, size),
                                        Name("bound", "layers_copy", size), t));
            }
        }
        // in.memory holds all sizes in one list, so the entries of this size are picked out to
        // stand under its other rows. After --no-processes the list is empty and no row is added.
        for (const MemoryScene& m : in.memory) {
            if (m.size.width == size.width && m.size.height == size.height)
                rows.push_back(MemoryRow(m));
        }
    }
    HostRows(in.host, rows);

    std::ostringstream out;
    out << "# Performance\n\n";
    out << "Measured by `bench/run` on " << in.date << " (" << in.machine << ")";
    if (!in.commit.empty())
        out << ", commit " << in.commit;
    out << ".";
    if (!in.haveControl)
        out << " This build had no control: only the floors were measured.";
    out << "\n\n";
    out << Table(rows) << "\n";
    // The heading is written only when there are notes, so no empty section appears.
    if (!Notes().empty()) {
        out << "Notes:\n\n";
        for (const auto& note : Notes())
            out << "- " << note.first << ": " << note.second << "\n";
        out << "\n";
    }
    // Fixed text: the pitches, view shifts, sizes and library names in it are not taken from the
    // code that measures, so a change to a scene or a floor has to be made here as well.
    out << "How to read it:\n\n"
           "- Times are wall-clock milliseconds per operation: the median of the repetitions "
           "(each the mean of a fixed number of iterations), with the smallest and largest "
           "repetition in brackets. Every figure runs right after its floors, so that all "
           "see the same state of the machine.\n"
           "- Cached paint: InvalidateRect and UpdateWindow on a control whose two layers are "
           "built (one clear, two bitmap draws, the frame, EndDraw presenting the frame). "
           "Zoom step: SetMapZoomLevel (alternating 0.9 and 0.95) and the paint that rebuilds "
           "both layers. Glass and cell layer alone: UpdateGlassLayer / UpdateCellLayer called "
           "by a bench-only derived class inside BeginDraw/EndDraw of the window target. "
           "Rulers: UpdateGlassRuler with pitches 3 and 2.6104, 501 + 499 positions, into one "
           "reused 4x bitmap render target. Pan step: SetMapViewCenter (alternating the "
           "plate's centre and a point 80 x 50 glass units beside it) and the paint; zoom "
           "step at a point: ZoomAt between the zoom step's two levels about a point off the "
           "centre and the paint; resize step: MoveWindow of the control's window between its "
           "size and one 32 x 24 pixels smaller (WM_SIZE: the render target resized, the layers "
           "dropped) and the paint. Their floors draw the whole picture for a view moved by 24 "
           "x 16 pixels (and zoomed), or make their surfaces for the new size and draw it.\n"
           "- 1x picture, the limit for the picture: the same scene drawn by plain cairo and "
           "Pango (a shared Pango context, one layout per label) straight into one "
           "client-sized frame, made once, with cairo's own antialiasing; a zoom step draws "
           "the whole frame and copies it out as a presentation does, a layer alone draws its "
           "content into a cleared client-sized surface. For the host run it is a plain C "
           "program (gdm_host_floor: cairo, Pango and libpng only) that draws the same picture "
           "at 1x and writes it as glassmap does (RGB, zlib level 1, the sub filter, a "
           "temporary file flushed to the disk and renamed).\n"
           "- Fair 4x, the limit for the layer design: two 4x layers and their client-sized "
           "copies made once and reused; a build clears its layer whole and draws it with "
           "cairo at 4x; a zoom step builds both, averages every 4 x 4 block of each (SSE2, on "
           "one thread) into its copy, composes the frame from the copies and copies it out; "
           "a cached paint is that composition alone.\n"
           "- Bound: the memory a figure must at least move: memcpy of one client-sized frame "
           "(paints), a copy of one 4x layer (one layer alone) or of both (zoom steps); for the "
           "host run, starting and reaping an empty process (/bin/true).\n"
           "- Peak memory: the peak resident set (VmHWM) of a child process that creates the "
           "scene, paints it and makes one zoom step (the floors: the same two steps in their "
           "designs). Baseline: the control's child at a client of 16 x 16 (all libraries, "
           "fonts and cells loaded, layers of 64 x 64). Bound = baseline + the layers' bytes "
           "(2 × 16 × width × height × 4); the ratio is (peak − baseline) / layers' bytes.\n"
           "- The notes compare the floors' frames with the control's at 600 x 400: the pixels "
           "that differ visibly lie on edges and on the ruler labels' glyphs (the floors place "
           "lines with Pango's own metrics, the control's text layer with the font's tables; "
           "the 1x picture antialiases each edge once at 1x), so the floors draw the same "
           "scene.\n"
           "- Host run: fork, exec and reap of build/release/apps/glassmap/glassmap with no "
           "arguments in an empty folder (it writes glassmap.png there); its peak memory is "
           "the kernel's figure for the child (wait4). matplotlib (python3-matplotlib, Agg) "
           "draws the same picture and saves the same PNG, when it is installed.\n";
    return out.str();
}

} // namespace gdm_bench
