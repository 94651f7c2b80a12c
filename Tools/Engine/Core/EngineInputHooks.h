#pragma once
// Fills what the foundation, the disc reader and the input system ask of the input system and of the
// systems above it (the game system's channel, the home-button menu, the tools link).

/// Main thread, during start-up, before the input system is made.
void InstallInputHooks();
