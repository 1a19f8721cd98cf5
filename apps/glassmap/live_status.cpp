// The live views' status line, help and reactions to the control's notifications.
#include "live_status.h"

#include <cstdio>
#include <vector>

namespace glassmap {

// LiveView::LayOutPanels works out the help panel's height from the number of lines returned here,
// so a line can be added without touching the layout. The keys named must match the cases in
// LiveView::HandleEvent.
std::vector<std::string> LiveHelpLines() {
    return {
        "Wheel: zoom at the pointer",
        "Left drag: pan",
        "Right drag: zoom to the rectangle",
        "Double click: zoom in twice at the pointer",
        "Click: select the defect (Shift adds or removes)",
        "Ctrl + left drag: select the defects in the rectangle",
        "Arrows: pan    + and -: zoom    Home: reset",
        "f: fit the plate    r: reset    0 to 3: origin corner",
        "l: legend    d: density    s: save the view as PNG",
        "?: this help    Esc: quit",
    };
}

std::string LiveStatusLine(const CGlassDefectMap& map, const std::optional<CPoint>& client,
                           int hover) {
    std::string line;
    char text[200];
    // The glass point at the pixel's centre, under the view the control draws.
    D2D1_POINT_2F glass;
    // Without a pointer position, or when ClientToGlass fails, this part is left out and the line
    // starts with the separator of the next one.
    if (client && map.ClientToGlass(*client, glass)) {
        std::snprintf(text, sizeof text, "x %.1f  y %.1f", glass.x, glass.y);
        line += text;
    }
    // A negative index means no defect; it must be tested before the cast, which would turn -1
    // into a huge size_t.
    if (const CDrawData_Defect* d =
            hover >= 0 ? map.GetDefect(static_cast<size_t>(hover)) : nullptr) {
        CDrawData_DefectClass style;
        map.GetDefectClass(d->m_nClass, style);
        // A class with an empty name is shown by its number, so class 7 reads "Class 7".
        const std::string name = style.m_strName.IsEmpty()
                                     ? "Class " + std::to_string(d->m_nClass)
                                     : std::string(static_cast<LPCSTR>(style.m_strName));
        // snprintf cuts the text at 199 characters, so a long class name can push out the id and
        // size but not overrun the buffer.
        std::snprintf(text, sizeof text, "  |  %s  id %d  size %g x %g", name.c_str(), d->m_nID,
                      d->m_szSize.width, d->m_szSize.height);
        line += text;
    }
    std::snprintf(text, sizeof text, "  |  zoom %.4g", map.GetMapZoomLevel());
    line += text;
    std::vector<size_t> selected;
    if (map.GetSelectedDefects(selected) > 0) {
        std::snprintf(text, sizeof text, "  |  %zu selected", selected.size());
        line += text;
    }
    line += "  |  ? help";
    return line;
}

void ReactToMapNotify(CGlassDefectMap& map, UINT code, const NMGLASSDEFECTMAP& nm) {
    if (code == GDMN_HOVER) {
        // The index goes on unchecked, negative values included, unlike the click below, which
        // needs a real defect to print.
        map.SetHighlightDefect(nm.nDefect);
    } else if (code == GDMN_CLICK && nm.nDefect >= 0) {
        if (const CDrawData_Defect* d = map.GetDefect(static_cast<size_t>(nm.nDefect))) {
            std::printf("defect %d: id %d, class %u, at (%g, %g), size (%g, %g)\n", nm.nDefect,
                        d->m_nID, d->m_nClass, d->m_ptPos.x, d->m_ptPos.y, d->m_szSize.width,
                        d->m_szSize.height);
            // Output to a pipe is usually buffered in blocks; flushing lets a reader see each
            // click at once.
            std::fflush(stdout);
        }
    }
}

} // namespace glassmap
