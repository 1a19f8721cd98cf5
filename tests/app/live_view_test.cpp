// The live window driven in-process under SDL's dummy video driver: SDL events in, window
// messages to the control, forwarded messages back to the host, the title and the frames
// shown.
#include <gtest/gtest.h>
#include <platform/testing.h>

#include <cstdlib>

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
    static SDL_Event Resized(int width, int height) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        e.window.data1 = width;
        e.window.data2 = height;
        return e;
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
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.word << " (" << c.x << ", " << c.y << ")");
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
        // Printed to one decimal.
        EXPECT_NEAR(gx, (static_cast<float>(c.x) - v.tx) / v.sx, 0.051f);
        EXPECT_NEAR(gy, (static_cast<float>(c.y) - v.ty) / v.sy, 0.051f);
    }
}

// The control measures its client area only when it is created; a resize makes its window
// again, so the next frame has the new size and a refitted plate.
TEST_F(LiveWindow, ResizingRecreatesTheControlAtTheNewSize) {
    EXPECT_TRUE(m_view.HandleEvent(Resized(300, 500)));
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
