// Loads arbitrary bytes as an audio kit event project, then asks for every event it holds, reads
// its properties, sets its parameters, starts it past its playback limit and mixes a little: the
// project reader's bounds must hold for the event system behind it.
#include "Platform/FMOD/FMODBank.h"
#include "Platform/FMOD/FMODEvent.h"
#include "Platform/FMOD/FMODEventTest.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Gives the input's events real audio to play: a small bank with two generated sounds is built on
// first use, kept for the whole run, and preloaded before the input is loaded as a project. The
// names of the project's events are then gathered and handed to Exercise, which starts up to three
// instances of each. Advancing the clock and updating come last, so the mixing covers everything
// started.
const std::vector<uint8_t>& BankImage()
{
    static const std::vector<uint8_t> image = []
    {
        FMODBankSound hum;
        hum.name = "hum";
        hum.samples.assign(64, 12000);
        // Copying hum gives tick the same 64 samples of value 12000; only the name differs.
        FMODBankSound tick = hum;
        tick.name = "tick";
        return FMODBank_Write({hum, tick});
    }();
    return image;
}

void Exercise(FMOD::EventSystem* events, const char* name)
{
    // The info-only event serves for reading properties and setting shared attributes; the loop
    // below asks for playable instances separately.
    FMOD::Event* info = nullptr;
    if (events->getEvent(name, FMOD_EVENT_INFOONLY, &info) != FMOD_OK)
        return;
    int i = 0;
    float f = 0.0f;
    info->getPropertyByIndex(FMOD_EVENTPROPERTY_MAX_PLAYBACKS_BEHAVIOR, &i);
    info->getPropertyByIndex(FMOD_EVENTPROPERTY_3D_MAXDISTANCE, &f);
    FMOD_VECTOR at{3.0f, 0.0f, 1.0f};
    info->set3DAttributes(&at, nullptr);
    info->setVolume(0.7f);
    for (int k = 0; k < 3; ++k)
    {
        FMOD::Event* event = nullptr;
        // A refused instance does not end the loop, so the later requests are still made once the
        // limit is reached.
        if (events->getEvent(name, FMOD_EVENT_DEFAULT, &event) != FMOD_OK)
            continue;
        event->setVolume(0.25f * float(k + 1));
        for (const char* param : {"p", "intensity", "speed"})
        {
            FMOD::EventParameter* parameter = nullptr;
            // For k of 0, 1 and 2 the values are -0.5, 0.5 and 1.5, so a parameter with a range of
            // 0 to 1 is pushed past both ends. Names the event lacks are skipped.
            if (event->getParameter(param, &parameter) == FMOD_OK)
                parameter->setValue(float(k) - 0.5f);
        }
        event->start();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FMOD::EventSystem* events = nullptr;
    if (FMOD::EventSystem_Create(&events) != FMOD_OK)
        return 0;
    FMOD::System* system = nullptr;
    events->init(4, FMOD_INIT_NORMAL, nullptr);
    events->getSystemObject(&system);
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = 112;
    exinfo.length = unsigned(BankImage().size());
    FMOD::Sound* bank = nullptr;
    // A failure here is tolerated: the project is still loaded, just without the preloaded bank.
    if (system->createSound(reinterpret_cast<const char*>(BankImage().data()), FMOD_OPENMEMORY, &exinfo, &bank) ==
        FMOD_OK)
        events->preloadFSB("Sounds.sbnk", 0, bank);

    FMOD_EVENT_LOADINFO info{};
    info.size = 24;
    info.loadfrommemory_length = unsigned(size);
    FMOD::EventProject* project = nullptr;
    if (size > 0 && events->load(reinterpret_cast<const char*>(data), &info, &project) == FMOD_OK)
    {
        // Names are gathered first: asking for instances adds slots to the table.
        std::vector<std::string> names;
        for (int i = 0; i < FMOD_Test_GetEventInstanceCount(events); ++i)
        {
            FMOD_TestEventInstance instance;
            if (FMOD_Test_GetEventInstance(events, i, &instance) == FMOD_OK && instance.infoOnly)
                names.push_back(instance.name);
        }
        // Sixteen names with three instances each limit one input to 48 starts.
        for (size_t i = 0; i < names.size() && i < 16; ++i)
            Exercise(events, names[i].c_str());
        for (const char* category : {"master", "sfx", "music"})
        {
            FMOD::EventCategory* c = nullptr;
            if (events->getCategory(category, &c) == FMOD_OK)
                c->setVolume(0.5f);
        }
        FMOD_Host_AdvanceClock(system, 0.005f);
        events->update();
        project->release();
    }
    events->release();
    return 0;
}
