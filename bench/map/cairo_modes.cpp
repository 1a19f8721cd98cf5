// The cairo floors of the whole-process figures: one scene's peak memory, and the host
// application's default run done directly with cairo, Pango and libpng.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "benches.h"
#include "cairo_scene.h"

namespace gdm_bench {
namespace {

// Writes an opaque premultiplied B8G8R8A8 frame as an 8-bit RGB PNG with the fastest
// compression, through a temporary file so that no half-written file is left.
bool WriteFramePng(cairo_surface_t* frame, const char* path) {
    const std::string temporary = std::string(path) + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::remove(temporary.c_str());
        return false;
    }
    const int w = cairo_image_surface_get_width(frame);
    const int h = cairo_image_surface_get_height(frame);
    const int stride = cairo_image_surface_get_stride(frame);
    const uint8_t* data = cairo_image_surface_get_data(frame);
    png_init_io(png, file);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        const uint32_t* src =
            reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            row[x * 3 + 0] = static_cast<uint8_t>(src[x] >> 16);
            row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    const bool closed = std::fclose(file) == 0;
    return closed && std::rename(temporary.c_str(), path) == 0;
}

} // namespace

long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

int RunCairoMemoryScene(const ClientSize& size, int cells) {
    CairoText text;
    const Glass glass;
    const std::vector<Cell> list = MakeCells(cells, glass);
    cairo_surface_t* frame = NewSurface(size.width, size.height);
    std::vector<uint8_t> presented;
    for (float zoom : {kZoomA, kZoomB}) {
        cairo_surface_t* glass4x = BuildGlassLayer(size, glass, zoom, text);
        cairo_surface_t* cell4x = BuildCellLayer(size, glass, list, zoom);
        cairo_surface_t* glass1x = DownscaleLayer(glass4x, size);
        cairo_surface_t* cell1x = DownscaleLayer(cell4x, size);
        ComposeFrame(frame, glass1x, cell1x, 0xFFFFFF);
        CopyFramePixels(frame, presented);
        // A view change drops the layers before the next build, as the control does.
        cairo_surface_destroy(glass1x);
        cairo_surface_destroy(cell1x);
        cairo_surface_destroy(glass4x);
        cairo_surface_destroy(cell4x);
    }
    cairo_surface_destroy(frame);
    std::printf("peak_kb=%ld\n", PeakResidentKb());
    return 0;
}

int RunCairoHostRun() {
    const ClientSize size{600, 400};
    CairoText text;
    const Glass glass;
    const std::vector<Cell> list = MakeCells(1, glass);
    cairo_surface_t* glass4x = BuildGlassLayer(size, glass, kZoomA, text);
    cairo_surface_t* cell4x = BuildCellLayer(size, glass, list, kZoomA);
    cairo_surface_t* glass1x = DownscaleLayer(glass4x, size);
    cairo_surface_t* cell1x = DownscaleLayer(cell4x, size);
    cairo_surface_t* frame = NewSurface(size.width, size.height);
    ComposeFrame(frame, glass1x, cell1x, 0xFFFFFF);
    const bool written = WriteFramePng(frame, "glassmap.png");
    if (written)
        std::printf("glassmap.png\n");
    cairo_surface_destroy(frame);
    cairo_surface_destroy(glass1x);
    cairo_surface_destroy(cell1x);
    cairo_surface_destroy(glass4x);
    cairo_surface_destroy(cell4x);
    std::printf("peak_kb=%ld\n", PeakResidentKb());
    return written ? 0 : 1;
}

} // namespace gdm_bench
