#pragma once
// Stand-in for the console's home-button menu library: its blackout, which the menu runs before a
// reset that was confirmed while it is open.
#include "Platform/Console/Types.h"

void HBMStartBlackOut();

// Test control.
u32 HBMTestGetBlackOutCount();
void HBMTestReset();
