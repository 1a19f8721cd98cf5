// PNG files of captured images, written for speed (fast compression, no filter search),
// since tests write them on failures and reference images are small.
#include <platform/testing.h>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace platform::testing {

namespace {

// Closes the file on every return path. Both functions destroy their libpng structs explicitly
// before returning, so the stream outlives the structs that use it.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f)
            std::fclose(f);
    }
};

} // namespace

bool WritePng(const Image& image, const char* path) {
    // Checked before the file is opened, so a rejected image leaves any file already at the path
    // untouched. The product is taken in size_t because 50000 x 50000 would overflow an int.
    if (!path || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height)
        return false;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "wb"));
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null info covers both failures: no write struct, or a write struct without its info. The
    // destroy call accepts a null png.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Allocated before setjmp: a jump out of libpng runs no destructors, but a vector that already
    // exists here is freed by the normal return.
    std::vector<png_byte> row(static_cast<size_t>(image.width) * 4);
    // With no error handlers given, libpng reports a failure by jumping back here with a nonzero
    // value, which is why the calls below have no result checks.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            uint32_t px = image.at(x, y);
            png_byte* p = &row[static_cast<size_t>(x) * 4];
            // A pixel holds alpha in its top byte, then red, green and blue, while PNG wants the
            // bytes as R, G, B, A: 0x80FF4020 is written as FF 40 20 80.
            p[0] = static_cast<png_byte>(px >> 16);
            p[1] = static_cast<png_byte>(px >> 8);
            p[2] = static_cast<png_byte>(px);
            p[3] = static_cast<png_byte>(px >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool ReadPng(const char* path, Image& image) {
    if (!path)
        return false;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file)
        return false;
    png_byte header[8];
    // Reading the signature moves the file on by 8 bytes, which libpng must be told about through
    // png_set_sig_bytes below.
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
    // Opaque alpha goes after blue only where the file has no alpha of its own.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Must follow all the conversions requested above, so that the row size checked next is that
    // of the converted rows.
    png_read_update_info(png, info);
    result.width = static_cast<int>(png_get_image_width(png, info));
    result.height = static_cast<int>(png_get_image_height(png, info));
    // The rows are laid out 4 bytes per pixel, so any other row size would make libpng write
    // across row bounds.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(result.width) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    pixels.resize(static_cast<size_t>(result.width) * result.height * 4);
    rows.resize(static_cast<size_t>(result.height));
    for (int y = 0; y < result.height; ++y)
        rows[static_cast<size_t>(y)] = pixels.data() + static_cast<size_t>(y) * result.width * 4;
    // Takes all the row pointers at once, since an interlaced file visits the rows in several
    // passes.
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    result.pixels.resize(static_cast<size_t>(result.width) * result.height);
    for (size_t i = 0; i < result.pixels.size(); ++i) {
        const png_byte* p = &pixels[i * 4];
        // The inverse of the packing in WritePng: FF 40 20 80 gives 0x80FF4020. The casts come
        // before the shifts because an alpha of 128 or more shifted by 24 does not fit an int.
        result.pixels[i] =
            (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    // The caller's image is assigned only here, so every failure leaves it as it was.
    image = std::move(result);
    return true;
}

} // namespace platform::testing
