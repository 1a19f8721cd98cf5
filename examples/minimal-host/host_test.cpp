// How a host tests its use of the control with the platform's test seams
// (GlassDefectMap::PlatformTesting): paint into a window, capture the frame, look at a
// pixel, and check that nothing the platform made outlives the control.
#include <afxwin.h>

#include <GlassDefectMap.h>
#include <platform/testing.h>

#include <cstdio>
#include <memory>

int main() {
    namespace pt = platform::testing;
    const long liveAtStart = pt::LiveObjectCount();
    uint32_t centre = 0;
    {
        CWnd host;
        if (!host.CreateEx(0, AfxRegisterWndClass(0), _T("host test"), WS_POPUP | WS_VISIBLE, 0, 0,
                           300, 200, NULL, NULL))
            return 1;
        auto map = std::make_unique<CGlassDefectMap>(&host);
        if (!map->Create(AfxRegisterWndClass(0), _T(""), WS_CHILD | WS_VISIBLE,
                         CRect(0, 0, 300, 200), &host, 1))
            return 1;
        map->Invalidate(FALSE);
        map->UpdateWindow();
        pt::Image frame = pt::CaptureWindow(map->GetSafeHwnd());
        if (frame.width != 300 || frame.height != 200)
            return 1;
        centre = frame.at(150, 150) & 0xFFFFFF; // inside the plate, away from grid lines
        map->DestroyWindow();
        map.reset();
        host.DestroyWindow();
    }
    const long liveAtEnd = pt::LiveObjectCount();
    std::printf("host test: centre pixel %06X, live objects %ld -> %ld\n",
                static_cast<unsigned>(centre), liveAtStart, liveAtEnd);
    return centre == 0xC0C0C0 && liveAtEnd == liveAtStart ? 0 : 1;
}
