#pragma once
// How many checks failed in this run, for the host's summary line and scripts that read it.

/// Failed checks reported since the program started (captured ones included); sites already
/// silenced by Skip no longer count. Any thread.
int VQGetAssertCount();
