#pragma once
// Stand-in for the console's video interface: what the screens drawn outside the renderer need.
#include "Platform/Console/Types.h"

/// Starts the video interface; recorded only on the host.
void VIInit();
BOOL VITestIsInitialized();
/// Blacks the picture out (TRUE) or shows it again, from the next flush.
void VISetBlack(BOOL black);
void VIFlush();
/// Waits for the next vertical retrace (at once on the host).
void VIWaitForRetrace();

// Test control.
/// Whether the flushed picture is black.
BOOL VITestIsBlack();
void VITestReset();
