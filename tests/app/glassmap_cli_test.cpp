// glassmap's command line, run as a user runs it: a child process in a folder of its own,
// its exit status, what it prints, and the PNG it writes (read back and probed where the
// view-transform formulas put the plate, the cell, the corner mark and the frame).
#include <gtest/gtest.h>
#include <platform/testing.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/frames.h"
#include "support/probes.h"
#include "run_process.h"

namespace fs = std::filesystem;
using namespace apptest;
using namespace gdm_test;

namespace {

// Whether the sanitizers are built in: they reserve far more address space than the
// memory limits of some tests leave.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif
#else
constexpr bool kSanitizerBuild = false;
#endif

// What a run of glassmap shows, for the probes: the control's defaults unless an option
// changes them.
struct Scene {
    int width = 600, height = 400;
    float glassWidth = 1500, glassHeight = 1300;
    float zoom = 0.9f;
    int origin = 0, mark = 3;
    float pitchX = 300, pitchY = 300;
    uint32_t back = kWhite;

    View view() const { return FitView(width, height, glassWidth, glassHeight, zoom, origin); }
};

// A glass coordinate halfway between two ruler positions, near `fraction` of `size`, so
// that no grid line passes through a probe there.
float BetweenLines(float size, float pitch, float fraction) {
    return (std::floor(size * fraction / pitch) + 0.5f) * pitch;
}

int Px(float client) {
    return static_cast<int>(std::floor(client));
}

// The probes every scene with the whole plate in view must pass: background on each side,
// the plate just inside and just outside each edge, the plate's interior, the default cell
// inside and just outside its edge, the corner mark, and the frame.
std::vector<Probe> SceneProbes(const Scene& s) {
    const View v = s.view();
    const float left = v.Left(s.glassWidth), right = v.Right(s.glassWidth);
    const float top = v.Top(s.glassHeight), bottom = v.Bottom(s.glassHeight);
    const int row = Px(v.Y(BetweenLines(s.glassHeight, s.pitchY, 0.8f)));
    const int column = Px(v.X(BetweenLines(s.glassWidth, s.pitchX, 0.5f)));
    const uint32_t frame = Mix(kFrame, s.back, 0.5f); // the frame's stroke covers half its pixel
    std::vector<Probe> probes = {
        {"plate interior", Px(v.X(BetweenLines(s.glassWidth, s.pitchX, 0.7f))), row, kPlate,
         kFlatTolerance},
        {"plate inside its left edge", Px(left + 2.5f), row, kPlate, kFlatTolerance},
        {"plate inside its right edge", Px(right - 2.5f), row, kPlate, kFlatTolerance},
        {"plate inside its top edge", column, Px(top + 2.5f), kPlate, kFlatTolerance},
        {"plate inside its bottom edge", column, Px(bottom - 2.5f), kPlate, kFlatTolerance},
    };
    // Background and frame on each side where the plate leaves a margin wide enough for
    // them (a plate that fills the client's height leaves none above or below).
    const float kMargin = 6.0f;
    if (left >= kMargin) {
        probes.push_back(
            {"background left of the plate", Px(left * 0.5f), row, s.back, kFlatTolerance});
        probes.push_back(
            {"outside the plate's left edge", Px(left - 2.5f), row, s.back, kFlatTolerance});
        probes.push_back({"frame, left side", 0, row, frame, kEdgeTolerance});
    }
    if (right <= s.width - kMargin) {
        probes.push_back({"background right of the plate", Px((right + s.width) * 0.5f), row,
                          s.back, kFlatTolerance});
        probes.push_back(
            {"outside the plate's right edge", Px(right + 2.5f), row, s.back, kFlatTolerance});
        probes.push_back({"frame, right side", s.width - 1, row, frame, kEdgeTolerance});
    }
    if (top >= kMargin) {
        probes.push_back(
            {"background above the plate", column, Px(top * 0.5f), s.back, kFlatTolerance});
        probes.push_back(
            {"outside the plate's top edge", column, Px(top - 2.5f), s.back, kFlatTolerance});
        probes.push_back({"frame, top side", column, 0, frame, kEdgeTolerance});
    }
    if (bottom <= s.height - kMargin) {
        probes.push_back({"background below the plate", column, Px((bottom + s.height) * 0.5f),
                          s.back, kFlatTolerance});
        probes.push_back(
            {"outside the plate's bottom edge", column, Px(bottom + 2.5f), s.back, kFlatTolerance});
        probes.push_back({"frame, bottom side", column, s.height - 1, frame, kEdgeTolerance});
    }

    // The default cell, (100, 100)-(400, 400) in glass units, drawn over the plate: its
    // middle, and a point 2.5 pixels outside the edge at glass x = 100.
    const float cellEdge = v.X(100.0f);
    const float outward = v.sx > 0 ? -2.5f : 2.5f;
    probes.push_back(
        {"cell interior", Px(v.X(250.0f)), Px(v.Y(250.0f)), kCellFill, kFlatTolerance});
    probes.push_back(
        {"plate beside the cell", Px(cellEdge + outward), Px(v.Y(250.0f)), kPlate, kFlatTolerance});
    probes.push_back({"cell inside its edge", Px(cellEdge - outward), Px(v.Y(250.0f)), kCellFill,
                      kFlatTolerance});

    // The corner mark: a right-angled triangle with 10-pixel legs in the plate corner, as
    // shown, that the record names; 3.5 pixels in from both edges is well inside it.
    const bool markRight = s.mark == 1 || s.mark == 3, markBottom = s.mark == 2 || s.mark == 3;
    probes.push_back({"corner mark", Px(markRight ? right - 3.5f : left + 3.5f),
                      Px(markBottom ? bottom - 3.5f : top + 3.5f), kMark, kFlatTolerance});
    return probes;
}

class GlassmapCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_dir = fs::path(GDM_TEST_OUTPUT_DIR) / "cli" / name;
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }

    // A fresh, empty folder for one run.
    fs::path Fresh(const std::string& name) {
        fs::path dir = m_dir / name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        return dir;
    }

    static ProcessResult Glassmap(const fs::path& cwd, std::vector<std::string> args) {
        args.insert(args.begin(), GLASSMAP_EXE);
        return RunProcess(args, cwd.string());
    }

    static ProcessResult Glassmap(const fs::path& cwd, std::vector<std::string> args,
                                  const ProcessSetup& setup) {
        args.insert(args.begin(), GLASSMAP_EXE);
        return RunProcess(args, cwd.string(), setup);
    }

    static std::string Contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static std::vector<std::string> Listing(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_dir;
};

// The first thing a newcomer runs: no arguments, a 600 x 400 map in glassmap.png, its path
// printed, nothing else left in the folder.
TEST_F(GlassmapCommandLine, DefaultRunWritesTheDefaultMap) {
    fs::path dir = Fresh("default");
    ProcessResult run = Glassmap(dir, {});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "glassmap.png\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"glassmap.png"});

    platform::testing::Image image;
    ASSERT_TRUE(platform::testing::ReadPng((dir / "glassmap.png").c_str(), image));
    ASSERT_EQ(image.width, 600);
    ASSERT_EQ(image.height, 400);
    for (const Probe& probe : SceneProbes(Scene{}))
        ExpectProbe(image, probe);

    // The formulas' own numbers for this scene, so that a mistake shared by the probes and
    // the formulas above cannot pass unseen: the plate spans (92.31, 20.0)-(507.69, 380.0).
    View v = Scene{}.view();
    EXPECT_NEAR(v.Left(1500), 92.31f, 0.01f);
    EXPECT_NEAR(v.Top(1300), 20.0f, 0.01f);
    EXPECT_NEAR(v.Right(1500), 507.69f, 0.01f);
    EXPECT_NEAR(v.Bottom(1300), 380.0f, 0.01f);
}

// --rulers classic shows the control's own default picture, the one the render suite keeps
// as its reference; glassmap's default, the readable style, differs from it in the labels.
TEST_F(GlassmapCommandLine, RulersClassicShowsTheControlsDefaultPicture) {
    // The render suite's tolerances for this reference: antialiasing and averaging within a
    // channel difference of 16, glyph drift of the font library within 400 pixels.
    const int kChannelTolerance = 16;
    const long kGlyphDrift = 400;
    platform::testing::Image reference;
    ASSERT_TRUE(platform::testing::ReadPng(
        (std::string(GDM_TEST_DATA_DIR) + "/../render/reference/default.png").c_str(), reference));
    platform::testing::Image images[2];
    const char* styles[2] = {"classic", "readable"};
    for (int i = 0; i < 2; ++i) {
        fs::path dir = Fresh(std::string("rulers-") + styles[i]);
        ProcessResult run = Glassmap(dir, i == 0 ? std::vector<std::string>{"--rulers", "classic"}
                                                 : std::vector<std::string>{});
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_TRUE(platform::testing::ReadPng((dir / "glassmap.png").c_str(), images[i]));
    }
    EXPECT_TRUE(
        FramesMatch(images[0], reference, kChannelTolerance, "rulers-classic", kGlyphDrift));
    EXPECT_GT(CompareFrames(images[1], reference, kChannelTolerance).count, 2 * kGlyphDrift);
}

// Each option, with the probes of the scene it should give and a probe or two of its own
// where it changes something the scene probes do not see.
TEST_F(GlassmapCommandLine, EachOptionChangesWhatItShould) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Scene scene;
        std::function<std::vector<Probe>(const Scene&)> extra;
    };
    auto scene = [](auto change) {
        Scene s;
        change(s);
        return s;
    };
    const Scene defaults;
    const View d = defaults.view();
    const std::vector<Case> cases = {
        {"size",
         {"--size", "300x200"},
         scene([](Scene& s) { s.width = 300, s.height = 200; }),
         nullptr},
        {"size, tall",
         {"--size", "200x500"},
         scene([](Scene& s) { s.width = 200, s.height = 500; }),
         nullptr},
        // Above 4096 pixels the layers cannot be four times the client: the map still shows.
        {"size above 4096",
         {"--size", "4100x300"},
         scene([](Scene& s) { s.width = 4100, s.height = 300; }),
         nullptr},
        {"zoom", {"--zoom", "0.6"}, scene([](Scene& s) { s.zoom = 0.6f; }), nullptr},
        {"reset",
         {"--reset"},
         scene([](Scene& s) { s.zoom = 1.0f; }),
         [&](const Scene&) {
             // Where the default view shows background, the reset view shows the plate.
             return std::vector<Probe>{{"plate where the default shows background",
                                        Px(d.Left(1500) - 8), 310, kPlate, kFlatTolerance}};
         }},
        {"reset, then the zoom given", {"--zoom", "0.9", "--reset"}, defaults, nullptr},
        {"origin 1", {"--origin", "1"}, scene([](Scene& s) { s.origin = 1; }), nullptr},
        {"origin 2", {"--origin", "2"}, scene([](Scene& s) { s.origin = 2; }), nullptr},
        {"origin 3",
         {"--origin", "3"},
         scene([](Scene& s) { s.origin = 3; }),
         [&](const Scene&) {
             return std::vector<Probe>{{"plate where the default shows the cell", Px(d.X(250)),
                                        Px(d.Y(250)), kPlate, kFlatTolerance}};
         }},
        {"mark 0",
         {"--mark", "0"},
         scene([](Scene& s) { s.mark = 0; }),
         [&](const Scene&) {
             return std::vector<Probe>{{"plate where the default shows the mark",
                                        Px(d.Right(1500) - 3.5f), Px(d.Bottom(1300) - 3.5f), kPlate,
                                        kFlatTolerance}};
         }},
        {"mark 1", {"--mark", "1"}, scene([](Scene& s) { s.mark = 1; }), nullptr},
        {"mark 2", {"--mark", "2"}, scene([](Scene& s) { s.mark = 2; }), nullptr},
        {"mark 0 with origin 3",
         {"--mark", "0", "--origin", "3"},
         scene([](Scene& s) { s.mark = 0, s.origin = 3; }),
         nullptr},
        {"plate",
         {"--plate", "3000,1000"},
         scene([](Scene& s) { s.glassWidth = 3000, s.glassHeight = 1000; }),
         nullptr},
        {"plate, small",
         {"--plate", "900,1200"},
         scene([](Scene& s) { s.glassWidth = 900, s.glassHeight = 1200; }),
         nullptr},
        {"pitch",
         {"--pitch", "500,400"},
         scene([](Scene& s) { s.pitchX = 500, s.pitchY = 400; }),
         [&](const Scene& s) {
             // A grid line where the new pitch puts one, none where the default put one.
             const View v = s.view();
             const float newX = v.X(500), oldX = d.X(300), newY = v.Y(800);
             const int row = Px(v.Y(1100)), column = Px(v.X(750));
             return std::vector<Probe>{
                 {"grid line at x = 500", LinePixel(newX), row,
                  Mix(kOutline, kPlate, LineCoverage(newX, LinePixel(newX))), kEdgeTolerance},
                 {"no grid line at x = 300", LinePixel(oldX), row, kPlate, kFlatTolerance},
                 {"grid line at y = 800", column, LinePixel(newY),
                  Mix(kOutline, kPlate, LineCoverage(newY, LinePixel(newY))), kEdgeTolerance},
             };
         }},
        {"back", {"--back", "204060"}, scene([](Scene& s) { s.back = 0x204060; }), nullptr},
        {"back with a hash",
         {"--back", "#A0FF10"},
         scene([](Scene& s) { s.back = 0xA0FF10; }),
         nullptr},
        {"everything",
         {"--size", "500x500", "--zoom", "0.8", "--origin", "2", "--mark", "1", "--back", "FFEEDD"},
         scene([](Scene& s) {
             s.width = 500, s.height = 500, s.zoom = 0.8f, s.origin = 2, s.mark = 1,
             s.back = 0xFFEEDD;
         }),
         nullptr},
    };

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.name);
        fs::path dir = Fresh("case" + std::to_string(i));
        ProcessResult run = Glassmap(dir, c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        platform::testing::Image image;
        ASSERT_TRUE(platform::testing::ReadPng((dir / "glassmap.png").c_str(), image));
        ASSERT_EQ(image.width, c.scene.width);
        ASSERT_EQ(image.height, c.scene.height);
        std::vector<Probe> probes = SceneProbes(c.scene);
        if (c.extra) {
            std::vector<Probe> more = c.extra(c.scene);
            probes.insert(probes.end(), more.begin(), more.end());
        }
        for (const Probe& probe : probes)
            ExpectProbe(image, probe);
    }
}

// The control's default map carries its ruler labels: each Y label lies in a box that ends
// 5 pixels left of the plate's left edge and spans from 7.5 pixels above its grid line (the
// glyphs reach about 1 pixel below it). Dark glyph pixels must be there for every label,
// the long ones as well as "0". (glassmap's own default is the readable style.)
TEST_F(GlassmapCommandLine, TheDefaultMapShowsItsRulerLabels) {
    fs::path dir = Fresh("labels");
    ProcessResult run = Glassmap(dir, {"--rulers", "classic"});
    ASSERT_EQ(run.status, 0) << run.err;
    platform::testing::Image image;
    ASSERT_TRUE(platform::testing::ReadPng((dir / "glassmap.png").c_str(), image));
    const View v = Scene{}.view();
    // Black glyphs antialiased at about 7 pixels to the em: a handful of clearly dark
    // pixels per label, far more than the single tick pixel an empty box would show.
    const int kDarkBelow = 160, kAtLeast = 8;
    for (float position : {0.0f, 300.0f, 600.0f, 900.0f, 1200.0f}) {
        SCOPED_TRACE(testing::Message() << "Y label " << position);
        const float left = v.Left(1500), line = v.Y(position);
        int dark = 0;
        for (int y = std::max(0, Px(line - 8.5f)); y <= Px(line + 2.0f); ++y)
            for (int x = Px(left - 34.0f); x <= Px(left - 6.0f); ++x)
                dark += (image.at(x, y) & 0xFF) < kDarkBelow;
        EXPECT_GE(dark, kAtLeast);
    }
}

// A zoom that makes the plate overflow the client: the plate fills every probe that the
// default shows as background, and the cell moves out with the zoom about the centre.
// --center puts a glass point at the client's centre; --zoom-rect shows a glass rectangle as
// large as it fits, centred.
TEST_F(GlassmapCommandLine, CenterAndZoomRectMoveTheView) {
    static const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<Probe> probes;
    } cases[] = {
        {"the plate's corner at the centre",
         {"--center", "0,0"},
         {{"plate right of and below the centre", 304, 204, kPlate, kFlatTolerance},
          {"background left of and above it", 295, 195, kWhite, kFlatTolerance},
          {"background right of and above it", 304, 195, kWhite, kFlatTolerance}}},
        {"the default cell, as large as it fits",
         {"--zoom-rect", "100,100,400,400"},
         {{"cell at the centre", 300, 200, kCellFill, kFlatTolerance},
          {"cell at the top", 300, 4, kCellFill, kFlatTolerance},
          {"cell at the bottom", 300, 395, kCellFill, kFlatTolerance},
          {"plate left of the cell", 60, 200, kPlate, kFlatTolerance},
          {"plate right of the cell", 540, 200, kPlate, kFlatTolerance}}},
        {"corners in the other order",
         {"--zoom-rect=400,400,100,100"},
         {{"cell at the top", 300, 4, kCellFill, kFlatTolerance},
          {"plate left of the cell", 60, 200, kPlate, kFlatTolerance}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path dir = Fresh("view-" + FileSafe(c.what));
        ProcessResult run = Glassmap(dir, c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        platform::testing::Image image;
        ASSERT_TRUE(platform::testing::ReadPng((dir / "glassmap.png").c_str(), image));
        ExpectProbes(image, c.probes);
    }
}

TEST_F(GlassmapCommandLine, ZoomBeyondTheClientFillsItWithThePlate) {
    fs::path dir = Fresh("zoom");
    ProcessResult run = Glassmap(dir, {"--zoom", "1.8"});
    ASSERT_EQ(run.status, 0) << run.err;
    platform::testing::Image image;
    ASSERT_TRUE(platform::testing::ReadPng((dir / "glassmap.png").c_str(), image));
    Scene s;
    s.zoom = 1.8f;
    const View v = s.view();
    const Probe probes[] = {
        {"plate at the left", Px(v.X(BetweenLines(1500, 300, 0.2f))), Px(v.Y(750)), kPlate,
         kFlatTolerance},
        {"plate at the right", Px(v.X(BetweenLines(1500, 300, 0.6f))), Px(v.Y(750)), kPlate,
         kFlatTolerance},
        {"cell, near the top left", Px(v.X(250)), Px(v.Y(350)), kCellFill, kFlatTolerance},
        {"frame over the plate", 0, Px(v.Y(750)), Mix(kFrame, kPlate, 0.5f), kEdgeTolerance},
    };
    for (const Probe& probe : probes)
        ExpectProbe(image, probe);
}

// The largest client accepted, 16384 pixels wide: written whole, the plate in its middle.
TEST_F(GlassmapCommandLine, TheLargestSizeIsWritten) {
    fs::path dir = Fresh("largest");
    ProcessResult run = Glassmap(dir, {"--size", "16384x48"});
    ASSERT_EQ(run.status, 0) << run.err;
    platform::testing::Image image;
    ASSERT_TRUE(platform::testing::ReadPng((dir / "glassmap.png").c_str(), image));
    ASSERT_EQ(image.width, 16384);
    ASSERT_EQ(image.height, 48);
    const View v = FitView(16384, 48, 1500, 1300, 0.9f, 0);
    ExpectProbe(image, {"plate", Px(v.X(750)), Px(v.Y(650)), kPlate, kFlatTolerance});
    ExpectProbe(image, {"background", 4000, 24, kWhite, kFlatTolerance});
}

// Memory that runs out while the frame is made: a client size whose frame (three quarters
// of a GiB and more a copy) cannot fit under the address-space limit. One line naming the
// size, status 1, no file, and no abort. Skipped under the sanitizers, which reserve far
// more address space than any such limit leaves.
TEST_F(GlassmapCommandLine, NotEnoughMemoryForTheFrameFailsWithStatusOne) {
    if (kSanitizerBuild)
        GTEST_SKIP() << "sanitizer build";
    static const struct {
        const char* size;
        const char* message;
    } cases[] = {
        {"16384x16384", "glassmap: not enough memory for a 16384 x 16384 frame\n"},
        {"12288x16384", "glassmap: not enough memory for a 12288 x 16384 frame\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        fs::path dir = Fresh("memory");
        ProcessSetup setup;
        setup.addressSpaceLimit = rlim_t(640) << 20;
        ProcessResult run = Glassmap(dir, {"--size", c.size}, setup);
        EXPECT_EQ(run.status, 1) << "signal " << run.signal;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Listing(dir).empty());
    }
}

// Every limit of the address space, from one below which little more than the program
// fits to one above which a frame and a million defects fit with ease: each run ends with
// status 0 and the file written, or with status 1, one line and nothing written, never by
// a signal (a failed allocation, fontconfig or GLib). Fifty million defects fit under none
// of them (1.2 GB as generated, more again in the control), so their run fails at every
// limit, when the plate is generated or when the control refuses the list. Skipped under
// the sanitizers, which reserve far more address space than any such limit leaves.
TEST_F(GlassmapCommandLine, MemoryLimitsEndWithStatusOneAndOneLine) {
    if (kSanitizerBuild)
        GTEST_SKIP() << "sanitizer build";
    const fs::path csv = m_dir / "defects.csv";
    {
        // Two million defects in a file: 23 MB of text, 48 MB as read, more in the control.
        std::string text = "x,y,class\n";
        for (int i = 0; i < 2000000; ++i)
            text += std::to_string(i % 1500) + "," + std::to_string(i * 7 % 1300) + "," +
                    std::to_string(i % 7) + "\n";
        std::ofstream(csv, std::ios::binary) << text;
    }
    static const unsigned kLimitsMib[] = {40, 50, 60, 80, 100, 120, 140, 160, 200,
                                          250, 350, 500, 750, 1000, 1500, 2000};
    static const struct {
        std::vector<std::string> args;
        const char* always; // the one line every limit gives, or null when it may succeed
    } runs[] = {
        {{"--random-defects", "50000000", "--legend"},
         "glassmap: not enough memory for 50000000 defects\n"},
        {{"--random-defects", "1000000", "--legend"}, nullptr},
        {{"--random-defects", "100000", "--legend", "--size", "1920x1080"}, nullptr},
        {{"--defects", csv.string(), "--legend"}, nullptr},
    };
    for (unsigned limit : kLimitsMib) {
        for (const auto& r : runs) {
            SCOPED_TRACE(testing::Message() << limit << " MiB: " << r.args[0] << " " << r.args[1]
                                            << " " << r.args.back());
            fs::path dir = Fresh("limit");
            ProcessSetup setup;
            setup.addressSpaceLimit = rlim_t(limit) << 20;
            std::vector<std::string> args = r.args;
            args.insert(args.end(), {"--out", "map.png"});
            ProcessResult run = Glassmap(dir, args, setup);
            ASSERT_EQ(run.signal, 0) << run.err;
            EXPECT_EQ(run.err.empty() ? 0u : run.err.find('\n'), run.err.empty() ? 0u : run.err.size() - 1)
                << "not one line: " << run.err;
            if (r.always) {
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.err, r.always);
            }
            if (run.status == 0) {
                EXPECT_EQ(run.out, "map.png\n");
                EXPECT_EQ(Listing(dir), std::vector<std::string>{"map.png"});
            } else {
                EXPECT_EQ(run.status, 1) << run.err;
                EXPECT_EQ(run.out, "");
                EXPECT_FALSE(run.err.empty());
                EXPECT_TRUE(Listing(dir).empty());
            }
        }
    }
}

TEST_F(GlassmapCommandLine, OutWritesTheNamedFileAndReplacesAnOldOne) {
    fs::path dir = Fresh("out");
    fs::create_directories(dir / "maps");
    std::ofstream(dir / "maps" / "plate.png") << "not a png";
    ProcessResult run = Glassmap(dir, {"--out", "maps/plate.png", "--size", "64x48"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "maps/plate.png\n");
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"maps"});
    EXPECT_EQ(Listing(dir / "maps"), std::vector<std::string>{"plate.png"})
        << "a temporary file was left behind";
    platform::testing::Image image;
    ASSERT_TRUE(platform::testing::ReadPng((dir / "maps" / "plate.png").c_str(), image));
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
}

// Targets that are not plain files: a pipe is written in place, never replaced; a
// symbolic link keeps pointing where it did and the file it names gets the image. Every
// node used here lives in the test's own folder, so that a glassmap that wrongly renamed
// over them could not harm the system's /dev/null or /dev/stdout.
TEST_F(GlassmapCommandLine, DevicesPipesAndLinksAreWrittenThrough) {
    fs::path dir = Fresh("special");
    {
        SCOPED_TRACE("--out a named pipe");
        const fs::path fifo = dir / "pipe";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::string received;
        std::thread reader([&] {
            std::ifstream in(fifo, std::ios::binary);
            received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        });
        ProcessResult run = Glassmap(dir, {"--out", "pipe", "--size", "32x32"});
        // Should glassmap never have opened the pipe, this releases the waiting reader.
        if (int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
            close(fd);
        reader.join();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "pipe\n");
        EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
        EXPECT_EQ(Listing(dir), std::vector<std::string>{"pipe"});
        EXPECT_EQ(received.compare(0, 4, "\x89PNG"), 0) << "the pipe did not receive a PNG";
        fs::remove(fifo);
    }
    {
        // A link to the process's own standard output, which is a pipe here: the image goes
        // down it, and no path is printed after it.
        SCOPED_TRACE("--out standard output");
        fs::create_symlink("/proc/self/fd/1", dir / "stdout.png");
        ProcessResult run = Glassmap(dir, {"--out", "stdout.png", "--size", "40x30"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(dir / "stdout.png"));
        fs::remove(dir / "stdout.png");
        std::ofstream(dir / "piped.png", std::ios::binary) << run.out;
        platform::testing::Image image;
        ASSERT_TRUE(platform::testing::ReadPng((dir / "piped.png").c_str(), image));
        EXPECT_EQ(image.width, 40);
        EXPECT_EQ(image.height, 30);
        fs::remove(dir / "piped.png");
    }
    {
        // "-" is standard output itself: the image goes down it, no path follows, and no
        // file named "-" appears.
        SCOPED_TRACE("--out -");
        ProcessResult run = Glassmap(dir, {"--out", "-", "--size", "36x20"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(Listing(dir).empty());
        std::ofstream(dir / "piped.png", std::ios::binary) << run.out;
        platform::testing::Image image;
        ASSERT_TRUE(platform::testing::ReadPng((dir / "piped.png").c_str(), image))
            << "standard output did not receive the PNG alone";
        EXPECT_EQ(image.width, 36);
        EXPECT_EQ(image.height, 20);
        fs::remove(dir / "piped.png");
    }
    {
        // A chain of links to a file not yet there: every link stays a link, and the name
        // the last one gives is created.
        SCOPED_TRACE("a chain of links to a file not yet there");
        fs::path sub = Fresh("chain");
        fs::create_directories(sub / "maps");
        fs::create_symlink("second.png", sub / "first.png");
        fs::create_symlink("maps/real.png", sub / "second.png");
        ProcessResult run = Glassmap(sub, {"--out", "first.png", "--size", "24x24"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(sub / "first.png"));
        EXPECT_TRUE(fs::is_symlink(sub / "second.png"));
        EXPECT_EQ(Listing(sub / "maps"), std::vector<std::string>{"real.png"});
        platform::testing::Image image;
        EXPECT_TRUE(platform::testing::ReadPng((sub / "maps" / "real.png").c_str(), image));
    }
    static const struct {
        const char* name;
        bool targetExists;
    } links[] = {{"a link to a file", true}, {"a link to a file not yet there", false}};
    for (const auto& c : links) {
        SCOPED_TRACE(c.name);
        fs::path sub = Fresh(std::string("link") + (c.targetExists ? "1" : "0"));
        fs::create_directories(sub / "maps");
        if (c.targetExists)
            std::ofstream(sub / "maps" / "real.png") << "old";
        fs::create_symlink("maps/real.png", sub / "map.png");
        ProcessResult run = Glassmap(sub, {"--out", "map.png", "--size", "24x24"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(sub / "map.png"));
        EXPECT_EQ(Listing(sub / "maps"), std::vector<std::string>{"real.png"});
        platform::testing::Image image;
        EXPECT_TRUE(platform::testing::ReadPng((sub / "maps" / "real.png").c_str(), image));
        EXPECT_EQ(image.width, 24);
    }
}

// Usage errors: status 2, one line on stderr naming the option and the value, no file.
TEST_F(GlassmapCommandLine, UsageErrorsNameTheOptionAndWriteNothing) {
    static const struct {
        std::vector<std::string> args;
        std::vector<std::string> mentions; // what the one line must contain
    } cases[] = {
        {{"--bogus"}, {"--bogus"}},
        {{"--rulers", "bold"}, {"--rulers", "bold"}},
        {{"--center", "1"}, {"--center", "1"}},
        {{"--center", "nan,0"}, {"--center", "nan,0"}},
        {{"--zoom-rect", "1,2,3"}, {"--zoom-rect", "1,2,3"}},
        {{"--zoom-rect", "1,2,3,4,5"}, {"--zoom-rect", "1,2,3,4,5"}},
        {{"--zoom-rect", "0,0,inf,5"}, {"--zoom-rect", "0,0,inf,5"}},
        {{"--zoom-rect", "0,0,0,5"}, {"--zoom-rect", "0,0,0,5", "area"}},
        {{"--zoom-rect", "0,0,5,5", "--zoom", "2"}, {"--zoom-rect", "--zoom"}},
        {{"--center", "1,1", "--zoom-rect", "0,0,5,5"}, {"--zoom-rect", "--center"}},
        {{"--rulers"}, {"--rulers", "value"}},
        {{"-x"}, {"-x"}},
        {{"stray"}, {"stray"}},
        {{"--zoom"}, {"--zoom", "value"}},
        {{"--zoom", "abc"}, {"--zoom", "abc"}},
        {{"--zoom", "1.5x"}, {"--zoom", "1.5x"}},
        {{"--zoom", ""}, {"--zoom"}},
        {{"--zoom", "nan"}, {"--zoom", "nan"}},
        {{"--zoom", "inf"}, {"--zoom", "inf"}},
        {{"--zoom", "-infinity"}, {"--zoom", "-infinity"}},
        {{"--zoom", "1e39"}, {"--zoom", "1e39"}},
        {{"--size", "0x400"}, {"--size", "0x400"}},
        {{"--size", "600x0"}, {"--size", "600x0"}},
        {{"--size", "16385x400"}, {"--size", "16385x400", "16384"}},
        {{"--size", "600x99999"}, {"--size", "600x99999"}},
        {{"--size", "600"}, {"--size", "600"}},
        {{"--size", "-6x4"}, {"--size", "-6x4"}},
        {{"--size", "6.5x4"}, {"--size", "6.5x4"}},
        {{"--size", "600x400x2"}, {"--size", "600x400x2"}},
        {{"--origin", "4"}, {"--origin", "4", "0 to 3"}},
        {{"--origin", "-1"}, {"--origin", "-1", "0 to 3"}},
        {{"--origin", "1.0"}, {"--origin", "1.0"}},
        {{"--mark", "7"}, {"--mark", "7", "0 to 3"}},
        {{"--mark", "two"}, {"--mark", "two"}},
        {{"--plate", "1500"}, {"--plate", "1500"}},
        {{"--plate", "1500,nan"}, {"--plate", "1500,nan"}},
        {{"--plate", "1500,1300,1"}, {"--plate", "1500,1300,1"}},
        {{"--pitch", "a,b"}, {"--pitch", "a,b"}},
        {{"--pitch", "300,inf"}, {"--pitch", "300,inf"}},
        {{"--back", "GGGGGG"}, {"--back", "GGGGGG"}},
        {{"--back", "12345"}, {"--back", "12345"}},
        {{"--back", "1234567"}, {"--back", "1234567"}},
        {{"--frames", "3"}, {"--frames", "3", "--view"}},
        {{"--view", "--frames", "0"}, {"--frames", "0"}},
        {{"--reset=yes"}, {"--reset", "yes"}},
        {{"--size", "300x200", "--zoom", "x"}, {"--zoom", "x"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "]";
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << shown);
        fs::path dir = Fresh("usage" + std::to_string(i));
        ProcessResult run = Glassmap(dir, c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
        for (const std::string& m : c.mentions)
            EXPECT_NE(run.err.find(m), std::string::npos)
                << "'" << m << "' missing from: " << run.err;
        EXPECT_TRUE(Listing(dir).empty()) << "a file was written";
    }
}

// An output that cannot be written: status 1, one line naming it and saying why, nothing
// left behind. A loop of symbolic links is an error, never replaced by a file.
TEST_F(GlassmapCommandLine, AnUnwritableOutputFailsWithStatusOne) {
    fs::path dir = Fresh("unwritable");
    fs::create_directories(dir / "taken");
    fs::create_symlink("loop", dir / "loop");
    fs::create_symlink("pong", dir / "ping");
    fs::create_symlink("ping", dir / "pong");
    const std::vector<std::string> left = {"loop", "ping", "pong", "taken"};
    const struct {
        std::string out;
        std::string reason; // in the line, after the name
    } cases[] = {
        {"missing-folder/map.png", std::strerror(ENOENT)},
        {"taken", std::strerror(EISDIR)}, // a folder of that name is in the way
        {"", ""},                         // an empty name is a usage error, below
        {"loop", std::strerror(ELOOP)},   // a link to itself
        {"ping", std::strerror(ELOOP)},   // two links naming each other
        {"loop/map.png", std::strerror(ELOOP)},
        {std::string(256, 'n'), std::strerror(ENAMETOOLONG)}, // one byte past the limit
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": --out '" << cases[i].out << "'");
        ProcessResult run = Glassmap(dir, {"--out", cases[i].out});
        const bool empty = cases[i].out.empty();
        EXPECT_EQ(run.status, empty ? 2 : 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
        EXPECT_NE(run.err.find("'" + cases[i].out + "'"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(cases[i].reason), std::string::npos) << run.err;
        EXPECT_EQ(Listing(dir), left);
        EXPECT_TRUE(Listing(dir / "taken").empty());
        for (const char* link : {"loop", "ping", "pong"})
            EXPECT_TRUE(fs::is_symlink(dir / link)) << link << " was replaced";
    }
}

// A file whose mode forbids writing is refused, as cp and the shell's > refuse it: status
// 1, one line naming it and saying why, the file as it was (contents and mode), nothing
// else left in the folder. Through a symbolic link the mode of the file it names decides.
// The suites run as the superuser here too, whom the system lets write anything, so the
// mode itself is what must be honoured.
TEST_F(GlassmapCommandLine, AReadOnlyOutputFileIsRefused) {
    static const struct {
        mode_t mode;
        bool throughLink;
    } cases[] = {{0444, false}, {0400, false}, {0555, false}, {0444, true}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": mode 0" << std::oct << c.mode
                                        << (c.throughLink ? ", through a link" : ""));
        fs::path dir = Fresh("read-only" + std::to_string(i));
        std::ofstream(dir / "map.png") << "old";
        ASSERT_EQ(chmod((dir / "map.png").c_str(), c.mode), 0);
        std::vector<std::string> left = {"map.png"};
        if (c.throughLink) {
            fs::create_symlink("map.png", dir / "link.png");
            left.insert(left.begin(), "link.png");
        }
        const std::string out = c.throughLink ? "link.png" : "map.png";
        ProcessResult run = Glassmap(dir, {"--out", out, "--size", "20x16"});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "glassmap: cannot write '" + out + "': " + std::strerror(EACCES) + "\n");
        EXPECT_EQ(Listing(dir), left);
        EXPECT_EQ(Contents(dir / "map.png"), "old");
        struct stat info;
        ASSERT_EQ(stat((dir / "map.png").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode) << std::oct << (info.st_mode & 07777);
        if (c.throughLink) {
            EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
        }
    }
}

// A name of 246 to 255 bytes is legal, and so is writing it: the temporary file next to
// it has a short name of its own, whatever the target's length. An old file of that name
// is replaced as any other.
TEST_F(GlassmapCommandLine, TheLongestLegalNamesAreWritten) {
    static const struct {
        size_t length;
        bool exists;
    } cases[] = {{246, false}, {250, false}, {255, false}, {255, true}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].length << " bytes"
                                        << (cases[i].exists ? ", replacing a file" : ""));
        fs::path dir = Fresh("long" + std::to_string(i));
        const std::string name = std::string(cases[i].length - 4, 'm') + ".png";
        if (cases[i].exists)
            std::ofstream(dir / name) << "old";
        ProcessResult run = Glassmap(dir, {"--out", name, "--size", "20x16"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, name + "\n");
        EXPECT_EQ(Listing(dir), std::vector<std::string>{name});
        platform::testing::Image image;
        EXPECT_TRUE(platform::testing::ReadPng((dir / name).c_str(), image));
    }
}

// The file is created as a new file of the user's: mode 0666 less the umask.
TEST_F(GlassmapCommandLine, TheFileGetsTheModeTheUmaskAllows) {
    static const struct {
        mode_t umask, mode;
    } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message()
                     << "case " << i << ": umask 0" << std::oct << cases[i].umask);
        fs::path dir = Fresh("mode" + std::to_string(i));
        ProcessSetup setup;
        setup.umask = cases[i].umask;
        ProcessResult run = Glassmap(dir, {"--size", "16x16"}, setup);
        ASSERT_EQ(run.status, 0) << run.err;
        struct stat info;
        ASSERT_EQ(stat((dir / "glassmap.png").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, cases[i].mode) << std::oct << (info.st_mode & 07777);
    }
}

// A file size limit makes the write fail: status 1 and one line saying so, the old file
// kept as it was, and no temporary file left in the folder.
TEST_F(GlassmapCommandLine, AFileSizeLimitFailsTheWriteAndLeavesNothingBehind) {
    for (bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "replacing a file" : "a new file");
        fs::path dir = Fresh(exists ? "limit-old" : "limit-new");
        if (exists)
            std::ofstream(dir / "glassmap.png") << "old";
        ProcessSetup setup;
        setup.fileSizeLimit = 4096; // the default map's PNG is about 11 kB
        ProcessResult run = Glassmap(dir, {}, setup);
        EXPECT_EQ(run.status, 1) << "signal " << run.signal;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
        EXPECT_NE(run.err.find(std::strerror(EFBIG)), std::string::npos) << run.err;
        EXPECT_EQ(Listing(dir),
                  exists ? std::vector<std::string>{"glassmap.png"} : std::vector<std::string>{});
        if (exists) {
            EXPECT_EQ(Contents(dir / "glassmap.png"), "old");
        }
    }
}

// Waits until a file is created in the folder that `inotifyFd` watches, or the child ends,
// or a minute passes; returns the new file's name, or "" when none came.
std::string WaitForNewFile(int inotifyFd, pid_t pid) {
    for (int waited = 0; waited < 600; ++waited) {
        pollfd fd = {inotifyFd, POLLIN, 0};
        if (poll(&fd, 1, 100) > 0) {
            alignas(inotify_event) char buffer[4096];
            ssize_t n = read(inotifyFd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_CREATE) && event->len > 0)
                    return event->name;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        siginfo_t info = {};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid != 0)
            return {};
    }
    return {};
}

// A signal that ends the run while the image is being written: the process ends by that
// signal, the temporary file it had made (a short name in the target's folder) is gone,
// and the old file is as it was. The run is stopped as soon as the temporary file appears,
// so that the signal is certain to arrive while it exists. Every signal whose default
// action ends a process is one case, those that dump a core among them; a signal the
// process was started to ignore (nohup) stays ignored, and the run completes.
TEST_F(GlassmapCommandLine, ASignalDuringTheWriteLeavesNoTemporaryFile) {
    struct Case {
        int signal;
        bool ignored;
    };
    std::vector<Case> cases = {{SIGTERM, false}, {SIGINT, false},  {SIGHUP, false},
                               {SIGQUIT, false}, {SIGALRM, false}, {SIGUSR1, false},
                               {SIGUSR2, false}, {SIGPIPE, false}, {SIGABRT, false},
                               {SIGXCPU, false}, {SIGVTALRM, false}, {SIGPROF, false},
                               {SIGIO, false},   {SIGSYS, false},  {SIGTRAP, false},
                               {SIGRTMIN, false}, {SIGRTMAX, false}, {SIGHUP, true},
                               {SIGUSR1, true}};
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << strsignal(c.signal)
                                        << (c.ignored ? ", ignored" : ""));
        fs::path dir = Fresh("signal" + std::to_string(i));
        fs::create_directories(dir / "maps");
        std::ofstream(dir / "maps" / "plate.png") << "old";
        int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, (dir / "maps").c_str(), IN_CREATE), 0);

        std::string temporary;
        bool existedWhenSignalled = false;
        ProcessSetup setup;
        if (c.ignored)
            setup.ignoredSignals = {c.signal};
        setup.whileRunning = [&](pid_t pid) {
            temporary = WaitForNewFile(watch, pid);
            if (temporary.empty())
                return;
            kill(pid, SIGSTOP);
            siginfo_t info = {};
            waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOWAIT);
            existedWhenSignalled = fs::exists(fs::symlink_status(dir / "maps" / temporary));
            kill(pid, c.signal);
            kill(pid, SIGCONT);
        };
        // A frame large enough that writing it takes a good part of a second.
        ProcessResult run =
            Glassmap(dir, {"--out", "maps/plate.png", "--size", "16384x1024"}, setup);
        close(watch);

        ASSERT_FALSE(temporary.empty()) << "no temporary file appeared: " << run.err;
        EXPECT_LT(temporary.size(), 32u) << temporary;
        ASSERT_TRUE(existedWhenSignalled) << "the write ended before the signal";
        if (c.ignored) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(Listing(dir / "maps"), std::vector<std::string>{"plate.png"});
            EXPECT_NE(Contents(dir / "maps" / "plate.png"), "old");
        } else {
            EXPECT_EQ(run.signal, c.signal) << "status " << run.status << ": " << run.err;
            EXPECT_EQ(Listing(dir / "maps"), std::vector<std::string>{"plate.png"})
                << "the temporary file was left behind";
            EXPECT_EQ(Contents(dir / "maps" / "plate.png"), "old");
        }
    }
}

// Standard output that is closed or full: the path line (or the image itself, or the
// usage) cannot arrive, and the run says so and fails, instead of passing for done.
TEST_F(GlassmapCommandLine, AFailedWriteToStandardOutputFails) {
    using Stdout = ProcessSetup::Stdout;
    static const struct {
        const char* name;
        std::vector<std::string> args;
        Stdout stdoutTo;
        bool writesTheFile; // glassmap.png is written before the path line fails
    } cases[] = {
        {"path line, full", {"--size", "16x16"}, Stdout::Full, true},
        {"path line, closed", {"--size", "16x16"}, Stdout::Closed, true},
        {"--out -, full", {"--out", "-", "--size", "16x16"}, Stdout::Full, false},
        {"--out -, closed", {"--out", "-", "--size", "16x16"}, Stdout::Closed, false},
        {"--help, full", {"--help"}, Stdout::Full, false},
        {"--version, closed", {"--version"}, Stdout::Closed, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.name);
        fs::path dir = Fresh("stdout" + std::to_string(i));
        ProcessSetup setup;
        setup.stdoutTo = c.stdoutTo;
        ProcessResult run = Glassmap(dir, c.args, setup);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
        EXPECT_NE(run.err.find("standard output"), std::string::npos) << run.err;
        EXPECT_EQ(Listing(dir), c.writesTheFile ? std::vector<std::string>{"glassmap.png"}
                                                : std::vector<std::string>{});
    }
}

TEST_F(GlassmapCommandLine, HelpAndVersion) {
    fs::path dir = Fresh("help");
    ProcessResult help = Glassmap(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--out", "--size", "--zoom", "--reset", "--origin", "--mark", "--plate", "--pitch",
          "--back", "--view", "--frames", "--help", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option << " missing from the usage";
    EXPECT_NE(help.out.find("3 the live window could not be opened"), std::string::npos);
    ProcessResult version = Glassmap(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("glassmap ") + GLASSMAP_VERSION + "\n");
    EXPECT_TRUE(Listing(dir).empty());
}

// The live window under SDL's dummy video driver, as CI runs it: a bounded number of
// frames, then a clean exit, and no file.
TEST_F(GlassmapCommandLine, LiveWindowRunsUnderTheDummyDriver) {
    fs::path dir = Fresh("view");
    ProcessResult run = RunProcess({GLASSMAP_EXE, "--view", "--frames", "3", "--size", "320x240"},
                                   dir.string(), {"SDL_VIDEODRIVER=dummy"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Listing(dir).empty());
}

// --view with no display to show the window on: one line, status 3, at once, instead of
// a window that runs unseen. A run that has not ended after 20 seconds is ended here, so
// that a hang fails the test instead of stalling the suite.
TEST_F(GlassmapCommandLine, LiveWindowWithoutADisplayExitsWithStatusThree) {
    static const struct {
        const char* name;
        std::vector<std::string> env;
    } cases[] = {
        {"no display at all", {}},
        {"an X display that is not there", {"DISPLAY=:97"}},
        {"a Wayland display that is not there", {"WAYLAND_DISPLAY=glassmap-test-none"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].name);
        fs::path dir = Fresh("nodisplay" + std::to_string(i));
        ProcessSetup setup;
        setup.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
        setup.env = cases[i].env;
        // Nothing of the user's own session's sockets: a display that is not there.
        setup.env.push_back("XDG_RUNTIME_DIR=" + dir.string());
        setup.whileRunning = [](pid_t pid) {
            for (int waited = 0; waited < 200; ++waited) {
                siginfo_t info = {};
                if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
                        0 &&
                    info.si_pid != 0)
                    return;
                usleep(100 * 1000);
            }
            kill(pid, SIGKILL);
        };
        ProcessResult run = Glassmap(dir, {"--view"}, setup);
        EXPECT_EQ(run.status, 3) << "signal " << run.signal << ": " << run.err;
        EXPECT_EQ(run.out, "");
        // The last line is glassmap's (a display library may have printed its own before).
        ASSERT_FALSE(run.err.empty());
        std::string last = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
        EXPECT_NE(last.find("the live window could not be opened"), std::string::npos) << run.err;
        if (cases[i].env.empty()) {
            EXPECT_EQ(run.err, last) << "not one line";
        }
        EXPECT_TRUE(Listing(dir).empty());
    }
}

// The live window and SDL live in a module of their own, which glassmap loads for --view
// alone: a PNG run loads none of it, and a copy of glassmap without the module still writes
// its PNG, while its --view fails at once with status 3, naming the module.
TEST_F(GlassmapCommandLine, OnlyTheLiveWindowLoadsSdl) {
    // The dynamic loader names every library it starts (LD_DEBUG=libs) on standard error.
    auto loadsSdl = [](const ProcessResult& run) {
        return run.err.find("libSDL2") != std::string::npos;
    };
    fs::path png = Fresh("sdl-png");
    ProcessResult run = RunProcess({GLASSMAP_EXE}, png.string(), {"LD_DEBUG=libs"});
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(loadsSdl(run)) << "a PNG run loaded SDL";
    fs::path view = Fresh("sdl-view");
    run = RunProcess({GLASSMAP_EXE, "--view", "--frames", "1", "--size", "64x48"}, view.string(),
                     {"SDL_VIDEODRIVER=dummy", "LD_DEBUG=libs"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(loadsSdl(run)) << "--view did not load SDL: the check above proves nothing";

    fs::path alone = Fresh("without-module");
    const fs::path copy = alone / "glassmap";
    fs::copy_file(GLASSMAP_EXE, copy);
    run = RunProcess({copy.string()}, alone.string());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(alone / "glassmap.png"));
    ProcessSetup setup;
    setup.env = {"SDL_VIDEODRIVER=dummy"};
    run = RunProcess({copy.string(), "--view", "--frames", "1"}, alone.string(), setup);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("glassmap: --view: the live window could not be opened: "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("glassmap-view.so"), std::string::npos) << run.err;
}

} // namespace

// The CSV files of defects, classes and cells, drawn where their coordinates say: a
// defect's mark in its class's colour at the view's place for it, the file's cells instead
// of the default cell.
TEST_F(GlassmapCommandLine, DefectClassAndCellFilesAreDrawnWhereTheySay) {
    fs::path dir = Fresh("files");
    std::ofstream(dir / "d.csv") << "# two defects and a stain\nid;class;x;y;w;h\n"
                                    "1;3;300;450;;\n2;5;1250;1000;0;0\n3;5;900;700;60;40\n";
    std::ofstream(dir / "c.csv") << "class,name,color,shape,size,visible\n"
                                    "3,Pit,#0000FF,square,9,1\n5,Bubble,00A000,0,9,1\n";
    std::ofstream(dir / "k.csv") << "left\ttop\tright\tbottom\tfill\n600\t100\t800\t300\tFF00FF\n";
    ProcessResult run = Glassmap(
        dir, {"--defects", "d.csv", "--classes", "c.csv", "--cells", "k.csv", "--out", "m.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    platform::testing::Image image;
    ASSERT_TRUE(platform::testing::ReadPng((dir / "m.png").c_str(), image));
    const View v = Scene{}.view();
    ExpectProbes(image, {{"class 3's mark", Px(v.X(300)), Px(v.Y(450)), 0x0000FF, kFlatTolerance},
                         {"class 5's mark", Px(v.X(1250)), Px(v.Y(1000)), 0x00A000, kFlatTolerance},
                         {"the stain's extent", Px(v.X(900 + 25)), Px(v.Y(700 + 15)), 0x00A000,
                          kFlatTolerance},
                         {"the file's cell", Px(v.X(700)), Px(v.Y(200)), 0xFF00FF, kFlatTolerance},
                         {"no default cell", Px(v.X(250)), Px(v.Y(250)), kPlate, kFlatTolerance}});
}

// A file that cannot be used is a usage error: status 2, one line naming the file, the
// line, the column and the value, and nothing written.
TEST_F(GlassmapCommandLine, BadDefectFilesAreUsageErrorsAndWriteNothing) {
    static const struct {
        const char* option;
        const char* text; // null: no such file
        const char* mentions;
    } cases[] = {
        {"--defects", "x,y\n1,2\nabc,4\n", "bad.csv:3: column 'x': 'abc' is not a finite number"},
        {"--defects", "class,y\n1,2\n", "bad.csv:1: the header row has no column 'x'"},
        {"--classes", "class,shape\n2,star\n", "bad.csv:2: column 'shape': 'star'"},
        {"--cells", "left,top,right,bottom\n1,2,3,1e40\n", "bad.csv:2: column 'bottom': '1e40'"},
        {"--defects", nullptr, "cannot read bad.csv"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.option);
        fs::path dir = Fresh("badfile" + std::to_string(i));
        if (c.text)
            std::ofstream(dir / "bad.csv") << c.text;
        ProcessResult run = Glassmap(dir, {c.option, "bad.csv"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
        EXPECT_EQ(Listing(dir),
                  c.text ? std::vector<std::string>{"bad.csv"} : std::vector<std::string>{});
    }
    fs::path dir = Fresh("both");
    ProcessResult run = Glassmap(dir, {"--random-defects", "10", "--defects", "d.csv"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--random-defects"), std::string::npos) << run.err;
    for (const char* bad : {"-1", "1,x", "1,2,3", "60000000", "abc"}) {
        SCOPED_TRACE(bad);
        run = Glassmap(Fresh("random-bad"), {"--random-defects", bad});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(bad), std::string::npos) << run.err;
    }
}

// A generated plate is the same for the same seed, another for another; the legend and the
// density view change only what they draw.
TEST_F(GlassmapCommandLine, RandomDefectsAreReproducibleBySeed) {
    auto picture = [&](const std::string& name, std::vector<std::string> args) {
        fs::path dir = Fresh(name);
        ProcessResult run = Glassmap(dir, args);
        EXPECT_EQ(run.status, 0) << run.err;
        platform::testing::Image image;
        EXPECT_TRUE(platform::testing::ReadPng((dir / "glassmap.png").c_str(), image));
        return image;
    };
    const auto a = picture("seed7a", {"--random-defects", "20000,7"});
    const auto b = picture("seed7b", {"--random-defects", "20000,7"});
    const auto c = picture("seed8", {"--random-defects", "20000,8"});
    const auto plain = picture("plain", {});
    EXPECT_EQ(0, CompareFrames(a, b, 0).count);
    EXPECT_GT(CompareFrames(a, c, 0).count, 1000);
    EXPECT_GT(CompareFrames(a, plain, 16).count, 20000) << "the defects were drawn";

    // The legend sits in the top-right corner, over the map.
    const auto legend = picture("legend", {"--random-defects", "20000,7", "--legend"});
    const FrameDiff diff = CompareFrames(legend, a, 0);
    EXPECT_GT(diff.count, 500);
    EXPECT_GE(diff.bounds.left, 300);
    EXPECT_LE(diff.bounds.top, 10);
    const auto density = picture("density", {"--random-defects", "20000,7", "--density"});
    EXPECT_GT(CompareFrames(density, a, 16).count, 5000);
}

namespace {

// An inspection result in the flat form: a 1850 x 1500 mm plate, 2 x 2 dies of
// 900 x 700 mm from (25, 50) mm when `dies` is set, classes 1 and 2 named, and three
// defects (micrometres).
std::string KlarfText(bool dies) {
    std::string text = "FileVersion 1 2;\nSampleSize 1 1850 1500;\n"
                       "DiePitch 900000 700000;\nDieOrigin 25000 50000;\n";
    if (dies)
        text += "SampleTestPlan 4\n 0 0\n 1 0\n 0 1\n 1 1;\n";
    text += "ClassLookup 2\n 1 \"Particle\"\n 2 \"Scratch\";\n"
            "DefectRecordSpec 8 DEFECTID XREL YREL XINDEX YINDEX XSIZE YSIZE CLASSNUMBER;\n"
            "DefectList\n"
            " 1 275000 250000 0 0 0 0 1\n"     // (300, 300) mm
            " 2 375000 450000 1 0 0 0 2\n"     // (1300, 500) mm
            " 3 100000 100000 1 1 60000 40000 2;\n" // (1025, 850) mm, 60 x 40
            "EndOfFile;\n";
    return text;
}

// The defects of a defects CSV as glassmap writes it: id, class, x, y, w, h a row.
std::vector<std::array<float, 6>> ReadExport(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ("id,class,x,y,w,h", line);
    std::vector<std::array<float, 6>> rows;
    while (std::getline(in, line)) {
        std::array<float, 6> row{};
        std::istringstream fields(line);
        std::string field;
        for (size_t k = 0; k < row.size() && std::getline(fields, field, ','); ++k)
            row[k] = std::stof(field);
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// An inspection file draws its plate, its dies as cells and its defects in their classes.
TEST_F(GlassmapCommandLine, AKlarfFileIsDrawnWithItsPlateDiesAndClasses) {
    fs::path dir = Fresh("klarf");
    std::ofstream(dir / "p.klarf") << KlarfText(true);
    std::ofstream(dir / "c.csv") << "class,color,size\n1,#0000FF,9\n2,#00A000,9\n";
    ProcessResult run = Glassmap(dir, {"--klarf", "p.klarf", "--classes", "c.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    platform::testing::Image image;
    ASSERT_TRUE(platform::testing::ReadPng((dir / "glassmap.png").c_str(), image));
    Scene scene;
    scene.glassWidth = 1850;
    scene.glassHeight = 1500;
    const View v = scene.view();
    ExpectProbes(image, {{"defect 1 in class 1", Px(v.X(300)), Px(v.Y(300)), 0x0000FF, kFlatTolerance},
                         {"defect 2 in class 2", Px(v.X(1300)), Px(v.Y(500)), 0x00A000, kFlatTolerance},
                         {"defect 3's extent", Px(v.X(1025 + 20)), Px(v.Y(850 + 10)), 0x00A000,
                          kFlatTolerance},
                         {"die (0, 0)", Px(v.X(150)), Px(v.Y(600)), kCellFill, kFlatTolerance},
                         {"die (1, 1)", Px(v.X(1500)), Px(v.Y(1100)), kCellFill, kFlatTolerance},
                         {"the plate outside the dies", Px(v.X(10)), Px(v.Y(700)), kPlate,
                          kFlatTolerance},
                         {"the plate is 1850 wide", Px(v.X(1845)), Px(v.Y(1300)), kPlate,
                          kFlatTolerance}});
}

// A KLARF file converted to a defects CSV draws the same picture from the CSV; a glass
// rectangle exports only the defects that meet it.
TEST_F(GlassmapCommandLine, AKlarfFileConvertsToCsvAndBack) {
    fs::path dir = Fresh("convert");
    std::ofstream(dir / "p.klarf") << KlarfText(false);
    ProcessResult run =
        Glassmap(dir, {"--klarf", "p.klarf", "--export-defects", "d.csv", "--out", "k.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ("k.png\nd.csv\n", run.out);
    const auto rows = ReadExport(dir / "d.csv");
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ((std::array<float, 6>{3, 2, 1025, 850, 60, 40}), rows[2]);
    run = Glassmap(dir, {"--defects", "d.csv", "--plate", "1850,1500", "--out", "c.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    platform::testing::Image fromKlarf, fromCsv;
    ASSERT_TRUE(platform::testing::ReadPng((dir / "k.png").c_str(), fromKlarf));
    ASSERT_TRUE(platform::testing::ReadPng((dir / "c.png").c_str(), fromCsv));
    EXPECT_EQ(0, CompareFrames(fromKlarf, fromCsv, 0).count);

    static const struct {
        const char* rect;
        std::vector<float> ids;
    } rects[] = {{"0,0,1000,1000", {1, 3}},      // defect 3's extent reaches x = 995
                 {"1000,1000,0,0", {1, 3}},      // any corner order
                 {"1040,860,1100,900", {3}},    // meets the extent only
                 {"1500,100,1800,200", {}}};
    for (const auto& r : rects) {
        SCOPED_TRACE(r.rect);
        run = Glassmap(dir, {"--klarf", "p.klarf", "--export-defects", "r.csv", "--export-rect",
                             r.rect, "--out", "r.png"});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<float> ids;
        for (const auto& row : ReadExport(dir / "r.csv"))
            ids.push_back(row[0]);
        EXPECT_EQ(r.ids, ids);
    }
}

TEST_F(GlassmapCommandLine, BadKlarfAndExportOptionsAreUsageErrorsAndWriteNothing) {
    static const struct {
        std::vector<std::string> args;
        const char* klarf; // the file p.klarf, or null for none
        const char* mentions;
    } cases[] = {
        {{"--klarf", "p.klarf"}, "SampleSize 1 10;\nDefectRecordSpec 2 XREL YREL;\nDefectList 1 x;\n",
         "p.klarf:3: DefectList record 1, YREL: 'x' is not a finite number"},
        {{"--klarf", "p.klarf"}, "SampleSize 1 10;\nDiePitch 5;\n", "p.klarf:2: DiePitch"},
        {{"--klarf", "p.klarf"}, nullptr, "cannot read p.klarf"},
        {{"--klarf", "p.klarf", "--random-defects", "5"}, "SampleSize 1 10;\n",
         "--klarf gives the defects itself"},
        {{"--export-rect", "0,0,1,1"}, nullptr, "it needs --export-defects"},
        {{"--export-defects", "e.csv", "--export-rect", "0,0,1"}, nullptr,
         "expected four finite numbers"},
        {{"--units", "furlong"}, nullptr, "--units 'furlong': expected mm"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.mentions);
        fs::path dir = Fresh("bad" + std::to_string(i));
        if (c.klarf)
            std::ofstream(dir / "p.klarf") << c.klarf;
        ProcessResult run = Glassmap(dir, c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
        EXPECT_EQ(Listing(dir),
                  c.klarf ? std::vector<std::string>{"p.klarf"} : std::vector<std::string>{});
    }
}

// Defects of the host's own, from any source, come with their cells or none: the
// control's default cell is not drawn under them.
TEST_F(GlassmapCommandLine, DefectsWithoutCellsShowNoDefaultCell) {
    static const struct {
        const char* name;
        std::vector<std::string> args;
        uint32_t cellPoint;
    } cases[] = {
        {"no data", {}, kCellFill},
        {"a defects file", {"--defects", "d.csv"}, kPlate},
        {"a KLARF file without dies", {"--klarf", "p.klarf", "--plate", "1500,1300"}, kPlate},
        {"a generated plate", {"--random-defects", "0"}, kPlate},
        {"a generated plate with cells", {"--random-defects", "0", "--cells", "k.csv"}, 0xFF00FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path dir = Fresh("nocell");
        std::ofstream(dir / "d.csv") << "x,y\n1400,1200\n";
        std::ofstream(dir / "p.klarf") << KlarfText(false);
        std::ofstream(dir / "k.csv") << "left,top,right,bottom,fill\n100,100,400,400,FF00FF\n";
        std::vector<std::string> args = c.args;
        ProcessResult run = Glassmap(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        platform::testing::Image image;
        ASSERT_TRUE(platform::testing::ReadPng((dir / "glassmap.png").c_str(), image));
        const View v = Scene{}.view();
        ExpectProbes(image, {{"where the default cell is", Px(v.X(250)), Px(v.Y(250)),
                              c.cellPoint, kFlatTolerance}});
    }
}

// A scenes file paints each scene in one process, as each alone would; a bad line is a
// usage error that paints nothing.
TEST_F(GlassmapCommandLine, AScenesFilePaintsEveryScene) {
    fs::path dir = Fresh("scenes");
    std::ofstream(dir / "d.csv") << "x,y,class\n300,300,1\n";
    std::ofstream(dir / "s.txt") << "# two scenes\n\n--out a.png --zoom 1.5\r\n"
                                    "  --defects d.csv --legend --out b.png --size 300x200\n";
    ProcessResult run = Glassmap(dir, {"--scenes", "s.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ("a.png\nb.png\n", run.out);
    ProcessResult alone = Glassmap(dir, {"--zoom", "1.5", "--out", "a1.png"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    alone = Glassmap(dir, {"--defects", "d.csv", "--legend", "--out", "b1.png", "--size", "300x200"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    for (const char* name : {"a", "b"}) {
        SCOPED_TRACE(name);
        platform::testing::Image scene, single;
        ASSERT_TRUE(platform::testing::ReadPng((dir / (std::string(name) + ".png")).c_str(), scene));
        ASSERT_TRUE(
            platform::testing::ReadPng((dir / (std::string(name) + "1.png")).c_str(), single));
        EXPECT_EQ(0, CompareFrames(scene, single, 0).count);
    }

    static const struct {
        const char* text;
        const char* mentions;
    } bad[] = {
        {"--out x.png\n--zoom abc --out y.png\n", "s.txt:2: glassmap: --zoom 'abc'"},
        {"--out x.png\n\n--defects missing.csv --out y.png\n", "s.txt:3: glassmap: cannot read"},
        {"--view\n", "s.txt:1: glassmap: --view, --help and --version are not scenes"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        fs::path badDir = Fresh("bad-scenes");
        std::ofstream(badDir / "s.txt") << b.text;
        run = Glassmap(badDir, {"--scenes", "s.txt"});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(b.mentions), std::string::npos) << run.err;
        EXPECT_EQ(Listing(badDir), std::vector<std::string>{"s.txt"});
    }
    run = Glassmap(dir, {"--scenes", "s.txt", "--zoom", "2"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--scenes takes one file"), std::string::npos) << run.err;
}

// The inspection views' options: each changes what it should, the switches that are on by
// default can be turned off, and bad values are usage errors.
TEST_F(GlassmapCommandLine, TheInspectionViewOptionsDoWhatTheySay) {
    fs::path dir = Fresh("views");
    // A tiny sized defect (a twentieth of a pixel) in a class of 9-pixel blue squares.
    std::ofstream(dir / "d.csv") << "x,y,w,h,class\n600,600,0.2,0.2,1\n900,300,0,0,2\n";
    std::ofstream(dir / "c.csv") << "class,color,size\n1,#0000FF,9\n";
    auto picture = [&](const std::string& name, std::vector<std::string> args) {
        args.insert(args.end(), {"--out", name + ".png"});
        ProcessResult run = Glassmap(dir, args);
        EXPECT_EQ(run.status, 0) << run.err;
        platform::testing::Image image;
        EXPECT_TRUE(platform::testing::ReadPng((dir / (name + ".png")).c_str(), image));
        return image;
    };
    const std::vector<std::string> data = {"--defects", "d.csv", "--classes", "c.csv"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = data;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const auto plain = picture("plain", with({}));
    const View v = Scene{}.view();
    // Sized defects no smaller than their mark, unless switched off.
    ExpectProbes(plain, {{"the tiny defect as its mark", Px(v.X(600)) + 3, Px(v.Y(600)), 0x0000FF,
                          kFlatTolerance}});
    const auto noMin = picture("nomin", with({"--no-min-mark"}));
    ExpectProbes(noMin, {{"the tiny defect at its extent", Px(v.X(600)) + 3, Px(v.Y(600)), kPlate,
                          kFlatTolerance}});
    EXPECT_EQ(0, CompareFrames(picture("min", with({"--no-min-mark", "--min-mark"})), plain, 0).count);
    // The automatic pitch: 500 at the default view, where the record's pitch is 300.
    const auto fixed = picture("fixed", with({"--no-auto-pitch"}));
    EXPECT_GT(CompareFrames(fixed, plain, 0).count, 100);
    EXPECT_EQ(0, CompareFrames(picture("pitch", with({"--pitch", "300,300"})), fixed, 0).count)
        << "a pitch given is the pitch wanted";
    EXPECT_EQ(0,
              CompareFrames(picture("pitchauto", with({"--pitch", "300,300", "--auto-pitch"})), plain, 0)
                  .count);
    ExpectProbes(plain, {{"the grid line at x = 500", LinePixel(v.X(500)), Px(v.Y(1000)), 0x969696,
                          kEdgeTolerance}});
    // The scale bar in the bottom-left corner.
    FrameDiff diff = CompareFrames(picture("bar", with({"--scale-bar"})), plain, 0);
    EXPECT_GT(diff.count, 100);
    EXPECT_LE(diff.bounds.right, 300);
    EXPECT_GE(diff.bounds.top, 300);
    // The legend in a corner of its own.
    const auto legend = picture("legend", with({"--legend"}));
    diff = CompareFrames(picture("legend2", with({"--legend", "--legend-pos", "2"})), plain, 0);
    EXPECT_LE(diff.bounds.left, 8);
    EXPECT_GE(diff.bounds.top, 200);
    EXPECT_GT(CompareFrames(picture("legendauto", with({"--legend", "--legend-pos", "auto"})), plain, 0)
                  .count,
              100);
    // Density per 100 x 100 of glass differs from per 4 x 4 pixels.
    EXPECT_GT(CompareFrames(picture("cell", with({"--density", "--density-cell", "100"})),
                            picture("density", with({"--density"})), 0)
                  .count,
              100);

    static const struct {
        std::vector<std::string> args;
        const char* mentions;
    } bad[] = {{{"--legend-pos", "4"}, "--legend-pos '4': expected a corner 0 to 3 or auto"},
               {{"--legend-pos", "top"}, "--legend-pos 'top'"},
               {{"--density-cell", "0"}, "--density-cell '0': expected a positive"},
               {{"--density-cell", "-5"}, "--density-cell '-5'"},
               {{"--density-cell", "inf"}, "--density-cell 'inf'"},
               {{"--min-mark=1"}, "unknown option"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.mentions);
        fs::path badDir = Fresh("bad-view");
        ProcessResult run = Glassmap(badDir, b.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(b.mentions), std::string::npos) << run.err;
        EXPECT_TRUE(Listing(badDir).empty());
    }
}
