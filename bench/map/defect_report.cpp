// The defect table: each figure of the control beside its floor and its target.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "defects_bench.h"

namespace gdm_bench {
namespace {

// The cost per million defects at ten million may be at most this many times that at one
// million: more would mean a build that is worse than linear in the count.
constexpr double kLinearTolerance = 1.5;

// The format must hold exactly one conversion for a double. Output longer than 63 characters is
// cut by snprintf rather than overrunning the buffer; the number formats used here stay far below
// that for ordinary timings.
std::string Format(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// A name that was never recorded yields a shared empty Figure instead of an error, so callers need
// only look at ok and error. The reference points into results or at the static, never at the
// name, so passing a temporary name is fine while results must outlive the use.
const Figure& Get(const Results& results, const std::string& name) {
    static const Figure none;
    const auto it = results.find(name);
    return it == results.end() ? none : it->second;
}

// The key has to match, character for character, the name a result was stored under. A mismatch
// raises nothing: Get returns its empty Figure and the cell is filled as if the figure had not
// been measured.
std::string Key(const char* who, const char* figure, int n) {
    return Name(who, figure, kDefectClient) + "/defects:" + std::to_string(n);
}

// "1.23 ms (1.20–1.31)", or in microseconds for the figures below a tenth of a millisecond.
std::string Time(const Figure& f) {
    // Two cases share !ok: no error text means there is nothing to report and gives a dash, while
    // an error text is carried into the table cell.
    if (!f.ok)
        return f.error.empty() ? "—" : "failed: " + f.error;
    // The median alone picks the unit and the decimals, and the minimum and maximum follow it so
    // that the three numbers compare directly. A median of 0.0456 with extremes 0.0441 and 0.12
    // prints as "45.600 µs (44.100–120.000)".
    const bool micro = f.median < 0.1;
    const double k = micro ? 1000.0 : 1.0;
    const char* format = micro ? "%.3f" : (f.median < 10 ? "%.2f" : "%.1f");
    return Format(format, f.median * k) + (micro ? " µs (" : " ms (") + Format(format, f.min * k) +
           "–" + Format(format, f.max * k) + ")";
}

// One line of the table in BuildDefectReport, every cell already formatted as text; the fields
// stand in the order of the columns.
struct Row {
    std::string figure, ours, floor, ratio, target, met;
};

// Looks up a figure and, unless floorName is empty, its floor, then fills all six cells. Medians
// and limitMs are in milliseconds. The verdict uses limitMs while the reader sees limitText, so
// the two must be changed together.
Row TimedRow(const Results& results, const std::string& figure, const std::string& ours,
             const std::string& floorName, const std::string& floorText, double limitMs,
             const std::string& limitText) {
    const Figure& o = Get(results, ours);
    Row row;
    row.figure = figure;
    row.ours = Time(o);
    row.floor = "—";
    row.ratio = "—";
    if (!floorName.empty()) {
        const Figure& f = Get(results, floorName);
        row.floor = floorText + ": " + Time(f);
        // The ratio needs both medians. If only the floor failed, its cell still shows the failure
        // and the ratio stays a dash.
        if (o.ok && f.ok)
            row.ratio = Format("%.1f", o.median / f.median) + "×";
    }
    row.target = limitText;
    // A median exactly at the limit counts as met. Beyond it the cell says by how much: 31 ms
    // against 25 ms gives "no: 1.24×".
    if (!o.ok)
        row.met = "not measured";
    else
        row.met = o.median <= limitMs ? "yes" : "no: " + Format("%.2f", o.median / limitMs) + "×";
    return row;
}

// "1.23 ms" or "0.456 µs", without the spread, for the tables with many columns.
std::string Median(const Figure& f) {
    if (!f.ok)
        return f.error.empty() ? "—" : "failed: " + f.error;
    const bool micro = f.median < 0.1;
    const double k = micro ? 1000.0 : 1.0;
    const double v = f.median * k;
    // The decimals follow the scaled value here, whereas Time gives three to everything in
    // microseconds: 0.0456 ms is "45.6 µs" here and "45.600 µs" there.
    return Format(v < 1 ? "%.3f" : (v < 10 ? "%.2f" : "%.1f"), v) + (micro ? " µs" : " ms");
}

// Tested from the largest step down, so a count between two steps takes the name of the lower one;
// below kDefectsMillion the number is written out.
std::string CountName(int n) {
    return n >= kDefectsFiftyMillion ? "50M"
           : n >= kDefectsTenMillion ? "10M"
           : n >= kDefectsMillion    ? "1M"
                                     : std::to_string(n);
}

// The targets of the plate figures (4 cores unless the figure is the one-core build);
// none outside the scenes they name.
double PlateTarget(const std::string& figure, const ClientSize& size, int n, int cores) {
    const bool hd = size.width == 1920 && size.height == 1080, uhd = size.width == 3840;
    // The layer build is decided before the test on cores because it alone has a target for one
    // core. With any other number of cores it gets the 16 ms limit.
    if (hd && n == kDefectsMillion) {
        if (figure == "layer")
            return cores == 1 ? 45.0 : 16.0;
        if (cores != 4)
            return -1;
        if (figure == "zoom_step")
            return 25.0;
        if (figure == "pan_step")
            return 8.0;
        if (figure == "hover_step")
            return 0.5;
    }
    // Neither hd nor uhd is asked for, so this limit of 5 µs, written in milliseconds, holds at
    // every client size.
    if (n == kDefectsTenMillion && cores == 4 &&
        (figure == "hit_test_miss_p99" || figure == "hit_test_hit_p99"))
        return 0.005;
    if (uhd && n == kDefectsTenMillion && cores == 4 && figure == "zoom_step")
        return 150.0;
    // A negative value stands for "no target"; TargetText turns it into a dash and
    // BuildPlateReport makes no verdict from it.
    return -1;
}

std::string TargetText(double ms) {
    if (ms < 0)
        return "—";
    // %g drops trailing zeros, so 25.0 reads "≤ 25 ms" and 0.005 reads "≤ 5 µs".
    return ms < 0.1 ? "≤ " + Format("%g", ms * 1000.0) + " µs" : "≤ " + Format("%g", ms) + " ms";
}

} // namespace

// Puts every dimension of a plate measurement into its name, with "plate_" before the figure and
// cores last. BuildPlateReport finds the map's figures and the floors through it, so a change to
// the pattern must reach whatever stores the results as well.
std::string PlateFigureName(const char* who, const char* figure, Plate plate,
                            const ClientSize& size, int n, int cores) {
    return std::string(who) + "/plate_" + figure + "/" + SizeName(size) +
           "/defects:" + std::to_string(n) +
           (plate == Plate::Generated    ? "/plate:generated"
            : plate == Plate::StylesMany ? "/plate:styles" + std::to_string(kStylesMany)
                                         : "/plate:uniform") +
           "/cores:" + std::to_string(cores);
}

// Returns Markdown in four parts: the scene table, the SetDefects table, a memory paragraph per
// client size and the comparison of zoom steps. The timings are looked up in results; the memory
// numbers come from calls to DefectLayerMemory made while the report is built.
std::string BuildPlateReport(const Results& results) {
    // The key serves twice, in the result name and in PlateTarget's comparisons, so renaming one
    // here without the other loses the figure or its target.
    const struct {
        const char* key;
        const char* text;
        const char* floor; // the floor figure's key, or null
        bool uniform;      // measured on the uniform plate too
    } figures[] = {
        {"layer", "defect layer build", "frame_and_pixels", true},
        {"zoom_step", "zoom step, all layers", "frame_and_pixels", true},
        {"pan_step", "pan step by whole pixels, all layers", "frame_moved", false},
        {"pan_step_whole", "the same, the defect layer drawn whole", "frame_and_pixels", false},
        {"hover_step", "hover step (hit-test, ring, paint)", "frame", false},
        {"hit_test_miss_median", "hit-test missing, median call", nullptr, false},
        {"hit_test_miss_p99", "hit-test missing, 99th percentile", nullptr, false},
        {"hit_test_hit_median", "hit-test hitting, median call", nullptr, false},
        {"hit_test_hit_p99", "hit-test hitting, 99th percentile", nullptr, false},
    };
    std::ostringstream out;
    out << "\n## Defects on the generated plate\n\n"
        << "glassmap's generated plate (seed 1 on the default 1500 x 1300 plate: clusters, "
           "scratches, a sprinkle and 0.5 % sized stains, seven classes), and below it the "
           "uniform plate of the table above, at each client size and count. Each figure on "
           "one and on four processors (the benchmark's thread and every thread it starts "
           "pinned to them); the floors on one processor: one pass over a client-sized frame "
           "(cleared), and with it one pixel written where each defect lies. Targets on four "
           "processors unless said.\n\n"
        << "| Plate | Scene | Figure | 1 core | 4 cores | Floor | 4 cores / floor | Target | Met "
           "|\n"
        << "|---|---|---|---|---|---|---|---|---|\n";
    // The order of these loops is the order of the rows; the generated plate comes first because
    // the introduction places the uniform one below it.
    for (Plate plate : {Plate::Generated, Plate::Uniform}) {
        for (const ClientSize& size : PlateClientSizes()) {
            for (int n : {kDefectsMillion, kDefectsTenMillion}) {
                for (const auto& fig : figures) {
                    if (plate == Plate::Uniform && !fig.uniform)
                        continue;
                    const Figure& one =
                        Get(results, PlateFigureName("map", fig.key, plate, size, n, 1));
                    const Figure& four =
                        Get(results, PlateFigureName("map", fig.key, plate, size, n, 4));
                    // A scene neither measured nor failed on both core counts gets no row, so a
                    // partial run gives a short table. One failure is enough to keep the row and
                    // show its error.
                    if (!one.ok && !four.ok && one.error.empty() && four.error.empty())
                        continue;
                    std::string floorText = "—", ratio = "—";
                    if (fig.floor) {
                        // The floor is always the one-core figure, although the ratio sets the
                        // four-core median against it; a ratio below 1 is therefore possible.
                        const Figure& f =
                            Get(results, PlateFigureName("floor", fig.floor, plate, size, n, 1));
                        // Made a std::string so that == compares the characters and not the
                        // addresses of the literals.
                        const std::string floorKey = fig.floor;
                        floorText = std::string(floorKey == "frame" ? "one pass over the frame"
                                                : floorKey == "frame_moved"
                                                    ? "the frame moved, strips cleared"
                                                    : "frame and one pixel per defect") +
                                    ": " + Median(f);
                        if (f.ok && four.ok)
                            ratio = Format("%.1f", four.median / f.median) + "×";
                    }
                    // A target on one core (the build's) or on four.
                    const double limitOne = PlateTarget(fig.key, size, n, 1);
                    const double limitFour = PlateTarget(fig.key, size, n, 4);
                    // The dash is both what an empty cell shows and the mark by which check knows
                    // that nothing has been added yet.
                    std::string target = "—", met = "—";
                    // Adds one target and its verdict to the two cells, joined by "; " when there
                    // is already one, so that both lists keep the same order. For the layer build
                    // with a million defects at 1920x1080, medians of 14 ms on four cores and 49.5
                    // ms on one give "≤ 16 ms; ≤ 45 ms (1 core)" and "yes; no: 1.10×". Call it
                    // only with a limit that is not negative.
                    auto check = [&](const Figure& f, double limit, const char* who) {
                        const std::string t = TargetText(limit) + who;
                        const std::string m = !f.ok ? "not measured"
                                              : f.median <= limit
                                                  ? "yes"
                                                  : "no: " + Format("%.2f", f.median / limit) + "×";
                        target = target == "—" ? t : target + "; " + t;
                        met = met == "—" ? m : met + "; " + m;
                    };
                    if (limitFour >= 0)
                        check(four, limitFour, "");
                    // Wrapping the literal in std::string makes this a comparison of text; two
                    // plain char pointers would be compared by address.
                    if (limitOne >= 0 && fig.key == std::string("layer"))
                        check(one, limitOne, " (1 core)");
                    out << "| " << (plate == Plate::Generated ? "generated" : "uniform") << " | "
                        << SizeName(size) << ", " << CountName(n) << " | " << fig.text << " | "
                        << Median(one) << " | " << Median(four) << " | " << floorText << " | "
                        << ratio << " | " << target << " | " << met << " |\n";
                }
            }
        }
    }
    // SetDefects of the generated plate on four processors, beside the records' copy.
    out << "\nSetDefects of the generated plate on four processors, a list replaced by one that "
           "differs in its first record, against copying the records into fresh memory on one "
           "processor:\n\n"
        << "| Defects | SetDefects | Floor: the records copied | Ours / floor | Target | Met |\n"
        << "|---|---|---|---|---|---|\n";
    // Both rows are always printed, with dashes where nothing was measured, unlike the scene
    // table, which leaves such rows out.
    for (int n : {kDefectsTenMillion, kDefectsFiftyMillion}) {
        const Figure& ours = Get(results, PlateFigureName("map", "set_defects", Plate::Generated,
                                                          kDefectClient, n, 4));
        const Figure& copy = Get(
            results, PlateFigureName("floor", "copy", Plate::Generated, kDefectClient, n, 1));
        // Only the fifty million case has a target; -1 gives the ten million row a dash under both
        // Target and Met.
        const double limit = n == kDefectsFiftyMillion ? 1800.0 : -1.0;
        out << "| " << CountName(n) << " | " << Median(ours) << " | " << Median(copy) << " | "
            << (ours.ok && copy.ok ? Format("%.1f", ours.median / copy.median) + "×" : "—")
            << " | " << TargetText(limit) << " | "
            << (limit < 0      ? "—"
                : !ours.ok     ? "not measured"
                : ours.median <= limit ? "yes"
                                       : "no: " + Format("%.2f", ours.median / limit) + "×")
            << " |\n";
    }
    // Mark sprites kept from build to build: many styles cost their sprites once.
    // The control's memory beside the least that holds the same: the records, and the frame
    // the layers make once.
    for (const ClientSize& size : PlateClientSizes()) {
        const LayerMemory memory = DefectLayerMemory(size);
        // A negative nHeld means there is no measurement for this size, and its paragraph is left
        // out.
        if (memory.nHeld < 0)
            continue;
        const double mb = 1024.0 * 1024.0;
        // Four bytes per pixel. Starting with 4.0 makes the whole product floating point, so a
        // large client cannot overflow an int.
        const double frame = 4.0 * size.width * size.height;
        // 24 bytes is the size of one record, which BuildDefectReport uses too. At 1920x1080 the
        // sum is 8,294,400 + 24,000,000 bytes, printed as 30.8 MB since a MB here is 1024 × 1024
        // bytes.
        const double floor = frame + 24.0 * kDefectsMillion;
        out << "\nMemory at " << SizeName(size)
            << " with 1M of the generated plate: the control holds "
            << Format("%.1f", memory.nHeld / mb)
            << " MB once every layer is built and a pan step painted (floor: the records and one "
               "client-sized frame, "
            << Format("%.1f", floor / mb) << " MB; " << Format("%.2f", memory.nHeld / floor)
            << "×); the most resident at once beyond what was before: "
            << Format("%.1f", memory.nBuildPeak / mb) << " MB from its creation to the first "
            << "paint, " << Format("%.1f", memory.nPanPeak / mb) << " MB during a pan step.\n";
    }
    // The count and client size are spelled out in the sentence below, so changing kStylesDefects
    // or kDefectClient means changing that text too.
    const Figure& many = Get(results, PlateFigureName("map", "zoom_step", Plate::StylesMany,
                                                      kDefectClient, kStylesDefects, 4));
    const Figure& seven = Get(results, PlateFigureName("map", "zoom_step", Plate::Generated,
                                                       kDefectClient, kStylesDefects, 4));
    // One measured figure is enough for the sentence; Median fills the place of the other with a
    // dash or its failure.
    if (many.ok || seven.ok)
        out << "\nZoom step with 200,000 defects of the generated plate at 1920x1080 on four "
               "processors: "
            << Median(many) << " with " << kStylesMany << " classes of distinct shapes and sizes, "
            << Median(seven) << " with the plate's seven.\n";
    return out.str();
}

// Gathers all rows first and prints them in the order they were added. Figures with a time and a
// limit go through TimedRow; memory and linearity are filled by hand because neither is a single
// time held against a limit.
std::string BuildDefectReport(const Results& results) {
    const int m = kDefectsMillion, t = kDefectsTenMillion;
    const std::string read = "reading the records once", pixel = "one pixel per defect",
                      copy = "copying the records";
    std::vector<Row> rows;
    rows.push_back(TimedRow(results, "defect layer build, 1,000,000 point defects",
                            Key("map", "defect_layer", m), Key("floor", "defect_pixel", m), pixel,
                            25.0, "≤ 25 ms"));
    // The floor of the three step figures is the control's own step with no defects, so the ratio
    // shows what the defects add to it.
    rows.push_back(TimedRow(results, "zoom step with all layers, 1,000,000 defects",
                            Key("map", "defect_zoom_step", m), Key("map", "defect_zoom_step", 0),
                            "the same without defects", 60.0, "≤ 60 ms"));
    rows.push_back(TimedRow(results, "pan step with all layers, 1,000,000 defects",
                            Key("map", "defect_pan_step", m), Key("map", "defect_pan_step", 0),
                            "the same without defects", 60.0, "≤ 60 ms"));
    rows.push_back(TimedRow(results, "zoom step at a point with all layers, 1,000,000 defects",
                            Key("map", "defect_zoom_at_step", m),
                            Key("map", "defect_zoom_at_step", 0), "the same without defects", 60.0,
                            "≤ 60 ms"));
    rows.push_back(TimedRow(results, "SetDefects with the index, 1,000,000 defects",
                            Key("map", "set_defects", m), Key("floor", "defect_copy", m), copy,
                            40.0, "≤ 40 ms"));
    // The empty floor name leaves both the floor and the ratio as dashes. The limit is in
    // milliseconds like the others, hence 0.002 for 2 µs.
    rows.push_back(TimedRow(results, "HitTestDefect, median call, 1,000,000 defects",
                            Key("map", "hit_test", m), "", "", 0.002, "≤ 2 µs"));
    // Ten times the limit of the million case, that is, the same 25 ms allowed per million.
    rows.push_back(TimedRow(results, "defect layer build, 10,000,000 point defects",
                            Key("map", "defect_layer", t), Key("floor", "defect_pixel", t), pixel,
                            250.0, "≤ 250 ms"));

    Row memory;
    memory.figure = "memory per defect (records and index), 1,000,000 defects";
    // A negative result means no measurement and turns every cell derived from it into a dash or
    // "not measured". For 36 bytes the row reads 1.50× and "yes".
    const double bytes = DefectBytesPerDefect();
    memory.ours = bytes < 0 ? "—" : Format("%.1f", bytes) + " bytes";
    memory.floor = "the record alone: 24 bytes";
    memory.ratio = bytes < 0 ? "—" : Format("%.2f", bytes / 24.0) + "×";
    memory.target = "≤ 40 bytes";
    memory.met = bytes < 0 ? "not measured" : (bytes <= 40.0 ? "yes" : "no");
    rows.push_back(memory);

    Row linear;
    linear.figure = "defect layer build, ms per million (1M / 10M)";
    const Figure& one = Get(results, Key("map", "defect_layer", m));
    const Figure& ten = Get(results, Key("map", "defect_layer", t));
    const Figure& onePixel = Get(results, Key("floor", "defect_pixel", m));
    const Figure& tenPixel = Get(results, Key("floor", "defect_pixel", t));
    // The ten million median is divided by ten so that both numbers are per million: 20 ms and 260
    // ms print as "20.00 / 26.00", and the growth below is then 1.30, within the tolerance.
    linear.ours = (one.ok && ten.ok)
                      ? Format("%.2f", one.median) + " / " + Format("%.2f", ten.median / 10.0)
                      : "—";
    linear.floor = (onePixel.ok && tenPixel.ok) ? pixel + ": " + Format("%.2f", onePixel.median) +
                                                      " / " + Format("%.2f", tenPixel.median / 10.0)
                                                : "—";
    // NAN marks a missing measurement. Testing with isfinite afterwards also catches a division by
    // a zero median, so neither case can reach the verdict as a number.
    const double growth = (one.ok && ten.ok) ? ten.median / 10.0 / one.median : NAN;
    linear.ratio = std::isfinite(growth) ? Format("%.2f", growth) : "—";
    linear.target = "linear: the second at most 1.5× the first";
    // The verdict compares with kLinearTolerance, but the target text above spells out 1.5, so the
    // two must change together.
    linear.met = !std::isfinite(growth)       ? "not measured"
                 : growth <= kLinearTolerance ? "yes"
                                              : "no";
    rows.push_back(linear);

    // This floor appears only in the introduction, as the time of a single pass over the records;
    // no row is compared with it.
    const Figure& readOnce = Get(results, Key("floor", "defect_read", m));
    std::ostringstream out;
    out << "\n## Defects\n\n"
        << "At 1920x1080 with point defects spread uniformly over the default plate in eight "
           "classes; floors measured in the same run. Reading the 1,000,000 records once takes "
        << Time(readOnce)
        << ". Memory per defect is what the allocator hands out for SetDefects (the records and "
           "their index), divided by the count.\n\n"
        << "| Figure | Ours: median (min–max) | Floor | Ours / floor | Target | Met |\n"
        << "|---|---|---|---|---|---|\n";
    for (const Row& r : rows)
        out << "| " << r.figure << " | " << r.ours << " | " << r.floor << " | " << r.ratio << " | "
            << r.target << " | " << r.met << " |\n";
    return out.str();
}

} // namespace gdm_bench
