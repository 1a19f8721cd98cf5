// The Win32 live view: the control's own navigation, selection, tooltips and notifications,
// as in the SDL view, on a real window system. The host's own keys are taken from the
// message loop before they reach the control, which has the focus (as an MFC host's
// PreTranslateMessage would).
#include "live_window.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "image_file.h"
#include "live_status.h"
#include "map_host.h"
#include "text_panel.h"

namespace glassmap {
namespace {

// Between frames the loop waits for input at most this long, about one display refresh.
constexpr DWORD kFrameWaitMs = 16;
constexpr int kStatusHeight = CTextPanel::kLineHeight + CTextPanel::kMargin;
constexpr int kHelpWidth = 340;

class Win32LiveView {
public:
    Win32LiveView() : m_status(0x303030, 0xF0F0F0), m_help(0xFFFFFF, 0x202020) {}

    bool Open(const Options& options, const MapData& data) {
        m_host.SetExtraHeight(kStatusHeight);
        m_host.Host().SetMouseListener([this](UINT, UINT, CPoint client) {
            m_client = client;
            UpdateStatus();
        });
        m_host.Host().SetNotifyListener([this](UINT code, const NMGLASSDEFECTMAP& nm) {
            if (code == GDMN_HOVER)
                m_hover = nm.nDefect;
            ReactToMapNotify(m_host.Control(), code, nm);
            UpdateStatus();
        });
        std::string error;
        if (!m_host.Create(options, error)) {
            std::fprintf(stderr, "glassmap: %s\n", error.c_str());
            return false;
        }
        // Defects the control refuses for want of memory end the run, as on Linux.
        if (!ApplyMapData(data, m_host.Control(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        CGlassDefectMap& map = m_host.Control();
        map.EnableNavigation(GDM_NAV_ALL);
        map.SetNotifyMask(GDM_NOTIFY_ALL);
        map.SetTooltipsEnabled(TRUE);
        ::SetFocus(map.GetSafeHwnd());
        const int w = m_host.Width(), h = m_host.Height();
        const RECT status = {0, h, w, h + kStatusHeight};
        const std::vector<std::string> help = LiveHelpLines();
        const int hh =
            static_cast<int>(help.size()) * CTextPanel::kLineHeight + 2 * CTextPanel::kMargin;
        const int hw = kHelpWidth < w ? kHelpWidth : w;
        const RECT helpRect = {(w - hw) / 2, (h - hh) / 2, (w - hw) / 2 + hw, (h - hh) / 2 + hh};
        if (!m_status.CreatePanel(&m_host.Host(), status, TRUE) ||
            !m_help.CreatePanel(&m_host.Host(), helpRect, FALSE)) {
            std::fprintf(stderr, "glassmap: --view: the status line could not be made\n");
            return false;
        }
        m_help.SetLines(help);
        UpdateStatus();
        return true;
    }

    // The host's own keys; true when the key was one (it does not reach the control then).
    bool HandleKey(UINT vk, bool& quit) {
        CGlassDefectMap& map = m_host.Control();
        switch (vk) {
        case VK_ESCAPE:
            quit = true;
            return true;
        case 'R':
            map.SetMapDefaultValue();
            break;
        case 'L':
            map.SetLegendVisible(!map.IsLegendVisible());
            break;
        case 'D':
            map.SetDefectViewMode(map.GetDefectViewMode() == GDM_DEFECTS_DENSITY
                                      ? GDM_DEFECTS_MARKS
                                      : GDM_DEFECTS_DENSITY);
            break;
        case 'F':
            map.ZoomToRect(map.GetDrawData_Glass().m_rcDraw);
            break;
        case 'S':
            Save();
            break;
        case VK_F1:
        case 0xBF: // the key of '/' and '?'
            m_help.ShowWindow(::IsWindowVisible(m_help.GetSafeHwnd()) ? SW_HIDE : SW_SHOWNA);
            break;
        case '0':
        case '1':
        case '2':
        case '3': {
            CDrawData_Glass glass = map.GetDrawData_Glass();
            glass.m_nOriginCorner = static_cast<int>(vk - '0');
            map.SetDrawData_Glass(glass);
            map.RefreshMap();
            break;
        }
        default:
            return false;
        }
        UpdateStatus();
        return true;
    }

    int Run(std::optional<long> frames) {
        bool quit = false;
        for (long frame = 0; !quit && (!frames || frame < *frames); ++frame) {
            ::MsgWaitForMultipleObjects(0, NULL, FALSE, kFrameWaitMs, QS_ALLINPUT);
            MSG msg;
            while (!quit && ::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    quit = true;
                    break;
                }
                if (msg.message == WM_KEYDOWN && HandleKey(static_cast<UINT>(msg.wParam), quit))
                    continue;
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
            // Closing the window ends the view.
            if (!::IsWindow(m_host.Host().GetSafeHwnd()))
                quit = true;
        }
        std::printf("%s\n", LiveStatusLine(m_host.Control(), m_client, m_hover).c_str());
        std::fflush(stdout);
        return 0;
    }

private:
    void UpdateStatus() {
        if (m_status.GetSafeHwnd())
            m_status.SetLines({LiveStatusLine(m_host.Control(), m_client, m_hover)});
    }

    void Save() {
        char path[64];
        std::snprintf(path, sizeof path, "glassmap-view-%d.png", ++m_saves);
        std::string error;
        if (!WriteImageFile(path, m_host.Capture(), error)) {
            std::fprintf(stderr, "glassmap: %s\n", error.c_str());
            return;
        }
        std::printf("saved the view to %s\n", path);
        std::fflush(stdout);
    }

    // The panels are destroyed before the host, whose children they are.
    MapHost m_host;
    CTextPanel m_status;
    CTextPanel m_help;
    std::optional<CPoint> m_client;
    int m_hover = -1;
    int m_saves = 0;
};

} // namespace

int RunWin32LiveWindow(const Options& options, const MapData& data) {
    std::unique_ptr<Win32LiveView> view(new Win32LiveView);
    if (!view->Open(options, data))
        return 1;
    return view->Run(options.frames);
}

} // namespace glassmap
