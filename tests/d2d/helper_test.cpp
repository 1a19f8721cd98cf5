// The D2D1 helpers: the matrix algebra the control's view transform is built from, and colours.
#include <d2d1.h>
#include <d2d1helper.h>

#include <gtest/gtest.h>

namespace {

constexpr float kMatrixTolerance = 1e-5f;

void ExpectMatrix(const D2D1_MATRIX_3X2_F& m, float a, float b, float c, float d, float e,
                  float f) {
    EXPECT_NEAR(m._11, a, kMatrixTolerance);
    EXPECT_NEAR(m._12, b, kMatrixTolerance);
    EXPECT_NEAR(m._21, c, kMatrixTolerance);
    EXPECT_NEAR(m._22, d, kMatrixTolerance);
    EXPECT_NEAR(m._31, e, kMatrixTolerance);
    EXPECT_NEAR(m._32, f, kMatrixTolerance);
}

TEST(D2D1Helpers, ProductAppliesTheLeftMatrixFirst) {
    using D2D1::Matrix3x2F;
    // Scale, then translate: the translation is not scaled.
    ExpectMatrix(Matrix3x2F::Scale(2, 3) * Matrix3x2F::Translation(10, 20), 2, 0, 0, 3, 10, 20);
    // Translate, then scale: it is.
    ExpectMatrix(Matrix3x2F::Translation(10, 20) * Matrix3x2F::Scale(2, 3), 2, 0, 0, 3, 20, 60);
    // Scaling about a centre keeps the centre fixed.
    const Matrix3x2F s = Matrix3x2F::Scale(D2D1::SizeF(-0.5f, 2), D2D1::Point2F(10, 4));
    const D2D1_POINT_2F c = s.TransformPoint(D2D1::Point2F(10, 4));
    EXPECT_NEAR(c.x, 10, kMatrixTolerance);
    EXPECT_NEAR(c.y, 4, kMatrixTolerance);
    // Row vectors: x' = x _11 + y _21 + _31.
    const Matrix3x2F m(1, 2, 3, 4, 5, 6);
    const D2D1_POINT_2F p = m.TransformPoint(D2D1::Point2F(1, 1));
    EXPECT_EQ(p.x, 1 + 3 + 5);
    EXPECT_EQ(p.y, 2 + 4 + 6);
    // The operator on the plain structure gives the same product.
    const D2D1_MATRIX_3X2_F a = Matrix3x2F::Rotation(90), b = Matrix3x2F::Translation(1, 0);
    const D2D1_MATRIX_3X2_F ab = a * b;
    ExpectMatrix(ab, 0, 1, -1, 0, 1, 0);
}

TEST(D2D1Helpers, InvertAndIdentity) {
    using D2D1::Matrix3x2F;
    Matrix3x2F m = Matrix3x2F::Scale(2, -4) * Matrix3x2F::Translation(3, 5);
    EXPECT_FALSE(m.IsIdentity());
    ASSERT_TRUE(m.IsInvertible());
    Matrix3x2F inverse = m;
    ASSERT_TRUE(inverse.Invert());
    const Matrix3x2F back = m * inverse;
    ExpectMatrix(back, 1, 0, 0, 1, 0, 0);
    EXPECT_TRUE(Matrix3x2F::Identity().IsIdentity());
    // A zero scale has no inverse, and Invert leaves such a matrix alone.
    Matrix3x2F flat = Matrix3x2F::Scale(0, 1);
    EXPECT_FALSE(flat.IsInvertible());
    EXPECT_FALSE(flat.Invert());
    ExpectMatrix(flat, 0, 0, 0, 1, 0, 0);
}

TEST(D2D1Helpers, ColoursFromComponentsAndFromRgb) {
    const D2D1::ColorF fromRgb(0xD2D237, 0.5f);
    EXPECT_FLOAT_EQ(fromRgb.r, 210 / 255.0f);
    EXPECT_FLOAT_EQ(fromRgb.g, 210 / 255.0f);
    EXPECT_FLOAT_EQ(fromRgb.b, 55 / 255.0f);
    EXPECT_FLOAT_EQ(fromRgb.a, 0.5f);
    const D2D1::ColorF named(D2D1::ColorF::White);
    EXPECT_EQ(named.r, 1.0f);
    EXPECT_EQ(named.a, 1.0f);
    const D2D1::ColorF parts(0.25f, 0.5f, 0.75f);
    EXPECT_EQ(parts.a, 1.0f);
    EXPECT_EQ(parts.g, 0.5f);
    const D2D1_BRUSH_PROPERTIES props = D2D1::BrushProperties();
    EXPECT_EQ(props.opacity, 1.0f);
    EXPECT_TRUE(D2D1::Matrix3x2F::ReinterpretBaseType(&props.transform)->IsIdentity());
    const D2D1_RENDER_TARGET_PROPERTIES rt = D2D1::RenderTargetProperties();
    EXPECT_EQ(rt.dpiX, 0.0f);
    EXPECT_EQ(rt.pixelFormat.format, DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(D2D1::HwndRenderTargetProperties(nullptr).presentOptions, D2D1_PRESENT_OPTIONS_NONE);
}

} // namespace
