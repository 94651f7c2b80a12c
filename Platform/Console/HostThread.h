#pragma once
// Threads of the host's own (the desktop window's, the audio device's): they hold no heap scope, and
// what they and the libraries they call (SDL, the display's drivers) allocate is the host's memory,
// never the console heaps the game programs route operator new to.

/// Marks the calling thread as the host's: the game programs' operator new gives it the C library's
/// memory from then on.
void VQHostMarkThread();
/// True on a thread marked by VQHostMarkThread.
bool VQHostIsThreadMarked();
