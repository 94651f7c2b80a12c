#pragma once
// Fills what the foundation, the disc reader and the input system ask of the input system and of the
// systems above it (the game system's channel, the home-button menu, the tools link), and what the
// debug overlay and the resource system's timing controls read of the actions.

struct TimingControlInputs;

/// Main thread, during start-up, before the input system is made.
void InstallInputHooks();

/// The resource system's debug timing controls, read from the actions of remote 0 and the cheat
/// setting "\Cheats\Enable_TimingControls".
void ReadTimingControls(TimingControlInputs* pInputs);
