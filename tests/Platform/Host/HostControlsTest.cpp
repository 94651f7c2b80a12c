/*
 * Feeds hand-made SDL events to HostControls and reads the resulting remotes back, so the mapping
 * from keyboard and mouse is tested without a window. The picture's rectangle goes in with each
 * event, and pointer positions are measured against it. Sampling is not a plain read: it uses up
 * taps and moves the shake along, so the number and order of Sample calls in a test matter.
 */
#include "Platform/Host/HostControls.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The window's picture: 800 x 450 below a bar of 75 pixels.
const SDL_Rect kPicture = {0, 75, 800, 450};

class HostControlsTest : public ::testing::Test
{
protected:
    void Key(SDL_Keycode key, bool down)
    {
        SDL_Event event;
        // SDL_Event is a union; clearing it first gives the fields not set here a defined value.
        std::memset(&event, 0, sizeof(event));
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.sym = key;
        m_Controls.OnEvent(event, kPicture);
    }

    void Mouse(Uint32 type, int x, int y, Uint8 button = 0)
    {
        SDL_Event event;
        std::memset(&event, 0, sizeof(event));
        event.type = type;
        // Motion and button events keep their coordinates in different members of the union, so
        // they must be written to the one that fits the type.
        if (type == SDL_MOUSEMOTION)
        {
            event.motion.x = x;
            event.motion.y = y;
        }
        else
        {
            event.button.x = x;
            event.button.y = y;
            event.button.button = button;
        }
        m_Controls.OnEvent(event, kPicture);
    }

    WPADHostRemote Sample(s32 chan = 0)
    {
        // Each call samples every channel and returns a copy of one. Sample(1) therefore uses up a
        // tap waiting on remote 0 as well.
        WPADHostRemote remotes[WPAD_MAX_CONTROLLERS];
        m_Controls.Sample(remotes);
        return remotes[chan];
    }

    HostControls m_Controls;
};

TEST_F(HostControlsTest, TheKeyboardIsRemoteZeroWithANunchuk)
{
    const WPADHostRemote idle = Sample();
    EXPECT_TRUE(idle.m_Connected);
    EXPECT_EQ(idle.m_DevType, static_cast<u32>(WPAD_DEV_FREESTYLE));
    EXPECT_EQ(idle.m_Line.m_Hold, 0u);
    EXPECT_FALSE(idle.m_Line.m_PointerValid);
    EXPECT_FALSE(Sample(1).m_Connected) << "no game controller plugged in";

    const struct
    {
        SDL_Keycode m_Key;
        u32 m_Button;
    } table[] = {
        {SDLK_LEFT, WPAD_BUTTON_LEFT}, {SDLK_RIGHT, WPAD_BUTTON_RIGHT},   {SDLK_UP, WPAD_BUTTON_UP},
        {SDLK_DOWN, WPAD_BUTTON_DOWN}, {SDLK_RETURN, WPAD_BUTTON_A},      {SDLK_BACKSPACE, WPAD_BUTTON_B},
        {SDLK_1, WPAD_BUTTON_1},       {SDLK_2, WPAD_BUTTON_2},           {SDLK_EQUALS, WPAD_BUTTON_PLUS},
        {SDLK_KP_PLUS, WPAD_BUTTON_PLUS}, {SDLK_MINUS, WPAD_BUTTON_MINUS}, {SDLK_h, WPAD_BUTTON_HOME},
        {SDLK_HOME, WPAD_BUTTON_HOME}, {SDLK_c, WPAD_BUTTON_C},           {SDLK_z, WPAD_BUTTON_Z},
        {SDLK_q, 0u},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(SDL_GetKeyName(row.m_Key));
        Key(row.m_Key, true);
        EXPECT_EQ(Sample().m_Line.m_Hold, row.m_Button);
        // The first sample could be satisfied by the remembered press alone; the second needs the
        // key's held state.
        EXPECT_EQ(Sample().m_Line.m_Hold, row.m_Button) << "held while the key is";
        Key(row.m_Key, false);
        EXPECT_EQ(Sample().m_Line.m_Hold, 0u);
    }

    // The Nunchuk's stick on W, A, S, D: up is +y.
    Key(SDLK_w, true);
    Key(SDLK_a, true);
    WPADHostRemote stick = Sample();
    // Two keys give full deflection on both axes; the diagonal is not shortened to length 1.
    EXPECT_FLOAT_EQ(stick.m_Line.m_Stick[0], -1.0f);
    EXPECT_FLOAT_EQ(stick.m_Line.m_Stick[1], 1.0f);
    Key(SDLK_w, false);
    Key(SDLK_a, false);
    stick = Sample();
    EXPECT_FLOAT_EQ(stick.m_Line.m_Stick[0], 0.0f);
    EXPECT_FLOAT_EQ(stick.m_Line.m_Stick[1], 0.0f);
}

TEST_F(HostControlsTest, ATapBetweenTwoSamplesIsHeldInOne)
{
    // All three keys are up again before the first sample, so the held state is empty and the
    // buttons can only come from the remembered presses. The first sample uses them up, and the
    // second finds none.
    Key(SDLK_1, true);
    Key(SDLK_2, true);
    Key(SDLK_RIGHT, true);
    Key(SDLK_RIGHT, false);
    Key(SDLK_2, false);
    Key(SDLK_1, false);
    EXPECT_EQ(Sample().m_Line.m_Hold, static_cast<u32>(WPAD_BUTTON_1 | WPAD_BUTTON_2 | WPAD_BUTTON_RIGHT));
    EXPECT_EQ(Sample().m_Line.m_Hold, 0u);
}

TEST_F(HostControlsTest, TheMousePointsInsideThePictureAndItsButtonsAreAAndB)
{
    // The picture's middle is (400, 300). One pixel short of it gives about -0.0025 across and
    // -0.0044 down, within the tolerance.
    Mouse(SDL_MOUSEMOTION, 399, 299);
    WPADHostRemote remote = Sample();
    ASSERT_TRUE(remote.m_Line.m_PointerValid);
    EXPECT_NEAR(remote.m_Line.m_Pointer[0], 0.0f, 0.01f);
    EXPECT_NEAR(remote.m_Line.m_Pointer[1], 0.0f, 0.01f);
    Mouse(SDL_MOUSEMOTION, 0, 75);
    remote = Sample();
    EXPECT_NEAR(remote.m_Line.m_Pointer[0], -1.0f, 0.01f);
    EXPECT_NEAR(remote.m_Line.m_Pointer[1], -1.0f, 0.01f) << "the top of the picture; y grows downwards";
    // The last column and row: 799 / 400 - 1 = 0.9975 and (524 - 75) / 225 - 1 = 0.9956.
    Mouse(SDL_MOUSEMOTION, 799, 524);
    remote = Sample();
    EXPECT_NEAR(remote.m_Line.m_Pointer[0], 1.0f, 0.01f);
    EXPECT_NEAR(remote.m_Line.m_Pointer[1], 1.0f, 0.01f);
    Mouse(SDL_MOUSEMOTION, 400, 30);
    EXPECT_FALSE(Sample().m_Line.m_PointerValid) << "on the bar above the picture";

    Mouse(SDL_MOUSEBUTTONDOWN, 400, 300, SDL_BUTTON_LEFT);
    EXPECT_EQ(Sample().m_Line.m_Hold, static_cast<u32>(WPAD_BUTTON_A));
    // The pointer was invalid on the bar; the press carries a position too and makes it valid
    // again without a motion event.
    EXPECT_TRUE(Sample().m_Line.m_PointerValid);
    // Let go before the right button goes down, or A would still be held alongside B.
    Mouse(SDL_MOUSEBUTTONUP, 400, 300, SDL_BUTTON_LEFT);
    Mouse(SDL_MOUSEBUTTONDOWN, 400, 300, SDL_BUTTON_RIGHT);
    EXPECT_EQ(Sample().m_Line.m_Hold, static_cast<u32>(WPAD_BUTTON_B));

    SDL_Event leave;
    std::memset(&leave, 0, sizeof(leave));
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    m_Controls.OnEvent(leave, kPicture);
    EXPECT_FALSE(Sample().m_Line.m_PointerValid) << "the mouse left the window";
}

TEST_F(HostControlsTest, TheShakeKeySwingsTheRemoteFromSideToSide)
{
    EXPECT_FLOAT_EQ(Sample().m_Line.m_Acc[0], 0.0f);
    Key(SDLK_SPACE, true);
    bool left = false;
    bool right = false;
    // The test fixes no phase or period. Within 16 samples the acceleration must pass 2 on each
    // side at some point.
    for (int retrace = 0; retrace < 16; ++retrace)
    {
        const WPADHostRemote remote = Sample();
        left = left || remote.m_Line.m_Acc[0] < -2.0f;
        right = right || remote.m_Line.m_Acc[0] > 2.0f;
    }
    EXPECT_TRUE(left && right);
    Key(SDLK_SPACE, false);
    EXPECT_FLOAT_EQ(Sample().m_Line.m_Acc[0], 0.0f) << "at rest again";
}
} // namespace
