// The largest client the host allows (16384 x 16384 pixels, a gigabyte a frame), or any
// other size: the first paint's time and the memory it takes, in frames of that size, beside
// the floor of the scene's records and one fresh frame of that size written once.
//
//   gdm_bench --huge [--glassmap PATH] [--runs N] [WxH]
//
// Each scene runs in a child process of its own (glassmap's own host code: its options, its
// generated plate, its host window and control, its capture), alternated with the floor's
// child, so that every figure starts from a fresh address space; the glassmap program itself
// is run too, for its whole-process peak (the PNG encoder included).
#include <afxwin.h>

#include <SDL.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "benches.h"
#include "defect_files.h"
#include "live_view.h"
#include "map_host.h"
#include "options.h"
#include "process.h"
#include "random_plate.h"

namespace gdm_bench {
namespace {

// The resident set now, in kilobytes.
long ResidentKb() {
    // The kernel writes this file afresh at each open, so every call reads the set as it stands at
    // that moment.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind with position 0 tests for a prefix only. What follows the six characters is
        // blanks, a number and "kB"; stol skips the blanks and stops at the unit.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    // Reached when the file cannot be opened or has no such line.
    return -1;
}

// The scenes: glassmap's default map, its generated plate of 100,000 defects with the legend
// (readable rulers, as glassmap draws by default), and of 1,000,000 defects.
struct HugeScene {
    // The text of the first column in each of the report's tables.
    const char* name;
    // Given to the floor's child, which makes this many records; it has to agree with the count in
    // options, which the scene's child parses for itself.
    int defects;
    // Appended unchanged to the arguments of the scene's child, of the live window's child and of
    // the glassmap program, so that all three draw the same scene.
    std::vector<std::string> options;
};
// Built at the first call and handed out by reference, so the report's loops go over the same
// scenes in the same order.
const std::vector<HugeScene>& HugeScenes() {
    static const std::vector<HugeScene> scenes = {
        {"default map", 0, {}},
        {"100,000 generated defects, legend", 100000,
         {"--random-defects", "100000", "--legend"}},
        {"1,000,000 generated defects", 1000000, {"--random-defects", "1000000"}},
    };
    return scenes;
}

// One child's printed figures. With ok false the others mean nothing and the caller leaves the run
// out of its medians.
struct ChildFigures {
    bool ok = false;
    // For the live window's child these two hold the resize and the wheel step instead, since it
    // prints them under the same keys.
    double paintMs = 0, captureMs = 0;
    // The baseline is read before the timed work and the peak at the very end, so their difference
    // is what the work added.
    long baselineKb = 0, afterPaintKb = 0, peakKb = 0;
};

// Starts one child and reads its "key=N" lines; the keys here and in the children's printf calls
// have to stay the same.
ChildFigures RunChild(const std::vector<std::string>& argv) {
    ChildFigures f;
    const ProcessRun run = RunProcess(argv, "");
    if (!run.started || run.status != 0)
        return f;
    // The children print whole microseconds, so 1234567 becomes 1234.567 ms.
    f.paintMs = OutputValue(run.output, "paint_us") / 1000.0;
    f.captureMs = OutputValue(run.output, "capture_us") / 1000.0;
    f.baselineKb = OutputValue(run.output, "baseline_kb");
    f.afterPaintKb = OutputValue(run.output, "after_paint_kb");
    f.peakKb = OutputValue(run.output, "peak_kb");
    // OutputValue gives -1 for a key that is not there, so a child that exits with 0 but prints no
    // peak is still a failed run.
    f.ok = f.peakKb > 0;
    return f;
}

// Takes a copy, so the sort leaves the caller's runs in their order. With an even count the upper
// of the two middle values is taken: 1, 2, 3, 5 gives 3.
double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The format must hold exactly three floating-point conversions, filled with the median, the
// smallest and the largest: 120, 100 and 150 in "%.0f ms (%.0f-%.0f)" give "120 ms (100-150)". An
// empty list, when every run failed, gives a dash.
std::string Range(std::vector<double> v, const char* format) {
    if (v.empty())
        return "-";
    std::sort(v.begin(), v.end());
    char text[96];
    std::snprintf(text, sizeof text, format, v[v.size() / 2], v.front(), v.back());
    return text;
}

} // namespace

// Figures go to standard output, where RunChild looks for them, and messages to standard error,
// which passes through to the terminal. A status other than 0 makes the parent drop the run.
int RunHugeSceneChild(int width, int height, const std::vector<std::string>& extra) {
    static char commandLine[] = "";
    // MFC is set up before the host makes its window and control.
    AfxWinInit(GetModuleHandleA(NULL), NULL, commandLine, SW_SHOW);
    // The size is put in front of the scene's options in the form glassmap's own command line
    // takes, for example "--size 16384x16384".
    std::vector<std::string> args = {"--size", std::to_string(width) + "x" + std::to_string(height)};
    args.insert(args.end(), extra.begin(), extra.end());
    glassmap::ParseResult parsed = glassmap::ParseCommandLine(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        return 1;
    }
    // Loaded before the baseline is read, so neither reading nor generating the records counts in
    // the paint's time or in the memory above the baseline.
    glassmap::MapData data;
    std::string error;
    if (glassmap::LoadMapData(parsed.options, data, error) != glassmap::LoadStatus::Loaded) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    long baseline = 0, afterPaint = 0;
    double paint = 0, capture = 0;
    {
        glassmap::MapHost host;
        if (!host.Create(parsed.options, error) ||
            !glassmap::ApplyMapData(data, host.Control(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        // Window, control and data are in place here and nothing has been painted yet; later peaks
        // are set against this value.
        baseline = ResidentKb();
        Stopwatch clock;
        clock.Start();
        host.Paint(true);
        paint = clock.Seconds();
        // The peak and not the present set, so that memory the paint took and gave back before it
        // returned is counted too.
        afterPaint = PeakResidentKb();
        clock.Start();
        const glassmap::Frame frame = host.Capture();
        capture = clock.Seconds();
        // A frame of another size would give figures that cannot be set beside the floor's, so the
        // child fails instead of printing them.
        if (!frame.presented || frame.width != width || frame.height != height) {
            std::fprintf(stderr, "no %dx%d frame\n", width, height);
            return 1;
        }
    }
    // The peak is read again here, so it also covers the capture, which afterPaint does not.
    std::printf("paint_us=%ld\ncapture_us=%ld\nbaseline_kb=%ld\nafter_paint_kb=%ld\npeak_kb=%ld\n",
                static_cast<long>(paint * 1e6), static_cast<long>(capture * 1e6), baseline,
                afterPaint, PeakResidentKb());
    return 0;
}

int RunLiveResizeChild(int width, int height, const std::vector<std::string>& extra) {
    // The live window on SDL's window-less driver, whose window surface is memory of the
    // window's size as a display's would be.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // SDL picks its video driver during this call, so the variable has to be set before it.
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    static char commandLine[] = "";
    AfxWinInit(GetModuleHandleA(NULL), NULL, commandLine, SW_SHOW);
    // No size is added to the options here: the window opens at glassmap's default and is made
    // large only after the baseline.
    glassmap::ParseResult parsed = glassmap::ParseCommandLine(extra);
    glassmap::MapData data;
    std::string error;
    if (!parsed.error.empty() ||
        glassmap::LoadMapData(parsed.options, data, error) != glassmap::LoadStatus::Loaded)
        return 1;
    long baseline = 0, afterResize = 0;
    double resized = 0, next = 0;
    {
        glassmap::MapHost host;
        // The view refers to the host, so it is declared after it and destroyed before it.
        glassmap::LiveView view(host);
        if (!host.Create(parsed.options, error) ||
            !glassmap::ApplyMapData(data, host.Control(), error) || !view.Open(error))
            return 1;
        // One frame at the starting size, so that what the small window needs is part of the
        // baseline and only the growth counts above it.
        view.Present();
        baseline = ResidentKb();
        // The window is made as large as the host allows, as a user would drag it.
        const int windowHeight = height + glassmap::LiveView::kStatusHeight;
        SDL_SetWindowSize(view.Window(), width, windowHeight);
        // The event is built by hand and passed straight to the view, so no event queue or window
        // manager has a part in the timing.
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        e.window.data1 = width;
        e.window.data2 = windowHeight;
        // Started after SDL_SetWindowSize: the time covers the view's handling of the new size and
        // the frame that follows, not SDL's own call.
        Stopwatch clock;
        clock.Start();
        if (!view.HandleEvent(e))
            return 1;
        view.Present();
        resized = clock.Seconds();
        afterResize = PeakResidentKb();
        // One zoom step of the wheel at the centre, and its frame.
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = 1;
        wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        clock.Start();
        view.HandleEvent(wheel);
        view.Present();
        next = clock.Seconds();
        // Present was called three times, so at least three frames must have been shown, and the
        // host must have taken the new width; otherwise the times belong to some other work.
        if (view.PresentedFrames() < 3 || host.Width() != width)
            return 1;
    }
    // Called after the inner block has ended, so the view and its window are gone before SDL shuts
    // down.
    SDL_Quit();
    std::printf("paint_us=%ld\ncapture_us=%ld\nbaseline_kb=%ld\nafter_paint_kb=%ld\npeak_kb=%ld\n",
                static_cast<long>(resized * 1e6), static_cast<long>(next * 1e6), baseline,
                afterResize, PeakResidentKb());
    return 0;
}

// Prints the same keys as the scenes' children, with a capture of 0, so that RunChild can read it
// as well.
int RunFreshFrameChild(int width, int height, int defects) {
    // The scene's records as glassmap generates them, then one frame's memory, new from the
    // system, written once: what any first paint of that size must at least hold and do.
    const long baseline = ResidentKb();
    // Made after the baseline was read, so here the records count as memory above it, unlike in
    // RunHugeSceneChild, which loads its data first.
    const std::vector<CDrawData_Defect> records =
        glassmap::RandomPlate(static_cast<size_t>(defects), 1, 1500.0f, 1300.0f);
    // The cast comes first so that the whole product is worked out in size_t: 16384 x 16384 x 4 is
    // 1,073,741,824 bytes.
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    Stopwatch clock;
    clock.Start();
    // Anonymous pages get their memory only when first written, so the memset below pays for the
    // page faults as well as the writing; both belong to the floor.
    void* frame = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (frame == MAP_FAILED)
        return 1;
    std::memset(frame, 0xC0, bytes);
    const double seconds = clock.Seconds();
    // Read back, so that the write cannot be left out.
    long sum = static_cast<long>(records.size());
    // One byte of each 4096 is enough: the default size makes 262,144 reads. The sum is printed as
    // "check", which makes the result of the write needed.
    for (size_t i = 0; i < bytes; i += 4096)
        sum += static_cast<const unsigned char*>(frame)[i];
    munmap(frame, bytes);
    std::printf("paint_us=%ld\ncapture_us=0\nbaseline_kb=%ld\nafter_paint_kb=%ld\npeak_kb=%ld\n"
                "check=%ld\n",
                static_cast<long>(seconds * 1e6), baseline, PeakResidentKb(), PeakResidentKb(),
                sum);
    return 0;
}

// Prints its tables as Markdown to standard output. Inside this function the name glassmap is the
// program's path and hides the namespace.
int RunHugeReport(int width, int height, int runs, const std::string& glassmap) {
    // In units of 2^20 bytes: the default size gives 1024.
    const double frameMb = static_cast<double>(width) * height * 4 / (1 << 20);
    // Read before any child starts, so that the load it shows is other work and not the
    // benchmark's own.
    std::FILE* loadFile = std::fopen("/proc/loadavg", "r");
    double load = -1;
    if (loadFile) {
        if (std::fscanf(loadFile, "%lf", &load) != 1)
            load = -1;
        std::fclose(loadFile);
    }
    std::printf("## A %dx%d client (%.0f MB a frame)\n\n", width, height, frameMb);
    std::printf(
        "Medians (min-max) of %d alternated runs, each in a fresh process; load average %.1f "
        "at the start. Each scene beside its floor: its records as glassmap generates them and "
        "one fresh frame written once. The first paint is timed from the paint's request to "
        "the frame presented; peak is the resident set's, and above the baseline (the process "
        "before the paint: records, fonts, windows) in frames of this size.\n\n",
        runs, load);
    std::printf("| Scene | First paint | / floor | Capture | Peak | Above baseline, frames |\n");
    std::printf("|---|---|---|---|---|---|\n");
    const std::string self = SelfPath();
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    auto mb = [](long kb) { return kb / 1024.0; };
    for (const HugeScene& scene : HugeScenes()) {
        std::vector<double> paint, floorPaint, capture, peak, floorPeak, frames, floorFrames;
        // Floor and scene take turns within each round, so a slow spell of the machine falls on
        // both and not on one of them.
        for (int r = 0; r < runs; ++r) {
            const ChildFigures fl =
                RunChild({self, "--fresh-frame", size, std::to_string(scene.defects)});
            // Floor and scene are kept or dropped each on its own, so the two lists may differ in
            // length.
            if (fl.ok) {
                floorPaint.push_back(fl.paintMs);
                floorPeak.push_back(mb(fl.peakKb));
                // A peak 1536 MB above the baseline at 1024 MB a frame is 1.50 frames.
                floorFrames.push_back(mb(fl.peakKb - fl.baselineKb) / frameMb);
            }
            std::vector<std::string> argv = {self, "--huge-scene", size};
            argv.insert(argv.end(), scene.options.begin(), scene.options.end());
            const ChildFigures f = RunChild(argv);
            if (!f.ok)
                continue;
            paint.push_back(f.paintMs);
            capture.push_back(f.captureMs);
            peak.push_back(mb(f.peakKb));
            frames.push_back(mb(f.peakKb - f.baselineKb) / frameMb);
        }
        // Each paint is divided by the median of all floor runs and not by the floor of its own
        // round: 300 ms over a median of 200 ms is 1.50.
        const double floorMedian = Median(floorPaint);
        std::vector<double> ratio;
        for (double ms : paint)
            ratio.push_back(floorMedian > 0 ? ms / floorMedian : 0);
        std::printf("| %s | %s | %s | %s | %s | %s |\n", scene.name,
                    Range(paint, "%.0f ms (%.0f-%.0f)").c_str(),
                    Range(ratio, "%.2f (%.2f-%.2f)").c_str(),
                    Range(capture, "%.0f ms (%.0f-%.0f)").c_str(),
                    Range(peak, "%.0f MB (%.0f-%.0f)").c_str(),
                    Range(frames, "%.2f (%.2f-%.2f)").c_str());
        std::printf("| floor: its records and one fresh frame | %s | 1 | - | %s | %s |\n",
                    Range(floorPaint, "%.0f ms (%.0f-%.0f)").c_str(),
                    Range(floorPeak, "%.0f MB (%.0f-%.0f)").c_str(),
                    Range(floorFrames, "%.2f (%.2f-%.2f)").c_str());
    }
    std::printf("\nThe live window (SDL's window-less driver) made %s from 600x400, then one "
                "wheel step; its own surface (a frame) is counted in the peak:\n\n",
                size.c_str());
    std::printf("| Scene | Resize to its first frame | Wheel step | Peak | Above baseline, frames "
                "|\n|---|---|---|---|---|\n");
    for (const HugeScene& scene : HugeScenes()) {
        std::vector<double> resize, wheel, peak, frames;
        for (int r = 0; r < runs; ++r) {
            std::vector<std::string> argv = {self, "--live-resize", size};
            argv.insert(argv.end(), scene.options.begin(), scene.options.end());
            const ChildFigures f = RunChild(argv);
            if (!f.ok)
                continue;
            // The live child's paint_us is the resize with its first frame, and its capture_us the
            // wheel step.
            resize.push_back(f.paintMs);
            wheel.push_back(f.captureMs);
            peak.push_back(mb(f.peakKb));
            frames.push_back(mb(f.peakKb - f.baselineKb) / frameMb);
        }
        std::printf("| %s | %s | %s | %s | %s |\n", scene.name,
                    Range(resize, "%.0f ms (%.0f-%.0f)").c_str(),
                    Range(wheel, "%.0f ms (%.0f-%.0f)").c_str(),
                    Range(peak, "%.0f MB (%.0f-%.0f)").c_str(),
                    Range(frames, "%.2f (%.2f-%.2f)").c_str());
    }
    if (!glassmap.empty()) {
        char folder[] = "/tmp/gdm_bench_huge_XXXXXX";
        // mkdtemp writes the final name over the X's, so the template is a local array and not a
        // literal.
        if (!mkdtemp(folder))
            return 1;
        const std::string out = std::string(folder) + "/huge.png";
        std::printf("\nThe glassmap program, its PNG written to a file:\n\n");
        std::printf("| Scene | Wall time | Peak resident set | Frames |\n|---|---|---|---|\n");
        for (const HugeScene& scene : HugeScenes()) {
            std::vector<std::string> argv = {glassmap, "--size", size, "--out", out};
            argv.insert(argv.end(), scene.options.begin(), scene.options.end());
            std::vector<double> wall, peak, inFrames;
            for (int r = 0; r < runs; ++r) {
                // Glassmap prints no "key=N" lines, so its figures come from RunProcess itself:
                // the wall time and the kernel's peak.
                const ProcessRun run = RunProcess(argv, "");
                if (!run.started || run.status != 0)
                    continue;
                wall.push_back(run.seconds * 1000.0);
                peak.push_back(mb(run.maxrssKb));
                // The whole peak in frames, with no baseline taken off, unlike the tables above.
                inFrames.push_back(mb(run.maxrssKb) / frameMb);
            }
            std::printf("| %s | %s | %s | %s |\n", scene.name,
                        Range(wall, "%.0f ms (%.0f-%.0f)").c_str(),
                        Range(peak, "%.0f MB (%.0f-%.0f)").c_str(),
                        Range(inFrames, "%.2f (%.2f-%.2f)").c_str());
            // The runs of one scene write to the same path; the file has to be gone at the end
            // because rmdir removes only an empty folder.
            std::remove(out.c_str());
        }
        rmdir(folder);
    }
    return 0;
}

} // namespace gdm_bench
