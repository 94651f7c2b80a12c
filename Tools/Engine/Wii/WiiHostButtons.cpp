/*
 * Passes the power and reset buttons on to two flags owned by the caller and then to whichever
 * callbacks were there before. The handlers reach both through file-wide atomics, which
 * WiiInstallHostButtons fills.
 */
#include "Tools/Engine/Wii/WiiHostButtons.h"

#include "Platform/Console/OS.h"

namespace
{
// Reached from a signal handler: only atomics.
std::atomic<std::atomic<bool>*> s_pPowerPressed{nullptr};
std::atomic<std::atomic<bool>*> s_pResetPressed{nullptr};
std::atomic<OSPowerCallback> s_PreviousPower{nullptr};
std::atomic<OSResetCallback> s_PreviousReset{nullptr};

void OnPower()
{
    if (std::atomic<bool>* pPressed = s_pPowerPressed.load())
        pPressed->store(true);
    if (OSPowerCallback previous = s_PreviousPower.load())
        previous();
}

void OnReset()
{
    if (std::atomic<bool>* pPressed = s_pResetPressed.load())
        pPressed->store(true);
    if (OSResetCallback previous = s_PreviousReset.load())
        previous();
}
} // namespace

void WiiInstallHostButtons(std::atomic<bool>* pPowerPressed, std::atomic<bool>* pResetPressed)
{
    // The flags go in before the callbacks, so a press right after installation finds them; they
    // must outlive the callbacks, since just their addresses are kept.
    s_pPowerPressed.store(pPowerPressed);
    s_pResetPressed.store(pResetPressed);
    // Installed twice, the second call must not chain to itself.
    OSPowerCallback power = OSSetPowerCallback(OnPower);
    if (power != OnPower)
        s_PreviousPower.store(power);
    OSResetCallback reset = OSSetResetCallback(OnReset);
    if (reset != OnReset)
        s_PreviousReset.store(reset);
}
