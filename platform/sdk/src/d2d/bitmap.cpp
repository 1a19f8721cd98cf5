// Bitmaps, their surfaces, and the cached averaged copy that makes drawing a large bitmap
// into a small rectangle both smooth and cheap.
#include "d2d/d2d_private.h"

#include <algorithm>
#include <new>

namespace platform::d2d {

HRESULT MakeSurface(UINT32 width, UINT32 height, cairo_surface_t** surface) {
    *surface = nullptr;
    if (width > kMaxBitmapSize || height > kMaxBitmapSize)
        return D2DERR_MAX_TEXTURE_SIZE_EXCEEDED;
    // cairo allocates image surfaces zeroed, so a new surface is fully transparent already.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                    static_cast<int>(height));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return E_OUTOFMEMORY;
    }
    *surface = s;
    return S_OK;
}

Bitmap::Bitmap(ID2D1Factory* factory, DeviceId device, cairo_surface_t* surface, FLOAT dpiX,
               FLOAT dpiY, D2D1_ALPHA_MODE alphaMode)
    : Resource<ID2D1Bitmap>("ID2D1Bitmap", factory), m_device(device), m_surface(surface),
      m_width(cairo_image_surface_get_width(surface)),
      m_height(cairo_image_surface_get_height(surface)), m_dpiX(dpiX), m_dpiY(dpiY),
      m_alphaMode(alphaMode) {}

Bitmap::~Bitmap() {
    DropCache();
    if (m_opaqueView)
        cairo_surface_destroy(m_opaqueView);
    cairo_surface_destroy(m_surface);
}

cairo_surface_t* Bitmap::source() {
    if (m_alphaMode != D2D1_ALPHA_MODE_IGNORE || m_width == 0 || m_height == 0)
        return m_surface;
    if (!m_opaqueView) {
        // RGB24 reads the same 32-bit pixels and takes every one as opaque.
        cairo_surface_flush(m_surface);
        cairo_surface_t* view = cairo_image_surface_create_for_data(
            cairo_image_surface_get_data(m_surface), CAIRO_FORMAT_RGB24, m_width, m_height,
            cairo_image_surface_get_stride(m_surface));
        if (cairo_surface_status(view) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(view);
            return m_surface;
        }
        m_opaqueView = view;
    }
    return m_opaqueView;
}

bool Bitmap::HasInterface(REFIID iid) const {
    return iid == IID_ID2D1Bitmap || iid == IID_ID2D1Image || iid == IID_ID2D1Resource;
}

D2D1_SIZE_F Bitmap::GetSize() const {
    return D2D1::SizeF(static_cast<FLOAT>(m_width * kDefaultDpi / m_dpiX),
                       static_cast<FLOAT>(m_height * kDefaultDpi / m_dpiY));
}

D2D1_SIZE_U Bitmap::GetPixelSize() const {
    return D2D1::SizeU(static_cast<UINT32>(m_width), static_cast<UINT32>(m_height));
}

D2D1_PIXEL_FORMAT Bitmap::GetPixelFormat() const {
    return D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, m_alphaMode);
}

void Bitmap::GetDpi(FLOAT* dpiX, FLOAT* dpiY) const {
    if (dpiX)
        *dpiX = m_dpiX;
    if (dpiY)
        *dpiY = m_dpiY;
}

HRESULT Bitmap::CopyFromBitmap(const D2D1_POINT_2U*, ID2D1Bitmap*, const D2D1_RECT_U*) {
    return E_NOTIMPL;
}

HRESULT Bitmap::CopyFromRenderTarget(const D2D1_POINT_2U*, ID2D1RenderTarget*, const D2D1_RECT_U*) {
    return E_NOTIMPL;
}

HRESULT Bitmap::CopyFromMemory(const D2D1_RECT_U*, const void*, UINT32) {
    return E_NOTIMPL;
}

void Bitmap::DropCache() {
    if (m_cache)
        cairo_surface_destroy(m_cache);
    m_cache = nullptr;
    m_cacheWidth = m_cacheHeight = 0;
}

namespace {

// One output pixel's share of a source row or column under an exact area average: the
// source pixels [first, first + count) with their weights, which sum to 1.
struct Taps {
    int first;
    int count;
    size_t weights; // index of the first weight
};

void BuildTaps(int source, int target, std::vector<Taps>& taps, std::vector<float>& weights) {
    const double scale = static_cast<double>(source) / target;
    taps.resize(static_cast<size_t>(target));
    weights.clear();
    for (int i = 0; i < target; ++i) {
        const double a = i * scale;
        const double b = (i + 1) * scale;
        int first = static_cast<int>(std::floor(a));
        int last = std::min(source - 1, static_cast<int>(std::ceil(b)) - 1);
        taps[i] = Taps{first, last - first + 1, weights.size()};
        for (int j = first; j <= last; ++j) {
            const double overlap = std::min(b, j + 1.0) - std::max(a, static_cast<double>(j));
            weights.push_back(static_cast<float>(std::max(0.0, overlap) / scale));
        }
    }
}

inline uint8_t Round255(float v) {
    return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// Whole blocks of kx x ky pixels (at most 256 of them): integer sums, rounded to the nearest
// value. Two channels are summed at once in the 16-bit halves of one word (blue and red,
// green and alpha), which 256 x 255 never overflows; this is the path of the 4x layers,
// run once per layer and size.
void AverageBlocks(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int width,
                   int height, int kx, int ky) {
    std::vector<uint32_t> lows(static_cast<size_t>(width)), highs(static_cast<size_t>(width));
    const uint32_t n = static_cast<uint32_t>(kx * ky);
    int shift = -1; // n as a power of two, when it is one
    for (int s = 0; s <= 8; ++s)
        if ((1u << s) == n)
            shift = s;
    auto average = [n, shift](uint32_t sum) {
        return shift >= 0 ? (sum + (n >> 1)) >> shift : (sum + (n >> 1)) / n;
    };
    for (int y = 0; y < height; ++y) {
        std::fill(lows.begin(), lows.end(), 0u);
        std::fill(highs.begin(), highs.end(), 0u);
        for (int sy = y * ky; sy < (y + 1) * ky; ++sy) {
            const uint32_t* row =
                reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(sy) * srcStride);
            for (int x = 0; x < width; ++x) {
                const uint32_t* p = row + static_cast<size_t>(x) * kx;
                uint32_t low = 0, high = 0;
                for (int k = 0; k < kx; ++k) {
                    low += p[k] & 0x00FF00FFu;
                    high += (p[k] >> 8) & 0x00FF00FFu;
                }
                lows[x] += low;
                highs[x] += high;
            }
        }
        uint32_t* out = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
        for (int x = 0; x < width; ++x) {
            const uint32_t b = average(lows[x] & 0xFFFFu), r = average(lows[x] >> 16);
            const uint32_t g = average(highs[x] & 0xFFFFu), a = average(highs[x] >> 16);
            out[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

// Any ratio: area weights along x, then along y, one output row at a time, so that the
// scratch memory stays two rows however large the bitmap is. A source row that straddles
// two output rows is filtered twice; this runs once per cached size, not per paint.
void AverageAreas(const uint8_t* src, int srcStride, int srcWidth, int srcHeight, uint8_t* dst,
                  int dstStride, int width, int height) {
    std::vector<Taps> xTaps, yTaps;
    std::vector<float> xWeights, yWeights;
    BuildTaps(srcWidth, width, xTaps, xWeights);
    BuildTaps(srcHeight, height, yTaps, yWeights);
    std::vector<float> row(static_cast<size_t>(width) * 4);
    std::vector<float> acc(static_cast<size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        const Taps& t = yTaps[y];
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int k = 0; k < t.count; ++k) {
            const uint8_t* in = src + static_cast<size_t>(t.first + k) * srcStride;
            for (int x = 0; x < width; ++x) {
                const Taps& tx = xTaps[x];
                float c0 = 0, c1 = 0, c2 = 0, c3 = 0;
                for (int j = 0; j < tx.count; ++j) {
                    const uint8_t* p = in + static_cast<size_t>(tx.first + j) * 4;
                    const float w = xWeights[tx.weights + j];
                    c0 += w * p[0];
                    c1 += w * p[1];
                    c2 += w * p[2];
                    c3 += w * p[3];
                }
                row[x * 4 + 0] = c0;
                row[x * 4 + 1] = c1;
                row[x * 4 + 2] = c2;
                row[x * 4 + 3] = c3;
            }
            const float w = yWeights[t.weights + k];
            for (size_t i = 0; i < acc.size(); ++i)
                acc[i] += w * row[i];
        }
        uint8_t* out = dst + static_cast<size_t>(y) * dstStride;
        for (size_t i = 0; i < acc.size(); ++i)
            out[i] = Round255(acc[i]);
    }
}

} // namespace

cairo_surface_t* Bitmap::Downscaled(int width, int height) {
    if (width <= 0 || height <= 0 || width > m_width || height > m_height)
        return nullptr;
    if (m_cache && m_cacheWidth == width && m_cacheHeight == height && m_cacheVersion == m_version)
        return m_cache;
    DropCache();
    cairo_surface_t* scaled = nullptr;
    if (FAILED(MakeSurface(static_cast<UINT32>(width), static_cast<UINT32>(height), &scaled)))
        return nullptr;
    cairo_surface_flush(m_surface);
    const uint8_t* src = cairo_image_surface_get_data(m_surface);
    const int srcStride = cairo_image_surface_get_stride(m_surface);
    uint8_t* dst = cairo_image_surface_get_data(scaled);
    const int dstStride = cairo_image_surface_get_stride(scaled);
    try {
        if (m_width % width == 0 && m_height % height == 0 &&
            (m_width / width) * (m_height / height) <= 256)
            AverageBlocks(src, srcStride, dst, dstStride, width, height, m_width / width,
                          m_height / height);
        else
            AverageAreas(src, srcStride, m_width, m_height, dst, dstStride, width, height);
    } catch (const std::bad_alloc&) {
        cairo_surface_destroy(scaled);
        return nullptr;
    }
    if (m_alphaMode == D2D1_ALPHA_MODE_IGNORE) {
        for (int y = 0; y < height; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
            for (int x = 0; x < width; ++x)
                row[x] |= 0xFF000000u;
        }
    }
    cairo_surface_mark_dirty(scaled);
    m_cache = scaled;
    m_cacheWidth = width;
    m_cacheHeight = height;
    m_cacheVersion = m_version;
    return m_cache;
}

} // namespace platform::d2d
