// glassmap --view runs from a module of its own (glassmap-view.so), loaded only when the
// live window is asked for: a PNG run never loads SDL and the libraries it brings (sound,
// X11, Wayland, D-Bus), which took a fifth of its start.
#pragma once

#include "defect_files.h"
#include "options.h"

namespace glassmap {

// glassmap's exit status when the live window could not be opened: no display (neither
// DISPLAY nor WAYLAND_DISPLAY, nor a driver named by SDL_VIDEODRIVER), SDL failed to start
// or to make the window, or the module that holds the live window could not be loaded.
constexpr int kExitNoLiveWindow = 3;

// The module's file name, and its one entry: extern "C", found by this name.
constexpr const char kViewModule[] = "glassmap-view.so";
constexpr const char kViewEntry[] = "glassmap_run_live_window";
using ViewEntry = int (*)(const Options* options, const MapData* data);

// Loads the module (next to the program, as built, or where it is installed: see
// view_loader.cpp) and runs the live window from it; returns its exit status, or
// kExitNoLiveWindow with the reason on standard error when the module cannot be loaded.
int RunLiveWindowFromModule(const Options& options, const MapData& data);

} // namespace glassmap
