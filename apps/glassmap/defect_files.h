// What glassmap hands the control besides the options: defects, class styles and cells,
// read from CSV files (csv.h) or a KLARF file (klarf.h), or generated (random_plate.h).
//
//   --defects: x,y required; w,h (extent in glass units, 0 for a point), class (a whole
//              number, or a class's name), id (the host's, default the row number)
//              optional. A name in the class column is the --classes class of that name
//              (compared without case), or else a class of its own, numbered in order of
//              first appearance above every class number the files use, and named so in
//              the legend.
//   --classes: class required; name, color (RRGGBB), shape (0-4 or square, circle, cross,
//              diamond, triangle), size (pixels), visible (0 or 1), opacity (0 to 1)
//              optional; an empty or missing field keeps the control's built-in value.
//   --cells:   left,top,right,bottom required; line and fill (RRGGBB), width (pixels) and
//              opacity (0 to 1) optional, defaulting to the control's default cell.
// Each column also answers to the synonyms of the tables in defect_files.cpp ("xrel",
// "x_mm", "Defect ID", ...). Lengths whose header names a unit are converted to --units.
#pragma once

#include <GlassDefectMap.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "csv.h"
#include "options.h"

namespace glassmap {

// A class style as a file gives it: only the fields it names replace the built-in ones.
struct ClassStyle {
    UINT nClass = 0;
    CDrawData_DefectClass style;
    bool hasName = false, hasColor = false, hasShape = false, hasSize = false, hasVisible = false,
         hasOpacity = false;
};

struct MapData {
    std::optional<std::vector<CDrawData_Defect>> defects;
    std::vector<ClassStyle> classes;
    std::optional<std::vector<CDrawData>> cells;
};

// How the defects file reads: its lengths' unit, and the classes (of --classes) whose
// names its class column may use.
struct DefectFileOptions {
    std::optional<csv::Unit> units;
    const std::vector<ClassStyle>* classes = nullptr;
};

// The control's default cell, for what a file leaves out.
CDrawData DefaultCell();

// Each reads one file into its list; false with a one-line error naming the file, line,
// column and value.
bool LoadDefects(const std::string& path, std::vector<CDrawData_Defect>& defects,
                 std::string& error, const DefectFileOptions& options = {},
                 std::vector<ClassStyle>* named = nullptr);
bool LoadClasses(const std::string& path, std::vector<ClassStyle>& classes, std::string& error);
bool LoadCells(const std::string& path, std::vector<CDrawData>& cells, std::string& error,
               std::optional<csv::Unit> units = std::nullopt);

// The same from the text of a file that `path` names (for tests and the loaders above).
// `named`, when given, receives the classes that names in the class column made.
bool ParseDefects(const std::string& path, const std::string& text,
                  std::vector<CDrawData_Defect>& defects, std::string& error,
                  const DefectFileOptions& options = {}, std::vector<ClassStyle>* named = nullptr);
bool ParseClasses(const std::string& path, const std::string& text,
                  std::vector<ClassStyle>& classes, std::string& error);
bool ParseCells(const std::string& path, const std::string& text, std::vector<CDrawData>& cells,
                std::string& error, std::optional<csv::Unit> units = std::nullopt);

// Everything the options name: the files read, or the generated plate (with its classes,
// which a --classes file then overrides). The plate of a KLARF file becomes the options'
// plate unless --plate gives one. With defects and no cells of their own, the map shows
// no cell (not the control's default one). Otherwise `error` is one line: the error of
// the first file that cannot be used, or "glassmap: not enough memory for N defects" (or
// "to read FILE").
enum class LoadStatus {
    Loaded,
    Unusable, // a file cannot be read or has a bad row: a usage error
    NoMemory, // the defects or a file do not fit in memory: nothing is kept
};
LoadStatus LoadMapData(Options& options, MapData& data, std::string& error);

// Hands the data to the control: classes first, then cells and defects. False, with
// "glassmap: not enough memory for N defects" in `error`, when the control could not keep
// the defects.
bool ApplyMapData(const MapData& data, CGlassDefectMap& map, std::string& error);

// The defects as a defects file (header "id,class,x,y,w,h", numbers that read back to the
// same floats), those of `indices` only when given.
std::string DefectsCsv(const CGlassDefectMap& map, const std::vector<size_t>* indices = nullptr);

// The defects --export-defects writes: the control's, those in --export-rect only when it
// is given, as DefectsCsv writes them.
std::string ExportedDefectsCsv(const Options& options, const CGlassDefectMap& map);

} // namespace glassmap
