// glassmap's command line: what the user asked for, and the one-line reason when the
// command line cannot be used.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "csv.h"

namespace glassmap {

// The largest client size accepted, per direction. The platform makes no bitmap wider or
// taller than this, so neither the window render target nor any layer could exist beyond
// it; the control itself lowers its layers' supersampling factor for clients above 4096.
constexpr int kMaxClientSize = 16384;

// The ruler styles glassmap offers: the control's classic rulers, or its readable ones
// (glassmap's default).
enum class RulerStyle { Classic, Readable };

// Everything glassmap can set. An empty optional leaves the control's own value alone, so
// that the default run shows the control exactly as it is constructed.
struct Options {
    std::string out = "glassmap.png";
    int width = 600;
    int height = 400;
    std::optional<float> zoom;
    bool reset = false;
    std::optional<int> origin;
    std::optional<int> mark;
    std::optional<float> plateWidth, plateHeight;
    std::optional<float> pitchX, pitchY;
    std::optional<uint32_t> back;
    RulerStyle rulers = RulerStyle::Readable;
    std::optional<float> centerX, centerY;           // the view centre, in glass units
    std::optional<std::array<float, 4>> zoomRect;    // left, top, right, bottom, in glass units
    std::string defectsFile, classesFile, cellsFile; // CSV files (defect_files.h); empty: none
    std::string klarfFile;                           // inspection results (klarf.h); empty: none
    std::optional<csv::Unit> units;                  // lengths named in CSV headers become these
    std::string exportDefects;                       // the defects CSV to write; empty: none
    std::optional<std::array<float, 4>> exportRect;  // only the defects in this glass rectangle
    std::optional<long> randomDefects;               // a generated plate of this many defects
    uint64_t randomSeed = 1;
    bool legend = false;
    bool density = false;
    // The readable rulers choose their pitch from the zoom (SetRulerPitchMode), and sized
    // defects are drawn no smaller than their class's mark (SetDefectMinimumMark): both on
    // unless switched off.
    bool autoPitch = true;
    bool minMark = true;
    bool scaleBar = false;
    std::optional<int> legendCorner;   // 0 to 3, or GDM_LEGEND_AUTO
    std::optional<float> densityCell; // glass units; none: per 4 x 4 pixels
    bool view = false;
    std::optional<long> frames; // --view only: stop after this many frames
    bool outGiven = false;
    bool help = false;
    bool version = false;
};

// The outcome of parsing: either options, or a usage error with the line to print.
struct ParseResult {
    Options options;
    std::string error; // empty when the command line is usable
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);

// The text of --help.
std::string UsageText();

} // namespace glassmap
