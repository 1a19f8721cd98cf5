// Coverage masks of single glyphs, cached, and the drawing of a layout's glyphs from them.
//
// Filling the outlines of every label is what made text expensive: the ruler of a plate map
// draws a thousand short labels of the same few digits at the same size. Each glyph is
// therefore rasterised once per font, size, transform and sub-pixel position, by the same
// cairo path fill that would draw it directly (unhinted outline, nonzero rule, grey
// antialiasing), and the coverage of a label is the saturating sum of its glyphs' masks,
// composited onto the target in one call. Glyph positions are kept to a quarter pixel in
// both directions, so that a label lands within an eighth of a device pixel of where its
// outlines would; cairo's own glyph cache would round every glyph to a whole pixel.
#include "dwrite/dwrite_private.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace platform::dwrite {

namespace {

// Sub-pixel positions per device pixel in each direction.
constexpr int kPhases = 4;
// The cache is emptied when its masks exceed this many bytes: a few thousand glyphs at the
// sizes labels have, far more than the digits of every zoom level a session shows.
constexpr size_t kMaxCacheBytes = size_t(32) << 20;
// A label whose masks would cover more device pixels than this is filled as outlines: the
// summing buffer stays small, and such text is rare and slow to draw anyway.
constexpr double kMaxLabelPixels = 4.0 * 1024 * 1024;
// Device coordinates beyond this are not quantised into ints; such glyphs, far outside any
// surface, go the outline way.
constexpr double kMaxDevice = 1 << 28;

uint64_t Bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

struct MaskKey {
    cairo_font_face_t* face;
    double font[4];   // the font matrix without translation
    double device[4]; // the user-to-device matrix without translation
    unsigned long glyph;
    int phaseX, phaseY;

    bool operator==(const MaskKey& o) const {
        return face == o.face && std::memcmp(font, o.font, sizeof font) == 0 &&
               std::memcmp(device, o.device, sizeof device) == 0 && glyph == o.glyph &&
               phaseX == o.phaseX && phaseY == o.phaseY;
    }
};

struct MaskKeyHash {
    size_t operator()(const MaskKey& k) const {
        uint64_t h = reinterpret_cast<uintptr_t>(k.face);
        auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull + (h >> 29); };
        for (double d : k.font)
            mix(Bits(d));
        for (double d : k.device)
            mix(Bits(d));
        mix(k.glyph);
        mix(static_cast<uint64_t>(k.phaseX * kPhases + k.phaseY));
        return static_cast<size_t>(h);
    }
};

// One glyph's coverage, `width` x `height` bytes, whose top-left pixel lies at (x, y)
// relative to the whole device pixel that holds the glyph's quantised origin.
struct Mask {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint8_t> coverage;
};

// Glyph outlines are made on this surface; it is never drawn to. Unbounded, as cairo drops
// glyphs far outside a bounded target's extents even from paths.
cairo_surface_t* OutlineSurface() {
    static cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
    return surface;
}

// cairo's rasteriser takes the exact area of a pixel row that no edge starts or ends in, and
// samples the other rows at fifteen heights; the two differ by up to a fifteenth of a pixel's
// coverage. A label filled as one path has edges starting in nearly every row, one glyph
// alone often does not, and where the two methods meet a glyph and its mirror image differ.
// A zigzag down the empty left column of the mask, there and back along the same points,
// starts edges in every row and covers nothing, so every row is sampled as in a label.
void SampleEveryRow(cairo_t* cr, int height) {
    cairo_identity_matrix(cr);
    cairo_move_to(cr, 0.25, 0);
    for (int row = 0; row < height; ++row) {
        cairo_line_to(cr, 0.5, row + 0.5);
        cairo_line_to(cr, 0.25, row + 1.0);
    }
    for (int row = height - 1; row >= 0; --row) {
        cairo_line_to(cr, 0.5, row + 0.5);
        cairo_line_to(cr, 0.25, row);
    }
    cairo_close_path(cr);
}

class MaskCache {
public:
    // The mask of a glyph, rendered at the first request. Null when cairo cannot make it.
    const Mask* Find(const MaskKey& key, const cairo_matrix_t& fontMatrix,
                     const cairo_matrix_t& device) {
        auto it = m_masks.find(key);
        if (it != m_masks.end())
            return &it->second;
        Mask mask;
        if (!Render(key, fontMatrix, device, mask))
            return nullptr;
        m_bytes += mask.coverage.size() + sizeof(Mask) + sizeof(MaskKey);
        // The entry keeps its face alive, so that a face freed and another made at the same
        // address can never find this one's glyphs.
        cairo_font_face_reference(key.face);
        return &m_masks.emplace(key, std::move(mask)).first->second;
    }

    // Called before a label looks up its glyphs, never between, so that the masks a label
    // holds stay valid until it is drawn.
    void Trim() {
        if (m_bytes > kMaxCacheBytes)
            Clear();
    }

private:
    void Clear() {
        for (auto& entry : m_masks)
            cairo_font_face_destroy(entry.first.face);
        m_masks.clear();
        m_bytes = 0;
    }

    // The outline is taken at a uniform scale, the larger of the transform's two axis
    // scales, and mapped through the rest of the transform as a path: FreeType's outlines
    // under a mirroring or skewing matrix are not exactly the mapped upright ones, and the
    // glyphs must mirror exactly with the view.
    static bool Render(const MaskKey& key, const cairo_matrix_t& fontMatrix,
                       const cairo_matrix_t& device, Mask& mask) {
        const double scale =
            std::max(std::hypot(device.xx, device.yx), std::hypot(device.xy, device.yy));
        cairo_t* outline = cairo_create(OutlineSurface());
        cairo_scale(outline, scale, scale);
        cairo_set_font_face(outline, key.face);
        cairo_set_font_matrix(outline, &fontMatrix);
        cairo_set_font_options(outline, GlyphFontOptions());
        const cairo_glyph_t glyph{key.glyph, 0, 0};
        cairo_glyph_path(outline, &glyph, 1);
        cairo_path_t* path = cairo_copy_path(outline);
        cairo_destroy(outline);
        if (path->status != CAIRO_STATUS_SUCCESS) {
            cairo_path_destroy(path);
            return false;
        }
        // The box of the points on the device (the control points of a curve bound it),
        // with a pixel of margin for the antialiased edges.
        const double fx = double(key.phaseX) / kPhases, fy = double(key.phaseY) / kPhases;
        double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
        for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
            const cairo_path_data_t& head = path->data[i];
            for (int p = 1; p < head.header.length; ++p) {
                double x = path->data[i + p].point.x, y = path->data[i + p].point.y;
                cairo_matrix_transform_distance(&device, &x, &y);
                x0 = std::min(x0, x + fx);
                y0 = std::min(y0, y + fy);
                x1 = std::max(x1, x + fx);
                y1 = std::max(y1, y + fy);
            }
        }
        if (!(x0 <= x1 && y0 <= y1)) { // a space: nothing to draw
            cairo_path_destroy(path);
            return true;
        }
        mask.x = static_cast<int>(std::floor(x0)) - 1;
        mask.y = static_cast<int>(std::floor(y0)) - 1;
        mask.width = static_cast<int>(std::ceil(x1)) + 1 - mask.x;
        mask.height = static_cast<int>(std::ceil(y1)) + 1 - mask.y;

        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_A8, mask.width, mask.height);
        cairo_t* cr = cairo_create(surface);
        cairo_matrix_t m = device;
        m.x0 = fx - mask.x;
        m.y0 = fy - mask.y;
        cairo_set_matrix(cr, &m);
        cairo_append_path(cr, path);
        cairo_path_destroy(path);
        SampleEveryRow(cr, mask.height);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
        cairo_fill(cr);
        const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        if (ok) {
            const unsigned char* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            mask.coverage.resize(static_cast<size_t>(mask.width) * mask.height);
            for (int row = 0; row < mask.height; ++row)
                std::memcpy(&mask.coverage[static_cast<size_t>(row) * mask.width],
                            data + static_cast<size_t>(row) * stride, mask.width);
        }
        cairo_surface_destroy(surface);
        return ok;
    }

    std::unordered_map<MaskKey, Mask, MaskKeyHash> m_masks;
    size_t m_bytes = 0;
};

// Used with PangoLock held; kept for the process.
MaskCache& Cache() {
    static MaskCache* cache = new MaskCache;
    return *cache;
}

// A whole device pixel and a phase from a device coordinate.
void Quantise(double v, int& pixel, int& phase) {
    const double whole = std::floor(v);
    phase = static_cast<int>(std::lround((v - whole) * kPhases));
    pixel = static_cast<int>(whole);
    if (phase == kPhases) {
        phase = 0;
        ++pixel;
    }
}

struct Placed {
    const Mask* mask;
    int x, y; // device pixel of the mask's top-left
};

} // namespace

const cairo_font_options_t* GlyphFontOptions() {
    static cairo_font_options_t* const options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        return o;
    }();
    return options;
}

bool SumGlyphMasks(const std::vector<PlacedGlyph>& glyphs, const cairo_matrix_t& userToDevice,
                   double offsetX, double offsetY, const double clip[4], GlyphCoverage* out) {
    *out = GlyphCoverage();
    cairo_matrix_t device = userToDevice;
    device.x0 = device.y0 = 0;
    thread_local std::vector<Placed> placed;
    placed.clear();
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    MaskCache& cache = Cache();
    cache.Trim();
    for (const PlacedGlyph& g : glyphs) {
        double x = g.x, y = g.y;
        cairo_matrix_transform_point(&userToDevice, &x, &y);
        x += offsetX;
        y += offsetY;
        if (!(std::fabs(x) < kMaxDevice && std::fabs(y) < kMaxDevice))
            return false;
        MaskKey key{};
        key.face = cairo_scaled_font_get_font_face(g.font);
        cairo_matrix_t fontMatrix;
        cairo_scaled_font_get_font_matrix(g.font, &fontMatrix);
        fontMatrix.x0 = fontMatrix.y0 = 0;
        const double font[4] = {fontMatrix.xx, fontMatrix.yx, fontMatrix.xy, fontMatrix.yy};
        const double dev[4] = {device.xx, device.yx, device.xy, device.yy};
        std::memcpy(key.font, font, sizeof font);
        std::memcpy(key.device, dev, sizeof dev);
        key.glyph = g.index;
        int px, py;
        Quantise(x, px, key.phaseX);
        Quantise(y, py, key.phaseY);
        const Mask* mask = cache.Find(key, fontMatrix, device);
        if (!mask)
            return false;
        if (mask->coverage.empty())
            continue;
        Placed p{mask, px + mask->x, py + mask->y};
        placed.push_back(p);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x + mask->width);
        y1 = std::max(y1, p.y + mask->height);
    }
    if (placed.empty())
        return true;

    // Only the part of the label inside the clip is summed and drawn.
    x0 = static_cast<int>(std::max<double>(x0, std::floor(clip[0])));
    y0 = static_cast<int>(std::max<double>(y0, std::floor(clip[1])));
    x1 = static_cast<int>(std::min<double>(x1, std::ceil(clip[2])));
    y1 = static_cast<int>(std::min<double>(y1, std::ceil(clip[3])));
    if (x1 <= x0 || y1 <= y0)
        return true;
    if (double(x1 - x0) * double(y1 - y0) > kMaxLabelPixels)
        return false;

    const int width = x1 - x0, height = y1 - y0;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
    thread_local std::vector<uint8_t> sum;
    sum.assign(static_cast<size_t>(stride) * height, 0);
    for (const Placed& p : placed) {
        const Mask& m = *p.mask;
        const int left = std::max(p.x, x0), right = std::min(p.x + m.width, x1);
        const int top = std::max(p.y, y0), bottom = std::min(p.y + m.height, y1);
        for (int row = top; row < bottom; ++row) {
            const uint8_t* src =
                &m.coverage[static_cast<size_t>(row - p.y) * m.width + (left - p.x)];
            uint8_t* dst = &sum[static_cast<size_t>(row - y0) * stride + (left - x0)];
            for (int i = 0, n = right - left; i < n; ++i) {
                const unsigned v = dst[i] + src[i];
                dst[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
            }
        }
    }
    *out = GlyphCoverage{x0, y0, width, height, stride, sum.data()};
    return true;
}

bool DrawGlyphMasks(cairo_t* cr, const std::vector<PlacedGlyph>& glyphs) {
    cairo_surface_t* target = cairo_get_target(cr);
    double scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    if (scaleX != 1 || scaleY != 1)
        return false;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    cairo_matrix_t userToDevice;
    cairo_get_matrix(cr, &userToDevice);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    double clip[4];
    cairo_clip_extents(cr, &clip[0], &clip[1], &clip[2], &clip[3]);
    clip[0] += offsetX;
    clip[1] += offsetY;
    clip[2] += offsetX;
    clip[3] += offsetY;
    GlyphCoverage c;
    if (!SumGlyphMasks(glyphs, userToDevice, offsetX, offsetY, clip, &c)) {
        cairo_restore(cr);
        return false;
    }
    if (c.width > 0 && c.height > 0) {
        cairo_surface_t* coverage = cairo_image_surface_create_for_data(
            const_cast<uint8_t*>(c.data), CAIRO_FORMAT_A8, c.width, c.height, c.stride);
        cairo_mask_surface(cr, coverage, c.x0 - offsetX, c.y0 - offsetY);
        cairo_surface_destroy(coverage);
    }
    cairo_restore(cr);
    return true;
}

} // namespace platform::dwrite
