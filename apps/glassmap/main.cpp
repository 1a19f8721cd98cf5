// glassmap: the host application. Paints the glass defect map control in a window of its
// own and writes what it painted to a PNG file, or shows it live (--view).
//
// An ordinary MFC application: the application object reads the command line in
// InitInstance and does its work in Run; the process's exit status is ExitInstance's.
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

class CGlassMapApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int Run() override;
    int ExitInstance() override;

private:
    int WriteMap();

    glassmap::Options m_options;
    glassmap::MapData m_data; // the defects, classes and cells the options name
    std::unique_ptr<glassmap::MapHost> m_host;
    int m_nStatus = 0;
};

CGlassMapApp theApp;

BOOL CGlassMapApp::InitInstance() {
    // A file size limit fails the write that passes it, reported as any failed write,
    // instead of ending the process with a core dump.
    std::signal(SIGXFSZ, SIG_IGN);
    glassmap::ParseResult parsed =
        glassmap::ParseCommandLine(std::vector<std::string>(__argv + 1, __argv + __argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        m_nStatus = kExitUsage;
        return FALSE;
    }
    m_options = parsed.options;
    if (m_options.help) {
        std::fputs(glassmap::UsageText().c_str(), stdout);
        return FALSE;
    }
    if (m_options.version) {
        std::printf("glassmap %s\n", GLASSMAP_VERSION);
        return FALSE;
    }
    // A file that cannot be used is a usage error, found before anything is drawn.
    std::string error;
    if (!glassmap::LoadMapData(m_options, m_data, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        m_nStatus = kExitUsage;
        return FALSE;
    }
    return TRUE;
}

int CGlassMapApp::Run() {
    m_nStatus = m_options.view ? glassmap::RunLiveWindowFromModule(m_options, m_data) : WriteMap();
    return ExitInstance();
}

int CGlassMapApp::ExitInstance() {
    m_host.reset();
    CWinApp::ExitInstance();
    if (!FlushStandardOutput() && m_nStatus == 0)
        m_nStatus = kExitFailure;
    return m_nStatus;
}

int CGlassMapApp::WriteMap() {
    m_host = std::make_unique<glassmap::MapHost>();
    std::string error;
    if (!m_host->Create(m_options, error)) {
        std::fprintf(stderr, "glassmap: %s\n", error.c_str());
        return kExitFailure;
    }
    glassmap::ApplyMapData(m_data, m_host->Control());
    m_host->Paint(true);
    glassmap::Frame frame = m_host->Capture();
    if (frame.outOfMemory) {
        std::fprintf(stderr, "glassmap: not enough memory for a %d x %d frame\n", m_options.width,
                     m_options.height);
        return kExitFailure;
    }
    if (!frame.presented || frame.width != m_options.width || frame.height != m_options.height) {
        std::fprintf(stderr, "glassmap: the control presented no %dx%d frame\n", m_options.width,
                     m_options.height);
        return kExitFailure;
    }
    if (!glassmap::WritePngFile(m_options.out, frame.width, frame.height, frame.pixels.data(),
                                error)) {
        std::fprintf(stderr, "glassmap: %s\n", error.c_str());
        return kExitFailure;
    }
    // The path goes to standard output, unless that is where the image went.
    if (!IsStandardOutput(m_options.out))
        std::printf("%s\n", m_options.out.c_str());
    return 0;
}

} // namespace

// Linux has no WinMain: the process's entry hands control to MFC, as the platform layer's
// MFC expects of a host.
int main(int argc, char* argv[]) {
    return AfxWinMain(argc, argv);
}
