// gdm_bench: every speed and memory figure of the control next to its floors, in one run.
//
//   gdm_bench [--quick] [--report FILE] [--glassmap PATH] [--commit ID] [--no-processes]
//             [--iterations-scale N] [benchmark options]
//   gdm_bench --huge [--glassmap PATH] [--runs N] [WxH]   (huge_client.cpp)
//
// Whole-process figures (peak memory per scene, the host application's run) are measured
// first, while this process is still small, by starting this same program in one of its
// child modes; then the Google Benchmark groups run; then the table is printed and, with
// --report, written as Markdown.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "benches.h"
#include "defects_bench.h"
#include "process.h"
#include "report.h"

namespace gdm_bench {
namespace {

// How often TimeProcess starts each program that it measures.
constexpr int kHostRuns = 11;
// The client size of a scene's baseline: everything loaded, layers of negligible size.
constexpr ClientSize kBaselineSize{16, 16};

// The command line's choices for a normal run; main keeps those of the --huge report in variables
// of its own.
struct Options {
    // Keeps only the first scene size and leaves out the wide clients, but adds the navigation
    // steps at that one size.
    bool quick = false;
    // When false, both the memory children and the host runs are skipped.
    bool processes = true;
    std::string report;
    std::string glassmap;
    std::string commit;
};

// The order of the arguments is the one ChildMode reads: who, width, height, cells. Returns the
// child's peak in kilobytes, or -1 when it failed or printed none.
long MemoryChild(const char* who, const ClientSize& size, int cells) {
    const ProcessRun run =
        RunProcess({SelfPath(), "--memory-scene", who, std::to_string(size.width),
                    std::to_string(size.height), std::to_string(cells)},
                   "");
    if (!run.started || run.status != 0)
        return -1;
    return OutputValue(run.output, "peak_kb");
}

// One entry for each pair of size and cell count. Without the control the two map figures keep
// MemoryScene's initial values and only the floors are run.
std::vector<MemoryScene> MeasureMemory(const std::vector<ClientSize>& sizes, bool haveControl) {
    std::vector<MemoryScene> scenes;
    for (const ClientSize& size : sizes) {
        for (int cells : SceneCellCounts()) {
            MemoryScene m;
            m.size = size;
            m.cells = cells;
            if (haveControl) {
                m.mapKb = MemoryChild("map", size, cells);
                // Measured for each cell count, since the loaded cells are part of the baseline
                // and must cancel out of the difference.
                m.mapBaselineKb = MemoryChild("map", kBaselineSize, cells);
            }
            m.pictureKb = MemoryChild("pic1x", size, cells);
            m.fairKb = MemoryChild("fair4x", size, cells);
            // Progress goes to standard error, which leaves standard output to the report.
            std::fprintf(
                stderr,
                "memory %s cells %d: map %ld kB (baseline %ld), 1x %ld kB, fair 4x %ld kB\n",
                SizeName(size).c_str(), cells, m.mapKb, m.mapBaselineKb, m.pictureKb, m.fairKb);
            scenes.push_back(m);
        }
    }
    return scenes;
}

// Runs one program kHostRuns times. Any failed run throws all of them away, so a figure rests on
// the full number of runs or is not given. The value at peakKb is only ever raised, so the caller
// sets its start; peakKb and error may both be null.
Figure TimeProcess(const std::vector<std::string>& argv, const std::string& cwd, long* peakKb,
                   std::string* error) {
    Figure f;
    for (int i = 0; i < kHostRuns; ++i) {
        const ProcessRun run = RunProcess(argv, cwd);
        if (!run.started || run.status != 0) {
            if (error)
                *error = "exit status " + std::to_string(run.status);
            // Returned without Summarise and with no values left from the earlier runs.
            f.values.clear();
            return f;
        }
        f.values.push_back(run.seconds * 1000.0);
        if (peakKb && run.maxrssKb > *peakKb)
            *peakKb = run.maxrssKb;
    }
    Summarise(f);
    return f;
}

HostRuns MeasureHost(const std::string& glassmap) {
    HostRuns host;
    host.program = glassmap;
    // Serves as the working folder of the programs timed below, so what glassmap writes lands
    // there and not in the user's folder.
    char folder[] = "/tmp/gdm_bench_host_XXXXXX";
    if (!mkdtemp(folder)) {
        host.error = "no temporary folder";
        return host;
    }
    // The runs start in the temporary folder, so the program is named by its full path.
    char resolved[PATH_MAX];
    // A relative path would no longer lead to the program once the child has changed folder.
    // realpath also fails for a file that does not exist, which ends in the "no glassmap binary"
    // branch.
    if (!glassmap.empty() && realpath(glassmap.c_str(), resolved)) {
        host.ours = TimeProcess({resolved}, folder, &host.oursPeakKb, &host.error);
        // An exit status of 0 is not enough: without the picture on disk the time would stand for
        // less work than the C program does.
        struct stat png {};
        if (host.ours.ok && stat((std::string(folder) + "/glassmap.png").c_str(), &png) != 0) {
            host.ours = Figure();
            host.error = "no glassmap.png written";
        }
    } else {
        host.error = "no glassmap binary";
    }
    // The C program is built next to this one.
    const std::string self = SelfPath();
    // Everything up to and including the last slash is kept: "/a/b/gdm_bench" leads to
    // "/a/b/gdm_host_floor". With no slash at all, npos + 1 wraps to 0 and the prefix is empty.
    const std::string floor = self.substr(0, self.rfind('/') + 1) + "gdm_host_floor";
    host.floor = TimeProcess({floor}, folder, &host.floorPeakKb, nullptr);
    // The cost of starting and reaping a process that does nothing, used as the lower bound for
    // the host's run.
    host.empty = TimeProcess({"/bin/true"}, folder, nullptr, nullptr);
    // matplotlib only when it is installed already: it is no dependency of the project.
    const ProcessRun probe = RunProcess({"/usr/bin/python3", "-c", "import matplotlib"}, folder);
    if (probe.started && probe.status == 0)
        host.matplotlib = TimeProcess({"/usr/bin/python3", GDM_BENCH_MATPLOTLIB_SCRIPT}, folder,
                                      nullptr, nullptr);
    else
        host.matplotlibNote = "not measured: python3-matplotlib is not installed (it pulls in "
                              "SciPy, SymPy and the Boost headers from Debian)";
    // The picture goes first, since rmdir refuses a folder that still holds a file.
    std::remove((std::string(folder) + "/glassmap.png").c_str());
    rmdir(folder);
    std::fprintf(stderr, "host run: ours %.1f ms, C program %.1f ms, empty %.2f ms\n",
                 host.ours.median, host.floor.median, host.empty.median);
    return host;
}

std::string Today() {
    const std::time_t now = std::time(nullptr);
    char buffer[64];
    // gmtime is what makes the "UTC" in the format true, whatever the machine's time zone.
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    return buffer;
}

std::string Machine() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, model = "unknown CPU";
    while (std::getline(cpuinfo, line)) {
        // The file repeats this line for each logical processor, so the first one is enough.
        if (line.rfind("model name", 0) == 0) {
            // The name starts two characters after the colon, past the blank: "model name : X"
            // gives "X".
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                model = line.substr(colon + 2);
            break;
        }
    }
    // Other work on the machine shows in every figure; the load average says how much.
    std::ifstream loadavg("/proc/loadavg");
    double load = -1;
    // If the file could not be opened, the extraction leaves load at -1 and the text below drops
    // the load average.
    loadavg >> load;
    char loadText[48];
    std::snprintf(loadText, sizeof loadText, ", load average %.1f at the start", load);
    return model + ", " + std::to_string(std::thread::hardware_concurrency()) + " threads" +
           (load >= 0 ? loadText : "");
}

// Runs a child mode and returns its exit status, or -1 when argv names none.
int ChildMode(int argc, char** argv) {
    // The argument order matches MemoryChild: argv[2] is the scene's owner, then width, height and
    // cells.
    if (argc >= 6 && std::strcmp(argv[1], "--memory-scene") == 0) {
        const ClientSize size{std::atoi(argv[3]), std::atoi(argv[4])};
        const int cells = std::atoi(argv[5]);
        if (std::strcmp(argv[2], "map") == 0)
            return RunMapMemoryScene(size, cells);
        // Whatever is not "map" is a floor: "pic1x" passes true, and any other name, such as
        // "fair4x", passes false.
        return RunFloorMemoryScene(size, cells, std::strcmp(argv[2], "pic1x") == 0);
    }
    // The three modes of the huge report share the form "--mode WxH ...", so the size is read
    // once, before the mode is known.
    int width = 0, height = 0;
    // Both numbers must be read. An ordinary command line whose second argument is no size falls
    // through to -1 and is handled by main.
    if (argc >= 3 && std::sscanf(argv[2], "%dx%d", &width, &height) == 2) {
        if (std::strcmp(argv[1], "--huge-scene") == 0)
            return RunHugeSceneChild(width, height, std::vector<std::string>(argv + 3, argv + argc));
        if (std::strcmp(argv[1], "--live-resize") == 0)
            return RunLiveResizeChild(width, height, std::vector<std::string>(argv + 3, argv + argc));
        // The count of defects may be left out and is then 0.
        if (std::strcmp(argv[1], "--fresh-frame") == 0)
            return RunFreshFrameChild(width, height, argc >= 4 ? std::atoi(argv[3]) : 0);
    }
    return -1;
}

// The hand-written profiles of the figures that miss their targets (profiles.md), or
// nothing when the file is not there.
std::string ProfilesSection() {
    std::ifstream in(GDM_BENCH_PROFILES);
    if (!in)
        return std::string();
    // Stream buffer iterators copy the file byte for byte, blanks and line ends included, which
    // formatted reading would skip.
    return "\n" + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// Frees what the benchmarks keep between runs. Called when EnterSize meets a new size, and once
// more after the last benchmark.
void DropAllScenes() {
    DropDefectMapScene();
    DropDefectRecords();
    DropCopyBuffers();
    DropCairoScene();
    DropMapScene();
}

// Lets the kept scenes of only one client size live at a time. Calling it again with the same size
// does nothing, so benchmarks of one size can share their scenes; the start value of 0 x 0 makes
// the first real size count as a change.
void EnterSize(const ClientSize& size) {
    static ClientSize current{0, 0};
    if (current.width == size.width && current.height == size.height)
        return;
    DropAllScenes();
    current = size;
}

} // namespace gdm_bench

int main(int argc, char** argv) {
    using namespace gdm_bench;
    // Tested before anything else, so that a child never parses the normal options or starts the
    // benchmark library, whose memory would show in its peak.
    const int child = ChildMode(argc, argv);
    if (child >= 0)
        return child;

    Options options;
    bool huge = false;
    int hugeRuns = 5;
    ClientSize hugeSize{16384, 16384};
    // What the loop does not know is collected for Google Benchmark, which expects the program's
    // name in the first place.
    std::vector<char*> rest = {argv[0]};
    // An option that needs a value is taken only when another argument follows; as the last word
    // it lands in rest. A bare WxH counts only after --huge, so "--huge 800x600" sets the size and
    // "800x600 --huge" does not.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick")
            options.quick = true;
        else if (a == "--no-processes")
            options.processes = false;
        else if (a == "--report" && i + 1 < argc)
            options.report = argv[++i];
        else if (a == "--glassmap" && i + 1 < argc)
            options.glassmap = argv[++i];
        else if (a == "--iterations-scale" && i + 1 < argc)
            SetIterationScale(std::atoi(argv[++i]));
        else if (a == "--commit" && i + 1 < argc)
            options.commit = argv[++i];
        else if (a == "--huge")
            huge = true;
        else if (a == "--runs" && i + 1 < argc)
            hugeRuns = std::max(1, std::atoi(argv[++i]));
        else if (huge && std::sscanf(argv[i], "%dx%d", &hugeSize.width, &hugeSize.height) == 2)
            continue;
        else
            rest.push_back(argv[i]);
    }

    // The largest client alone: its own report, nothing else measured.
    if (huge)
        return HaveControl() ? RunHugeReport(hugeSize.width, hugeSize.height, hugeRuns,
                                             options.glassmap)
                             : 1;

    // Collects all that the report functions read: the sizes, the memory and host figures, and the
    // benchmark results.
    ReportInput input;
    input.sizes = SceneSizes();
    if (options.quick)
        input.sizes.resize(1);
    input.haveControl = HaveControl();
    input.date = Today();
    input.machine = Machine();
    input.commit = options.commit;

    // Comes before the benchmarks, while this process has built no scenes yet.
    if (options.processes) {
        input.memory = MeasureMemory(input.sizes, input.haveControl);
        if (!options.quick && input.haveControl) {
            // One baseline serves all the wide sizes, since each of them has the same single cell.
            const long baseline = MemoryChild("map", kBaselineSize, 1);
            for (const ClientSize& size : WideSizes()) {
                MemoryScene m;
                m.size = size;
                m.cells = 1;
                m.mapKb = MemoryChild("map", size, 1);
                m.mapBaselineKb = baseline;
                std::fprintf(stderr, "memory %s: map %ld kB (baseline %ld)\n",
                             SizeName(size).c_str(), m.mapKb, baseline);
                // Pushed in the order of WideSizes(); BuildWideReport pairs the entries with the
                // sizes by index.
                input.wide.push_back(m);
            }
        }
        input.host = MeasureHost(options.glassmap);
    }

    // Initialize takes the flags it knows out of the array and lowers the count. Whatever is left
    // besides the program's name is reported and ends the run with status 2.
    int benchArgc = static_cast<int>(rest.size());
    benchmark::Initialize(&benchArgc, rest.data());
    if (benchmark::ReportUnrecognizedArguments(benchArgc, rest.data()))
        return 2;
    if (input.haveControl)
        CompareWithFloor();
    // Per size and figure: the floor first, then the control, next to each other in time.
    for (const ClientSize& size : input.sizes) {
        // These calls only register; the work is done in RunSpecifiedBenchmarks below, by default
        // in the order of registration, so this order decides what runs next to what.
        RegisterBounds(size);
        // Each pair is a measure and its number of cells.
        std::vector<std::pair<Measure, int>> figures = {{Measure::CachedPaint, 1}};
        for (int cells : SceneCellCounts())
            figures.push_back({Measure::ZoomStep, cells});
        figures.push_back({Measure::GlassLayer, 1});
        for (int cells : SceneCellCounts())
            figures.push_back({Measure::CellLayer, cells});
        figures.push_back({Measure::Rulers, 1});
        // The navigation steps at the size their targets name (and the quick run's size).
        if ((size.width == 1920 && size.height == 1080) || options.quick) {
            figures.push_back({Measure::PanStep, 1});
            figures.push_back({Measure::ZoomAtStep, 1});
            figures.push_back({Measure::ResizeStep, 1});
        }
        for (const auto& figure : figures) {
            // One floor registration for each figure, directly before the control's own, so the
            // two are timed close together.
            RegisterFloor(size, figure.first, figure.second);
            if (input.haveControl)
                RegisterMap(size, figure.first, figure.second);
        }
    }
    if (!options.quick) {
        for (const ClientSize& size : WideSizes()) {
            RegisterWideFloors(size);
            if (input.haveControl)
                RegisterMap(size, Measure::ZoomStep, 1);
        }
    }
    RegisterDefectFloors(options.quick);
    if (input.haveControl) {
        RegisterDefectMap(options.quick);
        RegisterPlateFigures(options.quick);
    }
    // Given input.results, which the report functions read once the benchmarks are done.
    CollectingReporter reporter(input.results);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // EnterSize drops scenes only when another size comes, so those of the last size are still
    // held here.
    DropAllScenes();
    benchmark::Shutdown();

    const std::string report =
        BuildReport(input) + BuildWideReport(input) + BuildDefectReport(input.results) +
                               BuildPlateReport(input.results) + ProfilesSection();
    std::cout << "\n" << report << std::flush;
    if (!options.report.empty()) {
        std::ofstream file(options.report);
        file << report;
        // This also catches a file that could not be opened, since writing to it leaves the stream
        // in its failed state.
        if (!file) {
            std::fprintf(stderr, "gdm_bench: cannot write %s\n", options.report.c_str());
            return 1;
        }
    }
    return 0;
}
