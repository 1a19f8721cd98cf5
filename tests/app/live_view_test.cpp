// The live window driven in-process under SDL's dummy video driver: SDL events in, window
// messages to the control, forwarded messages back to the host, the title and the frames
// shown.
#include <gtest/gtest.h>
#include <platform/input.h>
#include <platform/testing.h>

#include <cmath>
#include <cstdlib>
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
    static SDL_Event Press(Uint8 button, int x, int y, Uint8 clicks = 1) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = button;
        e.button.clicks = clicks;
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
        image.pixels = f.pixels;
        return image;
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
        EXPECT_NEAR(m_host.Control().ZoomLevel(), steps[i].zoom, 1e-5f);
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
        EXPECT_EQ(m_host.Control().Glass().m_nOriginCorner, c.origin);
        m_view.Present();
        // The cell moved with the origin: the new record shows at once.
        const View v = FitView(600, 400, 1500, 1300, 0.9f, c.origin);
        ExpectProbe(Frame(), {"cell", static_cast<int>(v.X(250)), static_cast<int>(v.Y(250)),
                              kCellFill, kFlatTolerance});
        EXPECT_NE(m_view.Title().find("origin " + std::to_string(c.origin)), std::string::npos)
            << m_view.Title();
    }
}

// Mouse events go to the control as window messages; the control forwards them to the host
// window, whose title then shows the position in client and in glass units.
TEST_F(LiveWindow, ForwardedMouseMessagesShowTheirPositionInTheTitle) {
    const View v = FitView(600, 400, 1500, 1300, 0.9f, 0);
    static const struct {
        Uint32 type;
        int x, y;
        const char* word;
    } cases[] = {
        {SDL_MOUSEMOTION, 161, 89, "at"},
        {SDL_MOUSEBUTTONDOWN, 300, 200, "press"},
        {SDL_MOUSEBUTTONUP, 507, 380, "release"},
        {SDL_MOUSEMOTION, 0, 0, "at"},
    };
    // The press and the release drag the map, which follows the pointer: from the release
    // on the view is moved by the drag.
    float dx = 0, dy = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.word << " (" << c.x << ", " << c.y << ")");
        if (c.type == SDL_MOUSEBUTTONUP) {
            dx = static_cast<float>(c.x - cases[1].x);
            dy = static_cast<float>(c.y - cases[1].y);
        }
        SDL_Event e = c.type == SDL_MOUSEMOTION ? Motion(c.x, c.y) : Button(c.type, c.x, c.y);
        EXPECT_TRUE(m_view.HandleEvent(e));
        const std::string& title = m_view.Title();
        char client[64];
        std::snprintf(client, sizeof client, "%s client (%d, %d)", c.word, c.x, c.y);
        EXPECT_NE(title.find(client), std::string::npos) << title;
        float gx = 0, gy = 0;
        size_t at = title.find("glass (");
        ASSERT_NE(at, std::string::npos) << title;
        ASSERT_EQ(std::sscanf(title.c_str() + at, "glass (%f, %f)", &gx, &gy), 2) << title;
        // The glass point at the pixel's centre under the view as it is drawn, as the
        // control converts it; printed to one decimal.
        EXPECT_NEAR(gx, (static_cast<float>(c.x) + 0.5f - v.tx - dx) / v.sx, 0.051f);
        EXPECT_NEAR(gy, (static_cast<float>(c.y) + 0.5f - v.ty - dy) / v.sy, 0.051f);
    }
}

// The defect under the pointer is ringed and named in the title; a click (press and release
// at one place) prints it, a drag prints nothing.
TEST_F(LiveWindow, TheDefectUnderThePointerIsNamedAndAClickPrintsIt) {
    CDrawData_Defect defects[2] = {{7, 3, {300, 400}, {0, 0}}, {8, 1, {1200, 900}, {0, 0}}};
    m_host.Control().SetDefects(defects, 2);
    const D2D1_POINT_2F at = Shown(defects[0].m_ptPos);
    const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);

    EXPECT_TRUE(m_view.HandleEvent(Motion(x, y)));
    EXPECT_NE(m_view.Title().find("defect id 7, class 3, at (300.0, 400.0)"), std::string::npos)
        << m_view.Title();
    EXPECT_TRUE(m_view.HandleEvent(Motion(x + 40, y)));
    EXPECT_EQ(m_view.Title().find("defect id"), std::string::npos) << m_view.Title();

    testing::internal::CaptureStdout();
    EXPECT_TRUE(m_view.HandleEvent(Press(SDL_BUTTON_LEFT, x, y)));
    EXPECT_TRUE(m_view.HandleEvent(Release(SDL_BUTTON_LEFT, x + 1, y)));
    const std::string click = testing::internal::GetCapturedStdout();
    EXPECT_EQ("defect 0: id 7, class 3, at (300, 400), size (0, 0)\n", click);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(m_view.HandleEvent(Press(SDL_BUTTON_LEFT, x + 40, y + 40)));
    EXPECT_TRUE(m_view.HandleEvent(Release(SDL_BUTTON_LEFT, x + 41, y + 40)));
    EXPECT_TRUE(m_view.HandleEvent(Press(SDL_BUTTON_LEFT, x, y)));
    EXPECT_TRUE(m_view.HandleEvent(Drag(SDL_BUTTON_LMASK, x + 30, y)));
    EXPECT_TRUE(m_view.HandleEvent(Release(SDL_BUTTON_LEFT, x + 30, y)));
    EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "no defect there; and a drag";
}

// The control follows its window's size: a resize keeps the same control and window, and
// the next frame has the new size and a refitted plate.
TEST_F(LiveWindow, ResizingRefitsTheSameControl) {
    const HWND before = m_host.Control().GetSafeHwnd();
    EXPECT_TRUE(m_view.HandleEvent(Resized(300, 500)));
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
    // The forwarded mouse still reaches the host after the window was made again.
    m_view.HandleEvent(Motion(10, 20));
    EXPECT_NE(m_view.Title().find("client (10, 20)"), std::string::npos) << m_view.Title();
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
        const float zoom = m_host.Control().ZoomLevel();
        const D2D1_POINT_2F under = Under(c.x, c.y);
        EXPECT_TRUE(m_view.HandleEvent(Motion(c.x, c.y)));
        if (c.doubleClick) {
            EXPECT_TRUE(m_view.HandleEvent(Press(SDL_BUTTON_LEFT, c.x, c.y, 1)));
            EXPECT_TRUE(m_view.HandleEvent(Release(SDL_BUTTON_LEFT, c.x, c.y)));
            EXPECT_TRUE(m_view.HandleEvent(Press(SDL_BUTTON_LEFT, c.x, c.y, 2)));
            EXPECT_TRUE(m_view.HandleEvent(Release(SDL_BUTTON_LEFT, c.x, c.y)));
        } else {
            EXPECT_TRUE(m_view.HandleEvent(Wheel(c.wheel)));
        }
        EXPECT_NEAR(zoom * c.factor, m_host.Control().ZoomLevel(), 1e-4f * zoom);
        const D2D1_POINT_2F shown = Shown(under);
        EXPECT_NEAR(c.x + 0.5, shown.x, 0.5);
        EXPECT_NEAR(c.y + 0.5, shown.y, 0.5);
        m_view.Present();
    }
}

// A right-button drag draws its rectangle over the map while it lasts, and its release
// zooms to the rectangle: the glass between its corners then fills the client's height.
TEST_F(LiveWindow, RightDragDrawsARectangleAndZoomsToIt) {
    const D2D1_POINT_2F a = Under(150, 100), b = Under(270, 180);
    EXPECT_TRUE(m_view.HandleEvent(Press(SDL_BUTTON_RIGHT, 150, 100)));
    EXPECT_TRUE(m_view.HandleEvent(Drag(SDL_BUTTON_RMASK, 270, 180)));
    m_view.Present();
    ASSERT_TRUE(m_view.ZoomBox().has_value());
    EXPECT_EQ(150, m_view.ZoomBox()->x);
    EXPECT_EQ(121, m_view.ZoomBox()->w);
    // The outline is on the window's surface, over the map's frame.
    SDL_Surface* surface = SDL_GetWindowSurface(m_view.Window());
    ASSERT_NE(nullptr, surface) << SDL_GetError();
    auto pixelAt = [&](int x, int y) {
        Uint32 pixel = 0;
        std::memcpy(&pixel,
                    static_cast<const Uint8*>(surface->pixels) + y * surface->pitch +
                        x * surface->format->BytesPerPixel,
                    surface->format->BytesPerPixel);
        return pixel;
    };
    const Uint32 blue = SDL_MapRGB(surface->format, 0x00, 0x78, 0xD7);
    EXPECT_EQ(blue, pixelAt(200, 100)) << "no rectangle on the top edge";
    EXPECT_EQ(blue, pixelAt(270, 140)) << "no rectangle on the right edge";
    EXPECT_NE(blue, pixelAt(200, 140)) << "the rectangle is filled";
    const float zoom = m_host.Control().ZoomLevel();
    EXPECT_TRUE(m_view.HandleEvent(Release(SDL_BUTTON_RIGHT, 270, 180)));
    EXPECT_FALSE(m_view.ZoomBox().has_value());
    // From pixel centre to pixel centre 120 x 80 of a 600 x 400 client: the height fills
    // (the corners' glass lands on the client's top and bottom edges), 5 times the zoom.
    EXPECT_NEAR(zoom * 5.0f, m_host.Control().ZoomLevel(), zoom * 1e-4f);
    EXPECT_NEAR(0.0, Shown(a).y, 0.01);
    EXPECT_NEAR(400.0, Shown(b).y, 0.01);
    EXPECT_NEAR(300.0, (Shown(a).x + Shown(b).x) * 0.5, 0.01);

    // A right click without a drag zooms nothing.
    const float after = m_host.Control().ZoomLevel();
    EXPECT_TRUE(m_view.HandleEvent(Press(SDL_BUTTON_RIGHT, 40, 40)));
    EXPECT_TRUE(m_view.HandleEvent(Release(SDL_BUTTON_RIGHT, 41, 41)));
    EXPECT_EQ(after, m_host.Control().ZoomLevel());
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
