// glassmap --view: the host window shown live in an SDL window. The control paints into
// its own window as always; the host's window, composed with the control and the host's
// status line (and help) under and over it, is copied into the SDL window at each new
// frame, and SDL's mouse and keyboard events reach the windows through the platform's
// system input, as the window messages Win32 makes of them.
//
// The navigation, the selection and the tooltips are the control's own (EnableNavigation,
// SetTooltipsEnabled); the live view listens to its notifications and its forwarded mouse
// messages for the status line, rings the defect under the pointer, and prints a clicked
// defect.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "defect_files.h"
#include "live_status.h"
#include "map_host.h"
#include "text_panel.h"
#include "view_module.h"

namespace glassmap {

class LiveView {
public:
    // The status line's height under the map, in pixels.
    static constexpr int kStatusHeight = CTextPanel::kLineHeight + CTextPanel::kMargin;

    explicit LiveView(MapHost& host);
    ~LiveView();
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    // Turns the control's navigation, notifications and tooltips on, adds the status line
    // and the help to the host's window, gives the control the focus, and opens the SDL
    // window at the host's size with the status line under it. On failure returns false
    // with a reason.
    bool Open(std::string& error);
    // Handles one SDL event; returns false when it asks to quit.
    bool HandleEvent(const SDL_Event& event);
    // Lets the windows paint what is invalid and shows the frame when it changed (or when
    // the SDL window needs it drawn again).
    void Present();
    // Runs until Esc, closing the window, or `frames` frames. Returns the exit status.
    int Run(std::optional<long> frames);

    // The window title: the zoom, the origin corner and the view centre.
    const std::string& Title() const { return m_title; }
    // The status line: the glass position under the pointer, the defect under it (class
    // name, id, size), the zoom and the selection.
    std::string StatusLine() const;
    bool HelpShown() const;
    // Where `s` saved the view last (empty before).
    const std::string& SavedPath() const { return m_saved; }
    long PresentedFrames() const { return m_presented; }
    SDL_Window* Window() const { return m_window; }

private:
    void OnForwardedMouse(UINT message, UINT flags, CPoint client);
    void OnNotify(UINT code, const NMGLASSDEFECTMAP& nm);
    void SetOrigin(int corner);
    void SaveView();
    void LayOutPanels();
    void UpdateTitle();
    void UpdateStatus();
    // The window the pointer events land in: the host's top-level window.
    HWND InputWindow();

    MapHost& m_host;
    SDL_Window* m_window = nullptr;
    std::unique_ptr<CTextPanel> m_status;
    std::unique_ptr<CTextPanel> m_help;
    bool m_needsBlit = true;
    long m_presented = 0;
    int m_saves = 0;
    std::string m_saved;
    std::string m_title;
    std::string m_error;
    std::optional<SDL_Point> m_pointer; // where the pointer was last seen
    std::optional<CPoint> m_client;     // the last forwarded position
    int m_hover = -1;                   // the defect under the pointer
};

// The whole of --view: creates the host and its control, runs the window, returns the exit
// status (0; 1 when the control's window cannot be made; kExitNoLiveWindow).
int RunLiveWindow(const Options& options, const MapData& data);

} // namespace glassmap
