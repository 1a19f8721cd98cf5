// PNG files of images: the one PNG encoder of the project (hosts write their frames with it,
// tests their failure images), and the reader of reference images.
#include <platform/capture.h>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace platform::capture {

namespace {

// Frames are flat colour with long runs, so the fastest settings cost little in size:
// zlib level 1 with the "sub" filter writes a 600 x 400 frame in about a millisecond and
// stays within a few kilobytes of the best compression.
constexpr int kZlibLevel = 1;

struct FileCloser {
    void operator()(FILE* f) const {
        if (f)
            std::fclose(f);
    }
};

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

bool LittleEndian() {
    const uint32_t probe = 1;
    return *reinterpret_cast<const unsigned char*>(&probe) == 1;
}

// Everything libpng touches lives here, outside any object with a destructor, because a
// libpng error leaves this function by longjmp.
bool Encode(FILE* file, int width, int height, const uint32_t* pixels, PngChannels channels,
            PngError& error) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(error.jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const bool alpha = channels == PngChannels::Rgba;
    png_init_io(png, file);
    png_set_compression_level(png, kZlibLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // A 0xAARRGGBB word is the bytes B, G, R, A in little-endian memory and A, R, G, B in
    // big-endian memory: libpng reorders them and drops the alpha byte itself, so rows go
    // out without a copy.
    if (LittleEndian()) {
        png_set_bgr(png);
        if (!alpha)
            png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else if (alpha) {
        png_set_swap_alpha(png);
    } else {
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    for (int y = 0; y < height; ++y)
        png_write_row(png,
                      reinterpret_cast<png_const_bytep>(pixels + static_cast<size_t>(y) * width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool EncodePng(std::FILE* file, int width, int height, const uint32_t* pixels, PngChannels channels,
               std::string* error) {
    static_assert(sizeof(uint32_t) == 4, "pixels are 32-bit words");
    PngError pngError;
    if (file && pixels && Encode(file, width, height, pixels, channels, pngError))
        return true;
    if (error)
        *error = pngError.message[0] ? pngError.message : "PNG encoding failed";
    return false;
}

bool WritePng(const Image& image, const char* path) {
    if (!path || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height)
        return false;
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const bool encoded =
        EncodePng(file, image.width, image.height, image.pixels.data(), PngChannels::Rgba);
    const bool written = !std::ferror(file);
    return std::fclose(file) == 0 && encoded && written;
}

bool ReadPng(const char* path, Image& image) {
    if (!path)
        return false;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file)
        return false;
    png_byte header[8];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header ||
        png_sig_cmp(header, 0, sizeof header))
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Declared before setjmp, so that a jump back from an error leaves no object half-made.
    Image result;
    std::vector<png_byte> pixels;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_set_sig_bytes(png, sizeof header);
    png_read_info(png, info);
    // Every colour type and depth comes out as 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    result.width = static_cast<int>(png_get_image_width(png, info));
    result.height = static_cast<int>(png_get_image_height(png, info));
    if (png_get_rowbytes(png, info) != static_cast<size_t>(result.width) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    pixels.resize(static_cast<size_t>(result.width) * result.height * 4);
    rows.resize(static_cast<size_t>(result.height));
    for (int y = 0; y < result.height; ++y)
        rows[static_cast<size_t>(y)] = pixels.data() + static_cast<size_t>(y) * result.width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    result.pixels.resize(static_cast<size_t>(result.width) * result.height);
    for (size_t i = 0; i < result.pixels.size(); ++i) {
        const png_byte* p = &pixels[i * 4];
        result.pixels[i] =
            (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    image = std::move(result);
    return true;
}

} // namespace platform::capture
