// Soak: a thousand controls, one after another, each created as a child window, painted,
// moved to another view and painted again, and destroyed. Nothing may pile up: the
// platform's live objects return to their start after every control, and the process's
// resident memory after the thousandth control is where it was after the hundredth.
#include "robustness_support.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
#define GDM_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GDM_SOAK_ASAN 1
#endif
#endif

#ifdef GDM_SOAK_ASAN
// The address sanitizer keeps freed memory in quarantine (256 MB by default) before it
// reuses it, which would read as growth here. A small quarantine keeps resident memory a
// leak signal in sanitizer builds too; use-after-free detection keeps working within it.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=4";
}
#endif

namespace gdm_robust {
namespace {

// A small client keeps each paint cheap: two layers of 256 x 192 pixels per build.
constexpr int kClientWidth = 64;
constexpr int kClientHeight = 48;
constexpr int kControls = 1000;
constexpr int kWarmUp = 100;

// Allowed growth of resident memory from control 100 to control 1000. Each control's
// layer bitmaps alone take 384 KiB, so leaking even one layer per control would add about
// 170 MiB over the 900 controls; a lost render target, text layout or cairo surface per
// control would add several MiB. 24 MiB leaves room for allocator noise (arena growth,
// font caches warming up) and is a leak detector, not a measure of memory use.
constexpr long kMaxGrowthBytes = 24L * 1024 * 1024;

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

class SoakTest : public RobustnessTest {};

TEST_F(SoakTest, ThousandControlsLeaveNothingBehind) {
    HostWindow host(kClientWidth, kClientHeight);
    ASSERT_NE(host.hwnd(), (HWND)NULL);
    const long liveWithHost = pt::LiveObjectCount();

    long residentAfterWarmUp = 0;
    for (int i = 0; i < kControls; ++i) {
        {
            CTestMap map(host.wnd());
            ASSERT_TRUE(CreateControl(map, *host.wnd(), kClientWidth, kClientHeight))
                << "control " << i;
            PaintPending(map.GetSafeHwnd());
            ASSERT_NE(map.m_pGlassLayer, nullptr) << "control " << i << " built no glass layer";
            ASSERT_NE(map.m_pCellLayer, nullptr) << "control " << i << " built no cell layer";

            // Two view changes, each releasing and rebuilding both layers. Every control
            // gets a zoom of its own, as a host zooming with the wheel would set, so that
            // caches keyed by the text size (fonts, glyphs) would show here if they grew.
            map.SetMapZoomLevel(0.5f + 0.0013f * i);
            PaintPending(map.GetSafeHwnd());
            map.SetMapCenterPoint(CPoint(i, -i));
            PaintPending(map.GetSafeHwnd());
            map.DestroyWindow();
        }
        ASSERT_EQ(liveWithHost, pt::LiveObjectCount()) << "objects left alive by control " << i;
        if (i + 1 == kWarmUp)
            residentAfterWarmUp = ResidentBytes();
    }
    const long residentAtEnd = ResidentBytes();
    std::printf("resident memory after %d controls: %ld KiB, after %d: %ld KiB\n", kWarmUp,
                residentAfterWarmUp / 1024, kControls, residentAtEnd / 1024);
    EXPECT_LE(residentAtEnd - residentAfterWarmUp, kMaxGrowthBytes)
        << "resident memory grew from " << residentAfterWarmUp / 1024 << " KiB to "
        << residentAtEnd / 1024 << " KiB";
}

} // namespace
} // namespace gdm_robust
