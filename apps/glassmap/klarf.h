// Reading inspection results in the KLARF text format, both its forms: the flat one of
// version 1.2 (statements such as "DiePitch 5000 5000;", a DefectRecordSpec naming the
// columns of the DefectList that follows) and the nested record form of version 1.8
// (Record ... { Field ... ; List DefectList { Columns ... Data ... } }).
//
// What glassmap takes from a file:
//   - the plate: SampleSize, in millimetres ("SampleSize 1 200": a round sample of 200 mm
//     shown as a 200 x 200 plate; "SampleSize 1 1850 1500": 1850 x 1500);
//   - the cells: one per die of SampleTestPlan (its XINDEX, YINDEX), each a rectangle of
//     DiePitch from DieOrigin, in the style of the control's default cell;
//   - the classes' names: ClassLookup (a class number, then its name in quotes);
//   - the defects: DefectList, by the columns DefectRecordSpec names: XREL, YREL (required)
//     from the corner of the die XINDEX, YINDEX (default 0), XSIZE, YSIZE (default 0, a
//     point), DEFECTID (default the record's number), CLASSNUMBER (default 0).
// A defect stands at SampleCenterLocation + DieOrigin + index x DiePitch + (XREL, YREL),
// each a pair in micrometres (SampleCenterLocation and DieOrigin default to 0), given to
// the control in millimetres, from the plate's origin corner. The file's y axis points up
// from that corner: --origin 2 shows it as inspection tools draw it.
//
// Anything else in the file is skipped. A malformed file is refused with one line naming
// the file, the line and the statement or defect record at fault.
#pragma once

#include <GlassDefectMap.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "defect_files.h"

namespace glassmap {

struct KlarfPlate {
    std::optional<std::pair<float, float>> size; // the plate, width and height in mm
    std::vector<CDrawData> cells;                // the dies of the test plan
    std::vector<ClassStyle> classes;             // the class names the file gives
    std::vector<CDrawData_Defect> defects;
};

bool ParseKlarf(const std::string& path, const std::string& text, KlarfPlate& plate,
                std::string& error);
bool LoadKlarf(const std::string& path, KlarfPlate& plate, std::string& error);

} // namespace glassmap
