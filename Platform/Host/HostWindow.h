#pragma once
// The console's TV, speakers and remotes on the host's desktop, through SDL2, for VQ_WINDOW=1.
// A thread of its own owns the window and every SDL call but the audio device's: each new frame the
// video interface shows is drawn, scaled to the TV's picture shape (VQ_ASPECT), the mixer's sound
// plays on the default audio device and the keyboard, mouse and game controllers are the remotes
// (unless VQ_INPUT scripts them). The title shows the frames drawn a second; closing the window
// presses the power button; F12 writes the shown frame as a PNG into VQ_CAPTURE (or the working
// folder). Without HostWindowStart nothing of SDL runs.

/// Starts the window's thread and waits until the window is open. False, with the reason on
/// stderr, when SDL cannot open a window; then nothing is hooked in.
bool HostWindowStart();
/// Closes the window and the audio device (so a file the device writes is complete) and lets the
/// stand-ins go back to their files. Called before the process ends; nothing when not started.
void HostWindowStop();
