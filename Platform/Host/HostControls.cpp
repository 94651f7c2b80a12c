/*
 * Turns SDL events into remote state that another thread samples. OnEvent takes m_Lock, sorts the
 * event by type and updates either the keyboard and mouse fields or the Pad with the event's
 * joystick id. Sample takes the same lock and copies that state out, clearing the tapped bits as
 * it goes. Held bits follow press and release, while tapped bits collect presses until the next
 * Sample. The private handlers take no lock themselves, so they must be called with m_Lock held,
 * and must not take it again since std::mutex is not recursive.
 */
#include "Platform/Host/HostControls.h"

#include <cstdio>

namespace
{
// The remote's swing while a shake key is held: the acceleration turns from side to side every few
// retraces, as a shaken remote's does (in g).
constexpr unsigned kSwingRetraces = 4;
constexpr float kSwingG = 2.5f;
constexpr float kStickDeadZone = 0.15f;

// One bit for each direction, so keys held together combine and Sample can subtract opposites:
// left and right together give 1 - 1 = 0.
enum StickKey
{
    StickKey_Left = 1,
    StickKey_Right = 2,
    StickKey_Up = 4,
    StickKey_Down = 8,
};

u32 KeyButton(SDL_Keycode key)
{
    switch (key)
    {
    case SDLK_LEFT:
        return WPAD_BUTTON_LEFT;
    case SDLK_RIGHT:
        return WPAD_BUTTON_RIGHT;
    case SDLK_UP:
        return WPAD_BUTTON_UP;
    case SDLK_DOWN:
        return WPAD_BUTTON_DOWN;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return WPAD_BUTTON_A;
    case SDLK_BACKSPACE:
        return WPAD_BUTTON_B;
    case SDLK_1:
    case SDLK_KP_1:
        return WPAD_BUTTON_1;
    case SDLK_2:
    case SDLK_KP_2:
        return WPAD_BUTTON_2;
    case SDLK_EQUALS:
    case SDLK_PLUS:
    case SDLK_KP_PLUS:
        return WPAD_BUTTON_PLUS;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        return WPAD_BUTTON_MINUS;
    case SDLK_h:
    case SDLK_HOME:
        return WPAD_BUTTON_HOME;
    case SDLK_c:
        return WPAD_BUTTON_C;
    case SDLK_z:
        return WPAD_BUTTON_Z;
    default:
        return 0;
    }
}

int KeyStick(SDL_Keycode key)
{
    switch (key)
    {
    case SDLK_a:
        return StickKey_Left;
    case SDLK_d:
        return StickKey_Right;
    case SDLK_w:
        return StickKey_Up;
    case SDLK_s:
        return StickKey_Down;
    default:
        return 0;
    }
}

u32 PadButton(Uint8 button)
{
    switch (button)
    {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return WPAD_BUTTON_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return WPAD_BUTTON_RIGHT;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return WPAD_BUTTON_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return WPAD_BUTTON_DOWN;
    case SDL_CONTROLLER_BUTTON_A:
        return WPAD_BUTTON_A;
    case SDL_CONTROLLER_BUTTON_B:
        return WPAD_BUTTON_B;
    case SDL_CONTROLLER_BUTTON_X:
        return WPAD_BUTTON_1;
    case SDL_CONTROLLER_BUTTON_Y:
        return WPAD_BUTTON_2;
    case SDL_CONTROLLER_BUTTON_START:
        return WPAD_BUTTON_PLUS;
    case SDL_CONTROLLER_BUTTON_BACK:
        return WPAD_BUTTON_MINUS;
    case SDL_CONTROLLER_BUTTON_GUIDE:
        return WPAD_BUTTON_HOME;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return WPAD_BUTTON_C;
    default:
        return 0;
    }
}

// Cuts without rescaling, so the output steps from 0 straight to about 0.15. With 32767 as full
// scale, a raw 4915 gives 0.149997 and becomes 0, while 4916 passes unchanged.
float DeadZone(float value)
{
    return value > -kStickDeadZone && value < kStickDeadZone ? 0.0f : value;
}

// Sets only the first acceleration component, and nothing when not shaking. Integer division
// groups the steps in fours: 4 to 7 give 1, which is odd, so -2.5; 8 to 11 give 2, which is even,
// so +2.5.
void Swing(bool shaking, unsigned step, WPADScriptLine* pLine)
{
    if (shaking)
        pLine->m_Acc[0] = (step / kSwingRetraces) % 2 == 0 ? kSwingG : -kSwingG;
}
} // namespace

void HostControls::Press(u32* pHeld, u32 button, bool down)
{
    if (down)
        *pHeld |= button;
    else
        *pHeld &= ~button;
}

// Tests the controller as well as the id, so an empty slot does not match. The result points into
// m_Pads and stands for that controller only until the slot is reset.
HostControls::Pad* HostControls::FindPad(SDL_JoystickID id)
{
    for (Pad& pad : m_Pads)
        if (pad.m_pController && pad.m_Id == id)
            return &pad;
    return nullptr;
}

void HostControls::OnKey(SDL_Keycode key, bool down)
{
    if (const u32 button = KeyButton(key))
    {
        Press(&m_Held, button, down);
        if (down)
            m_Tapped |= button;
    }
    if (const int stick = KeyStick(key))
        m_StickKeys = down ? (m_StickKeys | stick) : (m_StickKeys & ~stick);
    if (key == SDLK_SPACE)
        m_Shaking = down;
}

// The right and bottom edges are exclusive, and an empty rectangle fails the size tests before its
// width or height can divide. The added half aims at the pixel's middle: with a width of 640,
// column 0 gives 0.5 / 640 * 2 - 1, about -0.998, and column 639 about 0.998. Off the picture the
// last position stays, only marked as not valid.
void HostControls::OnMouse(int x, int y, const SDL_Rect& picture)
{
    m_Pointer = picture.w > 0 && picture.h > 0 && x >= picture.x && x < picture.x + picture.w && y >= picture.y &&
                y < picture.y + picture.h;
    if (!m_Pointer)
        return;
    // The pointer's -1 to 1 across the picture; y grows downwards, as the remote's does.
    m_PointerX = (static_cast<float>(x - picture.x) + 0.5f) / static_cast<float>(picture.w) * 2.0f - 1.0f;
    m_PointerY = (static_cast<float>(y - picture.y) + 0.5f) / static_cast<float>(picture.h) * 2.0f - 1.0f;
}

void HostControls::OnPadButton(SDL_JoystickID id, Uint8 button, bool down)
{
    Pad* pPad = FindPad(id);
    if (!pPad)
        return;
    if (button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)
        pPad->m_Shaking = down;
    if (const u32 wii = PadButton(button))
    {
        Press(&pPad->m_Held, wii, down);
        if (down)
            pPad->m_Tapped |= wii;
    }
}

void HostControls::OnEvent(const SDL_Event& event, const SDL_Rect& picture)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // A repeat would set the tapped bit again after Sample cleared it; the held bit needs only
        // the real press and release.
        if (!event.key.repeat)
            OnKey(event.key.keysym.sym, event.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION:
        OnMouse(event.motion.x, event.motion.y, picture);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        // Other mouse buttons map to 0, which leaves the held and tapped bits as they are.
        const u32 button = event.button.button == SDL_BUTTON_LEFT    ? WPAD_BUTTON_A
                           : event.button.button == SDL_BUTTON_RIGHT ? WPAD_BUTTON_B
                                                                     : 0;
        Press(&m_Held, button, down);
        if (down)
            m_Tapped |= button;
        OnMouse(event.button.x, event.button.y, picture);
        break;
    }
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_LEAVE)
            m_Pointer = false;
        break;
    case SDL_CONTROLLERDEVICEADDED:
    {
        // Channel 0 is the keyboard's; a controller takes the first free one after it.
        for (int chan = 1; chan < WPAD_MAX_CONTROLLERS; ++chan)
        {
            if (m_Pads[chan].m_pController)
                continue;
            // For an added device `which` is an index into SDL's device list, while button, axis
            // and removal events carry the instance id. That id is therefore looked up below and
            // kept for FindPad.
            SDL_GameController* pController = SDL_GameControllerOpen(event.cdevice.which);
            if (!pController)
                break;
            m_Pads[chan] = Pad();
            m_Pads[chan].m_pController = pController;
            m_Pads[chan].m_Id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pController));
            std::fprintf(stderr, "window: game controller '%s' is the remote on channel %d\n",
                         SDL_GameControllerName(pController), chan);
            break;
        }
        break;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
        if (Pad* pPad = FindPad(event.cdevice.which))
        {
            // Resetting the slot drops the held buttons and axes with the controller, so nothing
            // stays pressed, and frees the channel for the next one.
            SDL_GameControllerClose(pPad->m_pController);
            *pPad = Pad();
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        OnPadButton(event.cbutton.which, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (Pad* pPad = FindPad(event.caxis.which))
            if (event.caxis.axis < SDL_CONTROLLER_AXIS_MAX)
                pPad->m_Axes[event.caxis.axis] = event.caxis.value < -32767 ? -1.0f : static_cast<float>(event.caxis.value) / 32767.0f;
        break;
    default:
        break;
    }
}

void HostControls::Sample(WPADHostRemote pRemotes[WPAD_MAX_CONTROLLERS])
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // One counter serves every channel, so remotes shaken together swing in step. Its unsigned
    // wrap does not break the swing, because the pattern's period of 8 divides the range.
    ++m_SwingStep;
    WPADHostRemote& keyboard = pRemotes[0];
    keyboard.m_Connected = true;
    keyboard.m_DevType = WPAD_DEV_FREESTYLE;
    WPADScriptLine& line = keyboard.m_Line;
    line.m_Hold = m_Held | m_Tapped;
    // Cleared under the same lock that merged it, so a press coming from the window's thread lands
    // in this sample or the next and is not lost between them.
    m_Tapped = 0;
    line.m_PointerValid = m_Pointer;
    line.m_Pointer[0] = m_PointerX;
    line.m_Pointer[1] = m_PointerY;
    line.m_Stick[0] = ((m_StickKeys & StickKey_Right) ? 1.0f : 0.0f) - ((m_StickKeys & StickKey_Left) ? 1.0f : 0.0f);
    line.m_Stick[1] = ((m_StickKeys & StickKey_Up) ? 1.0f : 0.0f) - ((m_StickKeys & StickKey_Down) ? 1.0f : 0.0f);
    Swing(m_Shaking, m_SwingStep, &line);

    for (int chan = 1; chan < WPAD_MAX_CONTROLLERS; ++chan)
    {
        Pad& pad = m_Pads[chan];
        WPADHostRemote& remote = pRemotes[chan];
        remote.m_Connected = pad.m_pController != nullptr;
        if (!remote.m_Connected)
            continue;
        remote.m_DevType = WPAD_DEV_FREESTYLE;
        WPADScriptLine& padLine = remote.m_Line;
        padLine.m_Hold = pad.m_Held | pad.m_Tapped;
        // The trigger is an axis, so Z is worked out here from its position, past half travel, and
        // has no tapped bit.
        if (pad.m_Axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT] > 0.5f)
            padLine.m_Hold |= WPAD_BUTTON_Z;
        pad.m_Tapped = 0;
        // SDL's y grows downwards, the Nunchuk's upwards; the pointer's grows downwards too.
        padLine.m_Stick[0] = DeadZone(pad.m_Axes[SDL_CONTROLLER_AXIS_LEFTX]);
        padLine.m_Stick[1] = -DeadZone(pad.m_Axes[SDL_CONTROLLER_AXIS_LEFTY]);
        padLine.m_PointerValid = true;
        padLine.m_Pointer[0] = pad.m_Axes[SDL_CONTROLLER_AXIS_RIGHTX];
        padLine.m_Pointer[1] = pad.m_Axes[SDL_CONTROLLER_AXIS_RIGHTY];
        Swing(pad.m_Shaking, m_SwingStep, &padLine);
    }
}

void HostControls::CloseAll()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (Pad& pad : m_Pads)
    {
        if (pad.m_pController)
            SDL_GameControllerClose(pad.m_pController);
        pad = Pad();
    }
}
