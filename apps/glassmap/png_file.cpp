#include "png_file.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace glassmap {
namespace {

// The map is flat colour with long runs, so the fastest settings cost little in size:
// zlib level 1 with the "sub" filter writes a 600 x 400 frame in about a millisecond and
// stays within a few kilobytes of the best compression.
constexpr int kZlibLevel = 1;

std::string TemporaryPathFor(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".tmp" + std::to_string(static_cast<long>(getpid()));
}

struct PngError {
    std::jmp_buf jump;
    char message[256] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(error->message, sizeof error->message, "%s", message);
    std::longjmp(error->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Everything libpng touches lives here, outside any object with a destructor, because a
// libpng error leaves this function by longjmp.
bool Encode(FILE* file, int width, int height, const uint32_t* pixels, PngError& error) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(error.jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, kZlibLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // A 0xAARRGGBB word in little-endian memory is the bytes B, G, R, A: libpng swaps the
    // colour order and drops the fourth byte itself, so rows go out without a copy.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < height; ++y)
        png_write_row(png,
                      reinterpret_cast<png_const_bytep>(pixels + static_cast<size_t>(y) * width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool WritePngFile(const std::string& path, int width, int height, const uint32_t* pixels,
                  std::string& error) {
    static_assert(sizeof(uint32_t) == 4, "pixels are 32-bit words");
    const std::string temporary = TemporaryPathFor(path);
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    PngError pngError;
    bool encoded = Encode(file, width, height, pixels, pngError);
    int writeErrno = std::ferror(file) ? errno : 0;
    bool closed = std::fclose(file) == 0;
    if (!closed && writeErrno == 0)
        writeErrno = errno;
    if (!encoded || !closed || writeErrno != 0) {
        std::remove(temporary.c_str());
        error = "cannot write '" + path + "': " +
                (writeErrno            ? std::strerror(writeErrno)
                 : pngError.message[0] ? pngError.message
                                       : "PNG encoding failed");
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        int renameErrno = errno;
        std::remove(temporary.c_str());
        error = "cannot write '" + path + "': " + std::strerror(renameErrno);
        return false;
    }
    return true;
}

} // namespace glassmap
