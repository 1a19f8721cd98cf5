// Writing a frame to a file on Windows: a PNG through the imaging component (WIC), or,
// when the name ends in .bmp, a 32-bit BMP written directly.
#pragma once

#include <string>

#include "map_host.h"

namespace glassmap {

// Writes `frame` to `path` by way of a temporary file next to it, renamed into place once
// complete, so that a failure never leaves a half-written file. COM must be initialised
// on the calling thread. On failure returns false with a one-line reason.
bool WriteImageFile(const std::string& path, const Frame& frame, std::string& error);

} // namespace glassmap
