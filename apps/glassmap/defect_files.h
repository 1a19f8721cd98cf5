// What glassmap hands the control besides the options: defects, class styles and cells,
// read from CSV files (csv.h) or generated (random_plate.h).
//
//   --defects: x,y required; w,h (extent in glass units, 0 for a point), class (whole
//              number, default 0), id (the host's, default the row number) optional.
//   --classes: class required; name, color (RRGGBB), shape (0-4 or square, circle, cross,
//              diamond, triangle), size (pixels), visible (0 or 1), opacity (0 to 1)
//              optional; an empty or missing field keeps the control's built-in value.
//   --cells:   left,top,right,bottom required; line and fill (RRGGBB), width (pixels) and
//              opacity (0 to 1) optional, defaulting to the control's default cell.
#pragma once

#include <GlassDefectMap.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// Each reads one file into its list; false with a one-line error naming the file, line,
// column and value.
bool LoadDefects(const std::string& path, std::vector<CDrawData_Defect>& defects,
                 std::string& error);
bool LoadClasses(const std::string& path, std::vector<ClassStyle>& classes, std::string& error);
bool LoadCells(const std::string& path, std::vector<CDrawData>& cells, std::string& error);

// The same from the text of a file that `path` names (for tests and the loaders above).
bool ParseDefects(const std::string& path, const std::string& text,
                  std::vector<CDrawData_Defect>& defects, std::string& error);
bool ParseClasses(const std::string& path, const std::string& text,
                  std::vector<ClassStyle>& classes, std::string& error);
bool ParseCells(const std::string& path, const std::string& text, std::vector<CDrawData>& cells,
                std::string& error);

// Everything the options name: the files read, or the generated plate (with its classes,
// which a --classes file then overrides). False with the error of the first file that
// cannot be used.
bool LoadMapData(const Options& options, MapData& data, std::string& error);

// Hands the data to the control: classes first, then cells and defects.
void ApplyMapData(const MapData& data, CGlassDefectMap& map);

} // namespace glassmap
