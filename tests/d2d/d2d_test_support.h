// A window with a Direct2D window render target, and what the tests read off its frames.
#pragma once

#include <d2d1.h>
#include <d2d1helper.h>
#include <windows.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace d2dtest {

namespace pt = platform::testing;
namespace pc = platform::capture;

template <class T> void SafeRelease(T** p) {
    if (*p) {
        (*p)->Release();
        *p = nullptr;
    }
}

inline int Red(uint32_t px) {
    return (px >> 16) & 0xFF;
}
inline int Green(uint32_t px) {
    return (px >> 8) & 0xFF;
}
inline int Blue(uint32_t px) {
    return px & 0xFF;
}
inline int Alpha(uint32_t px) {
    return (px >> 24) & 0xFF;
}

// The grey a black fill of coverage c leaves on white: 255 (1 - c).
inline double GreyOfCoverage(double c) {
    return 255.0 * (1.0 - c);
}

constexpr const char* kWindowClass = "D2DTestWindow";

inline void RegisterWindowClass() {
    WNDCLASSA wc{};
    if (GetClassInfoA(nullptr, kWindowClass, &wc))
        return;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = kWindowClass;
    ASSERT_NE(RegisterClassA(&wc), 0);
}

// A factory, windows with their render targets, and the live-object count at the start:
// every test ends with all of it released and the count back where it began.
class D2DTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterWindowClass();
        m_liveAtStart = pt::LiveObjectCount();
        ASSERT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, &m_factory), S_OK);
    }

    void TearDown() override {
        pt::ClearFaults();
        pt::StopJournal();
        for (ID2D1HwndRenderTarget*& t : m_targets)
            SafeRelease(&t);
        SafeRelease(&m_factory);
        for (HWND h : m_windows)
            DestroyWindow(h);
        EXPECT_EQ(pt::LiveObjectCount(), m_liveAtStart)
            << "an object of the test outlived its release";
    }

    HWND MakeWindow(int width, int height) {
        HWND hwnd = CreateWindowExA(0, kWindowClass, "d2d", WS_POPUP | WS_VISIBLE, 0, 0, width,
                                    height, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        m_windows.push_back(hwnd);
        return hwnd;
    }

    // A window of the given client size with a default window render target on it, as
    // the control makes one; the fixture releases both.
    ID2D1HwndRenderTarget* MakeTarget(int width, int height, HWND* window = nullptr,
                                      ID2D1Factory* factory = nullptr) {
        HWND hwnd = MakeWindow(width, height);
        if (window)
            *window = hwnd;
        ID2D1HwndRenderTarget* target = nullptr;
        HRESULT hr =
            (factory ? factory : m_factory)
                ->CreateHwndRenderTarget(D2D1::RenderTargetProperties(),
                                         D2D1::HwndRenderTargetProperties(
                                             hwnd, D2D1::SizeU(UINT32(width), UINT32(height))),
                                         &target);
        EXPECT_EQ(hr, S_OK);
        m_targets.push_back(target);
        return target;
    }

    ID2D1SolidColorBrush* Brush(ID2D1RenderTarget* target, const D2D1_COLOR_F& color) {
        ID2D1SolidColorBrush* brush = nullptr;
        EXPECT_EQ(target->CreateSolidColorBrush(color, &brush), S_OK);
        return brush;
    }

    ID2D1Factory* m_factory = nullptr;
    std::vector<ID2D1HwndRenderTarget*> m_targets;
    std::vector<HWND> m_windows;
    long m_liveAtStart = 0;
};

// Where two lists of pixels (rows `width` long) first differ, and in how many pixels; an
// empty text when they are the same.
inline std::string FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                                   int width) {
    if (a.size() != b.size())
        return "sizes differ";
    int differing = 0;
    std::ostringstream text;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        if (differing++ == 0)
            text << "at (" << i % width << ", " << i / width << "): 0x" << std::hex << a[i]
                 << " against 0x" << b[i] << std::dec;
    }
    if (differing)
        text << "; " << differing << " pixels differ";
    return text.str();
}

// One expected pixel of a captured frame.
struct Probe {
    int x, y;
    uint32_t rgb;  // 0xRRGGBB
    int tolerance; // per channel
};

inline void ExpectProbes(const pt::Image& image, const std::vector<Probe>& probes, int line) {
    SCOPED_TRACE("probes of line " + std::to_string(line));
    ASSERT_GT(image.width, 0);
    for (size_t i = 0; i < probes.size(); ++i) {
        const Probe& p = probes[i];
        const uint32_t got = image.at(p.x, p.y);
        const int er = (p.rgb >> 16) & 0xFF, eg = (p.rgb >> 8) & 0xFF, eb = p.rgb & 0xFF;
        EXPECT_TRUE(std::abs(Red(got) - er) <= p.tolerance &&
                    std::abs(Green(got) - eg) <= p.tolerance &&
                    std::abs(Blue(got) - eb) <= p.tolerance)
            << "probe " << i << " at (" << p.x << ", " << p.y << "): got 0x" << std::hex
            << (got & 0xFFFFFF) << ", expected 0x" << p.rgb << std::dec << " within "
            << p.tolerance;
    }
}

} // namespace d2dtest
