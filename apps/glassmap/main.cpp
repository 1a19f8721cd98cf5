// glassmap: the host application. Paints the glass defect map control in a window of its
// own and writes what it painted to a PNG file, or shows it live (--view).
//
// An ordinary MFC application: the application object reads the command line in
// InitInstance and does its work in Run; the process's exit status is ExitInstance's.
//
// glassmap --scenes FILE paints every scene of FILE (one line of options each, scenes.h) in
// this process, each in a new host and control, as the Windows host does. Every line,
// and every file it names, is checked before anything is painted; a scene that cannot be
// painted or written makes the status 1 and the others are still painted.
#include <afxwin.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "defect_files.h"
#include "map_host.h"
#include "options.h"
#include "png_file.h"
#include "scenes.h"
#include "view_module.h"

#ifndef GLASSMAP_VERSION
#define GLASSMAP_VERSION "unknown"
#endif

namespace {

// Exit statuses: 0 done, 1 the work could not be done (the output could not be written,
// no window could be made), 2 the command line cannot be used, 3 the live window could
// not be opened (glassmap::kExitNoLiveWindow).
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Whether `path` names the file that standard output writes to ("-", /dev/stdout, or a
// file the shell redirected it to).
bool IsStandardOutput(const std::string& path) {
    if (glassmap::NamesStandardOutput(path))
        return true;
    struct stat out, file;
    return fstat(STDOUT_FILENO, &out) == 0 && stat(path.c_str(), &file) == 0 &&
           out.st_dev == file.st_dev && out.st_ino == file.st_ino;
}

// Whether everything printed to standard output arrived: a closed or full standard
// output (>&-, >/dev/full) is a failure to report, not a silent loss.
bool FlushStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    std::fprintf(stderr, "glassmap: cannot write to standard output: %s\n",
                 errno ? std::strerror(errno) : "write error");
    return false;
}

// One picture to paint: its options and the data they name.
struct Scene {
    glassmap::Options options;
    glassmap::MapData data; // the defects, classes and cells the options name
};

class CGlassMapApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int Run() override;
    int ExitInstance() override;

private:
    bool ReadScenesFile(const std::vector<std::string>& args);
    int WriteMap(Scene& scene);

    std::vector<Scene> m_scenes; // the command line's one, or a scenes file's
    std::unique_ptr<glassmap::MapHost> m_host;
    int m_nStatus = 0;
};

CGlassMapApp theApp;

BOOL CGlassMapApp::InitInstance() {
    // A file size limit fails the write that passes it, reported as any failed write,
    // instead of ending the process with a core dump.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(__argv + 1, __argv + __argc);
    if (!args.empty() && args[0] == "--scenes") {
        if (!ReadScenesFile(args)) {
            m_nStatus = kExitUsage;
            return FALSE;
        }
        return TRUE;
    }
    glassmap::ParseResult parsed = glassmap::ParseCommandLine(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        m_nStatus = kExitUsage;
        return FALSE;
    }
    Scene scene;
    scene.options = parsed.options;
    if (scene.options.help) {
        std::fputs(glassmap::UsageText().c_str(), stdout);
        return FALSE;
    }
    if (scene.options.version) {
        std::printf("glassmap %s\n", GLASSMAP_VERSION);
        return FALSE;
    }
    // A file that cannot be used is a usage error, found before anything is drawn; defects
    // that do not fit in memory are work that cannot be done.
    std::string error;
    const glassmap::LoadStatus loaded = glassmap::LoadMapData(scene.options, scene.data, error);
    if (loaded != glassmap::LoadStatus::Loaded) {
        std::fprintf(stderr, "%s\n", error.c_str());
        m_nStatus = loaded == glassmap::LoadStatus::NoMemory ? kExitFailure : kExitUsage;
        return FALSE;
    }
    m_scenes.push_back(std::move(scene));
    return TRUE;
}

// Reads and checks every scene of the file; false, with each bad line's error printed,
// when any cannot be used.
bool CGlassMapApp::ReadScenesFile(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "glassmap: --scenes takes one file and no other option\n");
        return false;
    }
    std::vector<glassmap::SceneLine> lines;
    std::string error;
    if (!glassmap::ReadSceneLines(args[1], lines, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    bool usable = true;
    for (const glassmap::SceneLine& line : lines) {
        const std::string where = args[1] + ":" + std::to_string(line.number) + ": ";
        glassmap::ParseResult parsed = glassmap::ParseCommandLine(line.args);
        const glassmap::Options& o = parsed.options;
        if (parsed.error.empty() && (o.view || o.help || o.version))
            parsed.error = "glassmap: --view, --help and --version are not scenes";
        Scene scene;
        scene.options = parsed.options;
        if (parsed.error.empty())
            glassmap::LoadMapData(scene.options, scene.data, parsed.error);
        if (!parsed.error.empty()) {
            std::fprintf(stderr, "%s%s\n", where.c_str(), parsed.error.c_str());
            usable = false;
            continue;
        }
        m_scenes.push_back(std::move(scene));
    }
    return usable;
}

int CGlassMapApp::Run() {
    if (m_scenes.size() == 1 && m_scenes[0].options.view) {
        m_nStatus = glassmap::RunLiveWindowFromModule(m_scenes[0].options, m_scenes[0].data);
    } else {
        for (Scene& scene : m_scenes)
            if (WriteMap(scene) != 0)
                m_nStatus = kExitFailure;
    }
    return ExitInstance();
}

int CGlassMapApp::ExitInstance() {
    m_host.reset();
    CWinApp::ExitInstance();
    if (!FlushStandardOutput() && m_nStatus == 0)
        m_nStatus = kExitFailure;
    return m_nStatus;
}

int CGlassMapApp::WriteMap(Scene& scene) {
    const glassmap::Options& options = scene.options;
    m_host = std::make_unique<glassmap::MapHost>();
    std::string error;
    if (!m_host->Create(options, error)) {
        std::fprintf(stderr, "glassmap: %s\n", error.c_str());
        return kExitFailure;
    }
    if (!glassmap::ApplyMapData(scene.data, m_host->Control(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kExitFailure;
    }
    // The control keeps a copy of the defects of its own: ours would only lie beside it
    // through the paint, the run's highest point of memory (24 MB a million defects).
    scene.data.defects.reset();
    m_host->Paint(true);
    glassmap::Frame frame = m_host->Capture();
    if (frame.outOfMemory) {
        std::fprintf(stderr, "glassmap: not enough memory for a %d x %d frame\n", options.width,
                     options.height);
        return kExitFailure;
    }
    if (!frame.presented || frame.width != options.width || frame.height != options.height) {
        std::fprintf(stderr, "glassmap: the control presented no %dx%d frame\n", options.width,
                     options.height);
        return kExitFailure;
    }
    if (!glassmap::WritePngFile(options.out, frame.width, frame.height, frame.data(),
                                error)) {
        std::fprintf(stderr, "glassmap: %s\n", error.c_str());
        return kExitFailure;
    }
    // The path goes to standard output, unless that is where the image went.
    if (!IsStandardOutput(options.out))
        std::printf("%s\n", options.out.c_str());
    if (!options.exportDefects.empty()) {
        // The defects as the control holds them, those in the rectangle only when asked.
        const std::string text = glassmap::ExportedDefectsCsv(options, m_host->Control());
        if (!glassmap::WriteTextFile(options.exportDefects, text, error)) {
            std::fprintf(stderr, "glassmap: %s\n", error.c_str());
            return kExitFailure;
        }
        if (!IsStandardOutput(options.exportDefects))
            std::printf("%s\n", options.exportDefects.c_str());
    }
    return 0;
}

} // namespace

// Linux has no WinMain: the process's entry hands control to MFC, as the platform layer's
// MFC expects of a host.
int main(int argc, char* argv[]) {
    return AfxWinMain(argc, argv);
}
