#pragma once
// The audio kit's control of a remote's speaker. Until the kit plays sound through the remotes, the
// call is only recorded, so the input system's speaker command can be checked.

/// Speaker commands.
enum
{
    FMOD_WII_CONTROLLER_SPEAKER_ON = 0,
    FMOD_WII_CONTROLLER_SPEAKER_OFF = 1,
};

/// Sends `command` to the speaker of the remote on `channel` (0 to 3); 0 when done.
int FMOD_Wii_Controller_Command(int channel, int command);

// Test control.
/// Calls so far, and the channel and command of the last one (-1 before any).
unsigned int FMODWiiControllerTestGetCount();
int FMODWiiControllerTestGetLastChannel();
int FMODWiiControllerTestGetLastCommand();
void FMODWiiControllerTestReset();
