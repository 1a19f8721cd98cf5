#include "live_view.h"

#include <platform/input.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace glassmap {
namespace {

// The SDL video drivers of the displays the environment names (DISPLAY, WAYLAND_DISPLAY),
// in SDL's own order; empty when it names none. Only these are tried: left to itself, SDL
// falls back to a driver that shows nothing when no display can be reached, and the live
// window would run unseen.
std::string DisplayDrivers() {
    std::string drivers;
    for (const auto& [variable, driver] :
         {std::pair{"DISPLAY", "x11"}, {"WAYLAND_DISPLAY", "wayland"}}) {
        const char* value = std::getenv(variable);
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

namespace pi = platform::input;

// The virtual key of an SDL key, or 0 for a key no window here needs.
UINT VirtualKey(SDL_Keycode key) {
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

// A right-button drag shorter than this either way is a click, not a rectangle to zoom to.
constexpr int kLeastZoomBox = 3;
// Double-clicking zooms in by this factor at the pointer.
constexpr float kDoubleClickZoom = 2.0f;
// The colour of the rectangle a right-button drag draws over the map.
constexpr Uint8 kZoomBoxRgb[3] = {0x00, 0x78, 0xD7};

} // namespace

LiveView::LiveView(MapHost& host) : m_host(host) {
    m_host.Host().SetMouseListener([this](UINT message, UINT flags, CPoint client) {
        OnForwardedMouse(message, flags, client);
    });
    UpdateTitle();
}

LiveView::~LiveView() {
    m_host.Host().SetMouseListener(nullptr);
    if (m_window)
        SDL_DestroyWindow(m_window);
}

bool LiveView::Open(std::string& error) {
    m_window = SDL_CreateWindow(m_title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                m_host.Width(), m_host.Height(), SDL_WINDOW_RESIZABLE);
    if (!m_window) {
        error = std::string("the live window could not be opened: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(m_window, 1, 1);
    SDL_SetWindowMaximumSize(m_window, kMaxClientSize, kMaxClientSize);
    return true;
}

bool LiveView::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        return false;
    case SDL_KEYUP:
        if (UINT vk = VirtualKey(event.key.keysym.sym))
            pi::ReleaseKey(vk);
        break;
    case SDL_KEYDOWN:
        if (UINT vk = VirtualKey(event.key.keysym.sym))
            pi::PressKey(vk);
        switch (event.key.keysym.sym) {
        case SDLK_ESCAPE:
            return false;
        case SDLK_HOME:
        case SDLK_r:
            m_host.Control().SetMapDefaultValue();
            UpdateTitle();
            break;
        case SDLK_0:
        case SDLK_KP_0:
            SetOrigin(0);
            break;
        case SDLK_1:
        case SDLK_KP_1:
            SetOrigin(1);
            break;
        case SDLK_2:
        case SDLK_KP_2:
            SetOrigin(2);
            break;
        case SDLK_3:
        case SDLK_KP_3:
            SetOrigin(3);
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEWHEEL: {
        int steps =
            event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        SendWheel(steps);
        Zoom(steps);
        break;
    }
    case SDL_MOUSEMOTION:
        m_pointer = SDL_Point{event.motion.x, event.motion.y};
        if (m_pan && (event.motion.state & SDL_BUTTON_LMASK))
            MovePan(event.motion.x, event.motion.y);
        if (m_boxStart && (event.motion.state & SDL_BUTTON_RMASK)) {
            m_boxEnd = SDL_Point{event.motion.x, event.motion.y};
            m_needsBlit = true;
        }
        pi::MovePointer(InputWindow(), POINT{event.motion.x, event.motion.y});
        break;
    case SDL_MOUSEBUTTONDOWN:
        m_pointer = SDL_Point{event.button.x, event.button.y};
        if (event.button.button == SDL_BUTTON_LEFT) {
            if (event.button.clicks >= 2)
                ZoomAtPointer(kDoubleClickZoom, event.button.x, event.button.y);
            else
                StartPan(event.button.x, event.button.y);
        } else if (event.button.button == SDL_BUTTON_RIGHT) {
            m_boxStart = m_boxEnd = SDL_Point{event.button.x, event.button.y};
            m_needsBlit = true;
        }
        if (std::optional<pi::Button> button = InputButton(event.button.button))
            pi::PressButton(InputWindow(), POINT{event.button.x, event.button.y}, *button,
                            event.button.timestamp);
        break;
    case SDL_MOUSEBUTTONUP:
        m_pointer = SDL_Point{event.button.x, event.button.y};
        if (event.button.button == SDL_BUTTON_LEFT) {
            if (m_pan)
                MovePan(event.button.x, event.button.y);
            m_pan.reset();
        } else if (event.button.button == SDL_BUTTON_RIGHT && m_boxStart) {
            FinishZoomBox(event.button.x, event.button.y);
        }
        if (std::optional<pi::Button> button = InputButton(event.button.button))
            pi::ReleaseButton(InputWindow(), POINT{event.button.x, event.button.y}, *button);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_LEAVE)
            pi::LeavePointer();
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            int width = std::max(1, std::min(event.window.data1, kMaxClientSize));
            int height = std::max(1, std::min(event.window.data2, kMaxClientSize));
            if (!m_host.Resize(width, height, m_error)) {
                std::fprintf(stderr, "glassmap: %s\n", m_error.c_str());
                return false;
            }
        }
        // Whatever happened to the window, its surface may have been lost or resized.
        m_needsBlit = true;
        break;
    default:
        break;
    }
    return true;
}

HWND LiveView::InputWindow() {
    return m_host.Host().GetSafeHwnd();
}

void LiveView::SendWheel(int steps) {
    // At the pointer; before the pointer was seen, at the client's centre.
    const int x = m_pointer ? m_pointer->x : m_host.Width() / 2;
    const int y = m_pointer ? m_pointer->y : m_host.Height() / 2;
    pi::TurnWheel(InputWindow(), POINT{x, y}, steps * WHEEL_DELTA);
}

void LiveView::OnForwardedMouse(UINT message, UINT, CPoint client) {
    const char* what = message == WM_LBUTTONDOWN ? "press"
                       : message == WM_LBUTTONUP ? "release"
                                                 : "at";
    // The glass point at the pixel's centre, under the view the control draws; not numbers
    // when the view cannot be inverted.
    D2D1_POINT_2F glass;
    if (!m_host.Control().ClientToGlass(client, glass))
        glass.x = glass.y = std::numeric_limits<float>::quiet_NaN();
    char text[160];
    std::snprintf(text, sizeof text, "%s client (%ld, %ld)  glass (%.1f, %.1f)", what,
                  static_cast<long>(client.x), static_cast<long>(client.y), glass.x, glass.y);
    m_mouseText = text;

    // The defect under the pointer is ringed and named; a click prints it.
    CMapControl& map = m_host.Control();
    const int nDefect = map.HitTestDefect(client);
    map.SetHighlightDefect(nDefect);
    if (const CDrawData_Defect* d = nDefect >= 0 ? map.GetDefect(nDefect) : nullptr) {
        std::snprintf(text, sizeof text, "  defect id %d, class %u, at (%.1f, %.1f)", d->m_nID,
                      d->m_nClass, d->m_ptPos.x, d->m_ptPos.y);
        m_mouseText += text;
    }
    if (message == WM_LBUTTONDOWN) {
        m_press = client;
    } else if (message == WM_LBUTTONUP && m_press) {
        const bool bClick = std::abs(client.x - m_press->x) <= kClickSlop &&
                            std::abs(client.y - m_press->y) <= kClickSlop;
        m_press.reset();
        if (const CDrawData_Defect* d = bClick && nDefect >= 0 ? map.GetDefect(nDefect) : nullptr) {
            std::printf("defect %d: id %d, class %u, at (%g, %g), size (%g, %g)\n", nDefect,
                        d->m_nID, d->m_nClass, d->m_ptPos.x, d->m_ptPos.y, d->m_szSize.width,
                        d->m_szSize.height);
            std::fflush(stdout);
        }
    }
    UpdateTitle();
}

void LiveView::Zoom(int steps) {
    if (steps == 0)
        return;
    // At the pointer; before the pointer was seen, at the client's centre.
    const int x = m_pointer ? m_pointer->x : m_host.Width() / 2;
    const int y = m_pointer ? m_pointer->y : m_host.Height() / 2;
    ZoomAtPointer(std::pow(kZoomStep, static_cast<float>(steps)), x, y);
}

void LiveView::ZoomAtPointer(float factor, int x, int y) {
    m_host.Control().ZoomAt(factor, CPoint(x, y));
    m_pan.reset();
    UpdateTitle();
}

void LiveView::StartPan(int x, int y) {
    // The signed scale of the view the next paint draws, from two glass points a unit
    // apart: a drag moves the centre by the pointer's travel over it.
    CGlassDefectMap& map = m_host.Control();
    const D2D1_POINT_2F centre = map.GetMapViewCenter();
    D2D1_POINT_2F a, b;
    m_pan.reset();
    if (!map.GlassToClient(centre, a) ||
        !map.GlassToClient(D2D1::Point2F(centre.x + 1.0f, centre.y + 1.0f), b) || a.x == b.x ||
        a.y == b.y)
        return;
    m_pan = Pan{x, y, centre, D2D1::SizeF(b.x - a.x, b.y - a.y)};
}

void LiveView::MovePan(int x, int y) {
    // Always from the drag's start, so that the glass point under the press stays under
    // the pointer exactly, with no error piling up over the motions.
    const Pan& pan = *m_pan;
    const double dx = static_cast<double>(x - pan.x) / pan.scale.width;
    const double dy = static_cast<double>(y - pan.y) / pan.scale.height;
    m_host.Control().SetMapViewCenter(D2D1::Point2F(static_cast<FLOAT>(pan.centre.x - dx),
                                                    static_cast<FLOAT>(pan.centre.y - dy)));
    UpdateTitle();
}

std::optional<SDL_Rect> LiveView::ZoomBox() const {
    if (!m_boxStart || !m_boxEnd)
        return std::nullopt;
    SDL_Rect box;
    box.x = std::min(m_boxStart->x, m_boxEnd->x);
    box.y = std::min(m_boxStart->y, m_boxEnd->y);
    box.w = std::abs(m_boxEnd->x - m_boxStart->x) + 1;
    box.h = std::abs(m_boxEnd->y - m_boxStart->y) + 1;
    return box;
}

void LiveView::FinishZoomBox(int x, int y) {
    m_boxEnd = SDL_Point{x, y};
    const SDL_Rect box = *ZoomBox();
    m_boxStart.reset();
    m_boxEnd.reset();
    m_needsBlit = true;
    if (box.w < kLeastZoomBox || box.h < kLeastZoomBox)
        return;
    // The glass rectangle between the centres of the box's corner pixels.
    CGlassDefectMap& map = m_host.Control();
    D2D1_POINT_2F a, b;
    if (!map.ClientToGlass(CPoint(box.x, box.y), a) ||
        !map.ClientToGlass(CPoint(box.x + box.w - 1, box.y + box.h - 1), b))
        return;
    map.ZoomToRect(D2D1::RectF(a.x, a.y, b.x, b.y));
    m_pan.reset();
    UpdateTitle();
}

void LiveView::SetOrigin(int corner) {
    CDrawData_Glass glass = m_host.Control().Glass();
    if (glass.m_nOriginCorner == corner)
        return;
    glass.m_nOriginCorner = corner;
    m_host.Control().ApplyGlass(glass);
    UpdateTitle();
}

void LiveView::UpdateTitle() {
    char text[96];
    const D2D1_POINT_2F centre = m_host.Control().GetMapViewCenter();
    std::snprintf(text, sizeof text, "glassmap  zoom %.3g  origin %d  centre (%.1f, %.1f)",
                  m_host.Control().ZoomLevel(), m_host.Control().Glass().m_nOriginCorner, centre.x,
                  centre.y);
    m_title = text;
    if (!m_mouseText.empty())
        m_title += "  |  " + m_mouseText;
    if (m_window)
        SDL_SetWindowTitle(m_window, m_title.c_str());
}

void LiveView::Present() {
    // Whatever is invalid now gets painted below, either by a WM_PAINT the queue hands out
    // or by the host's own paint call; either way the control presents a new frame.
    HWND control = m_host.Control().GetSafeHwnd();
    bool invalid = control && ::GetUpdateRect(control, NULL, FALSE);
    MSG msg;
    while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    bool painted = m_host.Paint(m_presented == 0) || invalid;
    if (!m_window || (!painted && !m_needsBlit))
        return;
    Frame frame = m_host.Capture();
    SDL_Surface* target = SDL_GetWindowSurface(m_window);
    if (!target || frame.width <= 0 || frame.height <= 0)
        return;
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(frame.pixels.data(), frame.width, frame.height, 32,
                                           frame.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!source)
        return;
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    if (std::optional<SDL_Rect> box = ZoomBox()) {
        // The rectangle's one-pixel outline over the map.
        const Uint32 colour =
            SDL_MapRGB(target->format, kZoomBoxRgb[0], kZoomBoxRgb[1], kZoomBoxRgb[2]);
        const SDL_Rect edges[4] = {{box->x, box->y, box->w, 1},
                                   {box->x, box->y + box->h - 1, box->w, 1},
                                   {box->x, box->y, 1, box->h},
                                   {box->x + box->w - 1, box->y, 1, box->h}};
        SDL_FillRects(target, edges, 4, colour);
    }
    SDL_UpdateWindowSurface(m_window);
    m_needsBlit = false;
    ++m_presented;
}

int LiveView::Run(std::optional<long> frames) {
    for (long frame = 0; !frames || frame < *frames; ++frame) {
        SDL_Event event;
        bool running = true;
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
    int status = 1;
    {
        MapHost host;
        std::string error;
        LiveView view(host);
        const bool bCreated = host.Create(options, error);
        if (bCreated)
            ApplyMapData(data, host.Control());
        if (!bCreated) {
            std::fprintf(stderr, "glassmap: %s\n", error.c_str());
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
