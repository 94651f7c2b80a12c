#pragma once
// Test control of the audio kit's event system: its instance slots, the categories' groups and
// the registered banks. Category volume and pause read back through the category itself.
#include "Platform/FMOD/FMODEvent.h"

struct FMOD_TestEventInstance
{
    bool inUse; // the slot belongs to a loaded event
    FMOD::Event* event;
    const char* name;
    bool infoOnly;
    bool playing;
    float volume;           // as set on the instance
    float level;            // its voice's volume: the project's volume x the instance's x parameter curves
    float loudness;         // level x category volumes x distance gain, as stealing measures it
    FMOD::Channel* channel; // null unless playing
    FMOD::EventCategory* category;
};

/// Instance slots in the order they were made (information-only ones included).
int FMOD_Test_GetEventInstanceCount(FMOD::EventSystem* eventsystem);
FMOD_RESULT FMOD_Test_GetEventInstance(FMOD::EventSystem* eventsystem, int index, FMOD_TestEventInstance* out);
FMOD::ChannelGroup* FMOD_Test_GetCategoryGroup(FMOD::EventCategory* category);
/// Banks registered with preloadFSB, in registration order.
int FMOD_Test_GetBankCount(FMOD::EventSystem* eventsystem);
FMOD_RESULT FMOD_Test_GetBank(FMOD::EventSystem* eventsystem, int index, const char** name, FMOD::Sound** sound);
