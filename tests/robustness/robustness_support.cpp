#include "robustness_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gdm_robust {

namespace {

LRESULT CALLBACK HostProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_MOUSEMOVE) {
        HostWindow::Received().push_back(HostWindow::Message{message, wParam, lParam});
        if (HostWindow::OnMouse())
            HostWindow::OnMouse()(HostWindow::Received().back());
    }
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

LPCSTR RegisterOnce(LPCSTR name, WNDPROC proc) {
    WNDCLASSA wc = {};
    if (!::GetClassInfoA(NULL, name, &wc)) {
        wc.lpfnWndProc = proc;
        wc.lpszClassName = name;
        ::RegisterClassA(&wc);
    }
    return name;
}

int Channel(uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFF);
}

int PixelDelta(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(Channel(a, shift) - Channel(b, shift)));
    return worst;
}

bool Inside(const RECT& rc, int x, int y) {
    return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

} // namespace

HostWindow::HostWindow(int width, int height) {
    LPCSTR hostClass = RegisterOnce("GdmRobustHost", HostProc);
    m_hwnd = ::CreateWindowExA(0, hostClass, "host", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                               NULL, NULL, NULL, NULL);
    if (m_hwnd != NULL)
        m_wnd.Attach(m_hwnd);
}

HostWindow::~HostWindow() {
    if (m_hwnd != NULL) {
        m_wnd.Detach();
        ::DestroyWindow(m_hwnd);
    }
}

std::function<void(const HostWindow::Message&)>& HostWindow::OnMouse() {
    static std::function<void(const Message&)> handler;
    return handler;
}

std::vector<HostWindow::Message>& HostWindow::Received() {
    static std::vector<Message> messages;
    return messages;
}

LPCSTR ControlClass() {
    return RegisterOnce("GdmRobustControl", ::DefWindowProcA);
}

bool CreateMap(CGlassDefectMap& map, CWnd* parent, int width, int height) {
    RECT rc = {0, 0, width, height};
    return map.Create(ControlClass(), "map", WS_CHILD | WS_VISIBLE, rc, parent, 1) != FALSE;
}

void PaintPending(HWND hwnd) {
    if (hwnd != NULL)
        ::UpdateWindow(hwnd);
}

void PaintNow(HWND hwnd) {
    if (hwnd == NULL)
        return;
    ::InvalidateRect(hwnd, NULL, FALSE);
    ::UpdateWindow(hwnd);
}

FrameDiff CompareFramesOutside(const pt::Image& actual, const pt::Image& expected, int tolerance,
                               const std::vector<RECT>& ignore) {
    FrameDiff diff;
    if (actual.width != expected.width || actual.height != expected.height) {
        diff.sizeMismatch = true;
        diff.count = 1;
        return diff;
    }
    bool any = false;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            int delta = PixelDelta(actual.at(x, y), expected.at(x, y));
            if (delta <= tolerance)
                continue;
            bool ignored = false;
            for (const RECT& rc : ignore)
                ignored = ignored || Inside(rc, x, y);
            if (ignored)
                continue;
            ++diff.count;
            diff.maxDelta = std::max(diff.maxDelta, delta);
            if (!any) {
                diff.bounds = RECT{x, y, x + 1, y + 1};
                any = true;
            } else {
                diff.bounds.left = std::min<LONG>(diff.bounds.left, x);
                diff.bounds.top = std::min<LONG>(diff.bounds.top, y);
                diff.bounds.right = std::max<LONG>(diff.bounds.right, x + 1);
                diff.bounds.bottom = std::max<LONG>(diff.bounds.bottom, y + 1);
            }
        }
    }
    return diff;
}

FrameDiff CompareFrames(const pt::Image& actual, const pt::Image& expected, int tolerance) {
    return CompareFramesOutside(actual, expected, tolerance, {});
}

std::string FileSafe(const std::string& name) {
    std::string safe = name;
    for (char& c : safe) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
        if (!keep)
            c = '_';
    }
    return safe;
}

std::string WriteFailureImages(const pt::Image& actual, const pt::Image& expected,
                               const std::string& name) {
    std::string prefix = std::string(GDM_TEST_OUTPUT_DIR) + "/" + FileSafe(name);
    pt::WritePng(actual, (prefix + ".actual.png").c_str());
    pt::WritePng(expected, (prefix + ".expected.png").c_str());
    if (actual.width == expected.width && actual.height == expected.height) {
        // Differing pixels in red over a faded copy of the expected frame.
        pt::Image diff = expected;
        for (size_t i = 0; i < diff.pixels.size(); ++i) {
            if (PixelDelta(actual.pixels[i], expected.pixels[i]) > 0)
                diff.pixels[i] = 0xFFFF0000u;
            else
                diff.pixels[i] = 0x40000000u | (diff.pixels[i] & 0x00FFFFFFu);
        }
        pt::WritePng(diff, (prefix + ".diff.png").c_str());
    }
    return prefix;
}

::testing::AssertionResult FramesMatch(const pt::Image& actual, const pt::Image& expected,
                                       int tolerance, const std::string& name) {
    FrameDiff diff = CompareFrames(actual, expected, tolerance);
    if (diff.count == 0)
        return ::testing::AssertionSuccess();
    std::string prefix = WriteFailureImages(actual, expected, name);
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    if (diff.sizeMismatch) {
        failure << "frame is " << actual.width << " x " << actual.height << ", expected "
                << expected.width << " x " << expected.height;
    } else {
        failure << diff.count << " pixels differ by up to " << diff.maxDelta << " (tolerance "
                << tolerance << ") within (" << diff.bounds.left << ", " << diff.bounds.top
                << ") - (" << diff.bounds.right << ", " << diff.bounds.bottom << ")";
    }
    return failure << "; images at " << prefix << ".*.png";
}

bool IsUniform(const pt::Image& image) {
    for (uint32_t pixel : image.pixels) {
        if (pixel != image.pixels.front())
            return false;
    }
    return true;
}

HangGuard::HangGuard(std::string what, std::chrono::seconds limit) : m_what(std::move(what)) {
    m_watch = std::thread([this, limit] {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
            std::fprintf(stderr, "hang: %s did not finish within %lld s\n", m_what.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::abort();
        }
    });
}

HangGuard::~HangGuard() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_one();
    m_watch.join();
}

void RobustnessTest::SetUp() {
    pt::StopJournal();
    pt::ClearJournal();
    pt::ClearFaults();
    pt::ResetCallCounts();
    HostWindow::Received().clear();
    HostWindow::OnMouse() = nullptr;
    m_liveAtStart = pt::LiveObjectCount();
    m_comAtStart = pt::ComInitCount();
}

void RobustnessTest::TearDown() {
    pt::StopJournal();
    pt::ClearFaults();
    EXPECT_EQ(m_liveAtStart, pt::LiveObjectCount()) << "platform objects left alive";
    EXPECT_EQ(m_comAtStart, pt::ComInitCount()) << "COM apartment count changed";
}

} // namespace gdm_robust
