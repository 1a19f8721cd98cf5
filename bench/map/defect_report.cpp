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

// The text is cut at 63 characters, and `format` must hold exactly one conversion, for a double.
std::string Format(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// A name that is not in `results` gives a shared empty figure, so callers test `ok` instead of
// looking for the entry themselves. The static lifetime keeps that reference valid after the
// return.
const Figure& Get(const Results& results, const std::string& name) {
    static const Figure none;
    const auto it = results.find(name);
    return it == results.end() ? none : it->second;
}

// Must build the same string as the DefectName helpers that register the benchmarks. If they
// differ, the lookup finds nothing and no error is raised.
std::string Key(const char* who, const char* figure, int n) {
    return Name(who, figure, kDefectClient) + "/defects:" + std::to_string(n);
}

// "1.23 ms (1.20–1.31)", or in microseconds for the figures below a tenth of a millisecond.
std::string Time(const Figure& f) {
    // A figure without a result shows its error if it has one, else a dash.
    if (!f.ok)
        return f.error.empty() ? "—" : "failed: " + f.error;
    // The median alone picks the unit and the precision, so all three numbers of a cell stay
    // comparable. Medians are in milliseconds: 0.0015 prints as 1.500 µs, 12.34 as 12.3 ms.
    const bool micro = f.median < 0.1;
    const double k = micro ? 1000.0 : 1.0;
    const char* format = micro ? "%.3f" : (f.median < 10 ? "%.2f" : "%.1f");
    return Format(format, f.median * k) + (micro ? " µs (" : " ms (") + Format(format, f.min * k) +
           "–" + Format(format, f.max * k) + ")";
}

struct Row {
    std::string figure, ours, floor, ratio, target, met;
};

// Makes one row from a figure and, when `floorName` is not empty, the figure it is compared with.
// The verdict uses `limitMs` alone while `limitText` is only printed, so the two must be changed
// together.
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
        if (o.ok && f.ok)
            row.ratio = Format("%.1f", o.median / f.median) + "×";
    }
    row.target = limitText;
    if (!o.ok)
        row.met = "not measured";
    else
        row.met = o.median <= limitMs ? "yes" : "no: " + Format("%.2f", o.median / limitMs) + "×";
    return row;
}

} // namespace

std::string BuildDefectReport(const Results& results) {
    const int m = kDefectsMillion, t = kDefectsTenMillion;
    const std::string read = "reading the records once", pixel = "one pixel per defect",
                      copy = "copying the records";
    std::vector<Row> rows;
    rows.push_back(TimedRow(results, "defect layer build, 1,000,000 point defects",
                            Key("map", "defect_layer", m), Key("floor", "defect_pixel", m), pixel,
                            25.0, "≤ 25 ms"));
    // The floor of the three step rows is the control's own step with no defects, so the ratio
    // shows what the million defects add.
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
    // No floor is named, so those cells stay dashes. The limit is in milliseconds like the others:
    // 0.002 is 2 µs.
    rows.push_back(TimedRow(results, "HitTestDefect, median call, 1,000,000 defects",
                            Key("map", "hit_test", m), "", "", 0.002, "≤ 2 µs"));
    // A quick run does not register the ten-million benchmarks.
    rows.push_back(TimedRow(results, "defect layer build, 10,000,000 point defects",
                            Key("map", "defect_layer", t), Key("floor", "defect_pixel", t), pixel,
                            250.0, "≤ 250 ms"));

    Row memory;
    memory.figure = "memory per defect (records and index), 1,000,000 defects";
    // Negative until a scene with a million defects has been created, so the benchmarks must run
    // before this report is built.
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
    // Dividing the second median by ten brings both to ms per million: 20 ms and 240 ms print as
    // 20.00 / 24.00, a growth of 1.20, which passes.
    linear.ours = (one.ok && ten.ok)
                      ? Format("%.2f", one.median) + " / " + Format("%.2f", ten.median / 10.0)
                      : "—";
    linear.floor = (onePixel.ok && tenPixel.ok) ? pixel + ": " + Format("%.2f", onePixel.median) +
                                                      " / " + Format("%.2f", tenPixel.median / 10.0)
                                                : "—";
    // NAN stands for a missing figure. The isfinite tests below also catch a division by a zero
    // median, which then counts as not measured.
    const double growth = (one.ok && ten.ok) ? ten.median / 10.0 / one.median : NAN;
    linear.ratio = std::isfinite(growth) ? Format("%.2f", growth) : "—";
    // The 1.5 in this text repeats kLinearTolerance, which decides the verdict; keep them equal.
    linear.target = "linear: the second at most 1.5× the first";
    linear.met = !std::isfinite(growth)       ? "not measured"
                 : growth <= kLinearTolerance ? "yes"
                                              : "no";
    rows.push_back(linear);

    // This floor appears only in the paragraph above the table, not as a row.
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
    // The cells must follow the column order of the header written above.
    for (const Row& r : rows)
        out << "| " << r.figure << " | " << r.ours << " | " << r.floor << " | " << r.ratio << " | "
            << r.target << " | " << r.met << " |\n";
    return out.str();
}

} // namespace gdm_bench
