// The entry of glassmap-view.so, the module that holds glassmap's live window.
#include "live_view.h"
#include "view_module.h"

extern "C" __attribute__((visibility("default"))) int
glassmap_run_live_window(const glassmap::Options* options, const glassmap::MapData* data) {
    return glassmap::RunLiveWindow(*options, *data);
}
