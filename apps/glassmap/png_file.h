// Writing a captured frame as a PNG file, quickly and never half-written.
#pragma once

#include <cstdint>
#include <string>

namespace glassmap {

// Writes `width` x `height` pixels (row-major 0xAARRGGBB, opaque) as an 8-bit RGB PNG at
// `path`. The file is written to a temporary name in the same folder and renamed over
// `path` only once complete, so that `path` either keeps what it held or holds the whole
// new image. A device or pipe (/dev/stdout) is written in place, and through a symbolic
// link the file it names is replaced. On failure returns false with a one-line reason in
// `error` and leaves no temporary file behind.
bool WritePngFile(const std::string& path, int width, int height, const uint32_t* pixels,
                  std::string& error);

} // namespace glassmap
