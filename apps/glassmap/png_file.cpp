#include "png_file.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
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

// Writes the whole image to an open file; on failure returns false with the reason.
bool WriteTo(FILE* file, int width, int height, const uint32_t* pixels, std::string& reason) {
    PngError pngError;
    bool encoded = Encode(file, width, height, pixels, pngError);
    int writeErrno = std::ferror(file) ? errno : 0;
    bool closed = std::fclose(file) == 0;
    if (!closed && writeErrno == 0)
        writeErrno = errno;
    if (encoded && closed && writeErrno == 0)
        return true;
    reason = writeErrno            ? std::strerror(writeErrno)
             : pngError.message[0] ? pngError.message
                                   : "PNG encoding failed";
    return false;
}

// The file a symbolic link names, also when it does not exist yet: resolved in full when
// it exists, otherwise the link's own text, taken relative to the link's folder.
std::string LinkTarget(const std::string& path) {
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        std::string target = resolved;
        std::free(resolved);
        return target;
    }
    char text[4096];
    ssize_t n = readlink(path.c_str(), text, sizeof text - 1);
    if (n <= 0)
        return path;
    std::string target(text, static_cast<size_t>(n));
    size_t slash = path.find_last_of('/');
    if (target[0] != '/' && slash != std::string::npos)
        target = path.substr(0, slash + 1) + target;
    return target;
}

} // namespace

bool WritePngFile(const std::string& path, int width, int height, const uint32_t* pixels,
                  std::string& error) {
    static_assert(sizeof(uint32_t) == 4, "pixels are 32-bit words");
    auto fail = [&](const std::string& reason) {
        error = "cannot write '" + path + "': " + reason;
        return false;
    };

    // What is there already decides how to write. A folder is never replaced. A device or
    // a pipe (/dev/stdout, a FIFO) is written in place, since renaming over it would replace
    // the node itself. A symbolic link keeps pointing where it did: the file it names is
    // the one replaced.
    std::string target = path;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return fail(std::strerror(EISDIR));
        if (!S_ISREG(info.st_mode)) {
            FILE* file = std::fopen(path.c_str(), "wb");
            if (!file)
                return fail(std::strerror(errno));
            std::string reason;
            return WriteTo(file, width, height, pixels, reason) || fail(reason);
        }
    }
    struct stat link;
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        target = LinkTarget(path);

    // Everything else goes to a temporary file in the same folder, renamed over the target
    // once complete.
    const std::string temporary = TemporaryPathFor(target);
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return fail(std::strerror(errno));
    std::string reason;
    if (!WriteTo(file, width, height, pixels, reason)) {
        std::remove(temporary.c_str());
        return fail(reason);
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        int renameErrno = errno;
        std::remove(temporary.c_str());
        return fail(std::strerror(renameErrno));
    }
    return true;
}

} // namespace glassmap
