// Solid-colour brushes.
#include "d2d/d2d_private.h"

namespace platform::d2d {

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
