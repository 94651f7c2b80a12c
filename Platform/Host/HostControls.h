#pragma once
// The host's keyboard, mouse and game controllers as the console's remotes. The keyboard and mouse
// are remote 0, with a Nunchuk; each game controller SDL knows (its game-controller database) takes
// the next free channel while it is plugged in, its left stick as the Nunchuk's. The table of keys
// and buttons is in docs/playing.md.
//
// The window's thread feeds SDL's events in; the remote library's retrace reads the remotes out.
#include "Platform/Console/WPAD.h"

#include <SDL.h>

#include <mutex>

class HostControls
{
public:
    /// Called on the window's thread with each event, and `picture`, the part of the window that
    /// shows the picture (the mouse points only inside it).
    void OnEvent(const SDL_Event& event, const SDL_Rect& picture);
    /// Called on the remote library's retrace: every channel's remote as it is now. A button pressed
    /// and let go since the last call still counts as held in this sample, so a quick tap is seen.
    void Sample(WPADHostRemote pRemotes[WPAD_MAX_CONTROLLERS]);
    /// Closes the game controllers; window's thread.
    void CloseAll();

private:
    struct Pad
    {
        SDL_GameController* m_pController = nullptr;
        SDL_JoystickID m_Id = -1;
        u32 m_Held = 0;
        u32 m_Tapped = 0;
        bool m_Shaking = false;
        /// SDL's axes, -1 to 1 (triggers 0 to 1), y downwards.
        float m_Axes[SDL_CONTROLLER_AXIS_MAX] = {};
    };

    void OnKey(SDL_Keycode key, bool down);
    void OnMouse(int x, int y, const SDL_Rect& picture);
    void Press(u32* pHeld, u32 button, bool down);
    void OnPadButton(SDL_JoystickID id, Uint8 button, bool down);
    Pad* FindPad(SDL_JoystickID id);

    std::mutex m_Lock;
    u32 m_Held = 0;
    u32 m_Tapped = 0;
    int m_StickKeys = 0;
    bool m_Shaking = false;
    bool m_Pointer = false;
    float m_PointerX = 0.0f;
    float m_PointerY = 0.0f;
    unsigned m_SwingStep = 0;
    Pad m_Pads[WPAD_MAX_CONTROLLERS];
};
