// An opaque bitmap drawn one to one onto whole pixels is copied into the target row by row
// instead of composed. Whatever the bitmap, the target and the draw, the pixels must be
// exactly those that composing gives (the ComposeOpaqueBitmaps seam), and the copy must be
// taken only where it gives them: never for a bitmap that may hold translucent pixels, a
// scale, a rotation or a mirror, a position between pixels, an opacity or a clip.
#include "d2d_test_support.h"

#include <functional>
#include <memory>

using namespace d2dtest;

namespace {

constexpr int kWidth = 150;
constexpr int kHeight = 100;

const D2D1_COLOR_F kGrey = {0.5f, 0.5f, 0.5f, 1.0f};
const D2D1_COLOR_F kTranslucent = {0.2f, 0.4f, 0.6f, 0.5f};
const D2D1_COLOR_F kHalfBlue = {0.1f, 0.2f, 0.9f, 0.5f};
const D2D1_COLOR_F kFaintGreen = {0.0f, 0.7f, 0.2f, 0.3f};
const D2D1_COLOR_F kOpaqueBrown = {0.6f, 0.4f, 0.1f, 1.0f};

const D2D1_RECT_F kWhole = {0, 0, float(kWidth), float(kHeight)};

// How a case's bitmap is made: whether the copy may be taken for it.
enum class Source {
    OpaqueFlattened,   // a target cleared opaque, a bitmap drawn into it (one surface from then on)
    OpaqueFlat,        // a target cleared opaque, its pixels in one surface from the start
    OpaqueTiles,       // a target cleared opaque, its pixels in tiles
    AlphaIgnored,      // from memory, alpha ignored, every alpha below 255
    PremultipliedFull, // from memory, premultiplied, every alpha 255 (not known to be opaque)
    ClearedTranslucent,          // a target cleared with a translucent colour
    OpaqueThenMemory,            // cleared opaque, then translucent pixels copied in from memory
    OpaqueThenTranslucentBitmap, // cleared opaque, then part of a translucent bitmap copied in
    OpaqueThenOpaqueBitmap,      // cleared opaque, then part of another opaque one copied in
    OpaqueThenClipCleared,       // cleared opaque, then a clip cleared to transparent
    OpaqueThenClearedAgain,      // cleared opaque, drawn, then cleared translucent and opaque again
};

struct SourceCase {
    const char* name;
    Source source;
    bool copies; // the copy is taken where the draw allows it
};

const SourceCase kSources[] = {
    {"opaque target, flattened", Source::OpaqueFlattened, true},
    {"opaque target in one surface", Source::OpaqueFlat, true},
    {"opaque target in tiles", Source::OpaqueTiles, false},
    {"memory, alpha ignored", Source::AlphaIgnored, true},
    {"memory, premultiplied and opaque", Source::PremultipliedFull, false},
    {"target cleared translucent", Source::ClearedTranslucent, false},
    {"opaque target, then translucent memory", Source::OpaqueThenMemory, false},
    {"opaque target, then part of a translucent bitmap", Source::OpaqueThenTranslucentBitmap,
     false},
    {"opaque target, then part of an opaque bitmap", Source::OpaqueThenOpaqueBitmap, true},
    {"opaque target, then a clip cleared", Source::OpaqueThenClipCleared, false},
    {"opaque target, cleared translucent, then opaque", Source::OpaqueThenClearedAgain, true},
};

// How a case draws the bitmap, on a frame that a Clear and a fill began.
struct DrawCase {
    const char* name;
    std::function<void(ID2D1RenderTarget*, ID2D1Bitmap*)> draw;
    bool copies; // the copy is taken for a bitmap that allows it
};

// The destination of the bitmap at its own size in DIPs, at (x, y).
D2D1_RECT_F At(ID2D1Bitmap* b, float x, float y) {
    const D2D1_SIZE_F s = b->GetSize();
    return D2D1::RectF(x, y, x + s.width, y + s.height);
}

void Plain(ID2D1RenderTarget* t, ID2D1Bitmap* b, const D2D1_RECT_F& dest, float opacity = 1.0f,
           D2D1_BITMAP_INTERPOLATION_MODE mode = D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
           const D2D1_RECT_F* source = nullptr) {
    t->DrawBitmap(b, dest, opacity, mode, source);
}

const DrawCase kDraws[] = {
    {"at its size at the origin",
     [](ID2D1RenderTarget* t, ID2D1Bitmap* b) { Plain(t, b, At(b, 0, 0)); }, true},
    {"moved by whole pixels, partly off the target",
     [](ID2D1RenderTarget* t, ID2D1Bitmap* b) { Plain(t, b, At(b, -37, 23)); }, true},
    {"wholly off the target",
     [](ID2D1RenderTarget* t, ID2D1Bitmap* b) { Plain(t, b, At(b, kWidth + 5, 0)); }, false},
    {"half a pixel off", [](ID2D1RenderTarget* t, ID2D1Bitmap* b) { Plain(t, b, At(b, 0.5f, 0)); },
     false},
    {"a quarter of a pixel down, moved by the transform",
     [](ID2D1RenderTarget* t, ID2D1Bitmap* b) {
         t->SetTransform(D2D1::Matrix3x2F::Translation(3, 0.25f));
         Plain(t, b, At(b, 0, 0));
     },
     false},
    {"moved by whole pixels by the transform",
     [](ID2D1RenderTarget* t, ID2D1Bitmap* b) {
         t->SetTransform(D2D1::Matrix3x2F::Translation(7, -3));
         Plain(t, b, At(b, 0, 0));
     },
     true},
    {"at twice its size",
     [](ID2D1RenderTarget* t, ID2D1Bitmap* b) {
         const D2D1_SIZE_F s = b->GetSize();
         Plain(t, b, D2D1::RectF(-10, -10, 2 * s.width - 10, 2 * s.height - 10));
     },
     false},
    {"one pixel narrower than its size",
     [](ID2D1RenderTarget* t, ID2D1Bitmap* b) {
         const D2D1_SIZE_F s = b->GetSize();
         Plain(t, b, D2D1::RectF(0, 0, s.width - 1, s.height));
     },
     false},
    {"scaled by one half, at twice its size (one to one again)",
     [](ID2D1RenderTarget* t, ID2D1Bitmap* b) {
         t->SetTransform(D2D1::Matrix3x2F::Scale(0.5f, 0.5f));
         const D2D1_SIZE_F s = b->GetSize();
         Plain(t, b, D2D1::RectF(20, 0, 2 * s.width + 20, 2 * s.height));
     },
     true},
    {"mirrored",
     [](ID2D1RenderTarget* t, ID2D1Bitmap* b) {
         t->SetTransform(D2D1::Matrix3x2F(-1, 0, 0, 1, float(kWidth), 0));
         Plain(t, b, At(b, 0, 0));
     },
     false},
    {"turned by a quarter",
     [](ID2D1RenderTarget* t, ID2D1Bitmap* b) {
         t->SetTransform(D2D1::Matrix3x2F(0, 1, -1, 0, float(kWidth), 0));
         Plain(t, b, At(b, 0, 0));
     },
     false},
    {"at half opacity",
     [](ID2D1RenderTarget* t, ID2D1Bitmap* b) { Plain(t, b, At(b, 0, 0), 0.5f); }, false},
    {"by nearest neighbour",
     [](ID2D1RenderTarget* t, ID2D1Bitmap* b) {
         Plain(t, b, At(b, 4, 5), 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
     },
     true},
    {"inside a clip of whole pixels",
     [](ID2D1RenderTarget* t, ID2D1Bitmap* b) {
         t->PushAxisAlignedClip(D2D1::RectF(20, 10, 120, 80), D2D1_ANTIALIAS_MODE_ALIASED);
         Plain(t, b, At(b, 0, 0));
         t->PopAxisAlignedClip();
     },
     false},
    {"a source rectangle of whole pixels at its size",
     [](ID2D1RenderTarget* t, ID2D1Bitmap* b) {
         const D2D1_RECT_F source = D2D1::RectF(10, 20, 85, 70);
         Plain(t, b, D2D1::RectF(30, 5, 105, 55), 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
               &source);
     },
     true},
    {"a source rectangle between pixels",
     [](ID2D1RenderTarget* t, ID2D1Bitmap* b) {
         const D2D1_RECT_F source = D2D1::RectF(10.5f, 20, 85.5f, 70);
         Plain(t, b, D2D1::RectF(30, 5, 105, 55), 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
               &source);
     },
     false},
    {"a source rectangle and its destination both between pixels, one to one",
     [](ID2D1RenderTarget* t, ID2D1Bitmap* b) {
         const D2D1_RECT_F source = D2D1::RectF(10.5f, 20, 85.5f, 70);
         Plain(t, b, D2D1::RectF(30.5f, 5, 105.5f, 55), 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
               &source);
     },
     false},
    {"at 192 DPI, at half its size (one to one again)",
     [](ID2D1RenderTarget* t, ID2D1Bitmap* b) {
         t->SetDpi(192, 192);
         const D2D1_SIZE_U p = b->GetPixelSize();
         Plain(t, b, D2D1::RectF(2, 3, 2 + p.width / 2.0f, 3 + p.height / 2.0f));
     },
     true},
};

// The kinds of target a case draws on.
enum class Target { WindowPremultiplied, WindowAlphaIgnored, BitmapTarget };

const struct {
    const char* name;
    Target target;
} kTargets[] = {
    {"window, premultiplied", Target::WindowPremultiplied},
    {"window, alpha ignored", Target::WindowAlphaIgnored},
    {"bitmap target", Target::BitmapTarget},
};

class OpaqueCopyTest : public D2DTest {
protected:
    void TearDown() override {
        pt::ComposeOpaqueBitmaps(false);
        pt::StoreTargetsFlat(false);
        D2DTest::TearDown();
    }

    // A window with a target in `alpha` mode, both the caller's to release (hundreds of
    // frames are drawn, each on targets of its own: kept to the fixture's end, their memory
    // would stay with the process's heap for the suites after this one).
    ID2D1HwndRenderTarget* Window(D2D1_ALPHA_MODE alpha, HWND* hwnd) {
        *hwnd = CreateWindowExA(0, kWindowClass, "d2d", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                                kHeight, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(*hwnd, nullptr);
        ID2D1HwndRenderTarget* target = nullptr;
        EXPECT_EQ(
            m_factory->CreateHwndRenderTarget(
                D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                             D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, alpha)),
                D2D1::HwndRenderTargetProperties(*hwnd, D2D1::SizeU(kWidth, kHeight)), &target),
            S_OK);
        return target;
    }

    // The case's bitmap, on the device of `t`.
    ID2D1Bitmap* MakeSource(ID2D1RenderTarget* t, Source source) {
        if (source == Source::AlphaIgnored || source == Source::PremultipliedFull) {
            const bool ignored = source == Source::AlphaIgnored;
            std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
            uint32_t state = 99;
            for (uint32_t& p : pixels) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                // Ignored alpha: any alpha below 255, colours beyond it. Premultiplied:
                // opaque.
                p = ignored ? (state & 0x7FFFFFFFu) : (0xFF000000u | (state & 0xFFFFFFu));
            }
            ID2D1Bitmap* bitmap = nullptr;
            EXPECT_EQ(t->CreateBitmap(
                          D2D1::SizeU(kWidth, kHeight), pixels.data(), kWidth * 4,
                          D2D1::BitmapProperties(D2D1::PixelFormat(
                              DXGI_FORMAT_B8G8R8A8_UNORM,
                              ignored ? D2D1_ALPHA_MODE_IGNORE : D2D1_ALPHA_MODE_PREMULTIPLIED)),
                          &bitmap),
                      S_OK);
            return bitmap;
        }
        pt::StoreTargetsFlat(source == Source::OpaqueFlat);
        ID2D1BitmapRenderTarget* layer = nullptr;
        EXPECT_EQ(t->CreateCompatibleRenderTarget(D2D1::SizeF(float(kWidth), float(kHeight)),
                                                  D2D1::SizeU(kWidth, kHeight), &layer),
                  S_OK);
        pt::StoreTargetsFlat(false);
        if (!layer)
            return nullptr;
        ID2D1SolidColorBrush* green = Brush(layer, kFaintGreen);
        ID2D1SolidColorBrush* blue = Brush(layer, kHalfBlue);
        layer->BeginDraw();
        layer->Clear(source == Source::ClearedTranslucent ? kTranslucent : kOpaqueBrown);
        // A bitmap drawn into a target in tiles keeps its pixels in one surface from then
        // on, as the layers composed into one copy do.
        ID2D1Bitmap* small = nullptr;
        if (source != Source::OpaqueTiles && source != Source::OpaqueFlat) {
            small = MakeSource(t, Source::PremultipliedFull);
            layer->DrawBitmap(small, D2D1::RectF(80, 50, 120, 80));
        }
        layer->FillEllipse(D2D1::Ellipse(D2D1::Point2F(60, 40), 30, 20), green);
        layer->DrawLine(D2D1::Point2F(5, 45), D2D1::Point2F(70, 30), blue, 1.5f);
        if (source == Source::OpaqueThenClipCleared) {
            layer->PushAxisAlignedClip(D2D1::RectF(10, 10, 30, 20), D2D1_ANTIALIAS_MODE_ALIASED);
            layer->Clear(nullptr);
            layer->PopAxisAlignedClip();
        }
        if (source == Source::OpaqueThenClearedAgain) {
            layer->Clear(kTranslucent);
            layer->FillEllipse(D2D1::Ellipse(D2D1::Point2F(30, 30), 10, 15), blue);
            layer->Clear(kGrey);
            layer->FillEllipse(D2D1::Ellipse(D2D1::Point2F(40, 20), 10, 15), green);
        }
        EXPECT_EQ(layer->EndDraw(), S_OK);
        ID2D1Bitmap* bitmap = nullptr;
        EXPECT_EQ(layer->GetBitmap(&bitmap), S_OK);
        if (source == Source::OpaqueThenMemory) {
            const std::vector<uint32_t> translucent(size_t(20) * 10, 0x40102030u);
            const D2D1_RECT_U box = D2D1::RectU(40, 30, 60, 40);
            EXPECT_EQ(bitmap->CopyFromMemory(&box, translucent.data(), 20 * 4), S_OK);
        }
        if (source == Source::OpaqueThenTranslucentBitmap ||
            source == Source::OpaqueThenOpaqueBitmap) {
            ID2D1Bitmap* other = nullptr;
            if (source == Source::OpaqueThenOpaqueBitmap) {
                other = MakeSource(t, Source::OpaqueFlat);
            } else {
                const std::vector<uint32_t> translucent(size_t(20) * 10, 0x40102030u);
                EXPECT_EQ(
                    t->CreateBitmap(D2D1::SizeU(20, 10), translucent.data(), 20 * 4,
                                    D2D1::BitmapProperties(D2D1::PixelFormat(
                                        DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)),
                                    &other),
                    S_OK);
            }
            const D2D1_POINT_2U at = D2D1::Point2U(40, 30);
            const D2D1_RECT_U part = D2D1::RectU(0, 0, 20, 10);
            if (other) {
                EXPECT_EQ(bitmap->CopyFromBitmap(&at, other, &part), S_OK);
            }
            SafeRelease(&other);
        }
        const pt::BitmapStorage storage = pt::DescribeBitmap(bitmap);
        EXPECT_EQ(storage.tiled, source == Source::OpaqueTiles)
            << "the bitmap is not held as the case means";
        SafeRelease(&small);
        SafeRelease(&green);
        SafeRelease(&blue);
        SafeRelease(&layer);
        return bitmap;
    }

    // One frame of the case on a new target of its kind: a Clear, a fill (`fillFirst`: the
    // bitmap then goes over pixels drawn; otherwise over the Clear still waiting on a
    // window), the bitmap drawn, a fill over it. The target's pixels, and how many draws
    // were copied.
    std::vector<uint32_t> Frame(Target kind, Source source, const DrawCase& draw, bool fillFirst,
                                long* copies) {
        HWND hwnd = nullptr;
        ID2D1RenderTarget* t = nullptr;
        ID2D1BitmapRenderTarget* bitmapTarget = nullptr;
        ID2D1HwndRenderTarget* window =
            Window(kind == Target::WindowAlphaIgnored ? D2D1_ALPHA_MODE_IGNORE
                                                      : D2D1_ALPHA_MODE_PREMULTIPLIED,
                   &hwnd);
        if (window && kind == Target::BitmapTarget) {
            EXPECT_EQ(window->CreateCompatibleRenderTarget(
                          D2D1::SizeF(float(kWidth), float(kHeight)), &bitmapTarget),
                      S_OK);
        }
        t = kind == Target::BitmapTarget ? static_cast<ID2D1RenderTarget*>(bitmapTarget) : window;
        if (!t) {
            SafeRelease(&window);
            DestroyWindow(hwnd);
            return {};
        }
        ID2D1Bitmap* bitmap = MakeSource(t, source);
        ID2D1SolidColorBrush* blue = Brush(t, kHalfBlue);
        const long before = pt::OpaqueBitmapCopies();
        t->BeginDraw();
        t->Clear(source == Source::ClearedTranslucent ? kGrey : kTranslucent);
        if (fillFirst)
            t->FillRectangle(D2D1::RectF(10.25f, 10.5f, 60.75f, 40), blue);
        draw.draw(t, bitmap);
        t->SetTransform(D2D1::Matrix3x2F::Identity());
        t->SetDpi(96, 96);
        t->FillRectangle(D2D1::RectF(50, 30.5f, 140, 90), blue);
        EXPECT_EQ(t->EndDraw(), S_OK);
        *copies = pt::OpaqueBitmapCopies() - before;
        std::vector<uint32_t> pixels;
        if (bitmapTarget) {
            ID2D1Bitmap* content = nullptr;
            EXPECT_EQ(bitmapTarget->GetBitmap(&content), S_OK);
            int w = 0, h = 0;
            EXPECT_TRUE(pt::ReadBitmap(content, pixels, w, h));
            SafeRelease(&content);
            SafeRelease(&bitmapTarget);
        } else {
            pixels = pt::CaptureWindow(hwnd).pixels;
        }
        SafeRelease(&blue);
        SafeRelease(&bitmap);
        SafeRelease(&window);
        DestroyWindow(hwnd);
        return pixels;
    }
};

TEST_F(OpaqueCopyTest, ACopiedBitmapLeavesThePixelsComposingItWould) {
    for (const auto& target : kTargets) {
        for (const SourceCase& source : kSources) {
            for (size_t i = 0; i < std::size(kDraws); ++i) {
                for (bool fillFirst : {true, false}) {
                    SCOPED_TRACE(std::string(target.name) + "; " + source.name + "; draw " +
                                 std::to_string(i) + ": " + kDraws[i].name +
                                 (fillFirst ? "; over a fill" : "; first after the Clear"));
                    long copies = 0, composedCopies = 0;
                    const std::vector<uint32_t> copied =
                        Frame(target.target, source.source, kDraws[i], fillFirst, &copies);
                    pt::ComposeOpaqueBitmaps(true);
                    const std::vector<uint32_t> composed =
                        Frame(target.target, source.source, kDraws[i], fillFirst, &composedCopies);
                    pt::ComposeOpaqueBitmaps(false);
                    ASSERT_EQ(copied.size(), size_t(kWidth) * kHeight);
                    EXPECT_EQ(FirstDifference(copied, composed, kWidth), "");
                    EXPECT_EQ(copies, source.copies && kDraws[i].copies ? 1 : 0)
                        << "the copy was taken where it must not be, or not where it can be";
                    EXPECT_EQ(composedCopies, 0);
                }
            }
        }
    }
}

} // namespace
