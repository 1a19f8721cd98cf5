// What Direct2D reports for calls made out of turn, resources of another device, sizes over
// the maximum and numbers that are not numbers: the HRESULT, at the call or at EndDraw,
// and never a crash or a frame that stops drawing for good.
#include "d2d_test_support.h"

#include <functional>
#include <limits>

using namespace d2dtest;

namespace {

// A NaN makes every ordered comparison false, so a range check such as x < 0 lets it through. The
// cases put it in transforms, coordinates, line widths and sizes.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The cases below make targets and brushes from inside their lambdas.
class MisuseTest : public D2DTest {
public:
    using D2DTest::Brush;
    using D2DTest::m_factory;
    using D2DTest::MakeTarget;
};

// One frame's worth of calls on a window target; the result is EndDraw's.
struct FrameCase {
    // Goes into SCOPED_TRACE, so that a failure in the shared loop names its case.
    const char* name;
    // Gets the fixture, a fresh 10 x 10 target and a black brush of that target. It leaves the
    // frame for the loop to end, and releases what it creates itself, except targets from
    // MakeTarget, which the fixture keeps. An ASSERT inside it leaves the lambda alone; the loop
    // still goes on to EndDraw.
    std::function<void(MisuseTest&, ID2D1HwndRenderTarget*, ID2D1SolidColorBrush*)> calls;
    HRESULT endDraw;
};

// Runs each row on a target of its own and compares what EndDraw returns, since the drawing calls
// return nothing themselves. A second, valid frame on the same target then has to succeed, which
// shows that the error was used up by the first EndDraw.
TEST_F(MisuseTest, EndDrawReportsTheFrameError) {
    // The table is static and its lambdas capture nothing, so the running test is handed to them
    // as an argument.
    static const FrameCase cases[] = {
        {"plain frame",
         [](MisuseTest&, ID2D1HwndRenderTarget* t, ID2D1SolidColorBrush* b) {
             t->BeginDraw();
             t->FillRectangle(D2D1::RectF(0, 0, 5, 5), b);
         },
         S_OK},
        {"BeginDraw twice",
         [](MisuseTest&, ID2D1HwndRenderTarget* t, ID2D1SolidColorBrush*) {
             t->BeginDraw();
             // The loop ends both calls with a single EndDraw, and its next BeginDraw must then
             // find no frame open.
             t->BeginDraw();
         },
         D2DERR_WRONG_STATE},
        {"drawing before BeginDraw",
         [](MisuseTest&, ID2D1HwndRenderTarget* t, ID2D1SolidColorBrush* b) {
             // The error arises with no frame open, and the BeginDraw that follows must not wipe
             // it: the EndDraw after it reports it.
             t->DrawLine(D2D1::Point2F(0, 0), D2D1::Point2F(5, 5), b);
             t->BeginDraw();
         },
         D2DERR_WRONG_STATE},
        {"state calls before BeginDraw are fine",
         [](MisuseTest&, ID2D1HwndRenderTarget* t, ID2D1SolidColorBrush*) {
             // Setting state draws nothing, so it needs no open frame.
             t->SetTransform(D2D1::Matrix3x2F::Scale(2, 2));
             t->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
             t->BeginDraw();
         },
         S_OK},
        {"brush of another window's target",
         [](MisuseTest& test, ID2D1HwndRenderTarget* t, ID2D1SolidColorBrush*) {
             // A second window target is a resource domain of its own, although both come from the
             // same factory.
             ID2D1HwndRenderTarget* other = test.MakeTarget(4, 4);
             ID2D1SolidColorBrush* foreign = test.Brush(other, D2D1::ColorF(0, 0, 0));
             t->BeginDraw();
             t->FillRectangle(D2D1::RectF(0, 0, 5, 5), foreign);
             // The brush is given up before the loop calls EndDraw, so the report cannot count on
             // the caller still holding it.
             foreign->Release();
         },
         D2DERR_WRONG_RESOURCE_DOMAIN},
        {"bitmap of another window's layer",
         [](MisuseTest& test, ID2D1HwndRenderTarget* t, ID2D1SolidColorBrush*) {
             ID2D1HwndRenderTarget* other = test.MakeTarget(4, 4);
             ID2D1BitmapRenderTarget* layer = nullptr;
             ID2D1Bitmap* bitmap = nullptr;
             ASSERT_EQ(other->CreateCompatibleRenderTarget(D2D1::SizeF(4, 4), D2D1::SizeU(16, 16),
                                                           &layer),
                       S_OK);
             ASSERT_EQ(layer->GetBitmap(&bitmap), S_OK);
             // The bitmap holds its own reference and is drawn after the layer's is gone.
             layer->Release();
             t->BeginDraw();
             t->DrawBitmap(bitmap, D2D1::RectF(0, 0, 4, 4));
             bitmap->Release();
         },
         D2DERR_WRONG_RESOURCE_DOMAIN},
        {"brush of this target's layer",
         [](MisuseTest& test, ID2D1HwndRenderTarget* t, ID2D1SolidColorBrush*) {
             // A compatible target shares its parent's device, and so do its resources.
             ID2D1BitmapRenderTarget* layer = nullptr;
             ASSERT_EQ(
                 t->CreateCompatibleRenderTarget(D2D1::SizeF(4, 4), D2D1::SizeU(16, 16), &layer),
                 S_OK);
             // Brush takes the base render target interface, so it serves layers as well as window
             // targets.
             ID2D1SolidColorBrush* shared = test.Brush(layer, D2D1::ColorF(0, 0, 0));
             layer->Release();
             t->BeginDraw();
             t->FillRectangle(D2D1::RectF(0, 0, 5, 5), shared);
             shared->Release();
         },
         S_OK},
        {"NaN in the transform",
         [](MisuseTest&, ID2D1HwndRenderTarget* t, ID2D1SolidColorBrush* b) {
             t->BeginDraw();
             // SetTransform accepts the NaN in silence; it is the fill under it that makes the
             // frame fail. The next case sets an infinite transform, fills nothing and ends with
             // S_OK.
             t->SetTransform(D2D1::Matrix3x2F(kNaN, 0, 0, 1, 0, 0));
             t->FillRectangle(D2D1::RectF(0, 0, 5, 5), b);
         },
         D2DERR_BAD_NUMBER},
        {"infinity in the transform, nothing drawn under it",
         [](MisuseTest&, ID2D1HwndRenderTarget* t, ID2D1SolidColorBrush*) {
             t->BeginDraw();
             // The infinity is the x translation. Clear does not go through the transform, and the
             // identity is back before the frame ends, so no shape ever meets the bad number.
             t->SetTransform(D2D1::Matrix3x2F(1, 0, 0, 1, kInf, 0));
             t->Clear(D2D1::ColorF(1, 1, 1));
             t->SetTransform(D2D1::Matrix3x2F::Identity());
         },
         S_OK},
        {"zero scale (a flat transform)",
         [](MisuseTest&, ID2D1HwndRenderTarget* t, ID2D1SolidColorBrush* b) {
             t->BeginDraw();
             // Zero is a finite number, so this is no D2DERR_BAD_NUMBER: the matrix has no inverse
             // and squeezes each shape into a point, and the frame still succeeds.
             t->SetTransform(D2D1::Matrix3x2F::Scale(0, 0));
             t->FillRectangle(D2D1::RectF(0, 0, 5, 5), b);
             t->DrawLine(D2D1::Point2F(0, 0), D2D1::Point2F(5, 5), b, 1.0f);
         },
         S_OK},
        {"NaN and infinite coordinates and widths",
         [](MisuseTest&, ID2D1HwndRenderTarget* t, ID2D1SolidColorBrush* b) {
             t->BeginDraw();
             t->FillRectangle(D2D1::RectF(kNaN, 0, 5, 5), b);
             t->DrawRectangle(D2D1::RectF(0, 0, kInf, 5), b);
             t->DrawLine(D2D1::Point2F(0, 0), D2D1::Point2F(5, 5), b, kNaN);
             t->DrawLine(D2D1::Point2F(0, 0), D2D1::Point2F(5, 5), b, kInf);
             t->DrawLine(D2D1::Point2F(0, 0), D2D1::Point2F(5, 5), b, -1.0f);
             // This comes last on purpose of the check: EndDraw keeps the first error, so a
             // different error from one of the calls above would show up in place of E_INVALIDARG.
             t->DrawBitmap(nullptr, D2D1::RectF(kNaN, 0, 1, 1));
         },
         E_INVALIDARG}, // the null bitmap; the rest draws nothing and reports nothing
        {"clip pushed and not popped",
         [](MisuseTest&, ID2D1HwndRenderTarget* t, ID2D1SolidColorBrush*) {
             t->BeginDraw();
             // The imbalance can be known only at EndDraw. The leftover clip must not count
             // against the frame after, which the loop expects to return S_OK.
             t->PushAxisAlignedClip(D2D1::RectF(0, 0, 5, 5), D2D1_ANTIALIAS_MODE_ALIASED);
         },
         D2DERR_PUSH_POP_UNBALANCED},
        {"clip popped without a push",
         [](MisuseTest&, ID2D1HwndRenderTarget* t, ID2D1SolidColorBrush*) {
             t->BeginDraw();
             t->PopAxisAlignedClip();
         },
         D2DERR_POP_CALL_DID_NOT_MATCH_PUSH},
        {"open path geometry",
         [](MisuseTest& test, ID2D1HwndRenderTarget* t, ID2D1SolidColorBrush* b) {
             ID2D1PathGeometry* path = nullptr;
             ID2D1GeometrySink* sink = nullptr;
             ASSERT_EQ(test.m_factory->CreatePathGeometry(&path), S_OK);
             ASSERT_EQ(path->Open(&sink), S_OK);
             t->BeginDraw();
             // The sink is still open here, and a path can be filled only once its sink is closed.
             // For that reason the sink is released after the fill and not before.
             t->FillGeometry(path, b);
             sink->Release();
             path->Release();
         },
         D2DERR_WRONG_STATE},
        {"path geometry of another factory",
         [](MisuseTest&, ID2D1HwndRenderTarget* t, ID2D1SolidColorBrush* b) {
             ID2D1Factory* otherFactory = nullptr;
             ASSERT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, &otherFactory), S_OK);
             ID2D1PathGeometry* path = nullptr;
             ID2D1GeometrySink* sink = nullptr;
             ASSERT_EQ(otherFactory->CreatePathGeometry(&path), S_OK);
             ASSERT_EQ(path->Open(&sink), S_OK);
             // Closing the path, even an empty one, leaves the other factory as the one thing
             // wrong; an open path would be the D2DERR_WRONG_STATE case above.
             sink->Close();
             sink->Release();
             t->BeginDraw();
             t->FillGeometry(path, b);
             path->Release();
             otherFactory->Release();
         },
         D2DERR_WRONG_FACTORY},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh target per row keeps state and errors of one case out of the next. The targets
        // pile up in the fixture until TearDown.
        ID2D1HwndRenderTarget* t = MakeTarget(10, 10);
        ID2D1SolidColorBrush* brush = Brush(t, D2D1::ColorF(0, 0, 0));
        c.calls(*this, t, brush);
        EXPECT_EQ(t->EndDraw(), c.endDraw);
        // Whatever went wrong, the next frame is clean.
        t->BeginDraw();
        // The transform belongs to the target and not to the frame, so a scale or NaN left by the
        // case would still apply here.
        t->SetTransform(D2D1::Matrix3x2F::Identity());
        t->FillRectangle(D2D1::RectF(0, 0, 1, 1), brush);
        EXPECT_EQ(t->EndDraw(), S_OK) << "the frame after";
        // The fixture does not track brushes; one left over would fail the live-object count in
        // TearDown.
        SafeRelease(&brush);
    }
}

TEST_F(MisuseTest, EndDrawWithoutBeginDrawIsWrongState) {
    ID2D1HwndRenderTarget* t = MakeTarget(4, 4);
    EXPECT_EQ(t->EndDraw(), D2DERR_WRONG_STATE);
    t->BeginDraw();
    // The stray EndDraw before must not leave its error behind for this valid frame.
    EXPECT_EQ(t->EndDraw(), S_OK);
    EXPECT_EQ(t->EndDraw(), D2DERR_WRONG_STATE) << "EndDraw twice";
}

// Puts several errors into one frame and checks that EndDraw returns the first, with the tags in
// force when it happened, and that a good frame afterwards returns zero tags.
TEST_F(MisuseTest, EndDrawReportsTheFirstErrorWithItsTags) {
    ID2D1HwndRenderTarget* t = MakeTarget(10, 10);
    ID2D1HwndRenderTarget* other = MakeTarget(4, 4);
    ID2D1SolidColorBrush* foreign = Brush(other, D2D1::ColorF(0, 0, 0));
    t->BeginDraw();
    t->SetTags(1, 2);
    t->SetTransform(D2D1::Matrix3x2F(kNaN, 0, 0, 1, 0, 0));
    // Both the NaN transform and the brush are wrong here; the expected result shows that the
    // brush's domain takes precedence over D2DERR_BAD_NUMBER.
    t->FillRectangle(D2D1::RectF(0, 0, 5, 5), foreign); // wrong domain: the first error
    t->SetTags(3, 4);
    t->SetTransform(D2D1::Matrix3x2F::Identity());
    // The same error again under tags 3 and 4: the HRESULT would be equal, so the tags alone tell
    // which call was reported.
    t->FillRectangle(D2D1::RectF(0, 0, 5, 5), foreign);
    // A BeginDraw inside the frame adds D2DERR_WRONG_STATE as a later error, which must not
    // replace the first.
    t->BeginDraw();
    // 99 is neither an expected error tag nor the zero of a good frame, so an EndDraw that leaves
    // the tags unwritten is caught.
    D2D1_TAG tag1 = 99, tag2 = 99;
    EXPECT_EQ(t->EndDraw(&tag1, &tag2), D2DERR_WRONG_RESOURCE_DOMAIN);
    EXPECT_EQ(tag1, 1u);
    EXPECT_EQ(tag2, 2u);
    t->BeginDraw();
    EXPECT_EQ(t->EndDraw(&tag1, &tag2), S_OK);
    // Zero although SetTags(3, 4) was the last call to set them: a successful EndDraw has no
    // failing call to point at.
    EXPECT_EQ(tag1, 0u);
    EXPECT_EQ(tag2, 0u);
    SafeRelease(&foreign);
}

TEST_F(MisuseTest, NaNCoordinateDoesNotStopTheFrame) {
    HWND hwnd;
    ID2D1HwndRenderTarget* t = MakeTarget(10, 10, &hwnd);
    ID2D1SolidColorBrush* black = Brush(t, D2D1::ColorF(0, 0, 0));
    t->BeginDraw();
    t->Clear(D2D1::ColorF(1, 1, 1));
    t->FillRectangle(D2D1::RectF(kNaN, kNaN, kInf, 1e30f), black);
    t->DrawLine(D2D1::Point2F(kNaN, 0), D2D1::Point2F(0, kInf), black, 1.0f);
    t->SetTransform(D2D1::Matrix3x2F::Scale(0, 1));
    // With x scaled by 0 the rectangle has no width left and must paint nothing.
    t->FillRectangle(D2D1::RectF(0, 0, 10, 10), black);
    t->SetTransform(D2D1::Matrix3x2F::Identity());
    // Covers x from 0 to 5, so (2, 5) turns black while (7, 5) keeps the white of Clear, unless
    // one of the degenerate shapes painted there.
    t->FillRectangle(D2D1::RectF(0, 0, 5, 10), black);
    EXPECT_EQ(t->EndDraw(), S_OK);
    SafeRelease(&black);
    pt::Image frame = pt::CaptureWindow(hwnd);
    // The mask drops the alpha byte and compares colour alone.
    EXPECT_EQ(frame.at(2, 5) & 0xFFFFFF, 0x000000u) << "the valid rectangle after the bad ones";
    EXPECT_EQ(frame.at(7, 5) & 0xFFFFFF, 0xFFFFFFu);
}

// Checks the size rules of compatible targets row by row, then those of window targets at creation
// and in Resize.
TEST_F(MisuseTest, SizesOverTheMaximumAndZeroSizes) {
    ID2D1HwndRenderTarget* t = MakeTarget(10, 10);
    EXPECT_EQ(t->GetMaximumBitmapSize(), 16384u);
    struct Case {
        const char* name;
        bool hasSize;
        D2D1_SIZE_F size;
        bool hasPixels;
        D2D1_SIZE_U pixels;
        HRESULT hr;
        D2D1_SIZE_U madePixels;
    };
    // Given pixels decide the size. Without them it follows from the DIPs at the parent's 96 DPI,
    // rounded up, so 10.5 x 3 makes 11 x 3, and 20000 DIPs exceed 16384 pixels. With neither, the
    // parent's 10 x 10 is taken. madePixels matters in the S_OK rows alone.
    static const Case cases[] = {
        {"pixels over the maximum",
         true,
         {10, 10},
         true,
         {16385, 4},
         D2DERR_MAX_TEXTURE_SIZE_EXCEEDED,
         {}},
        {"pixels over the maximum in height",
         false,
         {},
         true,
         {4, 40000},
         D2DERR_MAX_TEXTURE_SIZE_EXCEEDED,
         {}},
        {"DIPs over the maximum at 96 DPI",
         true,
         {20000, 5},
         false,
         {},
         D2DERR_MAX_TEXTURE_SIZE_EXCEEDED,
         {}},
        {"the maximum itself", true, {16384, 1}, true, {16384, 1}, S_OK, {16384, 1}},
        {"DIPs only: their pixels, rounded up", true, {10.5f, 3}, false, {}, S_OK, {11, 3}},
        {"neither: the parent's pixels", false, {}, false, {}, S_OK, {10, 10}},
        {"zero pixels", true, {10, 10}, true, {0, 0}, S_OK, {0, 0}},
        {"zero DIPs", true, {0, 0}, true, {8, 8}, S_OK, {8, 8}},
        {"negative DIPs", true, {-1, 5}, true, {8, 8}, E_INVALIDARG, {}},
        {"NaN DIPs", true, {kNaN, 5}, false, {}, E_INVALIDARG, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A non-null marker that must not be dereferenced: a failing call that leaves the pointer
        // untouched would be noticed below.
        ID2D1BitmapRenderTarget* layer = reinterpret_cast<ID2D1BitmapRenderTarget*>(1);
        // A null pointer means "not given", which differs from a given size of zero: {0, 0} pixels
        // make a 0 x 0 layer, while null lets the DIPs or the parent decide.
        HRESULT hr = t->CreateCompatibleRenderTarget(
            c.hasSize ? &c.size : nullptr, c.hasPixels ? &c.pixels : nullptr, nullptr,
            D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE, &layer);
        EXPECT_EQ(hr, c.hr);
        if (FAILED(hr)) {
            EXPECT_EQ(layer, nullptr) << "a failed creation leaves null";
            continue;
        }
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->GetPixelSize().width, c.madePixels.width);
        EXPECT_EQ(layer->GetPixelSize().height, c.madePixels.height);
        // Drawing on it, and drawing its bitmap, work whatever its size.
        ID2D1SolidColorBrush* brush = Brush(layer, D2D1::ColorF(0, 0, 0));
        // The layer has frames of its own and finishes this one before its bitmap is drawn into
        // the window's frame.
        layer->BeginDraw();
        layer->FillRectangle(D2D1::RectF(0, 0, 3, 3), brush);
        EXPECT_EQ(layer->EndDraw(), S_OK);
        ID2D1Bitmap* bitmap = nullptr;
        ASSERT_EQ(layer->GetBitmap(&bitmap), S_OK);
        t->BeginDraw();
        t->DrawBitmap(bitmap, D2D1::RectF(0, 0, 10, 10));
        EXPECT_EQ(t->EndDraw(), S_OK);
        SafeRelease(&bitmap);
        SafeRelease(&brush);
        SafeRelease(&layer);
    }

    // A window target over the maximum fails too, without allocating it.
    HWND hwnd = MakeWindow(4, 4);
    // The window is 4 x 4; the refused height of 16385, one over the maximum, comes from the
    // properties.
    ID2D1HwndRenderTarget* big = reinterpret_cast<ID2D1HwndRenderTarget*>(1);
    EXPECT_EQ(m_factory->CreateHwndRenderTarget(
                  D2D1::RenderTargetProperties(),
                  D2D1::HwndRenderTargetProperties(hwnd, D2D1::SizeU(4, 16385)), &big),
              D2DERR_MAX_TEXTURE_SIZE_EXCEEDED);
    EXPECT_EQ(big, nullptr);
    // A window without client pixels gets a target that presents nothing.
    ID2D1HwndRenderTarget* empty = nullptr;
    ASSERT_EQ(m_factory->CreateHwndRenderTarget(
                  D2D1::RenderTargetProperties(),
                  D2D1::HwndRenderTargetProperties(hwnd, D2D1::SizeU(0, 0)), &empty),
              S_OK);
    empty->BeginDraw();
    empty->Clear(D2D1::ColorF(1, 0, 0));
    EXPECT_EQ(empty->EndDraw(), S_OK);
    EXPECT_EQ(empty->Resize(D2D1::SizeU(16385, 1)), D2DERR_MAX_TEXTURE_SIZE_EXCEEDED);
    // The refused Resize before must leave the target usable, so that it can still grow from 0 x 0
    // to 3 x 2.
    EXPECT_EQ(empty->Resize(D2D1::SizeU(3, 2)), S_OK);
    EXPECT_EQ(empty->GetPixelSize().width, 3u);
    // GetSize answers in DIPs: 2 pixels at 96 DPI are 2.0.
    EXPECT_EQ(empty->GetSize().height, 2.0f);
    // Created without MakeTarget, so the fixture does not know it; the window came from MakeWindow
    // and is destroyed there.
    SafeRelease(&empty);
}

// Checks that refused arguments give their own HRESULT and a null result, for the factory, the
// window target and the path geometry.
TEST_F(MisuseTest, CreationArgumentsThatAreRefused) {
    ID2D1Factory* factory = reinterpret_cast<ID2D1Factory*>(1);
    // 7 is neither the single-threaded nor the multi-threaded type.
    EXPECT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE(7), IID_ID2D1Factory, nullptr,
                                reinterpret_cast<void**>(&factory)),
              E_INVALIDARG);
    EXPECT_EQ(factory, nullptr);
    // The type is valid this time, but the interface asked for is not one a factory has.
    EXPECT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, IID_ID2D1RenderTarget, nullptr,
                                reinterpret_cast<void**>(&factory)),
              E_NOINTERFACE);
    EXPECT_EQ(factory, nullptr);

    HWND hwnd = MakeWindow(4, 4);
    ID2D1HwndRenderTarget* t = nullptr;
    // The window and size are valid, so the pixel format alone causes the refusal; the next call
    // swaps this round, with the default format and no window.
    EXPECT_EQ(m_factory->CreateHwndRenderTarget(
                  D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                               D2D1::PixelFormat(DXGI_FORMAT_R8G8B8A8_UNORM)),
                  D2D1::HwndRenderTargetProperties(hwnd, D2D1::SizeU(4, 4)), &t),
              D2DERR_UNSUPPORTED_PIXEL_FORMAT);
    EXPECT_EQ(m_factory->CreateHwndRenderTarget(
                  D2D1::RenderTargetProperties(),
                  D2D1::HwndRenderTargetProperties(nullptr, D2D1::SizeU(4, 4)), &t),
              HRESULT_FROM_WIN32(1400L));
    EXPECT_EQ(t, nullptr);

    ID2D1PathGeometry* path = nullptr;
    ID2D1GeometrySink* sink = nullptr;
    ASSERT_EQ(m_factory->CreatePathGeometry(&path), S_OK);
    ASSERT_EQ(path->Open(&sink), S_OK);
    ID2D1GeometrySink* second = reinterpret_cast<ID2D1GeometrySink*>(1);
    EXPECT_EQ(path->Open(&second), D2DERR_WRONG_STATE) << "a path geometry opens once";
    EXPECT_EQ(second, nullptr);
    UINT32 count = 0;
    // Figures can be counted only after Close; the same call succeeds further down.
    EXPECT_EQ(path->GetFigureCount(&count), D2DERR_WRONG_STATE) << "not closed yet";
    // Figures out of turn: the sink closes with the error and the geometry stays empty.
    sink->AddLine(D2D1::Point2F(1, 1));
    // AddLine came without a BeginFigure. The sink returns nothing at that point and holds the
    // error until Close, which still closes the geometry: the count can be read from then on and
    // is 0.
    EXPECT_EQ(sink->Close(), D2DERR_WRONG_STATE);
    EXPECT_EQ(sink->Close(), D2DERR_WRONG_STATE) << "closed twice";
    EXPECT_EQ(path->GetFigureCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    SafeRelease(&sink);
    SafeRelease(&path);
}

} // namespace
