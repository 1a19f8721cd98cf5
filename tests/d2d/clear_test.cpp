// A window target's Clear of the whole target waits until the frame next draws, so that a
// layer composed over the window one to one writes each pixel once, the Clear's colour
// under it. Whatever comes after the Clear (a layer that covers the window, part of it or
// none of it, one that cairo draws instead, clips, other drawing, another Clear, a frame
// that fails or ends at once, the target released mid-frame, the next frame), the window
// must show exactly the frames of a target that paints the Clear at once (the
// PaintClearsAtOnce seam), and Flush and EndDraw must report the same.
#include "d2d_test_support.h"

#include <limits>
#include <memory>
#include <sstream>

using namespace d2dtest;

namespace {

// The window, in pixels at 96 DPI; the layer is the window's size in DIPs at four pixels
// each, as the control's layers are.
constexpr int kWidth = 150;
// The window and the layer share this size in DIPs, so a layer drawn to a rectangle of 150 by 100
// is neither stretched nor squeezed. The offsets in the cases are chosen against these two
// numbers.
constexpr int kHeight = 100;
// A full layer is 600 by 400 pixels for 150 by 100 DIPs. Drawn one to one, a block of 4 by 4 layer
// pixels therefore feeds each window pixel.
constexpr UINT32 kDensity = 4;
// A layer smaller than the window, which the Clear's colour surrounds on every side.
constexpr int kSmallWidth = 60;
constexpr int kSmallHeight = 40;

// The alphas matter to the cases. Grey and red are opaque, so they hide the earlier frame and each
// other, while kTranslucent has alpha 0.5, which makes the two alpha modes of the target worth
// comparing.
const D2D1_COLOR_F kGrey = {0.5f, 0.5f, 0.5f, 1.0f};
const D2D1_COLOR_F kTranslucent = {0.2f, 0.4f, 0.6f, 0.5f};
const D2D1_COLOR_F kRed = {0.8f, 0.1f, 0.1f, 1.0f};
const D2D1_COLOR_F kHalfBlue = {0.1f, 0.2f, 0.9f, 0.5f};
const D2D1_COLOR_F kFaintGreen = {0.0f, 0.7f, 0.2f, 0.3f};

// Drawing to this rectangle under the identity transform at 96 DPI covers every window pixel, so
// nothing of the Clear shows except through the layer itself.
const D2D1_RECT_F kWhole = {0, 0, float(kWidth), float(kHeight)};

// One target drawn by a case, with a layer (a bitmap of its device) holding every kind of
// tile: empty ones, opaque and translucent ones of one colour, and ones with pixels.
class Scene {
public:
    // The scene takes over the caller's reference to the target and gives it up in the destructor
    // or in Release. The brush and both layers are made before BeginDraw, and they belong to this
    // target, so they cannot be shared with the scene it is compared with.
    Scene(ID2D1HwndRenderTarget* target, HWND window) : m_target(target), m_window(window) {
        EXPECT_EQ(m_target->CreateSolidColorBrush(kHalfBlue, &m_blue), S_OK);
        m_layer = BuildLayer(kWidth, kHeight);
        m_small = BuildLayer(kSmallWidth, kSmallHeight);
        // An earlier frame, so that a Clear that never reached the pixels would show.
        m_target->BeginDraw();
        m_target->Clear(D2D1::ColorF(0.9f, 0.8f, 0.1f));
        m_target->FillRectangle(D2D1::RectF(30, 30, 90, 70), m_blue);
        EXPECT_EQ(m_target->EndDraw(), S_OK);
    }
    // The window handle is not destroyed here. Releasing the target again after Release is
    // harmless as long as SafeRelease leaves a null pointer behind.
    ~Scene() {
        SafeRelease(&m_layer);
        SafeRelease(&m_small);
        SafeRelease(&m_blue);
        SafeRelease(&m_target);
    }
    // A copy would release the same interfaces twice, so scenes are handed around by unique_ptr.
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void Begin() { m_target->BeginDraw(); }
    // The pointer form exists for the null colour, which clears to transparent black. A reference
    // cannot express that.
    void Clear(const D2D1_COLOR_F* colour) { m_target->Clear(colour); }
    void Clear(const D2D1_COLOR_F& colour) { m_target->Clear(colour); }
    void Layer(const D2D1_RECT_F& dest, float opacity = 1.0f,
               D2D1_BITMAP_INTERPOLATION_MODE mode = D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
               const D2D1_RECT_F* source = nullptr) {
        m_target->DrawBitmap(m_layer, dest, opacity, mode, source);
    }
    // The small layer, drawn as the other is.
    void Small(const D2D1_RECT_F& dest) { m_target->DrawBitmap(m_small, dest); }
    // The brush has alpha 0.5, so a fill mixes with whatever lies under it. A Clear painted too
    // late, or not at all, changes the filled pixels too.
    void Fill(const D2D1_RECT_F& rect) { m_target->FillRectangle(rect, m_blue); }
    void Clip(const D2D1_RECT_F& rect) {
        m_target->PushAxisAlignedClip(rect, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    }
    void Unclip() { m_target->PopAxisAlignedClip(); }
    // For the calls that have no wrapper here, such as SetTransform, SetDpi and SetTags. No
    // reference is added, so callers must not release it.
    ID2D1HwndRenderTarget* target() const { return m_target; }
    // The target released, mid-frame or not.
    void Release() { SafeRelease(&m_target); }

    // EndDraw and Flush, their results and tags noted for the comparison.
    void End() {
        // The tags start at zero so that a call which leaves them unwritten still yields the same
        // text for both targets.
        D2D1_TAG t1 = 0, t2 = 0;
        Note(m_target->EndDraw(&t1, &t2), t1, t2);
    }
    void Flush() {
        D2D1_TAG t1 = 0, t2 = 0;
        Note(m_target->Flush(&t1, &t2), t1, t2);
    }

    // What the window shows and what the target reported.
    std::string Results() const { return m_results.str(); }
    pt::Image Frame() const { return pt::CaptureWindow(m_window); }

private:
    // Entries are appended in call order, so the text compares the sequence of results as well as
    // their values. The stream goes back to decimal after the HRESULT because the tags follow it.
    void Note(HRESULT hr, D2D1_TAG t1, D2D1_TAG t2) {
        m_results << "0x" << std::hex << static_cast<unsigned long>(hr) << std::dec << " tags "
                  << t1 << "/" << t2 << "; ";
    }

    // A layer of `width` x `height` DIPs (the shapes at the same places in both).
    ID2D1Bitmap* BuildLayer(int width, int height) {
        ID2D1BitmapRenderTarget* layer = nullptr;
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning a pointer cannot do. The explicit null check below takes their place.
        EXPECT_EQ(m_target->CreateCompatibleRenderTarget(
                      D2D1::SizeF(float(width), float(height)),
                      D2D1::SizeU(width * kDensity, height * kDensity), &layer),
                  S_OK);
        if (!layer)
            return nullptr;
        ID2D1SolidColorBrush* green = nullptr;
        ID2D1SolidColorBrush* red = nullptr;
        EXPECT_EQ(layer->CreateSolidColorBrush(kFaintGreen, &green), S_OK);
        EXPECT_EQ(layer->CreateSolidColorBrush(kRed, &red), S_OK);
        layer->BeginDraw();
        // Starts from transparent black, so the places no shape touches stay empty and let the
        // Clear's colour through.
        layer->Clear(nullptr);
        // Opaque one-colour tiles on the left, translucent ones on the right (each with
        // edges through tiles), pixels where the ellipse and the line cross; the rest empty.
        layer->FillRectangle(D2D1::RectF(0, 0, 70, 60), red);
        // Green has alpha 0.3 and lies apart from the red rectangle, which ends at x = 70. The
        // ellipse spans x from 30 to 90 and y from 40 to 80, so it overlaps both and gives curved
        // edges over opaque and translucent ground alike.
        layer->FillRectangle(D2D1::RectF(80, 10, 150, 90), green);
        layer->FillEllipse(D2D1::Ellipse(D2D1::Point2F(60, 60), 30, 20), green);
        layer->DrawLine(D2D1::Point2F(5, 95), D2D1::Point2F(145, 70), red, 1.5f);
        EXPECT_EQ(layer->EndDraw(), S_OK);
        // GetBitmap returns a reference of its own, so the bitmap outlives the layer's render
        // target released below. The caller must release it.
        ID2D1Bitmap* bitmap = nullptr;
        EXPECT_EQ(layer->GetBitmap(&bitmap), S_OK);
        SafeRelease(&green);
        SafeRelease(&red);
        SafeRelease(&layer);
        return bitmap;
    }

    // An owned reference, null once Release has run. No drawing call may follow that.
    ID2D1HwndRenderTarget* m_target;
    // Kept apart from the target so that Frame can still read the window after the target is gone.
    HWND m_window;
    ID2D1Bitmap* m_layer = nullptr;
    ID2D1Bitmap* m_small = nullptr;
    ID2D1SolidColorBrush* m_blue = nullptr;
    std::ostringstream m_results;
};

class ClearTest : public D2DTest {
protected:
    // The switch is global to the process, so it is turned off here as well, lest a test that
    // stops early leave it on for the next one.
    void TearDown() override {
        pt::PaintClearsAtOnce(false);
        D2DTest::TearDown();
    }

    // A window with a target in `alpha` mode whose Clear waits, or is painted at once.
    std::unique_ptr<Scene> Start(bool atOnce, D2D1_ALPHA_MODE alpha) {
        HWND window = MakeWindow(kWidth, kHeight);
        ID2D1HwndRenderTarget* target = nullptr;
        // The switch is on only while the target is created and is off again before the Scene
        // draws its earlier frame. The comparison thus relies on a target keeping the mode it was
        // created with, which lets both kinds live side by side.
        pt::PaintClearsAtOnce(atOnce);
        EXPECT_EQ(
            m_factory->CreateHwndRenderTarget(
                D2D1::RenderTargetProperties(D2D1_RENDER_TARGET_TYPE_DEFAULT,
                                             D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, alpha)),
                D2D1::HwndRenderTargetProperties(window, D2D1::SizeU(kWidth, kHeight)), &target),
            S_OK);
        pt::PaintClearsAtOnce(false);
        // On success the Scene owns the target. On failure the caller gets null and has to check
        // for it before drawing.
        return target ? std::make_unique<Scene>(target, window) : nullptr;
    }
};

TEST_F(ClearTest, EveryFrameAfterAClearIsTheFrameOfAClearPaintedAtOnce) {
    // One component above the range, one below it and one that is not a number, with a valid
    // alpha, so both ways of painting must settle odd values alike.
    static const D2D1_COLOR_F kOutOfRange = {1.5f, -0.5f, std::numeric_limits<float>::quiet_NaN(),
                                             0.6f};
    // Measured in the layer's DIPs: 75 by 50 of them, which is 300 by 200 layer pixels. Stretched
    // over the 150 by 100 window that is two layer pixels to each window pixel.
    static const D2D1_RECT_F kQuarter = {0, 0, kWidth / 2.0f, kHeight / 2.0f};
    // Leaves a margin on all four sides of the window, so each clip case has pixels both inside
    // and outside the clip.
    static const D2D1_RECT_F kInside = {20, 10, 120, 80};
    // Each case is a plain function pointer, so its lambda captures nothing and can only act on
    // the scene it is given. That is what lets the same calls run on both targets. A new case
    // should record its results through End and Flush.
    static const struct {
        const char* name;
        void (*draw)(Scene&);
    } cases[] = {
        {"Clear, a layer over the whole window",
         [](Scene& s) {
             s.Begin();
             s.Clear(kGrey);
             s.Layer(kWhole);
             s.End();
         }},
        {"Clear, a layer moved by whole pixels, partly off the window",
         [](Scene& s) {
             s.Begin();
             s.Clear(kGrey);
             // The layer covers x from 0 to 113 and y from 23 to 100. The top 23 rows and the
             // right 37 columns must show the Clear alone.
             s.Layer(D2D1::RectF(-37, 23, kWidth - 37, kHeight + 23));
             s.End();
         }},
        {"Clear, a layer wholly off the window",
         [](Scene& s) {
             s.Begin();
             s.Clear(kGrey);
             // The layer starts at x = 160, past the window's last column, so the draw touches no
             // pixel and the Clear must still reach all of them.
             s.Layer(D2D1::RectF(kWidth + 10, 0, 2 * kWidth + 10, kHeight));
             s.End();
         }},
        {"Clear, a small layer inside the window",
         [](Scene& s) {
             s.Begin();
             s.Clear(kGrey);
             s.Small(D2D1::RectF(37, 21, 37 + kSmallWidth, 21 + kSmallHeight));
             s.End();
         }},
        {"translucent Clear, a small layer at twice its size (averaged by two)",
         [](Scene& s) {
             s.Begin();
             s.Clear(kTranslucent);
             // The layer's 240 by 160 pixels land on 120 by 80, two to one. It spans x from 50 to
             // 170 and y from 30 to 110, so it is also cut at the right and bottom edges.
             s.Small(D2D1::RectF(50, 30, 50 + 2 * kSmallWidth, 30 + 2 * kSmallHeight));
             s.End();
         }},
        {"Clear, a layer shrunk by eight onto part of the window (drawn by cairo)",
         [](Scene& s) {
             s.Begin();
             s.Clear(kGrey);
             // 600 by 400 layer pixels shrink to 75 by 50, eight to one in both directions.
             s.Layer(D2D1::RectF(10, 20, 85, 70));
             s.End();
         }},
        {"translucent Clear, a layer partly off the window",
         [](Scene& s) {
             s.Begin();
             s.Clear(kTranslucent);
             // Leaves the left 40 columns and the bottom 30 rows to the Clear, the opposite sides
             // from the earlier moved layer.
             s.Layer(D2D1::RectF(40, -30, kWidth + 40, kHeight - 30));
             s.End();
         }},
        {"Clear to transparent black (null), a layer partly off the window",
         [](Scene& s) {
             s.Begin();
             s.Clear(nullptr);
             s.Layer(D2D1::RectF(-20, 15, kWidth - 20, kHeight + 15));
             s.End();
         }},
        {"Clear of components out of range and NaN, a layer",
         [](Scene& s) {
             s.Begin();
             s.Clear(kOutOfRange);
             s.Layer(kWhole);
             s.End();
         }},
        {"Clear, a clip, a fill across the window, the layer, the clip popped",
         [](Scene& s) {
             s.Begin();
             s.Clear(kGrey);
             s.Clip(kInside);
             // The fill is cut to the clip, so outside it the Clear's colour must survive although
             // the fill asks for the whole window.
             s.Fill(kWhole);
             s.Layer(kWhole);
             s.Unclip();
             s.End();
         }},
        {"Clear, a clip, the layer (drawn by cairo inside it), the clip popped, the layer",
         [](Scene& s) {
             s.Begin();
             s.Clear(kGrey);
             s.Clip(kInside);
             s.Layer(kWhole);
             s.Unclip();
             s.Layer(D2D1::RectF(5, 5, kWidth + 5, kHeight + 5));
             s.End();
         }},
        {"Clear, a clip left pushed at EndDraw",
         [](Scene& s) {
             s.Begin();
             s.Clear(kTranslucent);
             // No Unclip follows, so the frame ends with the clip stack unbalanced. The recorded
             // EndDraw result counts here as much as the pixels.
             s.Clip(kInside);
             s.End();
         }},
        {"Clear, then EndDraw alone",
         [](Scene& s) {
             s.Begin();
             s.Clear(kGrey);
             s.End();
         }},
        {"translucent Clear, then EndDraw alone",
         [](Scene& s) {
             s.Begin();
             s.Clear(kTranslucent);
             s.End();
         }},
        {"Clear, the layer half a pixel off (drawn by cairo)",
         [](Scene& s) {
             s.Begin();
             s.Clear(kGrey);
             s.Layer(D2D1::RectF(0.5f, 0, kWidth + 0.5f, kHeight));
             s.End();
         }},
        {"Clear, the layer at half opacity",
         [](Scene& s) {
             s.Begin();
             s.Clear(kGrey);
             s.Layer(kWhole, 0.5f);
             s.End();
         }},
        {"Clear, the layer by nearest neighbour",
         [](Scene& s) {
             s.Begin();
             s.Clear(kTranslucent);
             s.Layer(kWhole, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
             s.End();
         }},
        {"Clear, a quarter of the layer (a source rectangle)",
         [](Scene& s) {
             s.Begin();
             s.Clear(kGrey);
             s.Layer(kWhole, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, &kQuarter);
             s.End();
         }},
        {"a rotation, Clear, the layer",
         [](Scene& s) {
             s.Begin();
             // The transform is set before the Clear. It turns the layer but not the Clear, which
             // fills the window whatever the transform, so the corners the rotated layer misses
             // show plain grey.
             s.target()->SetTransform(D2D1::Matrix3x2F::Rotation(10, D2D1::Point2F(75, 50)));
             s.Clear(kGrey);
             s.Layer(kWhole);
             s.End();
         }},
        {"a scale by one half, Clear, the layer at twice its size (one to one again)",
         [](Scene& s) {
             s.Begin();
             s.target()->SetTransform(D2D1::Matrix3x2F::Scale(0.5f, 0.5f));
             s.Clear(kTranslucent);
             // Halved by the transform, x from 20 to 320 becomes 10 to 160 and y from 0 to 200
             // becomes 0 to 100: one to one, moved right by ten pixels.
             s.Layer(D2D1::RectF(20, 0, 2 * kWidth + 20, 2 * kHeight));
             s.End();
         }},
        {"192 DPI, Clear, the layer over the whole window",
         [](Scene& s) {
             s.Begin();
             // At 192 DPI a DIP is two pixels, so the 75 by 50 destination below still covers all
             // 150 by 100 pixels.
             s.target()->SetDpi(192, 192);
             s.Clear(kGrey);
             s.Layer(D2D1::RectF(0, 0, kWidth / 2.0f, kHeight / 2.0f));
             s.End();
         }},
        {"two Clears, the layer",
         [](Scene& s) {
             s.Begin();
             s.Clear(kRed);
             // A Clear replaces and does not blend, so no red may show through this translucent
             // colour.
             s.Clear(kTranslucent);
             s.Layer(kWhole);
             s.End();
         }},
        {"Clear, a translucent Clear inside a clip, the clip popped, the layer",
         [](Scene& s) {
             s.Begin();
             s.Clear(kGrey);
             s.Clip(kInside);
             // The clip confines this Clear to x from 20 to 120 and y from 10 to 80; the grey must
             // remain around it. The layer then leaves the right ten columns bare, where only the
             // first Clear shows.
             s.Clear(kTranslucent);
             s.Unclip();
             s.Layer(D2D1::RectF(-10, 0, kWidth - 10, kHeight));
             s.End();
         }},
        {"Clear, a fill, the layer",
         [](Scene& s) {
             s.Begin();
             s.Clear(kGrey);
             // The fractional edges are antialiased, so their pixels blend the brush with the
             // Clear's colour and reveal whether the Clear was there first.
             s.Fill(D2D1::RectF(10.25f, 10.5f, 60.75f, 40));
             s.Layer(kWhole);
             s.End();
         }},
        {"Clear, the layer, a fill, the layer again moved",
         [](Scene& s) {
             s.Begin();
             s.Clear(kTranslucent);
             s.Layer(kWhole);
             s.Fill(D2D1::RectF(10.25f, 10.5f, 60.75f, 40));
             s.Layer(D2D1::RectF(3, 7, kWidth + 3, kHeight + 7));
             s.End();
         }},
        {"Clear, Flush, the layer, Flush",
         [](Scene& s) {
             s.Begin();
             s.Clear(kGrey);
             // Only the Clear precedes this Flush. Its result is recorded, and the layer drawn
             // afterwards must still come out over grey.
             s.Flush();
             s.Layer(D2D1::RectF(-37, 23, kWidth - 37, kHeight + 23));
             s.Flush();
             s.End();
         }},
        {"Clear, a call that fails the frame, the layer",
         [](Scene& s) {
             s.Begin();
             // Tags are set before the failing call so that the error is reported with values
             // other than zero, and the two targets can be compared on them.
             s.target()->SetTags(7, 8);
             s.Clear(kGrey);
             // The null brush is what makes the frame fail. It goes through target() because Fill
             // always passes the blue brush.
             s.target()->FillRectangle(kWhole, nullptr);
             s.Layer(kWhole);
             s.End();
         }},
        {"Clear, a second BeginDraw, the layer",
         [](Scene& s) {
             s.Begin();
             s.Clear(kTranslucent);
             // BeginDraw inside an open frame is a misuse. The case checks that it affects the
             // waiting Clear and the reported result just as it does for a painted one.
             s.Begin();
             s.Layer(kWhole);
             s.End();
         }},
        {"Clear and the layer in a frame whose EndDraw fails, then the layer alone",
         [](Scene& s) {
             // The fault is armed inside the case, so it is set afresh for each of the two
             // targets.
             pt::FailCall("EndDraw", 1, D2DERR_RECREATE_TARGET);
             s.Begin();
             s.Clear(kGrey);
             s.End();
             s.Begin();
             // The second frame has no Clear of its own. The layer leaves the left 40 columns and
             // the top 30 rows uncovered, where whatever the failed frame left behind can be seen.
             s.Layer(D2D1::RectF(40, 30, kWidth + 40, kHeight + 30));
             s.End();
         }},
        {"Clear, the layer, then a frame with the layer alone",
         [](Scene& s) {
             s.Begin();
             s.Clear(kTranslucent);
             s.Layer(D2D1::RectF(-37, 23, kWidth - 37, kHeight + 23));
             s.End();
             s.Begin();
             // With no Clear in this frame, the uncovered left and top strips must keep the first
             // frame's pixels. A Clear carried over from that frame would wipe them.
             s.Layer(D2D1::RectF(40, 30, kWidth + 40, kHeight + 30));
             s.End();
         }},
        {"Clear, the layer, the target released before EndDraw",
         [](Scene& s) {
             s.Begin();
             s.Clear(kGrey);
             s.Layer(kWhole);
             // There is no EndDraw, so nothing is recorded for this case and the comparison rests
             // on the pixels alone.
             s.Release();
         }},
    };
    // Both modes are run because alpha matters differently in each: a translucent or null Clear
    // keeps its alpha in a premultiplied target and loses it in one that ignores alpha.
    static const D2D1_ALPHA_MODE modes[] = {D2D1_ALPHA_MODE_IGNORE, D2D1_ALPHA_MODE_PREMULTIPLIED};
    for (size_t i = 0; i < std::size(cases); ++i) {
        for (D2D1_ALPHA_MODE mode : modes) {
            // The EXPECT checks let the loop go on after a mismatch, so the trace is what tells
            // which case and mode a failure belongs to.
            SCOPED_TRACE(
                "case " + std::to_string(i) + ": " + cases[i].name +
                (mode == D2D1_ALPHA_MODE_IGNORE ? ", alpha ignored" : ", alpha premultiplied"));
            // New windows and targets for every case and mode, since cases leave transforms, DPI,
            // tags and even a pushed clip behind.
            const std::unique_ptr<Scene> waits = Start(false, mode);
            const std::unique_ptr<Scene> atOnce = Start(true, mode);
            ASSERT_NE(waits, nullptr);
            ASSERT_NE(atOnce, nullptr);
            cases[i].draw(*waits);
            // Drops any fault the first run left unused, so it cannot strike the second target.
            // The call after the second run does the same for the next case and for the captures.
            pt::ClearFaults();
            cases[i].draw(*atOnce);
            pt::ClearFaults();
            EXPECT_EQ(waits->Results(), atOnce->Results());
            // Captured once both runs are finished, and read from the windows, so this works even
            // when the case has released its target.
            const pt::Image frame = waits->Frame(), reference = atOnce->Frame();
            EXPECT_EQ(frame.width, reference.width);
            EXPECT_EQ(FirstDifference(frame.pixels, reference.pixels, frame.width), "");
        }
    }
}

} // namespace
