// The frame capture of glassmap on this platform: the control's last presented frame, as
// the platform's window manager keeps it.
#include "map_host.h"

#include <platform/capture.h>

namespace glassmap {

Frame MapHost::Capture() const {
    platform::capture::Image image;
    const platform::capture::CaptureResult result =
        platform::capture::CaptureWindow(m_control->GetSafeHwnd(), image);
    Frame frame;
    frame.presented = result == platform::capture::CaptureResult::Captured;
    frame.outOfMemory = result == platform::capture::CaptureResult::NoMemory;
    frame.width = image.width;
    frame.height = image.height;
    frame.pixels = std::move(image.pixels);
    return frame;
}

} // namespace glassmap
