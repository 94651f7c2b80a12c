/*
 * Records each speaker command by overwriting the last channel and command and raising a counter,
 * which the test functions read back and reset. The three values are stored one by one, not as a
 * unit.
 */
#include "Platform/FMOD/FMODWiiController.h"

#include <atomic>

namespace
{
// Atomics: the command may come from any thread.
std::atomic<unsigned int> s_Count{0};
std::atomic<int> s_LastChannel{-1};
std::atomic<int> s_LastCommand{-1};
} // namespace

int FMOD_Wii_Controller_Command(int channel, int command)
{
    s_LastChannel.store(channel);
    s_LastCommand.store(command);
    s_Count.fetch_add(1);
    return 0;
}

unsigned int FMODWiiControllerTestGetCount()
{
    return s_Count.load();
}

int FMODWiiControllerTestGetLastChannel()
{
    return s_LastChannel.load();
}

int FMODWiiControllerTestGetLastCommand()
{
    return s_LastCommand.load();
}

void FMODWiiControllerTestReset()
{
    s_Count.store(0);
    s_LastChannel.store(-1);
    s_LastCommand.store(-1);
}
