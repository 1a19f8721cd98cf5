// The live window driven in-process under SDL's dummy video driver: SDL events in, through
// the system input to the control's own navigation, selection and tooltips; its
// notifications and forwarded messages back to the host's status line; the title, the keys
// and the frames shown.
#include <gtest/gtest.h>
#include <platform/capture.h>
#include <platform/input.h>
#include <platform/testing.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "live_view.h"
#include "map_host.h"
#include "support/probes.h"

using namespace gdm_test;

namespace {

class LiveWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        platform::input::ResetInput();
        std::string error;
        ASSERT_TRUE(m_host.Create(glassmap::Options{}, error)) << error;
        ASSERT_TRUE(m_view.Open(error)) << error;
        m_view.Present();
    }

    static SDL_Event Key(SDL_Keycode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        return e;
    }
    static SDL_Event Wheel(int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        return e;
    }
    static SDL_Event Motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    static SDL_Event Button(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    // `time` is the event's time in milliseconds: two presses within the double-click time
    // are a double click.
    static SDL_Event Press(Uint8 button, int x, int y, Uint8 clicks = 1, Uint32 time = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = button;
        e.button.clicks = clicks;
        e.button.timestamp = time;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    static SDL_Event Release(Uint8 button, int x, int y) {
        SDL_Event e = Press(button, x, y);
        e.type = SDL_MOUSEBUTTONUP;
        return e;
    }
    static SDL_Event Drag(Uint32 buttons, int x, int y) {
        SDL_Event e = Motion(x, y);
        e.motion.state = buttons;
        return e;
    }
    static SDL_Event Resized(int width, int height) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        e.window.data1 = width;
        e.window.data2 = height;
        return e;
    }

    // Where the view the next paint draws puts a glass point on the client.
    D2D1_POINT_2F Shown(const D2D1_POINT_2F& glass) {
        D2D1_POINT_2F client = {NAN, NAN};
        EXPECT_TRUE(m_host.Control().GlassToClient(glass, client));
        return client;
    }
    // The glass point at the centre of a client pixel.
    D2D1_POINT_2F Under(int x, int y) {
        D2D1_POINT_2F glass = {NAN, NAN};
        EXPECT_TRUE(m_host.Control().CGlassDefectMap::ClientToGlass(CPoint(x, y), glass));
        return glass;
    }

    platform::testing::Image Frame() {
        glassmap::Frame f = m_host.Capture();
        platform::testing::Image image;
        image.width = f.width;
        image.height = f.height;
        image.pixels.assign(f.data(), f.data() + static_cast<size_t>(f.width) * f.height);
        return image;
    }

    // The colour of the window surface's pixel as 0xRRGGBB, whatever its format.
    static Uint32 PixelAt(SDL_Surface* surface, int x, int y) {
        Uint32 pixel = 0;
        std::memcpy(&pixel,
                    static_cast<const Uint8*>(surface->pixels) + y * surface->pitch +
                        x * surface->format->BytesPerPixel,
                    surface->format->BytesPerPixel);
        Uint8 r, g, b;
        SDL_GetRGB(pixel, surface->format, &r, &g, &b);
        return (Uint32(r) << 16) | (Uint32(g) << 8) | b;
    }

    glassmap::MapHost m_host;
    glassmap::LiveView m_view{m_host};
};

TEST_F(LiveWindow, TheWheelZoomsByAStepAroundTheCurrentValueAndHomeOrRResets) {
    static const struct {
        SDL_Event event;
        float zoom; // the control's zoom level afterwards
    } steps[] = {
        {Wheel(1), 0.9f * 1.25f},
        {Wheel(1), 0.9f * 1.25f * 1.25f},
        {Wheel(-3), 0.9f * 1.25f * 1.25f / (1.25f * 1.25f * 1.25f)},
        {Key(SDLK_HOME), 1.0f},
        {Wheel(-1), 1.0f / 1.25f},
        {Key(SDLK_r), 1.0f},
        {Key(SDLK_a), 1.0f},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        EXPECT_TRUE(m_view.HandleEvent(steps[i].event));
        EXPECT_NEAR(m_host.Control().GetMapZoomLevel(), steps[i].zoom, 1e-5f);
        m_view.Present();
    }
}

// A zoom step repaints: the plate of the next frame has the new size.
TEST_F(LiveWindow, AZoomStepShowsInTheNextFrame) {
    const long before = m_view.PresentedFrames();
    m_view.HandleEvent(Wheel(1));
    m_view.Present();
    EXPECT_EQ(m_view.PresentedFrames(), before + 1);
    const View v = FitView(600, 400, 1500, 1300, 0.9f * 1.25f, 0);
    platform::testing::Image image = Frame();
    // Left of the default plate's edge, inside the zoomed one.
    ExpectProbe(image, {"plate grown to the left", static_cast<int>(v.Left(1500) + 2.5f), 310,
                        kPlate, kFlatTolerance});
    // A frame with nothing changed is not shown again.
    m_view.Present();
    EXPECT_EQ(m_view.PresentedFrames(), before + 1);
}

TEST_F(LiveWindow, KeysZeroToThreeSetTheOriginCorner) {
    static const struct {
        SDL_Keycode key;
        int origin;
    } cases[] = {{SDLK_2, 2}, {SDLK_3, 3}, {SDLK_KP_1, 1}, {SDLK_0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "origin " << c.origin);
        EXPECT_TRUE(m_view.HandleEvent(Key(c.key)));
        EXPECT_EQ(m_host.Control().GetDrawData_Glass().m_nOriginCorner, c.origin);
        m_view.Present();
        // The cell moved with the origin: the new record shows at once.
        const View v = FitView(600, 400, 1500, 1300, 0.9f, c.origin);
        ExpectProbe(Frame(), {"cell", static_cast<int>(v.X(250)), static_cast<int>(v.Y(250)),
                              kCellFill, kFlatTolerance});
        EXPECT_NE(m_view.Title().find("origin " + std::to_string(c.origin)), std::string::npos)
            << m_view.Title();
    }
}

// Mouse events reach the control as window messages; the control forwards them to the host
// window, whose status line then shows the pointer's glass position, and the zoom.
TEST_F(LiveWindow, TheStatusLineShowsThePointersGlassPositionAndTheZoom) {
    const View v = FitView(600, 400, 1500, 1300, 0.9f, 0);
    static const struct {
        Uint32 type;
        int x, y;
    } cases[] = {
        {SDL_MOUSEMOTION, 161, 89},
        {SDL_MOUSEBUTTONDOWN, 300, 200},
        {SDL_MOUSEBUTTONUP, 300, 200},
        {SDL_MOUSEMOTION, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " (" << c.x << ", " << c.y << ")");
        SDL_Event e = c.type == SDL_MOUSEMOTION ? Motion(c.x, c.y) : Button(c.type, c.x, c.y);
        EXPECT_TRUE(m_view.HandleEvent(e));
        const std::string line = m_view.StatusLine();
        float gx = 0, gy = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "x %f  y %f", &gx, &gy), 2) << line;
        // The glass point at the pixel's centre under the view as it is drawn, as the
        // control converts it; printed to one decimal.
        EXPECT_NEAR(gx, (static_cast<float>(c.x) + 0.5f - v.tx) / v.sx, 0.051f);
        EXPECT_NEAR(gy, (static_cast<float>(c.y) + 0.5f - v.ty) / v.sy, 0.051f);
        EXPECT_NE(line.find("zoom 0.9"), std::string::npos) << line;
    }
}

// The defect under the pointer is ringed and named in the status line (class name, id,
// size); a click (press and release at one place) prints it, a drag prints nothing.
TEST_F(LiveWindow, TheDefectUnderThePointerIsNamedAndAClickPrintsIt) {
    CDrawData_Defect defects[2] = {{7, 3, {300, 400}, {0, 0}}, {8, 1, {1200, 900}, {0, 0}}};
    m_host.Control().SetDefects(defects, 2);
    CDrawData_DefectClass style;
    style.m_strName = "scratch";
    m_host.Control().SetDefectClass(3, style);
    const D2D1_POINT_2F at = Shown(defects[0].m_ptPos);
    const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);

    EXPECT_TRUE(m_view.HandleEvent(Motion(x, y)));
    EXPECT_NE(m_view.StatusLine().find("scratch  id 7  size 0 x 0"), std::string::npos)
        << m_view.StatusLine();
    EXPECT_EQ(0, m_host.Control().GetHighlightDefect());
    EXPECT_TRUE(m_view.HandleEvent(Motion(x + 40, y)));
    EXPECT_EQ(m_view.StatusLine().find("id 7"), std::string::npos) << m_view.StatusLine();
    EXPECT_EQ(-1, m_host.Control().GetHighlightDefect());

    testing::internal::CaptureStdout();
    EXPECT_TRUE(m_view.HandleEvent(Press(SDL_BUTTON_LEFT, x, y)));
    EXPECT_TRUE(m_view.HandleEvent(Release(SDL_BUTTON_LEFT, x + 1, y)));
    const std::string click = testing::internal::GetCapturedStdout();
    EXPECT_EQ("defect 0: id 7, class 3, at (300, 400), size (0, 0)\n", click);
    EXPECT_NE(m_view.StatusLine().find("1 selected"), std::string::npos) << m_view.StatusLine();

    testing::internal::CaptureStdout();
    EXPECT_TRUE(m_view.HandleEvent(Press(SDL_BUTTON_LEFT, x + 40, y + 40, 1, 2000)));
    EXPECT_TRUE(m_view.HandleEvent(Release(SDL_BUTTON_LEFT, x + 41, y + 40)));
    EXPECT_TRUE(m_view.HandleEvent(Press(SDL_BUTTON_LEFT, x, y, 1, 4000)));
    EXPECT_TRUE(m_view.HandleEvent(Drag(SDL_BUTTON_LMASK, x + 30, y)));
    EXPECT_TRUE(m_view.HandleEvent(Release(SDL_BUTTON_LEFT, x + 30, y)));
    EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "no defect there; and a drag";
}

// The control follows its window's size: a resize keeps the same control and window, and
// the next frame has the new size and a refitted plate.
TEST_F(LiveWindow, ResizingRefitsTheSameControl) {
    const HWND before = m_host.Control().GetSafeHwnd();
    EXPECT_TRUE(m_view.HandleEvent(Resized(300, 500 + glassmap::LiveView::kStatusHeight)));
    EXPECT_EQ(before, m_host.Control().GetSafeHwnd()) << "the control was made again";
    m_view.Present();
    RECT rc{};
    ::GetClientRect(m_host.Control().GetSafeHwnd(), &rc);
    EXPECT_EQ(rc.right - rc.left, 300);
    EXPECT_EQ(rc.bottom - rc.top, 500);
    platform::testing::Image image = Frame();
    ASSERT_EQ(image.width, 300);
    ASSERT_EQ(image.height, 500);
    const View v = FitView(300, 500, 1500, 1300, 0.9f, 0);
    ExpectProbe(image, {"cell", static_cast<int>(v.X(250)), static_cast<int>(v.Y(250)), kCellFill,
                        kFlatTolerance});
    ExpectProbe(image, {"plate inside its bottom edge", static_cast<int>(v.X(750)),
                        static_cast<int>(v.Bottom(1300) - 2.5f), kPlate, kFlatTolerance});
    ExpectProbe(image, {"background below the plate", static_cast<int>(v.X(750)),
                        static_cast<int>(v.Bottom(1300) + 10), kWhite, kFlatTolerance});
    // The forwarded mouse still reaches the host after the resize.
    m_view.HandleEvent(Motion(10, 20));
    float gx = 0, gy = 0;
    EXPECT_EQ(std::sscanf(m_view.StatusLine().c_str(), "x %f  y %f", &gx, &gy), 2)
        << m_view.StatusLine();
}

// A left-button drag pans: the glass point under the press stays under the pointer at
// every motion and at the release, and the frame shows the plate moved with it.
TEST_F(LiveWindow, LeftDragPansWithThePointerExactly) {
    // Within a hundredth of a pixel: the pan is computed from the drag's start each time.
    const double kExact = 0.01;
    const D2D1_POINT_2F grabbed = Under(200, 150);
    EXPECT_TRUE(m_view.HandleEvent(Press(SDL_BUTTON_LEFT, 200, 150)));
    static const SDL_Point path[] = {{210, 150}, {250, 190}, {120, 60}, {431, 377}, {37, 299}};
    for (const SDL_Point& p : path) {
        SCOPED_TRACE(testing::Message() << "pointer at " << p.x << ", " << p.y);
        EXPECT_TRUE(m_view.HandleEvent(Drag(SDL_BUTTON_LMASK, p.x, p.y)));
        const D2D1_POINT_2F shown = Shown(grabbed);
        EXPECT_NEAR(p.x + 0.5, shown.x, kExact);
        EXPECT_NEAR(p.y + 0.5, shown.y, kExact);
        m_view.Present();
    }
    EXPECT_TRUE(m_view.HandleEvent(Release(SDL_BUTTON_LEFT, 300, 200)));
    EXPECT_NEAR(300.5, Shown(grabbed).x, kExact);
    EXPECT_NEAR(200.5, Shown(grabbed).y, kExact);
    // A motion without the button held moves nothing.
    EXPECT_TRUE(m_view.HandleEvent(Motion(10, 10)));
    EXPECT_NEAR(300.5, Shown(grabbed).x, kExact);
    m_view.Present();

    // The plate moved by (100, 50): its left edge and the cell with it.
    const View v = FitView(600, 400, 1500, 1300, 0.9f, 0);
    ExpectProbes(Frame(), {{"cell, moved", static_cast<int>(v.X(250)) + 100,
                            static_cast<int>(v.Y(250)) + 50, kCellFill, kFlatTolerance},
                           {"background where the plate's edge was",
                            static_cast<int>(v.Left(1500)) + 50, 300, kWhite, kFlatTolerance}});
}

// The wheel and a double click zoom at the pointer: the glass point under it stays there.
TEST_F(LiveWindow, WheelAndDoubleClickZoomAtThePointer) {
    static const struct {
        const char* what;
        int x, y;
        bool doubleClick;
        int wheel;
        float factor;
    } cases[] = {
        {"wheel up", 100, 80, false, 1, 1.25f},
        {"wheel down twice", 500, 350, false, -2, 1.0f / (1.25f * 1.25f)},
        {"double click", 420, 120, true, 0, 2.0f},
        {"wheel up three", 10, 390, false, 3, 1.25f * 1.25f * 1.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const float zoom = m_host.Control().GetMapZoomLevel();
        const D2D1_POINT_2F under = Under(c.x, c.y);
        EXPECT_TRUE(m_view.HandleEvent(Motion(c.x, c.y)));
        if (c.doubleClick) {
            EXPECT_TRUE(m_view.HandleEvent(Press(SDL_BUTTON_LEFT, c.x, c.y, 1, 1000)));
            EXPECT_TRUE(m_view.HandleEvent(Release(SDL_BUTTON_LEFT, c.x, c.y)));
            EXPECT_TRUE(m_view.HandleEvent(Press(SDL_BUTTON_LEFT, c.x, c.y, 2, 1100)));
            EXPECT_TRUE(m_view.HandleEvent(Release(SDL_BUTTON_LEFT, c.x, c.y)));
        } else {
            EXPECT_TRUE(m_view.HandleEvent(Wheel(c.wheel)));
        }
        EXPECT_NEAR(zoom * c.factor, m_host.Control().GetMapZoomLevel(), 1e-4f * zoom);
        const D2D1_POINT_2F shown = Shown(under);
        EXPECT_NEAR(c.x + 0.5, shown.x, 0.5);
        EXPECT_NEAR(c.y + 0.5, shown.y, 0.5);
        m_view.Present();
    }
}

// A right-button drag draws its rectangle over the map while it lasts (the control's band,
// in the frame the window shows), and its release zooms to the rectangle: the glass between
// its corners then fills the client's height.
TEST_F(LiveWindow, RightDragDrawsARectangleAndZoomsToIt) {
    const D2D1_POINT_2F a = Under(150, 100), b = Under(270, 180);
    EXPECT_TRUE(m_view.HandleEvent(Press(SDL_BUTTON_RIGHT, 150, 100)));
    EXPECT_TRUE(m_view.HandleEvent(Drag(SDL_BUTTON_RMASK, 270, 180)));
    m_view.Present();
    SDL_Surface* surface = SDL_GetWindowSurface(m_view.Window());
    ASSERT_NE(nullptr, surface) << SDL_GetError();
    const Uint32 blue = 0x0078D7;
    EXPECT_EQ(blue, PixelAt(surface, 200, 100)) << "no rectangle on the top edge";
    EXPECT_EQ(blue, PixelAt(surface, 270, 140)) << "no rectangle on the right edge";
    EXPECT_NE(blue, PixelAt(surface, 200, 140)) << "the rectangle is filled";
    const float zoom = m_host.Control().GetMapZoomLevel();
    EXPECT_TRUE(m_view.HandleEvent(Release(SDL_BUTTON_RIGHT, 270, 180)));
    // From pixel centre to pixel centre 120 x 80 of a 600 x 400 client: the height fills
    // (the corners' glass lands on the client's top and bottom edges), 5 times the zoom.
    EXPECT_NEAR(zoom * 5.0f, m_host.Control().GetMapZoomLevel(), zoom * 1e-4f);
    EXPECT_NEAR(0.0, Shown(a).y, 0.01);
    EXPECT_NEAR(400.0, Shown(b).y, 0.01);
    EXPECT_NEAR(300.0, (Shown(a).x + Shown(b).x) * 0.5, 0.01);
    m_view.Present();
    EXPECT_NE(blue, PixelAt(surface, 200, 100)) << "the rectangle stayed";

    // A right click without a drag zooms nothing.
    const float after = m_host.Control().GetMapZoomLevel();
    EXPECT_TRUE(m_view.HandleEvent(Press(SDL_BUTTON_RIGHT, 40, 40)));
    EXPECT_TRUE(m_view.HandleEvent(Release(SDL_BUTTON_RIGHT, 41, 41)));
    EXPECT_EQ(after, m_host.Control().GetMapZoomLevel());
}

// The live view's own keys: l the legend, d the density, f the plate fitted, s the view
// saved as a PNG file, ? the help over the map (listing every key and gesture).
TEST_F(LiveWindow, TheViewsOwnKeys) {
    CGlassDefectMap& map = m_host.Control();
    EXPECT_TRUE(m_view.HandleEvent(Key(SDLK_l)));
    EXPECT_TRUE(map.IsLegendVisible());
    EXPECT_TRUE(m_view.HandleEvent(Key(SDLK_l)));
    EXPECT_FALSE(map.IsLegendVisible());
    EXPECT_TRUE(m_view.HandleEvent(Key(SDLK_d)));
    EXPECT_EQ(GDM_DEFECTS_DENSITY, map.GetDefectViewMode());
    EXPECT_TRUE(m_view.HandleEvent(Key(SDLK_d)));
    EXPECT_EQ(GDM_DEFECTS_MARKS, map.GetDefectViewMode());
    // Fitted: the plate's height fills the client.
    EXPECT_TRUE(m_view.HandleEvent(Key(SDLK_f)));
    EXPECT_NEAR(0.0, Shown(D2D1::Point2F(750, 0)).y, 0.01);
    EXPECT_NEAR(400.0, Shown(D2D1::Point2F(750, 1300)).y, 0.01);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(m_view.HandleEvent(Key(SDLK_s)));
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(m_view.SavedPath().empty());
    platform::capture::Image saved;
    ASSERT_TRUE(platform::capture::ReadPng(m_view.SavedPath().c_str(), saved));
    EXPECT_EQ(600, saved.width);
    EXPECT_EQ(400, saved.height);
    std::remove(m_view.SavedPath().c_str());

    EXPECT_FALSE(m_view.HelpShown());
    EXPECT_TRUE(m_view.HandleEvent(Key(SDLK_SLASH)));
    EXPECT_TRUE(m_view.HelpShown());
    m_view.Present();
    SDL_Surface* surface = SDL_GetWindowSurface(m_view.Window());
    ASSERT_NE(nullptr, surface);
    const Uint32 white = 0xFFFFFF;
    // The help's box lies over the map's centre, its margin white.
    EXPECT_EQ(white, PixelAt(surface, 300 - 160, 200));
    EXPECT_TRUE(m_view.HandleEvent(Key(SDLK_SLASH)));
    EXPECT_FALSE(m_view.HelpShown());
    // The help names every key the view reacts to.
    std::string help;
    for (const std::string& line : glassmap::LiveHelpLines())
        help += line + "\n";
    for (const char* key : {"Wheel", "Left drag", "Right drag", "Double click", "Shift", "Ctrl",
                            "Arrows", "Home", "f:", "r:", "0 to 3", "l:", "d:", "s:", "?:", "Esc"})
        EXPECT_NE(help.find(key), std::string::npos) << key;
}

// The status line is under the map, in the window the view shows.
TEST_F(LiveWindow, TheStatusLineIsUnderTheMap) {
    int w = 0, h = 0;
    SDL_GetWindowSize(m_view.Window(), &w, &h);
    EXPECT_EQ(600, w);
    EXPECT_EQ(400 + glassmap::LiveView::kStatusHeight, h);
    m_view.Present();
    SDL_Surface* surface = SDL_GetWindowSurface(m_view.Window());
    ASSERT_NE(nullptr, surface);
    // The status line's dark grey along its left margin.
    EXPECT_EQ(0x303030u, PixelAt(surface, 2, 402));
}

// A window surface larger than the host's window (the display's window grown before the host
// follows) shows the host's frame at its top left and black beyond it, whatever the surface
// held before.
TEST_F(LiveWindow, BeyondTheHostsWindowTheSurfaceIsBlack) {
    SDL_SetWindowSize(m_view.Window(), 650, 400 + glassmap::LiveView::kStatusHeight + 30);
    SDL_Surface* surface = SDL_GetWindowSurface(m_view.Window());
    ASSERT_NE(nullptr, surface);
    ASSERT_GE(surface->w, 650);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    ASSERT_TRUE(m_view.HandleEvent(exposed));
    m_view.Present();
    const int bottom = 400 + glassmap::LiveView::kStatusHeight;
    EXPECT_EQ(0x000000u, PixelAt(surface, 620, 10)) << "right of the host";
    EXPECT_EQ(0x000000u, PixelAt(surface, 10, bottom + 10)) << "below the host";
    EXPECT_EQ(0x000000u, PixelAt(surface, 640, bottom + 20)) << "beyond both";
    EXPECT_EQ(0x303030u, PixelAt(surface, 2, 402)) << "the status line";
    EXPECT_NE(0xFFFFFFu, PixelAt(surface, 300, 200)) << "the map";
}

// SDL's keys and pointer reach the system input: the key state and the pointer's position
// that the windows see follow them.
TEST_F(LiveWindow, KeysAndThePointerReachTheSystemInput) {
    auto up = [](SDL_Keycode key) {
        SDL_Event e = Key(key);
        e.type = SDL_KEYUP;
        return e;
    };
    static const struct {
        const char* what;
        SDL_Event event;
        int vk;
        bool down;
    } cases[] = {
        {"left control down", Key(SDLK_LCTRL), VK_CONTROL, true},
        {"right shift down", Key(SDLK_RSHIFT), VK_SHIFT, true},
        {"left control up", up(SDLK_LCTRL), VK_CONTROL, false},
        {"right shift up", up(SDLK_RSHIFT), VK_SHIFT, false},
        {"a letter", Key(SDLK_l), 'L', true},
        {"the keypad's plus", Key(SDLK_KP_PLUS), VK_ADD, true},
        {"an arrow", Key(SDLK_LEFT), VK_LEFT, true},
        {"the left button", Press(SDL_BUTTON_LEFT, 30, 40), VK_LBUTTON, true},
        {"its release", Release(SDL_BUTTON_LEFT, 30, 40), VK_LBUTTON, false},
        {"the right button", Press(SDL_BUTTON_RIGHT, 30, 40), VK_RBUTTON, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(m_view.HandleEvent(c.event));
        EXPECT_EQ(::GetKeyState(c.vk) < 0, c.down);
    }
    EXPECT_TRUE(m_view.HandleEvent(Motion(123, 45)));
    POINT cursor{};
    ASSERT_TRUE(::GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 123);
    EXPECT_EQ(cursor.y, 45);
}

TEST_F(LiveWindow, EscapeOrClosingQuits) {
    EXPECT_FALSE(m_view.HandleEvent(Key(SDLK_ESCAPE)));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_FALSE(m_view.HandleEvent(quit));
}

TEST_F(LiveWindow, RunStopsAfterTheFramesAskedFor) {
    EXPECT_EQ(m_view.Run(3), 0);
}

} // namespace
