// glassmap --view: the host window shown live in an SDL window. The control paints into
// its own window as always; each frame it presents is copied into the SDL window, and SDL's
// mouse and keyboard events reach the windows through the platform's system input, as the
// window messages Win32 makes of them.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

#include "defect_files.h"
#include "map_host.h"
#include "view_module.h"

namespace glassmap {

class LiveView {
public:
    // One wheel step multiplies or divides the zoom level by this factor.
    static constexpr float kZoomStep = 1.25f;

    explicit LiveView(MapHost& host);
    ~LiveView();
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    // Opens the SDL window at the host's size. On failure returns false with a reason.
    bool Open(std::string& error);
    // Handles one SDL event; returns false when it asks to quit.
    bool HandleEvent(const SDL_Event& event);
    // Lets the control paint what is invalid and shows its frame when it presented a new
    // one (or when the SDL window needs it drawn again).
    void Present();
    // Runs until Esc, closing the window, or `frames` frames. Returns the exit status.
    int Run(std::optional<long> frames);

    // The window title: the zoom, the origin corner, and the last forwarded mouse position.
    const std::string& Title() const { return m_title; }
    long PresentedFrames() const { return m_presented; }
    SDL_Window* Window() const { return m_window; }

    // While the right button is held: the rectangle being drawn, in client pixels (the
    // press and the pointer), that its release zooms to.
    std::optional<SDL_Rect> ZoomBox() const;

private:
    // A left-button drag: where it began, the view centre then, and the view's signed scale
    // (DIPs per glass unit), so that the glass point under the press follows the pointer.
    struct Pan {
        int x, y;
        D2D1_POINT_2F centre;
        D2D1_SIZE_F scale;
    };
    void StartPan(int x, int y);
    void MovePan(int x, int y);
    void ZoomAtPointer(float factor, int x, int y);
    void FinishZoomBox(int x, int y);
    void OnForwardedMouse(UINT message, UINT flags, CPoint client);
    // The window the pointer events land in: the host's top-level window.
    HWND InputWindow();
    void SendWheel(int steps);
    void Zoom(int steps);
    void SetOrigin(int corner);
    void UpdateTitle();

    MapHost& m_host;
    SDL_Window* m_window = nullptr;
    bool m_needsBlit = true;
    long m_presented = 0;
    std::string m_mouseText;
    std::string m_title;
    std::string m_error;
    std::optional<Pan> m_pan;
    std::optional<SDL_Point> m_boxStart, m_boxEnd; // the right-button drag
    std::optional<SDL_Point> m_pointer;            // where the pointer was last seen
    std::optional<CPoint> m_press;                 // a left press, which may be a click
};

// A click moves the pointer at most this many pixels each way between press and release;
// it prints the defect under it (and a longer move is a pan).
constexpr int kClickSlop = 2;

// The whole of --view: creates the host and its control, runs the window, returns the exit
// status (0; 1 when the control's window cannot be made; kExitNoLiveWindow).
int RunLiveWindow(const Options& options, const MapData& data);

} // namespace glassmap
