// Defect class styles: the built-in palette and the values drawn.
#include "defects/defect_style.h"

#include <algorithm>
#include <cmath>

namespace {

// Twelve colours that stay apart from each other and stand out on the default plate
// (0xC0C0C0) and cell (0xD2D237) fills: each has a contrast ratio of at least 3.3 to both
// (by the relative luminance of sRGB), which only dark colours reach on such light fills.
// Deepened hues of the colour-blind-safe set of Okabe and Ito, black, and colours of Paul
// Tol's muted scheme; no yellow, orange or sky blue, which vanish on those fills.
const UINT kPalette[] = {0xA33B00, 0x005A9C, 0x00704F, 0x6A3D9A, 0x8A5300, 0x555555,
                         0x000000, 0x882255, 0x1F6E66, 0x332288, 0x5C5C14, 0xB8006E};
const size_t kPaletteSize = sizeof(kPalette) / sizeof(kPalette[0]);

const FLOAT kDefaultMarkSize = 5.0f;

} // namespace

const CDrawData_DefectClass* FindDefectClass(const DefectClassList& classes, UINT nClass) {
    DefectClassList::const_iterator it = classes.find(nClass);
    return it != classes.end() ? &it->second : NULL;
}

CDrawData_DefectClass DefaultDefectClass(UINT nClass) {
    CDrawData_DefectClass style;
    style.m_nColor = kPalette[nClass % kPaletteSize];
    style.m_fOpacity = 1.0f;
    style.m_nShape = kShapeSquare;
    style.m_fMarkSize = kDefaultMarkSize;
    style.m_bVisible = TRUE;
    return style;
}

DefectStyle ResolveDefectStyle(const DefectClassList& classes, UINT nClass) {
    const CDrawData_DefectClass* pStyle = FindDefectClass(classes, nClass);
    DefectStyle style;
    // Hit-tests resolve a style per candidate: the built-in one is made without a record.
    if (pStyle == NULL) {
        style.nColor = kPalette[nClass % kPaletteSize];
        style.fOpacity = 1.0f;
        style.nShape = kShapeSquare;
        style.fMarkSize = kDefaultMarkSize;
        style.bVisible = true;
        return style;
    }
    style.nColor = pStyle->m_nColor & 0xFFFFFF;
    const FLOAT fOpacity = pStyle->m_fOpacity;
    style.fOpacity = std::isnan(fOpacity) ? 1.0f : (std::min)(1.0f, (std::max)(0.0f, fOpacity));
    style.nShape = (pStyle->m_nShape >= kShapeSquare && pStyle->m_nShape <= kShapeTriangle)
                       ? pStyle->m_nShape
                       : kShapeSquare;
    // Sizes are kept to quarter pixels, the steps the mark sprites are made in, so that the
    // hit-tests measure the mark as drawn.
    const FLOAT fSize = pStyle->m_fMarkSize;
    style.fMarkSize = std::isnan(fSize) ? kDefaultMarkSize
                                        : (std::min)(static_cast<FLOAT>(GDM_MAX_MARK_SIZE),
                                                     (std::max)(1.0f, fSize));
    style.fMarkSize = std::floor(style.fMarkSize * 4.0f + 0.5f) * 0.25f;
    style.bVisible = pStyle->m_bVisible != FALSE;
    return style;
}
