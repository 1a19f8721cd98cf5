// A window target keeps what its frames drew from one frame to the next, while its window
// shows each frame as presented: the target draws the next frame on another surface, and what
// the frames before drew is brought over only when the frame needs it. Whatever a frame draws
// (a part of the target, nothing, a Clear in a clip, a layer or an opaque bitmap over part or
// all of it, a Clear first), every frame must be the one a target of one surface draws with
// the same calls, and the window must show the last frame presented while the next is drawn.
// (Every frame is opaque, as frames begin with an opaque Clear: a capture's pixels are then
// the target's.)
#include "d2d_test_support.h"

#include <functional>

using namespace d2dtest;

namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 80;

const D2D1_COLOR_F kGrey = {0.5f, 0.5f, 0.5f, 1.0f};
const D2D1_COLOR_F kDarkRed = {0.5f, 0.05f, 0.1f, 1.0f};
const D2D1_COLOR_F kHalfBlue = {0.1f, 0.2f, 0.9f, 0.5f};
const D2D1_COLOR_F kFaintGreen = {0.0f, 0.7f, 0.2f, 0.3f};
const D2D1_COLOR_F kOpaqueBrown = {0.6f, 0.4f, 0.1f, 1.0f};

// What the frames draw with, made on the window target's device (which the reference shares).
struct Things {
    ID2D1SolidColorBrush* blue = nullptr;
    ID2D1SolidColorBrush* green = nullptr;
    ID2D1Bitmap* layer = nullptr;  // four pixels a DIP, in tiles, mostly transparent
    ID2D1Bitmap* opaque = nullptr; // the target's size, opaque, in one surface
};

struct Step {
    const char* name;
    std::function<void(ID2D1RenderTarget*, const Things&)> draw;
};

const Step kSteps[] = {
    {"a Clear and shapes",
     [](ID2D1RenderTarget* t, const Things& k) {
         t->Clear(kGrey);
         t->FillRectangle(D2D1::RectF(10.5f, 5, 70, 40.25f), k.blue);
         t->FillEllipse(D2D1::Ellipse(D2D1::Point2F(80, 50), 30, 20), k.green);
     }},
    {"a fill over part of it",
     [](ID2D1RenderTarget* t, const Things& k) {
         t->FillRectangle(D2D1::RectF(50, 30, 110.5f, 70), k.green);
     }},
    {"nothing", [](ID2D1RenderTarget*, const Things&) {}},
    {"a Clear inside a clip",
     [](ID2D1RenderTarget* t, const Things&) {
         t->PushAxisAlignedClip(D2D1::RectF(20, 10, 60, 50), D2D1_ANTIALIAS_MODE_ALIASED);
         t->Clear(kDarkRed);
         t->PopAxisAlignedClip();
     }},
    {"the layer moved by whole pixels, without a Clear",
     [](ID2D1RenderTarget* t, const Things& k) {
         t->DrawBitmap(k.layer, D2D1::RectF(-13, 7, kWidth - 13, kHeight + 7));
     }},
    {"an opaque bitmap over part of it, without a Clear",
     [](ID2D1RenderTarget* t, const Things& k) {
         t->DrawBitmap(k.opaque, D2D1::RectF(40, 30, 40 + kWidth, 30 + kHeight));
     }},
    {"an opaque bitmap over all of it, then a fill",
     [](ID2D1RenderTarget* t, const Things& k) {
         t->DrawBitmap(k.opaque, D2D1::RectF(0, 0, kWidth, kHeight));
         t->FillRectangle(D2D1::RectF(5, 5, 30.5f, 30), k.blue);
     }},
    {"a Clear, then a fill",
     [](ID2D1RenderTarget* t, const Things& k) {
         t->Clear(kOpaqueBrown);
         t->FillRectangle(D2D1::RectF(60, 10, 100, 35.5f), k.green);
     }},
    {"a flush, then a fill",
     [](ID2D1RenderTarget* t, const Things& k) {
         EXPECT_EQ(t->Flush(), S_OK);
         t->FillRectangle(D2D1::RectF(0, 60, 45.5f, 80), k.blue);
     }},
    {"a Clear and the layer over all of it",
     [](ID2D1RenderTarget* t, const Things& k) {
         t->Clear(kDarkRed);
         t->DrawBitmap(k.layer, D2D1::RectF(0, 0, kWidth, kHeight));
     }},
    {"a call that fails the frame after a fill",
     [](ID2D1RenderTarget* t, const Things& k) {
         t->FillRectangle(D2D1::RectF(30, 20, 90, 60), k.blue);
         t->FillRectangle(D2D1::RectF(0, 0, 10, 10), nullptr);
     }},
    {"the layer, without a Clear, after a failed frame",
     [](ID2D1RenderTarget* t, const Things& k) {
         t->DrawBitmap(k.layer, D2D1::RectF(9, -5, kWidth + 9, kHeight - 5));
     }},
};

class FramesTest : public D2DTest {
protected:
    void TearDown() override {
        pt::StoreTargetsFlat(false);
        D2DTest::TearDown();
    }

    Things Make(ID2D1RenderTarget* t) {
        Things k;
        k.blue = Brush(t, kHalfBlue);
        k.green = Brush(t, kFaintGreen);
        ID2D1BitmapRenderTarget* layer = nullptr;
        EXPECT_EQ(t->CreateCompatibleRenderTarget(D2D1::SizeF(kWidth, kHeight),
                                                  D2D1::SizeU(kWidth * 4, kHeight * 4), &layer),
                  S_OK);
        if (layer) {
            layer->BeginDraw();
            layer->FillRectangle(D2D1::RectF(10, 10, 50.3f, 30), k.blue);
            layer->DrawLine(D2D1::Point2F(0, 70), D2D1::Point2F(120, 20), k.green, 2.5f);
            EXPECT_EQ(layer->EndDraw(), S_OK);
            EXPECT_EQ(layer->GetBitmap(&k.layer), S_OK);
            SafeRelease(&layer);
        }
        pt::StoreTargetsFlat(true);
        EXPECT_EQ(t->CreateCompatibleRenderTarget(D2D1::SizeF(kWidth, kHeight), &layer), S_OK);
        pt::StoreTargetsFlat(false);
        if (layer) {
            layer->BeginDraw();
            layer->Clear(kOpaqueBrown);
            layer->FillEllipse(D2D1::Ellipse(D2D1::Point2F(40, 40), 35, 25), k.blue);
            EXPECT_EQ(layer->EndDraw(), S_OK);
            EXPECT_EQ(layer->GetBitmap(&k.opaque), S_OK);
            SafeRelease(&layer);
        }
        return k;
    }

    static void Release(Things& k) {
        SafeRelease(&k.blue);
        SafeRelease(&k.green);
        SafeRelease(&k.layer);
        SafeRelease(&k.opaque);
    }
};

TEST_F(FramesTest, EveryFrameStartsFromWhatTheFramesBeforeDrew) {
    HWND hwnd = MakeWindow(kWidth, kHeight);
    ID2D1HwndRenderTarget* window = nullptr;
    ASSERT_EQ(m_factory->CreateHwndRenderTarget(
                  D2D1::RenderTargetProperties(
                      D2D1_RENDER_TARGET_TYPE_DEFAULT,
                      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
                  D2D1::HwndRenderTargetProperties(hwnd, D2D1::SizeU(kWidth, kHeight)), &window),
              S_OK);
    m_targets.push_back(window);
    // The reference: a target of the same device whose pixels stay in one surface.
    pt::StoreTargetsFlat(true);
    ID2D1BitmapRenderTarget* reference = nullptr;
    ASSERT_EQ(window->CreateCompatibleRenderTarget(D2D1::SizeF(kWidth, kHeight), &reference), S_OK);
    pt::StoreTargetsFlat(false);
    Things things = Make(window);
    std::vector<uint32_t> shown; // the reference's last frame
    // Twice through the steps, so that the target goes back to surfaces it drew on before:
    // the first round leaves what the frames before drew to the drawing calls and EndDraw.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < std::size(kSteps); ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", step " + std::to_string(i) + ": " +
                         kSteps[i].name);
            window->BeginDraw();
            reference->BeginDraw();
            kSteps[i].draw(window, things);
            kSteps[i].draw(reference, things);
            // In the second round, a capture in the middle of each frame (the flush puts what
            // was drawn so far into the pixels, and brings over what the frames before drew).
            if (round == 1) {
                EXPECT_EQ(window->Flush(), reference->Flush());
                EXPECT_EQ(FirstDifference(pt::CaptureWindow(hwnd).pixels, shown, kWidth), "")
                    << "while the next frame is drawn";
            }
            EXPECT_EQ(window->EndDraw(), reference->EndDraw());
            ID2D1Bitmap* content = nullptr;
            ASSERT_EQ(reference->GetBitmap(&content), S_OK);
            int w = 0, h = 0;
            ASSERT_TRUE(pt::ReadBitmap(content, shown, w, h));
            SafeRelease(&content);
            EXPECT_EQ(FirstDifference(pt::CaptureWindow(hwnd).pixels, shown, kWidth), "");
        }
    }
    Release(things);
    SafeRelease(&reference);
}

} // namespace
