// Capture: the presented frame at the window's client size, stretched when they differ,
// unpremultiplied, with visible children composed at their positions.
#include <windows.h>

#include <platform/testing.h>

#include "win32/present.h"

#include <gtest/gtest.h>

namespace pt = platform::testing;

namespace {

// Premultiplied B8G8R8A8 pixels of one colour.
std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = static_cast<uint8_t>(b * a / 255);
        px[i + 1] = static_cast<uint8_t>(g * a / 255);
        px[i + 2] = static_cast<uint8_t>(r * a / 255);
        px[i + 3] = a;
    }
    return px;
}

class CaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "CaptureTestWindow";
        RegisterClassA(&wc);
    }
    void TearDown() override {
        for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it)
            DestroyWindow(*it);
    }
    HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr) {
        HWND hwnd = CreateWindowExA(0, "CaptureTestWindow", "", style, x, y, w, h, parent, nullptr,
                                    nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        m_windows.push_back(hwnd);
        return hwnd;
    }
    std::vector<HWND> m_windows;
};

TEST_F(CaptureTest, NeverPresentedIsTransparentBlackAtClientSize) {
    HWND hwnd = Make(WS_OVERLAPPED, 0, 0, 30, 20);
    pt::Image image = pt::CaptureWindow(hwnd);
    ASSERT_EQ(image.width, 30);
    ASSERT_EQ(image.height, 20);
    for (uint32_t px : image.pixels)
        ASSERT_EQ(px, 0u);
    EXPECT_EQ(pt::CaptureWindow(nullptr).width, 0);
}

TEST_F(CaptureTest, FrameComesBackUnpremultiplied) {
    HWND hwnd = Make(WS_OVERLAPPED, 0, 0, 4, 4);
    std::vector<uint8_t> px = Solid(4, 4, 200, 100, 50, 255);
    // One half-transparent pixel: premultiplied (100, 50, 25) at alpha 128.
    px[0] = 25;
    px[1] = 50;
    px[2] = 100;
    px[3] = 128;
    ASSERT_TRUE(platform::win32::PresentFrame(hwnd, 4, 4, px.data(), 16));
    pt::Image image = pt::CaptureWindow(hwnd);
    EXPECT_EQ(image.at(1, 1), 0xFFC86432u);
    // 100 * 255 / 128 = 199.2, and so on: unpremultiplying rounds to the nearest value.
    EXPECT_EQ(image.at(0, 0), 0x80C76432u);
    EXPECT_FALSE(platform::win32::PresentFrame(nullptr, 4, 4, px.data(), 16));
}

TEST_F(CaptureTest, FrameOfAnotherSizeIsStretched) {
    HWND hwnd = Make(WS_OVERLAPPED, 0, 0, 40, 20);
    // Left half red, right half blue, at half the window's size.
    std::vector<uint8_t> px = Solid(20, 10, 255, 0, 0, 255);
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * 20 + x) * 4];
            p[0] = 255;
            p[2] = 0;
        }
    ASSERT_TRUE(platform::win32::PresentFrame(hwnd, 20, 10, px.data(), 80));
    pt::Image image = pt::CaptureWindow(hwnd);
    ASSERT_EQ(image.width, 40);
    ASSERT_EQ(image.height, 20);
    // Away from the seam in the middle, where the filter blends the halves.
    EXPECT_EQ(image.at(2, 2), 0xFFFF0000u);
    EXPECT_EQ(image.at(15, 18), 0xFFFF0000u);
    EXPECT_EQ(image.at(25, 1), 0xFF0000FFu);
    EXPECT_EQ(image.at(39, 19), 0xFF0000FFu);
}

// A top-level window comes composed with its visible children at their positions; a
// hidden child does not show; a grandchild lies at its parent's offset plus its own.
TEST_F(CaptureTest, ParentComposedWithItsChildren) {
    HWND parent = Make(WS_OVERLAPPED, 100, 100, 50, 40);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 5, 20, 20, parent);
    HWND hidden = Make(WS_CHILD, 0, 30, 50, 10, parent);
    HWND grandchild = Make(WS_CHILD | WS_VISIBLE, 15, 15, 10, 10, child); // sticks out of the child
    auto white = Solid(50, 40, 255, 255, 255, 255);
    auto green = Solid(20, 20, 0, 255, 0, 255);
    auto black = Solid(50, 10, 0, 0, 0, 255);
    auto blue = Solid(10, 10, 0, 0, 255, 255);
    ASSERT_TRUE(platform::win32::PresentFrame(parent, 50, 40, white.data(), 200));
    ASSERT_TRUE(platform::win32::PresentFrame(child, 20, 20, green.data(), 80));
    ASSERT_TRUE(platform::win32::PresentFrame(hidden, 50, 10, black.data(), 200));
    ASSERT_TRUE(platform::win32::PresentFrame(grandchild, 10, 10, blue.data(), 40));
    pt::Image image = pt::CaptureWindow(parent);
    ASSERT_EQ(image.width, 50);
    ASSERT_EQ(image.height, 40);
    static const struct {
        int x, y;
        uint32_t expected;
    } probes[] = {
        {0, 0, 0xFFFFFFFF},   {9, 5, 0xFFFFFFFF},  // left of the child
        {10, 5, 0xFF00FF00},  {29, 5, 0xFF00FF00}, // the child's corners
        {10, 24, 0xFF00FF00}, {24, 19, 0xFF00FF00},
        {30, 5, 0xFFFFFFFF},  {10, 25, 0xFFFFFFFF}, // just outside it
        {25, 20, 0xFF0000FF}, {29, 24, 0xFF0000FF}, // the grandchild...
        {30, 25, 0xFFFFFFFF}, {34, 29, 0xFFFFFFFF}, // ...clipped to its parent
        {40, 35, 0xFFFFFFFF},                       // where the hidden child would be
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(::testing::Message() << "(" << p.x << ", " << p.y << ")");
        EXPECT_EQ(image.at(p.x, p.y), p.expected);
    }
    // The child alone.
    pt::Image childImage = pt::CaptureWindow(child);
    ASSERT_EQ(childImage.width, 20);
    EXPECT_EQ(childImage.at(0, 0), 0xFF00FF00u);
    EXPECT_EQ(childImage.at(16, 16), 0xFF0000FFu);
}

TEST_F(CaptureTest, CaptureFollowsTheCurrentClientSize) {
    HWND hwnd = Make(WS_OVERLAPPED, 0, 0, 10, 10);
    auto red = Solid(10, 10, 255, 0, 0, 255);
    ASSERT_TRUE(platform::win32::PresentFrame(hwnd, 10, 10, red.data(), 40));
    MoveWindow(hwnd, 0, 0, 30, 15, FALSE);
    pt::Image image = pt::CaptureWindow(hwnd);
    EXPECT_EQ(image.width, 30);
    EXPECT_EQ(image.height, 15);
    EXPECT_EQ(image.at(29, 14), 0xFFFF0000u);
}

} // namespace
