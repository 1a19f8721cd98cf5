// glassmap --view on Windows: the host window with the control, its status line under the
// map and the help over it, run by a message loop until Esc, closing the window, or the
// frames asked for with --frames.
#pragma once

#include "defect_files.h"
#include "options.h"

namespace glassmap {

// Returns the exit status: 0, or 1 when the windows cannot be made.
int RunWin32LiveWindow(const Options& options, const MapData& data);

} // namespace glassmap
