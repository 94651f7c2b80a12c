#pragma once
// The host program's power and reset buttons: they end the main loop, and they still reach the
// callbacks installed before them (the disc reader's), which act on them while a disc-error screen
// holds the main thread.
#include <atomic>

/// Installs the callbacks; each sets its flag, then calls the callback it replaced.
void WiiInstallHostButtons(std::atomic<bool>* pPowerPressed, std::atomic<bool>* pResetPressed);
