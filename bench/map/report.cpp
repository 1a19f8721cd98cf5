#include "report.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace gdm_bench {
namespace {

// Our Direct2D layer may cost at most this much more than cairo drawing the same scene.
constexpr double kCairoRatioTarget = 1.2;
// Peak memory above the baseline may be at most this many times the layers' own bytes.
constexpr double kMemoryRatioTarget = 1.25;
// The cost of 1,000 more cells may grow by at most this factor from the first interval to
// the second: more would mean a build that is worse than linear in the number of cells.
constexpr double kLinearTolerance = 1.5;

std::string Format(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// "1.23 ms (1.20–1.31)": the median and the smallest and largest repetition.
std::string Millis(const Figure& f) {
    if (!f.ok)
        return f.error.empty() ? "—" : "failed";
    const char* format = f.median < 0.1 ? "%.4f" : (f.median < 10 ? "%.3f" : "%.1f");
    return Format(format, f.median) + " ms (" + Format(format, f.min) + "–" +
           Format(format, f.max) + ")";
}

std::string Megabytes(double kb) {
    if (kb < 0)
        return "—";
    return Format("%.1f", kb / 1024.0) + " MB";
}

std::string Ratio(double r) {
    if (!std::isfinite(r) || r <= 0)
        return "—";
    return Format(r < 10 ? "%.2f" : "%.0f", r) + "×";
}

const Figure& Get(const Results& results, const std::string& name) {
    static const Figure none;
    const auto it = results.find(name);
    return it == results.end() ? none : it->second;
}

struct Row {
    std::string scene, figure, ours, cairo, ratioCairo, bound, ratioBound, target, met;
};

// A timed figure with its cairo floor and its memory bound; `limitMs` <= 0 for none.
Row TimedRow(const Results& results, const std::string& scene, const std::string& figure,
             const std::string& ours, const std::string& cairo, const std::string& bound,
             double limitMs, const std::string& limitText) {
    const Figure& o = Get(results, ours);
    const Figure& c = Get(results, cairo);
    const Figure& b = Get(results, bound);
    Row row;
    row.scene = scene;
    row.figure = figure;
    row.ours = Millis(o);
    row.cairo = cairo.empty() ? "—" : Millis(c);
    row.bound = bound.empty() ? "—" : Millis(b);
    const double rc = (o.ok && c.ok) ? o.median / c.median : NAN;
    const double rb = (o.ok && b.ok) ? o.median / b.median : NAN;
    row.ratioCairo = Ratio(rc);
    row.ratioBound = Ratio(rb);
    std::string target;
    if (limitMs > 0)
        target = limitText;
    if (!cairo.empty())
        target += std::string(target.empty() ? "" : "; ") + "≤ 1.2× cairo";
    row.target = target.empty() ? "—" : target;
    if (!o.ok) {
        row.met = o.error.empty() ? "not measured" : "no: " + o.error;
        return row;
    }
    std::string misses;
    if (limitMs > 0 && o.median > limitMs)
        misses += Format("%.3g", o.median / limitMs) + "× the time";
    if (!cairo.empty() && std::isfinite(rc) && rc > kCairoRatioTarget)
        misses += std::string(misses.empty() ? "" : ", ") + Format("%.2f", rc) + "× cairo";
    if (target.empty())
        row.met = "(reported)";
    else
        row.met = misses.empty() ? "yes" : "no: " + misses;
    return row;
}

std::string Table(const std::vector<Row>& rows) {
    std::ostringstream out;
    out << "| Scene | Figure | Ours: median (min–max) | Cairo floor | Ours / cairo | Bound | "
           "Ours / bound | Target | Met |\n";
    out << "|---|---|---|---|---|---|---|---|---|\n";
    for (const Row& r : rows)
        out << "| " << r.scene << " | " << r.figure << " | " << r.ours << " | " << r.cairo << " | "
            << r.ratioCairo << " | " << r.bound << " | " << r.ratioBound << " | " << r.target
            << " | " << r.met << " |\n";
    return out.str();
}

std::string CellsName(int cells) {
    if (cells == 1)
        return "default (1 cell)";
    std::string digits = std::to_string(cells);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<size_t>(i), ",");
    return digits + " cells";
}

} // namespace

std::string BuildReport(const ReportInput& in) {
    const Results& r = in.results;
    std::vector<Row> rows;
    for (const ClientSize& size : in.sizes) {
        const std::string s = SizeName(size);
        const bool small = size.width == 600 && size.height == 400;
        const bool hd = size.width == 1920 && size.height == 1080;

        rows.push_back(TimedRow(r, s, "cached paint", Name("map", "cached_paint", size),
                                Name("cairo", "cached_paint", size),
                                Name("bound", "frame_memcpy", size),
                                small ? 1.0
                                : hd  ? 5.0
                                      : 0,
                                small ? "≤ 1 ms" : "≤ 5 ms"));
        for (int cells : SceneCellCounts()) {
            const bool target = cells == 1 && (small || hd);
            Row row = TimedRow(
                r, s + ", " + CellsName(cells), "zoom step", Name("map", "zoom_step", size, cells),
                Name("cairo", "zoom_step", size, cells), Name("bound", "layers_copy", size),
                target ? (small ? 10 : 60) : 0, small ? "≤ 10 ms" : "≤ 60 ms");
            rows.push_back(row);
        }
        rows.push_back(TimedRow(r, s, "glass layer alone", Name("map", "glass_layer", size),
                                Name("cairo", "glass_layer", size),
                                Name("bound", "layer_copy", size), 0, ""));
        for (int cells : SceneCellCounts()) {
            const bool target = cells == 10000 && small;
            rows.push_back(TimedRow(r, s + ", " + CellsName(cells), "cell layer alone",
                                    Name("map", "cell_layer", size, cells),
                                    Name("cairo", "cell_layer", size, cells),
                                    Name("bound", "layer_copy", size), target ? 60 : 0, "≤ 60 ms"));
        }
        // Linearity: the cost of 1,000 more cells between successive counts.
        {
            const Figure& c100 = Get(r, Name("map", "cell_layer", size, 100));
            const Figure& c10k = Get(r, Name("map", "cell_layer", size, 10000));
            const Figure& c100k = Get(r, Name("map", "cell_layer", size, 100000));
            Row row;
            row.scene = s;
            row.figure = "cell layer, ms per 1,000 cells (100→10,000 / 10,000→100,000)";
            row.cairo = row.bound = row.ratioBound = "—";
            row.target = "linear (the second at most 1.5× the first)";
            if (c100.ok && c10k.ok && c100k.ok) {
                const double a = (c10k.median - c100.median) / 9.9;
                const double b = (c100k.median - c10k.median) / 90.0;
                row.ours = Format("%.3f", a) + " / " + Format("%.3f", b);
                const Figure& k100 = Get(r, Name("cairo", "cell_layer", size, 100));
                const Figure& k10k = Get(r, Name("cairo", "cell_layer", size, 10000));
                const Figure& k100k = Get(r, Name("cairo", "cell_layer", size, 100000));
                if (k100.ok && k10k.ok && k100k.ok)
                    row.cairo = Format("%.3f", (k10k.median - k100.median) / 9.9) + " / " +
                                Format("%.3f", (k100k.median - k10k.median) / 90.0);
                const double q = b / a;
                row.ratioCairo = "—";
                row.ratioBound = "—";
                row.met = (q <= kLinearTolerance) ? "yes (" + Format("%.2f", q) + ")"
                                                  : "no (" + Format("%.2f", q) + ")";
            } else {
                row.ours = "—";
                row.ratioCairo = "—";
                row.met = "not measured";
            }
            rows.push_back(row);
        }
        rows.push_back(TimedRow(r, s, "rulers, 1,000 positions", Name("map", "rulers_1000", size),
                                Name("cairo", "rulers_1000", size), "", 0, ""));
        for (const MemoryScene& m : in.memory) {
            if (m.size.width != size.width || m.size.height != size.height)
                continue;
            Row row;
            row.scene = s + ", " + CellsName(m.cells);
            row.figure = "peak resident memory";
            row.ours = Megabytes(static_cast<double>(m.mapKb));
            row.cairo = Megabytes(static_cast<double>(m.cairoKb));
            const double layersKb = LayerBytes(size) / 1024.0;
            row.bound = m.mapBaselineKb >= 0
                            ? Megabytes(static_cast<double>(m.mapBaselineKb) + layersKb)
                            : "—";
            row.target = "(peak − baseline) ≤ 1.25 × layers";
            if (m.mapKb >= 0 && m.mapBaselineKb >= 0) {
                const double q = (static_cast<double>(m.mapKb - m.mapBaselineKb)) / layersKb;
                row.ratioBound = Format("%.2f", q) + "× layers";
                row.met = q <= kMemoryRatioTarget ? "yes" : "no: " + Format("%.2f", q) + "×";
            } else {
                row.ratioBound = "—";
                row.met = "not measured";
            }
            if (m.mapKb >= 0 && m.cairoKb > 0)
                row.ratioCairo = Ratio(static_cast<double>(m.mapKb) / m.cairoKb);
            else
                row.ratioCairo = "—";
            rows.push_back(row);
        }
    }
    {
        Row row;
        row.scene = "600x400, default";
        row.figure = "host application's default run (whole process)";
        row.ours =
            in.host.ours.ok ? Millis(in.host.ours) : (in.host.error.empty() ? "—" : "failed");
        row.cairo = Millis(in.host.cairo);
        row.bound = Millis(in.host.empty);
        const double rc = (in.host.ours.ok && in.host.cairo.ok)
                              ? in.host.ours.median / in.host.cairo.median
                              : NAN;
        const double rb = (in.host.ours.ok && in.host.empty.ok)
                              ? in.host.ours.median / in.host.empty.median
                              : NAN;
        row.ratioCairo = Ratio(rc);
        row.ratioBound = Ratio(rb);
        row.target = "well under 100 ms; ≤ 1.2× cairo";
        if (!in.host.ours.ok) {
            row.met = in.host.error.empty() ? "not measured" : "no: " + in.host.error;
        } else {
            std::string misses;
            if (in.host.ours.median >= 100)
                misses = Format("%.3g", in.host.ours.median / 100) + "× the time";
            if (std::isfinite(rc) && rc > kCairoRatioTarget)
                misses += std::string(misses.empty() ? "" : ", ") + Format("%.2f", rc) + "× cairo";
            row.met = misses.empty() ? "yes" : "no: " + misses;
        }
        rows.push_back(row);
        Row mem;
        mem.scene = "600x400, default";
        mem.figure = "host application's peak resident memory";
        mem.ours = Megabytes(static_cast<double>(in.host.oursPeakKb));
        mem.cairo = Megabytes(static_cast<double>(in.host.cairoPeakKb));
        mem.ratioCairo = (in.host.oursPeakKb > 0 && in.host.cairoPeakKb > 0)
                             ? Ratio(static_cast<double>(in.host.oursPeakKb) / in.host.cairoPeakKb)
                             : "—";
        mem.bound = Megabytes(LayerBytes({600, 400}) / 1024.0) + " (layers)";
        mem.ratioBound = "—";
        mem.target = "—";
        mem.met = "(reported)";
        rows.push_back(mem);
    }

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
    if (!Notes().empty()) {
        out << "Notes:\n\n";
        for (const auto& note : Notes())
            out << "- " << note.first << ": " << note.second << "\n";
        out << "\n";
    }
    out << "How to read it:\n\n"
           "- Times are wall-clock milliseconds per operation: the median of the repetitions "
           "(each the mean of a fixed number of iterations), with the smallest and largest "
           "repetition in brackets. Layer builds and zoom steps run on fresh surfaces every "
           "time, exactly as the control makes a new compatible render target per build.\n"
           "- Cached paint: InvalidateRect and UpdateWindow on a control whose two layers are "
           "built (one clear, two bitmap draws, the frame, EndDraw presenting the frame). "
           "Zoom step: SetMapZoomLevel (alternating 0.9 and 0.95) and the paint that rebuilds "
           "both layers. Glass and cell layer alone: UpdateGlassLayer / UpdateCellLayer called "
           "by a bench-only derived class inside BeginDraw/EndDraw of the window target. "
           "Rulers: UpdateGlassRuler with pitches 3 and 2.6104, 501 + 499 positions, into one "
           "reused 4x bitmap render target.\n"
           "- Cairo floor: the same drawing done directly with cairo and Pango on surfaces of "
           "the same size (a shared Pango context and one layout per label, the 4x layers "
           "reduced by two exact bilinear halvings, a composition of the client-sized copies); "
           "for the host run, the same scene composed and written as a PNG (libpng, level 1) "
           "by a separate process.\n"
           "- Bound: the memory a figure must at least move: memcpy of one client-sized frame "
           "(paints), a copy of one 4x layer (one layer alone) or of both (zoom steps); for the "
           "host run, starting and reaping an empty process (/bin/true).\n"
           "- Peak memory: the peak resident set (VmHWM) of a child process that creates the "
           "scene, paints it and makes one zoom step. Baseline: the same child at a client of "
           "16 x 16 (all libraries, fonts and cells loaded, layers of 64 x 64). Bound = baseline "
           "+ the layers' bytes (2 × 16 × width × height × 4); the ratio is (peak − baseline) / "
           "layers' bytes, the target at most 1.25.\n"
           "- The first note below compares the floor's frame with the control's at 600 x 400: "
           "the pixels that differ visibly lie on the ruler labels' glyph edges (the floor "
           "places lines with Pango's own metrics, the control's text layer with the font's "
           "tables), so the floor draws the same scene.\n"
           "- Host run: fork, exec and reap of build/release/apps/glassmap/glassmap with no "
           "arguments in an empty folder (it writes glassmap.png there); its peak memory is "
           "the kernel's figure for the child (wait4).\n";
    return out.str();
}

} // namespace gdm_bench
