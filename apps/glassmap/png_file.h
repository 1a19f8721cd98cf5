// Writing a captured frame as a PNG file (or a text file), quickly and never half-written.
#pragma once

#include <cstdint>
#include <string>

namespace glassmap {

// The output name that stands for standard output (a file named "-" is "./-").
inline bool NamesStandardOutput(const std::string& path) {
    return path == "-";
}

// Writes `width` x `height` pixels (row-major 0xAARRGGBB, opaque) as an 8-bit RGB PNG at
// `path`, or to standard output for "-". A file is written to a temporary file with a
// short name of its own in the same folder (created exclusively, with the mode 0666 less
// the umask), flushed to the disk and renamed over `path` only once complete, so that
// `path` either keeps what it held or holds the whole new image; any signal that ends the
// process by default during the write removes the temporary file before the process ends,
// and a file size limit fails the write. An existing file whose mode forbids writing is
// refused. A device or pipe
// (/dev/stdout) is written in place, and through symbolic links the file the last one
// names is replaced; a loop of links is an error. On failure returns false with a
// one-line reason in `error` and leaves no temporary file behind.
bool WritePngFile(const std::string& path, int width, int height, const uint32_t* pixels,
                  std::string& error);

// Writes `text` to `path` in the same way.
bool WriteTextFile(const std::string& path, const std::string& text, std::string& error);

} // namespace glassmap
