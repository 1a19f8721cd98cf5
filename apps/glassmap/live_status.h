// What glassmap's live views (SDL on Linux, the Win32 window on Windows) share: the status
// line's text and the help's lines, from the control's own state and notifications.
#pragma once

#include <GlassDefectMap.h>

#include <optional>
#include <string>
#include <vector>

namespace glassmap {

// The keys and gestures of the live view, one per line, as the help shows them.
std::vector<std::string> LiveHelpLines();

// The status line: the glass position of the client pixel `client` (when known), the class
// name, id and size of defect `hover` (when it is one), the zoom and the selection's size.
std::string LiveStatusLine(const CGlassDefectMap& map, const std::optional<CPoint>& client,
                           int hover);

// The reactions both views have to a notification: the defect under the pointer is ringed,
// a clicked defect printed to standard output.
void ReactToMapNotify(CGlassDefectMap& map, UINT code, const NMGLASSDEFECTMAP& nm);

} // namespace glassmap
