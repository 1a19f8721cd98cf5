/* gdm_host_floor: the floor of glassmap's default run as a whole process. A plain C program
 * that draws the same picture (the default plate at zoom 0.9 in a 600 x 400 client: plate,
 * grid lines, ticks, upright 12 DIP labels beside the ticks, the corner mark, the default
 * cell, the one-pixel frame) with cairo and Pango straight into the 600 x 400 frame, with
 * cairo's own antialiasing, and writes it as glassmap does: an 8-bit RGB PNG (zlib level 1,
 * the "sub" filter) into a temporary file, flushed to the disk, then renamed to
 * glassmap.png in the current folder, whose entry is flushed too. It links only cairo, Pango and
 * libpng. */
#include <cairo.h>
#include <pango/pangocairo.h>
#include <png.h>

#include <fcntl.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

enum { kWidth = 600, kHeight = 400 };

/* The control's default glass record and cell. */
static const double kGlassW = 1500, kGlassH = 1300, kPitch = 300, kZoom = 0.9;
static const double kCell[4] = {100, 100, 400, 400};

static void Color(cairo_t* cr, uint32_t rgb, double alpha) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                          (rgb & 0xFF) / 255.0, alpha);
}

/* One upright label in client pixels: centred on x (align 0) or ending at x (align 1). */
static void Label(cairo_t* cr, PangoLayout* layout, const char* text, double x, double y,
                  int align) {
    int w = 0, h = 0;
    pango_layout_set_text(layout, text, -1);
    pango_layout_get_size(layout, &w, &h);
    const double width = (double)w / PANGO_SCALE, height = (double)h / PANGO_SCALE;
    cairo_move_to(cr, align ? x - width : x - width / 2, align ? y - height / 2 : y - height);
    pango_cairo_show_layout(cr, layout);
}

static void Draw(cairo_surface_t* frame) {
    cairo_t* cr = cairo_create(frame);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    /* The view that fits the plate, as the control computes it. */
    const double fit = fmin(kWidth / kGlassW, kHeight / kGlassH);
    const double s = kZoom * fit;
    const double tx = (kWidth - s * kGlassW) / 2, ty = (kHeight - s * kGlassH) / 2;
    cairo_translate(cr, tx, ty);
    cairo_scale(cr, s, s);
    const double px = 1 / s; /* one pixel in glass units */

    Color(cr, 0xC0C0C0, 1);
    cairo_rectangle(cr, 0, 0, kGlassW, kGlassH);
    cairo_fill(cr);
    Color(cr, 0x969696, 1);
    cairo_set_line_width(cr, px);
    cairo_rectangle(cr, 0, 0, kGlassW, kGlassH);
    cairo_stroke(cr);
    for (double x = 0; x <= kGlassW; x += kPitch) {
        if (x == 0)
            cairo_set_source_rgb(cr, 0, 0, 0);
        else
            Color(cr, 0x969696, 1);
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, kGlassH);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, -5 * px);
        cairo_stroke(cr);
    }
    for (double y = 0; y <= kGlassH; y += kPitch) {
        if (y == 0)
            cairo_set_source_rgb(cr, 0, 0, 0);
        else
            Color(cr, 0x969696, 1);
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, kGlassW, y);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, -5 * px, y);
        cairo_stroke(cr);
    }
    /* The corner mark at the bottom-right corner, legs of 10 pixels. */
    Color(cr, 0xC00000, 1);
    cairo_move_to(cr, kGlassW, kGlassH);
    cairo_line_to(cr, kGlassW - 10 * px, kGlassH);
    cairo_line_to(cr, kGlassW, kGlassH - 10 * px);
    cairo_close_path(cr);
    cairo_fill(cr);
    /* The default cell. */
    Color(cr, 0xD2D237, 1);
    cairo_rectangle(cr, kCell[0], kCell[1], kCell[2] - kCell[0], kCell[3] - kCell[1]);
    cairo_fill(cr);
    Color(cr, 0x969696, 1);
    cairo_rectangle(cr, kCell[0], kCell[1], kCell[2] - kCell[0], kCell[3] - kCell[1]);
    cairo_stroke(cr);

    /* Labels in client pixels: one Pango layout, one font, unhinted like the control's. */
    cairo_identity_matrix(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Calibri");
    pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    char text[16];
    for (double x = 0; x <= kGlassW; x += kPitch) {
        snprintf(text, sizeof text, "%d", (int)x);
        Label(cr, layout, text, tx + s * x, ty - 7, 0);
    }
    for (double y = 0; y <= kGlassH; y += kPitch) {
        snprintf(text, sizeof text, "%d", (int)y);
        Label(cr, layout, text, tx - 7, ty + s * y, 1);
    }
    pango_font_description_free(font);
    g_object_unref(layout);

    cairo_set_source_rgb(cr, 60 / 255.0, 60 / 255.0, 60 / 255.0);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0, 0, kWidth, kHeight);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(frame);
}

/* The frame as an RGB PNG into `file`; 0 on success. */
static int Encode(cairo_surface_t* frame, FILE* file) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    static png_byte row[kWidth * 3];
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    const unsigned char* data = cairo_image_surface_get_data(frame);
    const int stride = cairo_image_surface_get_stride(frame);
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < kHeight; ++y) {
        const uint32_t* src = (const uint32_t*)(data + (size_t)y * stride);
        for (int x = 0; x < kWidth; ++x) {
            row[x * 3 + 0] = (png_byte)(src[x] >> 16);
            row[x * 3 + 1] = (png_byte)(src[x] >> 8);
            row[x * 3 + 2] = (png_byte)src[x];
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 0;
}

int main(void) {
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    Draw(frame);
    FILE* file = fopen("glassmap.png.tmp", "wb");
    int failed = !file || Encode(frame, file) != 0 || fflush(file) != 0 || fsync(fileno(file));
    if (file && fclose(file) != 0)
        failed = 1;
    if (!failed && rename("glassmap.png.tmp", "glassmap.png") != 0)
        failed = 1;
    const int folder = failed ? -1 : open(".", O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    cairo_surface_destroy(frame);
    if (failed) {
        remove("glassmap.png.tmp");
        fputs("gdm_host_floor: cannot write glassmap.png\n", stderr);
        return 1;
    }
    puts("glassmap.png");
    return 0;
}
