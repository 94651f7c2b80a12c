#pragma once
// Internal state of the audio kit's event system, shared by its source files.
#include "Platform/FMOD/FMODEvent.h"
#include "Platform/FMOD/FMODEventProject.h"
#include "Platform/FMOD/FMODInternal.h"

namespace FMODKit
{
struct EventSystemImpl;
struct ProjectImpl;

struct CategoryImpl : FMOD::EventCategory
{
    char name[64] = {};
    GroupImpl* group = nullptr;
};

struct EventDef
{
    FMODEventDesc desc{};
    ProjectImpl* project = nullptr;
    CategoryImpl* category = nullptr;
    const FMODEventParamDesc* params = nullptr; // desc.paramCount of them, in the project
    uint32_t infoSlot = 0;
    Vector<uint32_t> slots; // playable instances made so far (up to desc.maxPlaybacks)
};

struct ProjectImpl : FMOD::EventProject
{
    EventSystemImpl* owner = nullptr;
    FMODEventProjectDesc desc;
    Vector<EventDef*> events;
};

/// One instance of an event, in the system's slot table. Its handle is valid while its generation
/// matches; `channel` is the handle of the voice it started (0: none).
struct Instance
{
    uint32_t generation = 1;
    bool inUse = false;
    bool infoOnly = false;
    EventDef* def = nullptr;
    uint64_t obtained = 0; // sequence of the getEvent that handed it out (0: never)
    uint64_t started = 0;  // sequence of its last start
    uint64_t channel = 0;
    float volume = 1.0f;
    FMOD_VECTOR position{};
    FMOD_VECTOR velocity{};
    FMOD_VECTOR orientation{0.0f, 0.0f, 1.0f};
    float params[kFMODEventMaxParams] = {};
};

struct Bank
{
    char name[71];
    SoundImpl* sound;
};

struct EventSystemImpl : FMOD::EventSystem
{
    SystemImpl* system = nullptr;
    uint32_t serial = 0;
    bool initialised = false;
    Vector<CategoryImpl*> categories; // [0] is "master"
    Vector<ProjectImpl*> projects;    // in load order
    Vector<Instance> instances;
    Vector<uint32_t> freeSlots;
    Vector<Bank> banks;
    uint64_t sequence = 0;
};

extern EventSystemImpl* g_EventSystem;

/// Handles: bits 52-63 the event system's serial, 28-51 the generation, 20-27 a parameter index
/// plus one (0 for the event itself), 0-19 the slot plus one.
const uint32_t kMaxInstanceSlots = (1u << 20) - 1;
uint64_t MakeEventHandle(const EventSystemImpl* events, uint32_t slot, uint32_t param);
/// The slot a handle names while it is valid (null otherwise); `param` gets its parameter field.
Instance* FindInstance(const void* handle, uint32_t* slot, uint32_t* param);

/// A slot for a new instance of `def`; false when the table is full.
bool NewSlot(EventSystemImpl* events, EventDef* def, bool infoOnly, uint32_t* slot);
/// Stops the instance's voice and makes its handles stale; the slot stays with its event.
void RetireInstance(EventSystemImpl* events, uint32_t slot);
bool IsPlaying(const Instance& instance);
/// The level the instance's voice plays at, before its category and distance.
float InstanceLevel(const Instance& instance);
/// What the listener hears of it: level x category volumes x distance gain (3-D events).
float InstanceLoudness(const EventSystemImpl* events, const Instance& instance);
} // namespace FMODKit
