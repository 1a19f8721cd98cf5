// The frame capture of glassmap on this platform: the control's last presented frame, as
// the platform's window manager keeps it.
#include "map_host.h"

#include <platform/capture.h>

namespace glassmap {

Frame MapHost::Capture() const {
    // The control's window has no children and presents opaque frames: they are read where
    // the window keeps them. Anything else is composed into an image.
    Frame frame;
    platform::capture::FrameView view;
    if (platform::capture::ViewWindowFrame(m_control->GetSafeHwnd(), view)) {
        frame.presented = true;
        frame.width = view.width;
        frame.height = view.height;
        frame.view = view.pixels;
        frame.shared = std::move(view.shared);
        return frame;
    }
    platform::capture::Image image;
    const platform::capture::CaptureResult result =
        platform::capture::CaptureWindow(m_control->GetSafeHwnd(), image);
    frame.presented = result == platform::capture::CaptureResult::Captured;
    frame.outOfMemory = result == platform::capture::CaptureResult::NoMemory;
    frame.width = image.width;
    frame.height = image.height;
    frame.pixels = std::move(image.pixels);
    return frame;
}

} // namespace glassmap
