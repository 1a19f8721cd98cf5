// Allocation failure during a paint, under a real limit of the address space: a window's copy
// of its frame that does not fit leaves it without a frame, capture returns an empty image,
// and the process goes on (no exception escapes, no copy goes into a surface that was not
// made).
#include "d2d_test_support.h"
#include "../support/address_space.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace d2dtest {
namespace {


// 4096 x 4096 pixels: each copy of the frame is 64 MiB, far over the headroom left below,
// and over the size from which the C library always maps new memory for an allocation
// (32 MiB at most), so that no copy can come from memory the process holds already.
constexpr int kLarge = 4096;
constexpr size_t kFrameBytes = size_t(kLarge) * kLarge * 4;
constexpr int kSmall = 32;

using gdm_test::MappedBytes;

// Lets the process map `headroom` bytes more than it maps now (0: no limit).
void LimitAddressSpace(size_t headroom) {
    rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = headroom ? MappedBytes() + headroom : limit.rlim_max;
    setrlimit(RLIMIT_AS, &limit);
}

HRESULT PaintOnce(ID2D1HwndRenderTarget* target) {
    target->BeginDraw();
    target->Clear(D2D1::ColorF(0.2f, 0.4f, 0.6f, 1.0f));
    return target->EndDraw();
}

// The checks made in the child, in order; the child exits with the number of the first
// that failed (0: all held).
const char* const kChecks[] = {
    "",
    "",
    "a first large frame presents under the limit: the window shows the target's own pixels",
    "its capture, whose image does not fit, says NoMemory",
    "its capture is empty",
    "a small frame still presents under the limit",
    "the small frame is still captured under the limit",
    "a large frame begun under the limit, where the window's copy of its last frame does not "
    "fit, leaves the window without a frame: capture says NoMemory",
    "that frame still presents, and is captured once there is room for the image",
    "with the frame presented, a capture whose copies do not fit says NoMemory and is empty",
    "with one copy's room, the large frame is captured",
};

int RunChecks(ID2D1HwndRenderTarget* large, HWND largeWindow, ID2D1HwndRenderTarget* small,
              HWND smallWindow) {
    pc::Image image;
    // A window shows its target's own pixels until the target draws again, so the first
    // large frame needs no memory of its own; its capture needs one image.
    LimitAddressSpace(kFrameBytes / 4);
    if (PaintOnce(large) != S_OK)
        return 2;
    if (pc::CaptureWindow(largeWindow, image) != pc::CaptureResult::NoMemory)
        return 3;
    if (image.width != 0 || image.height != 0 || !image.pixels.empty())
        return 4;
    if (PaintOnce(small) != S_OK)
        return 5;
    if (pc::CaptureWindow(smallWindow, image) != pc::CaptureResult::Captured ||
        image.width != kSmall)
        return 6;
    // Drawing again, the target takes its pixels back and the window needs a copy of its
    // frame: without the memory it shows none (rather than pixels that change as the target
    // draws) until the frame presents.
    large->BeginDraw();
    LimitAddressSpace(kFrameBytes + kFrameBytes / 4);
    pc::CaptureResult result = pc::CaptureWindow(largeWindow, image);
    LimitAddressSpace(0);
    if (result != pc::CaptureResult::NoMemory || !image.pixels.empty())
        return 7;
    large->Clear(D2D1::ColorF(0.2f, 0.4f, 0.6f, 1.0f));
    if (large->EndDraw() != S_OK || pc::CaptureWindow(largeWindow, image) !=
                                        pc::CaptureResult::Captured ||
        image.width != kLarge)
        return 8;
    // Capture reads the frame where the window keeps it and composes it straight into the
    // image: one copy. A headroom under one copy fails it; one copy's headroom is enough.
    // (The last image goes first, so that its memory is not counted as room.)
    image = pc::Image{};
    LimitAddressSpace(kFrameBytes / 4);
    result = pc::CaptureWindow(largeWindow, image);
    LimitAddressSpace(0);
    if (result != pc::CaptureResult::NoMemory || !image.pixels.empty())
        return 9;
    LimitAddressSpace(kFrameBytes + kFrameBytes / 4);
    result = pc::CaptureWindow(largeWindow, image);
    LimitAddressSpace(0);
    if (result != pc::CaptureResult::Captured || image.width != kLarge)
        return 10;
    return 0;
}

class MemoryTest : public D2DTest {};

TEST_F(MemoryTest, AFrameThatDoesNotFitFailsItsPaintAndItsCapture) {
    if (GDM_TEST_SANITIZED)
        GTEST_SKIP() << "the sanitizers reserve far more address space than any limit leaves";
    HWND largeWindow = nullptr, smallWindow = nullptr;
    ID2D1HwndRenderTarget* large = MakeTarget(kLarge, kLarge, &largeWindow);
    ID2D1HwndRenderTarget* small = MakeTarget(kSmall, kSmall, &smallWindow);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    // The limit applies to a child of its own, so that the suite goes on unlimited.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(RunChecks(large, largeWindow, small, smallWindow));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    const int failed = WEXITSTATUS(status);
    EXPECT_EQ(failed, 0) << "failed: "
                         << (failed > 0 && failed < int(std::size(kChecks)) ? kChecks[failed]
                                                                            : "?");
}

} // namespace
} // namespace d2dtest
