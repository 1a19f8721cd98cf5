/*
 * Runs the map control in an SDL window by joining two event systems. SDL events are translated
 * into platform input for the host's window or into direct calls on the control; the control
 * answers through the mouse and notification listeners, which refresh the status line and title.
 * Each turn of Run handles the waiting events, then Present lets the windows paint and copies the
 * host's composition to the SDL surface. RunLiveWindow sets the order: SDL starts first, the view
 * is built before the host is created, data is applied before Open, and both objects are gone
 * before SDL_Quit.
 */
#include "live_view.h"

#include <platform/capture.h>
#include <platform/input.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace glassmap {
namespace {

namespace pi = platform::input;

// The SDL video drivers of the displays the environment names (DISPLAY, WAYLAND_DISPLAY),
// in SDL's own order; empty when it names none. Only these are tried: left to itself, SDL
// falls back to a driver that shows nothing when no display can be reached, and the live
// window would run unseen.
std::string DisplayDrivers() {
    std::string drivers;
    for (const auto& [variable, driver] :
         {std::pair{"DISPLAY", "x11"}, {"WAYLAND_DISPLAY", "wayland"}}) {
        const char* value = std::getenv(variable);
        // A variable set to an empty string counts as unset. With both set the result is
        // "x11,wayland", the comma-separated list that SDL's driver hint takes.
        if (value && *value)
            drivers += (drivers.empty() ? "" : ",") + std::string(driver);
    }
    return drivers;
}

// A driver named by SDL_VIDEODRIVER is the user's choice (dummy runs the window with no
// display, as the tests do).
bool VideoDriverNamed() {
    const char* value = std::getenv("SDL_VIDEODRIVER");
    return value && *value;
}

// Between frames the loop waits for input at most this long, about one display refresh.
constexpr int kFrameWaitMs = 16;

// The status line: light text on dark grey; the help: dark text on white.
constexpr UINT kStatusBack = 0x303030, kStatusText = 0xF0F0F0;
constexpr UINT kHelpBack = 0xFFFFFF, kHelpText = 0x202020;
constexpr int kHelpWidth = 340;

// The virtual key of an SDL key, or 0 for a key no window here needs.
UINT VirtualKey(SDL_Keycode key) {
    // SDL's letter keycodes are lower-case ASCII while virtual keys are upper-case, so SDLK_c
    // gives 'A' + 2 = 'C'.
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<UINT>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<UINT>('0' + (key - SDLK_0));
    switch (key) {
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_END:
        return VK_END;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_KP_PLUS:
        return VK_ADD;
    case SDLK_KP_MINUS:
        return VK_SUBTRACT;
    // The equals key counts as plus because many layouts put both on one key, and SDL reports the
    // unshifted symbol; zooming in then needs no Shift.
    case SDLK_PLUS:
    case SDLK_EQUALS:
        return VK_OEM_PLUS;
    case SDLK_MINUS:
        return VK_OEM_MINUS;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_RETURN:
        return VK_RETURN;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_INSERT:
        return VK_INSERT;
    default:
        return 0;
    }
}

// The system input's button of an SDL button, if it has one.
std::optional<pi::Button> InputButton(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return pi::Button::Left;
    case SDL_BUTTON_RIGHT:
        return pi::Button::Right;
    case SDL_BUTTON_MIDDLE:
        return pi::Button::Middle;
    default:
        return std::nullopt;
    }
}

} // namespace

// Both listeners capture this, so they must be removed before the view dies. The host must outlive
// the view, which keeps a reference to it. No SDL window exists yet, so UpdateTitle only fills
// m_title, which Open later passes to SDL_CreateWindow.
LiveView::LiveView(MapHost& host)
    : m_host(host), m_status(new CTextPanel(kStatusBack, kStatusText)),
      m_help(new CTextPanel(kHelpBack, kHelpText)) {
    m_host.SetExtraHeight(kStatusHeight);
    m_host.Host().SetMouseListener([this](UINT message, UINT flags, CPoint client) {
        OnForwardedMouse(message, flags, client);
    });
    m_host.Host().SetNotifyListener(
        [this](UINT code, const NMGLASSDEFECTMAP& nm) { OnNotify(code, nm); });
    UpdateTitle();
}

// The listeners go first, so that nothing sent while the panels are torn down reaches a
// half-destroyed view. SDL must still be running here for SDL_DestroyWindow.
LiveView::~LiveView() {
    m_host.Host().SetMouseListener(nullptr);
    m_host.Host().SetNotifyListener(nullptr);
    m_help.reset();
    m_status.reset();
    if (m_window)
        SDL_DestroyWindow(m_window);
}

// Needs a host whose control already has a window. On failure it returns false with the reason in
// error, and whatever was made by then is left to the destructor.
bool LiveView::Open(std::string& error) {
    CMapControl& map = m_host.Control();
    if (!map.GetSafeHwnd()) {
        error = "the map control has no window";
        return false;
    }
    map.EnableNavigation(GDM_NAV_ALL);
    map.SetNotifyMask(GDM_NOTIFY_ALL);
    map.SetTooltipsEnabled(TRUE);
    ::SetFocus(map.GetSafeHwnd());
    // The panels start with an empty rectangle because LayOutPanels places them below, once the
    // help has its lines and its height can be worked out.
    const RECT none = {0, 0, 0, 0};
    if (!m_status->CreatePanel(&m_host.Host(), none, TRUE) ||
        !m_help->CreatePanel(&m_host.Host(), none, FALSE)) {
        error = "the status line could not be made";
        return false;
    }
    m_help->SetLines(LiveHelpLines());
    LayOutPanels();
    UpdateStatus();
    UpdateTitle();

    m_window =
        SDL_CreateWindow(m_title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         m_host.Width(), m_host.Height() + kStatusHeight, SDL_WINDOW_RESIZABLE);
    if (!m_window) {
        error = std::string("the live window could not be opened: ") + SDL_GetError();
        return false;
    }
    // The minimum height leaves the map one row of pixels above the status line. The maximum
    // matches the clamp applied to size changes in HandleEvent.
    SDL_SetWindowMinimumSize(m_window, 1, kStatusHeight + 1);
    SDL_SetWindowMaximumSize(m_window, kMaxClientSize, kMaxClientSize + kStatusHeight);
    return true;
}

// The status line sits directly under the map, at y = map height, in the strip reserved by
// SetExtraHeight. The help is centred over the map and shrinks to fit it: a map 800 wide puts the
// 340 wide panel at x = 230, one 200 wide gives a panel of 200 at x = 0. Panels that have no
// window yet are skipped.
void LiveView::LayOutPanels() {
    const int w = m_host.Width(), h = m_host.Height();
    if (m_status->GetSafeHwnd())
        m_status->MoveWindow(0, h, w, kStatusHeight, TRUE);
    if (m_help->GetSafeHwnd()) {
        const int lines = static_cast<int>(m_help->Lines().size());
        const int hh = lines * CTextPanel::kLineHeight + 2 * CTextPanel::kMargin;
        const int hw = std::min(kHelpWidth, w);
        m_help->MoveWindow(std::max(0, (w - hw) / 2), std::max(0, (h - hh) / 2), hw,
                           std::min(hh, h), TRUE);
    }
}

bool LiveView::HelpShown() const {
    return m_help->GetSafeHwnd() && ::IsWindowVisible(m_help->GetSafeHwnd());
}

// Returns false when the loop should end: on quit, on Escape or when the host cannot be resized.
// Events with no case here are ignored and keep the loop running.
bool LiveView::HandleEvent(const SDL_Event& event) {
    CMapControl& map = m_host.Control();
    switch (event.type) {
    case SDL_QUIT:
        return false;
    case SDL_KEYUP:
        // Releases are passed on for the same keys as presses; without them Shift or Ctrl would
        // stay down for the platform's input after the user let go.
        if (UINT vk = VirtualKey(event.key.keysym.sym))
            pi::ReleaseKey(vk);
        break;
    case SDL_KEYDOWN: {
        // The control has the focus: the arrows, + and - and Home reach it as WM_KEYDOWN.
        if (UINT vk = VirtualKey(event.key.keysym.sym))
            pi::PressKey(vk);
        // The view's own shortcuts run after the key has gone to the platform input, so a key
        // listed below is both forwarded and acted on here.
        const SDL_Keycode key = event.key.keysym.sym;
        switch (key) {
        case SDLK_ESCAPE:
            return false;
        case SDLK_r:
            map.SetMapDefaultValue();
            break;
        case SDLK_0:
        case SDLK_KP_0:
        case SDLK_1:
        case SDLK_KP_1:
        case SDLK_2:
        case SDLK_KP_2:
        case SDLK_3:
        case SDLK_KP_3: {
            // SDL numbers the keypad digits 1 to 9 and then 0, so KP_0 comes last and needs its
            // own case. KP_2 gives 1 + 1 = 2, while SDLK_2 on the main row is simply '2' - '0' =
            // 2.
            const bool pad = key >= SDLK_KP_1 && key <= SDLK_KP_0;
            int corner = pad ? (key == SDLK_KP_0 ? 0 : static_cast<int>(key - SDLK_KP_1) + 1)
                             : static_cast<int>(key - SDLK_0);
            SetOrigin(corner);
            break;
        }
        case SDLK_l:
            map.SetLegendVisible(!map.IsLegendVisible());
            break;
        case SDLK_d:
            map.SetDefectViewMode(map.GetDefectViewMode() == GDM_DEFECTS_DENSITY
                                      ? GDM_DEFECTS_MARKS
                                      : GDM_DEFECTS_DENSITY);
            break;
        case SDLK_f: {
            const D2D1_RECT_F& plate = map.GetDrawData_Glass().m_rcDraw;
            map.ZoomToRect(plate);
            break;
        }
        case SDLK_s:
            SaveView();
            break;
        case SDLK_SLASH:
        case SDLK_QUESTION:
        case SDLK_F1:
            m_help->ShowWindow(HelpShown() ? SW_HIDE : SW_SHOWNA);
            // Showing or hiding the panel may leave no invalid area for Present to find, so the
            // copy is forced.
            m_needsBlit = true;
            break;
        default:
            break;
        }
        UpdateTitle();
        UpdateStatus();
        break;
    }
    case SDL_MOUSEWHEEL: {
        // A flipped wheel reports its direction reversed, so the sign is turned back. Two steps up
        // then become 2 x 120 = 240, the units of a Windows wheel message.
        const int steps =
            event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        // At the pointer; before the pointer was seen, at the map's centre.
        const int x = m_pointer ? m_pointer->x : m_host.Width() / 2;
        const int y = m_pointer ? m_pointer->y : m_host.Height() / 2;
        pi::TurnWheel(InputWindow(), POINT{x, y}, steps * WHEEL_DELTA);
        break;
    }
    case SDL_MOUSEMOTION:
        // SDL window pixels serve unchanged as client pixels of the host's window, because Present
        // draws that window at the surface's top left corner. The position is kept for wheel
        // events, which are handled without one of their own.
        m_pointer = SDL_Point{event.motion.x, event.motion.y};
        pi::MovePointer(InputWindow(), POINT{event.motion.x, event.motion.y});
        break;
    case SDL_MOUSEBUTTONDOWN:
        m_pointer = SDL_Point{event.button.x, event.button.y};
        if (std::optional<pi::Button> button = InputButton(event.button.button))
            pi::PressButton(InputWindow(), POINT{event.button.x, event.button.y}, *button,
                            event.button.timestamp);
        break;
    case SDL_MOUSEBUTTONUP:
        m_pointer = SDL_Point{event.button.x, event.button.y};
        if (std::optional<pi::Button> button = InputButton(event.button.button))
            pi::ReleaseButton(InputWindow(), POINT{event.button.x, event.button.y}, *button);
        break;
    case SDL_WINDOWEVENT:
        // The pointer has left the SDL window, which the platform input cannot notice by itself
        // since it only knows the positions given to it here.
        if (event.window.event == SDL_WINDOWEVENT_LEAVE)
            pi::LeavePointer();
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // data2 is the height of the whole window, so the status strip is taken off before the
            // map is sized. The clamp keeps both sides at 1 or more even when the window is
            // shorter than the strip.
            const int width = std::max(1, std::min(event.window.data1, kMaxClientSize));
            const int height =
                std::max(1, std::min(event.window.data2 - kStatusHeight, kMaxClientSize));
            if (!m_host.Resize(width, height, m_error)) {
                std::fprintf(stderr, "glassmap: %s\n", m_error.c_str());
                return false;
            }
            LayOutPanels();
        }
        // Whatever happened to the window, its surface may have been lost or resized.
        m_needsBlit = true;
        break;
    default:
        break;
    }
    return true;
}

// Mouse input goes to the host's window rather than to the map control, as the coordinates are
// relative to the host, whose area also holds the panels.
HWND LiveView::InputWindow() {
    return m_host.Host().GetSafeHwnd();
}

void LiveView::OnForwardedMouse(UINT, UINT, CPoint client) {
    m_client = client;
    UpdateStatus();
}

// m_hover is stored before UpdateStatus runs, since StatusLine reads it. The title is rebuilt only
// on a view change, as it shows the zoom and centre.
void LiveView::OnNotify(UINT code, const NMGLASSDEFECTMAP& nm) {
    if (code == GDMN_HOVER)
        m_hover = nm.nDefect;
    ReactToMapNotify(m_host.Control(), code, nm);
    if (code == GDMN_VIEWCHANGE)
        UpdateTitle();
    UpdateStatus();
}

std::string LiveView::StatusLine() const {
    return LiveStatusLine(m_host.Control(), m_client, m_hover);
}

void LiveView::UpdateStatus() {
    if (m_status->GetSafeHwnd())
        m_status->SetLines({StatusLine()});
}

void LiveView::SetOrigin(int corner) {
    CMapControl& map = m_host.Control();
    // The glass data is copied, changed and set back as a whole, so its other fields keep their
    // values. Choosing the current corner returns early and causes no redraw.
    CDrawData_Glass glass = map.GetDrawData_Glass();
    if (glass.m_nOriginCorner == corner)
        return;
    glass.m_nOriginCorner = corner;
    map.SetDrawData_Glass(glass);
    map.RefreshMap();
}

void LiveView::SaveView() {
    // The control's frame as it is now, in the current folder, named by the run's count.
    char path[64];
    // The counter rises before the file is written, so a failed attempt uses up its number too.
    // m_saved changes only after a successful write.
    std::snprintf(path, sizeof path, "glassmap-view-%d.png", ++m_saves);
    platform::capture::Image image =
        platform::capture::CaptureWindow(m_host.Control().GetSafeHwnd());
    if (!platform::capture::WritePng(image, path)) {
        std::fprintf(stderr, "glassmap: the view could not be saved to %s\n", path);
        return;
    }
    m_saved = path;
    std::printf("saved the view to %s\n", path);
    std::fflush(stdout);
}

void LiveView::UpdateTitle() {
    char text[128];
    CMapControl& map = m_host.Control();
    const D2D1_POINT_2F centre = map.GetMapViewCenter();
    std::snprintf(text, sizeof text, "glassmap  zoom %.4g  origin %d  centre (%.1f, %.1f)",
                  map.GetMapZoomLevel(), map.GetDrawData_Glass().m_nOriginCorner, centre.x,
                  centre.y);
    m_title = text;
    if (m_window)
        SDL_SetWindowTitle(m_window, m_title.c_str());
}

// Paints what is invalid, then copies the host's composition to the SDL window. The copy is
// skipped when nothing was painted and m_needsBlit is not set, so an idle window costs little.
// m_presented counts only the frames that reached SDL_UpdateWindowSurface.
void LiveView::Present() {
    // Whatever is invalid now gets painted below, either by a WM_PAINT the queue hands out
    // or by the host's own paint call; either way a new frame is shown.
    auto invalid = [](HWND hwnd) { return hwnd && ::GetUpdateRect(hwnd, NULL, FALSE); };
    // This must be asked before the messages are dispatched: handling WM_PAINT validates the
    // window, and the change would then go unseen.
    bool changed = invalid(m_host.Control().GetSafeHwnd()) || invalid(m_status->GetSafeHwnd()) ||
                   invalid(m_help->GetSafeHwnd());
    MSG msg;
    while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    // Paint stands on the left of the || so that it runs even when changed is already true. Its
    // argument stays true until a first frame has been presented.
    changed = m_host.Paint(m_presented == 0) || changed;
    if (!m_window || (!changed && !m_needsBlit))
        return;
    // The host's window with its children: the map, the status line and the help.
    SDL_Surface* target = SDL_GetWindowSurface(m_window);
    if (!target)
        return;
    // A window surface of 32-bit pixels blue byte first (as displays give) takes the
    // composition as it is: the frames are opaque, and where nothing was presented the
    // window shows black either way. No image of the window is made in between.
    if ((target->format->format == SDL_PIXELFORMAT_RGB888 ||
         target->format->format == SDL_PIXELFORMAT_ARGB8888) &&
        SDL_LockSurface(target) == 0) {
        // Black where the host's window does not reach (a surface larger than it); the rest
        // the composition writes whole.
        RECT client = {0, 0, 0, 0};
        ::GetClientRect(m_host.Host().GetSafeHwnd(), &client);
        const Uint32 black = SDL_MapRGB(target->format, 0, 0, 0);
        // The two strips cover the surplus without overlapping. For a surface of 1000 x 700 and a
        // client area of 800 x 600, the right one is 200 x 700 at x = 800 and the lower one 800 x
        // 100 at y = 600.
        const SDL_Rect right = {client.right, 0, target->w - client.right, target->h};
        const SDL_Rect below = {0, client.bottom, client.right, target->h - client.bottom};
        for (const SDL_Rect& strip : {right, below})
            if (strip.w > 0 && strip.h > 0)
                SDL_FillRect(target, &strip, black);
        const platform::capture::CaptureResult result = platform::capture::CaptureWindowInto(
            m_host.Host().GetSafeHwnd(), static_cast<uint32_t*>(target->pixels), target->w,
            target->h, static_cast<size_t>(target->pitch),
            platform::capture::Alpha::Premultiplied);
        // The surface has to be unlocked before SDL_UpdateWindowSurface, and on the failing path
        // too, so this comes before the result is looked at.
        SDL_UnlockSurface(target);
        // NoFrame still goes on to the update, so a host without a frame is shown and counted; any
        // other failure leaves the window's last picture.
        if (result != platform::capture::CaptureResult::Captured &&
            result != platform::capture::CaptureResult::NoFrame)
            return;
        SDL_UpdateWindowSurface(m_window);
        m_needsBlit = false;
        ++m_presented;
        return;
    }
    // Other pixel formats, or a surface that cannot be locked, go through an image that SDL
    // converts while blitting.
    platform::capture::Image frame = platform::capture::CaptureWindow(m_host.Host().GetSafeHwnd());
    if (frame.width <= 0 || frame.height <= 0)
        return;
    // The surface borrows frame.pixels instead of copying them, so frame must live until
    // SDL_FreeSurface. Its pitch is 4 bytes per pixel: a width of 800 gives 3200.
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(frame.pixels.data(), frame.width, frame.height, 32,
                                           frame.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!source)
        return;
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(m_window);
    m_needsBlit = false;
    ++m_presented;
}

// Without a value for frames the loop runs until the user quits. With one it counts turns of the
// loop, not presented pictures: 10 idle turns end after roughly 10 x 16 = 160 ms even if only the
// first drew anything. The result is 0 either way.
int LiveView::Run(std::optional<long> frames) {
    for (long frame = 0; !frames || frame < *frames; ++frame) {
        SDL_Event event;
        bool running = true;
        // The wait keeps an idle loop from spinning. Once one event arrives, the rest of the queue
        // is handled before Present, so a burst of pointer moves costs one frame instead of one
        // each.
        if (SDL_WaitEventTimeout(&event, kFrameWaitMs)) {
            running = HandleEvent(event);
            while (running && SDL_PollEvent(&event))
                running = HandleEvent(event);
        }
        if (!running)
            break;
        Present();
    }
    return 0;
}

int RunLiveWindow(const Options& options, const MapData& data) {
    // The display check is skipped for a driver the user named, as that driver may need no display
    // at all.
    if (!VideoDriverNamed()) {
        const std::string drivers = DisplayDrivers();
        if (drivers.empty()) {
            std::fprintf(stderr, "glassmap: --view: the live window could not be opened: no "
                                 "display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
            return kExitNoLiveWindow;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "glassmap: --view: the live window could not be opened: %s\n",
                     SDL_GetError());
        SDL_Quit(); // what the failed start had set up
        return kExitNoLiveWindow;
    }
    // Status 1 remains for a host that could not be created or data that could not be applied; a
    // failed Open gets kExitNoLiveWindow, like the failures above.
    int status = 1;
    {
        // The inner block destroys view and host before SDL_Quit, which the view's destructor
        // relies on. As view is declared after host it goes first, while its reference is still
        // valid. Its constructor also runs before host.Create, so the extra height for the status
        // line is already set by then.
        MapHost host;
        std::string error;
        LiveView view(host);
        const bool bCreated = host.Create(options, error);
        if (!bCreated) {
            std::fprintf(stderr, "glassmap: %s\n", error.c_str());
        } else if (!ApplyMapData(data, host.Control(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
        } else if (!view.Open(error)) {
            std::fprintf(stderr, "glassmap: --view: %s\n", error.c_str());
            status = kExitNoLiveWindow;
        } else {
            status = view.Run(options.frames);
        }
    }
    SDL_Quit();
    return status;
}

} // namespace glassmap
