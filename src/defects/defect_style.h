// The defect classes' styles as the drawing and the hit-tests use them: the host's styles
// by class number, the built-in palette, and every value brought into its range.
#pragma once

#include "GlassDefectMap.h"

#include <map>
#include <utility>
#include <vector>

// By class number. A map, so that setting a class costs the logarithm of their number in
// any order: a sorted array took a shift of every class after the new one, quadratic for
// classes set in descending order.
typedef std::map<UINT, CDrawData_DefectClass> DefectClassList;
// The number of usable defects of each class present, by class number.
typedef std::vector<std::pair<UINT, size_t>> DefectClassCountList;

// Mark shapes (CDrawData_DefectClass::m_nShape).
enum DefectShape {
    kShapeSquare = 0,
    kShapeCircle = 1,
    kShapeCross = 2,
    kShapeDiamond = 3,
    kShapeTriangle = 4,
};

// A class's style with every value in its range: what is drawn and hit.
struct DefectStyle {
    UINT nColor;     // 0xRRGGBB, bits 24 to 31 cleared
    FLOAT fOpacity;  // 0 to 1
    int nShape;      // one of DefectShape
    FLOAT fMarkSize; // 1 to GDM_MAX_MARK_SIZE pixels
    bool bVisible;
};

// The host's style of a class, or null when it set none.
const CDrawData_DefectClass* FindDefectClass(const DefectClassList& classes, UINT nClass);

// The built-in style of a class that has none: a palette colour and a 5-pixel square.
CDrawData_DefectClass DefaultDefectClass(UINT nClass);

// The style a class is drawn in.
DefectStyle ResolveDefectStyle(const DefectClassList& classes, UINT nClass);
