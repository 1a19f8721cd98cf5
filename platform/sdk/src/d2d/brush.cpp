// Solid-colour brushes.
#include "d2d/d2d_private.h"

#include <cstdlib>

namespace platform::d2d {

namespace {

// The memory of released brushes, kept per thread for the next ones; at most this many.
constexpr size_t kKeptBrushes = 64;

// Set once the thread's list is gone (objects released later, during the static
// destruction after the thread's own, go straight back to the heap).
thread_local bool t_keptGone = false;

struct KeptBrushes {
    void* blocks[kKeptBrushes];
    size_t count = 0;
    ~KeptBrushes() {
        while (count > 0)
            std::free(blocks[--count]);
        t_keptGone = true;
    }
};

// The thread's list, or null once it is gone.
KeptBrushes* Kept() {
    if (t_keptGone)
        return nullptr;
    thread_local KeptBrushes kept;
    return &kept;
}

} // namespace

void* SolidColorBrush::operator new(size_t size, const std::nothrow_t&) noexcept {
    KeptBrushes* kept = Kept();
    if (kept && size == sizeof(SolidColorBrush) && kept->count > 0)
        return kept->blocks[--kept->count];
    return std::malloc(size);
}

void* SolidColorBrush::operator new(size_t size) {
    if (void* memory = operator new(size, std::nothrow))
        return memory;
    throw std::bad_alloc();
}

void SolidColorBrush::operator delete(void* memory) noexcept {
    KeptBrushes* kept = Kept();
    if (memory && kept && kept->count < kKeptBrushes)
        kept->blocks[kept->count++] = memory;
    else
        std::free(memory);
}

SolidColorBrush::SolidColorBrush(ID2D1Factory* factory, DeviceId device, const D2D1_COLOR_F& color,
                                 const D2D1_BRUSH_PROPERTIES* properties)
    : Resource<ID2D1SolidColorBrush>("ID2D1SolidColorBrush", factory), m_device(device),
      m_color(color), m_transform(D2D1::IdentityMatrix()) {
    if (properties) {
        m_opacity = properties->opacity;
        m_transform = properties->transform;
    }
    Update();
}

bool SolidColorBrush::HasInterface(REFIID iid) const {
    return iid == IID_ID2D1SolidColorBrush || iid == IID_ID2D1Brush || iid == IID_ID2D1Resource;
}

void SolidColorBrush::Update() {
    // cairo premultiplies the colour itself; what it must never see is a NaN, so every
    // component is screened here, once, rather than at every draw.
    m_r = Unit(m_color.r);
    m_g = Unit(m_color.g);
    m_b = Unit(m_color.b);
    m_a = Unit(m_color.a) * Unit(m_opacity);
    m_pixel = ColourOf(m_r, m_g, m_b, m_a);
}

void SolidColorBrush::SetOpacity(FLOAT opacity) {
    m_opacity = opacity;
    Update();
}

void SolidColorBrush::SetTransform(const D2D1_MATRIX_3X2_F* transform) {
    // A solid colour looks the same under every transform; the matrix is only kept.
    if (transform)
        m_transform = *transform;
}

FLOAT SolidColorBrush::GetOpacity() const {
    return m_opacity;
}

void SolidColorBrush::GetTransform(D2D1_MATRIX_3X2_F* transform) const {
    if (transform)
        *transform = m_transform;
}

void SolidColorBrush::SetColor(const D2D1_COLOR_F* color) {
    if (!color)
        return;
    m_color = *color;
    Update();
}

D2D1_COLOR_F SolidColorBrush::GetColor() const {
    return m_color;
}

} // namespace platform::d2d
