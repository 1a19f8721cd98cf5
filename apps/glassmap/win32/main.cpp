// glassmap for Windows: paints the glass defect map control and writes what the screen shows
// of it to a PNG (through the imaging component) or a BMP.
//
// The scene options are glassmap's own, read by the same parser (options.cpp) and applied
// by the same host (map_host.cpp). One run may paint many scenes:
//     glassmap --scenes FILE
// reads one scene per line of FILE (its options, --out included; scenes.h) and paints them one
// after another in this process, each in a new host and control. Every line is checked before
// anything is painted.
//
// The control is a top-level window here (MapHost::UseTopLevelControl), so that its frame
// can be read back from the screen wherever it runs, under Wine included.
//
// A scene with --view shows the live view instead: the control's
// navigation, selection, tooltips and notifications, a status line and a help
// (live_window.cpp), until Esc, closing the window or --frames N frames.
//
// Exit statuses: 0 done; 1 a scene could not be painted or written, or its window is larger
// than the screen it is read back from (the others still are);
// 2 the command line, or a line of the scenes file, cannot be used.
#include <afxwin.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

#include "defect_files.h"
#include "image_file.h"
#include "live_window.h"
#include "map_host.h"
#include "options.h"
#include "scenes.h"

#ifndef GLASSMAP_VERSION
#define GLASSMAP_VERSION "unknown"
#endif

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A painted frame may reach the screen some time after EndDraw has returned (under Wine
// the presentation goes through GL to the X server), so it is read back until it stays
// the same for kStableReads reads kSettleStepMs apart, for at most kSettleSteps steps.
constexpr DWORD kSettleStepMs = 40;
constexpr int kStableReads = 3;
constexpr int kSettleSteps = 75;

struct Scene {
    glassmap::Options options;
    glassmap::MapData data; // the defects, classes and cells the options name
};

void PumpMessages() {
    MSG msg;
    while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

// Parses one scene's arguments; false (with the message printed) for a usage error or for
// what this host does not do.
bool ParseScene(const std::vector<std::string>& args, const std::string& where, Scene& scene,
                bool& exitNow) {
    glassmap::ParseResult parsed = glassmap::ParseCommandLine(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s%s\n", where.c_str(), parsed.error.c_str());
        return false;
    }
    if (parsed.options.help) {
        std::fputs(glassmap::UsageText().c_str(), stdout);
        exitNow = true;
    } else if (parsed.options.version) {
        std::printf("glassmap %s\n", GLASSMAP_VERSION);
        exitNow = true;
    }
    scene.options = parsed.options;
    // A file that cannot be used is a usage error, found before anything is drawn.
    std::string error;
    if (!exitNow &&
        glassmap::LoadMapData(scene.options, scene.data, error) != glassmap::LoadStatus::Loaded) {
        std::fprintf(stderr, "%s%s\n", where.c_str(), error.c_str());
        return false;
    }
    return true;
}

// The scenes of a scenes file, or of the command line itself.
int ReadScenes(const std::vector<std::string>& args, std::vector<Scene>& scenes) {
    if (args.size() >= 1 && args[0] == "--scenes") {
        if (args.size() != 2) {
            std::fprintf(stderr, "glassmap: --scenes takes one file and no other option\n");
            return kExitUsage;
        }
        std::vector<glassmap::SceneLine> lines;
        std::string error;
        if (!glassmap::ReadSceneLines(args[1], lines, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return kExitUsage;
        }
        bool usable = true;
        for (glassmap::SceneLine& line : lines) {
            Scene scene;
            bool exitNow = false;
            if (!ParseScene(line.args, args[1] + ":" + std::to_string(line.number) + ": ", scene,
                            exitNow) ||
                exitNow) {
                usable = false;
                continue;
            }
            scenes.push_back(std::move(scene));
        }
        return usable ? 0 : kExitUsage;
    }
    Scene scene;
    bool exitNow = false;
    if (!ParseScene(args, "", scene, exitNow))
        return kExitUsage;
    if (!exitNow)
        scenes.push_back(std::move(scene));
    return 0;
}

// The frame on the screen once it has stopped changing (or after the last step).
glassmap::Frame SettledFrame(const glassmap::MapHost& host) {
    glassmap::Frame frame;
    int same = 0;
    for (int step = 0; step < kSettleSteps && same + 1 < kStableReads; ++step) {
        PumpMessages();
        ::Sleep(kSettleStepMs);
        glassmap::Frame next = host.Capture();
        same = next.width > 0 && next.pixels == frame.pixels ? same + 1 : 0;
        frame = std::move(next);
    }
    return frame;
}

// The defects the control holds (in the rectangle, when one is named) as a defects CSV,
// written with the C library; a failure is reported and leaves no partial file.
bool ExportDefects(const glassmap::Options& options, const CGlassDefectMap& map) {
    const std::string text = glassmap::ExportedDefectsCsv(options, map);
    std::FILE* file = std::fopen(options.exportDefects.c_str(), "wb");
    bool ok = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr && std::fclose(file) != 0)
        ok = false;
    if (!ok) {
        std::remove(options.exportDefects.c_str());
        std::fprintf(stderr, "glassmap: cannot write '%s'\n", options.exportDefects.c_str());
        return false;
    }
    std::printf("%s\n", options.exportDefects.c_str());
    return true;
}

int PaintScene(const Scene& scene) {
    // The frame is read back from the screen, where the window lies at its top left: what
    // of the window lies beyond the screen's edge reads back black, so a window larger than
    // the screen is refused before anything is drawn.
    const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    if (scene.options.width > screenWidth || scene.options.height > screenHeight) {
        std::fprintf(stderr,
                     "glassmap: a %dx%d window cannot be read back whole from a %dx%d screen\n",
                     scene.options.width, scene.options.height, screenWidth, screenHeight);
        return kExitFailure;
    }
    glassmap::MapHost host;
    host.UseTopLevelControl();
    std::string error;
    if (!host.Create(scene.options, error)) {
        std::fprintf(stderr, "glassmap: %s\n", error.c_str());
        return kExitFailure;
    }
    if (!glassmap::ApplyMapData(scene.data, host.Control(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kExitFailure;
    }
    PumpMessages();
    host.Paint(true);
    glassmap::Frame frame = SettledFrame(host);
    if (frame.width != scene.options.width || frame.height != scene.options.height) {
        std::fprintf(stderr, "glassmap: no %dx%d frame could be read back\n", scene.options.width,
                     scene.options.height);
        return kExitFailure;
    }
    if (!glassmap::WriteImageFile(scene.options.out, frame, error)) {
        std::fprintf(stderr, "glassmap: %s\n", error.c_str());
        return kExitFailure;
    }
    std::printf("%s\n", scene.options.out.c_str());
    if (!scene.options.exportDefects.empty() && !ExportDefects(scene.options, host.Control()))
        return kExitFailure;
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!AfxWinInit(::GetModuleHandleA(NULL), NULL, ::GetCommandLineA(), SW_SHOWNORMAL))
        return kExitFailure;

    std::vector<Scene> scenes;
    if (int status = ReadScenes(std::vector<std::string>(argv + 1, argv + argc), scenes))
        return status;

    // The imaging component that writes the PNGs is a COM object of this thread.
    const HRESULT hrCom = ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    int status = 0;
    for (const Scene& scene : scenes) {
        const int result = scene.options.view
                               ? glassmap::RunWin32LiveWindow(scene.options, scene.data)
                               : PaintScene(scene);
        if (result != 0)
            status = kExitFailure;
    }
    if (SUCCEEDED(hrCom))
        ::CoUninitialize();
    std::fflush(stdout);
    return status;
}
