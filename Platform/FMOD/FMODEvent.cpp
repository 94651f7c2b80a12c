/*
 * Finds events by name, hands out a limited number of instances of each, and plays them on
 * low-level voices. The Event and EventParameter pointers given to callers are packed numbers, not
 * addresses, and calls made on them first decode `this` through FindInstance. Settings live in the
 * Instance and are pushed to the voice by ApplyToVoice, both when they change and when start()
 * makes a new voice. Each event's information-only instance serves as the template getEvent copies
 * into the instance it hands out. One counter, `sequence`, orders both obtaining and starting, and
 * so decides which slot is reused or stolen.
 */
#include "Platform/FMOD/FMODEventInternal.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace FMODKit
{
namespace
{
// The generation takes 24 bits of a handle. MakeEventHandle, FindInstance and RetireInstance must
// agree on this width.
const uint32_t kGenerationMask = 0xFFFFFF;

// NaN passes through unchanged because both comparisons are false, so callers test std::isfinite
// first.
float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Multiplies the volumes from a group up to its root: 0.5 under a parent of 0.8 gives 0.4. A null
// group gives 1.
float ChainVolume(const GroupImpl* group)
{
    float v = 1.0f;
    for (; group; group = group->parent)
        v *= group->volume;
    return v;
}

// A stored channel of 0 means the instance has no voice; other values are the channel pointer that
// start() saved as a number.
FMOD::Channel* VoiceOf(const Instance& instance)
{
    return instance.channel ? ToChannel(instance.channel) : nullptr;
}

// Keeps a playing instance's voice in step with its volume, parameters and place.
void ApplyToVoice(const Instance& instance)
{
    // An instance that is not playing just keeps its new settings; start() applies them when it
    // calls this.
    if (!IsPlaying(instance))
        return;
    FMOD::Channel* channel = VoiceOf(instance);
    // The category's volume is left out here, since the channel group set in start() carries it.
    channel->setVolume(InstanceLevel(instance));
    channel->set3DAttributes(&instance.position, &instance.velocity);
}

// Ignores case and returns the first match, so when two projects share an event name the one
// earlier in `projects` wins.
EventDef* FindEvent(const EventSystemImpl* events, const char* name)
{
    for (const ProjectImpl* project : events->projects)
        for (EventDef* def : project->events)
            if (strcasecmp(def->desc.name, name) == 0)
                return def;
    return nullptr;
}

// The playing instance of `def` that the behaviour would give up, for the three stealing ones.
uint32_t Victim(const EventSystemImpl* events, const EventDef* def, uint32_t behaviour)
{
    // The search is seeded with the first slot, so `slots` must not be empty; that needs a
    // maxPlaybacks of at least 1.
    uint32_t best = def->slots[0];
    for (uint32_t slot : def->slots)
    {
        const Instance& a = events->instances[slot];
        const Instance& b = events->instances[best];
        bool better;
        if (behaviour == FMOD_EVENT_MAXPLAYBACKS_STEAL_NEWEST)
            better = a.started > b.started;
        else if (behaviour == FMOD_EVENT_MAXPLAYBACKS_STEAL_OLDEST)
            better = a.started < b.started;
        else
        {
            // Serves both quietest behaviours. Equal loudness goes to the earlier start: with two
            // at 0.2, started at 5 and 7, the one started at 5 is chosen.
            float la = InstanceLoudness(events, a), lb = InstanceLoudness(events, b);
            better = la < lb || (la == lb && a.started < b.started);
        }
        if (better)
            best = slot;
    }
    return best;
}

// Picks the instance a mode-0 request gets: a fresh one, else the one not playing that was handed
// out longest ago, else what the behaviour allows.
FMOD_RESULT PickInstance(EventSystemImpl* events, EventDef* def, uint32_t* slot)
{
    if (def->slots.size() < def->desc.maxPlaybacks)
    {
        if (!NewSlot(events, def, false, slot))
            return FMOD_ERR_MEMORY;
        // If the event's list cannot grow, the new slot goes back to the free list; otherwise it
        // would stay marked in use with no event listing it.
        try
        {
            def->slots.push_back(*slot);
        }
        catch (const std::bad_alloc&)
        {
            events->instances[*slot].inUse = false;
            events->freeSlots.push_back(*slot);
            return FMOD_ERR_MEMORY;
        }
        return FMOD_OK;
    }
    // Obtained but unstarted instances count as not playing. With maxPlaybacks 2, a third request
    // made before any start() takes the first one's slot, and getEvent then makes the first handle
    // stale.
    bool found = false;
    for (uint32_t s : def->slots)
    {
        const Instance& instance = events->instances[s];
        // `*slot` doubles as the best candidate so far, so it may be read only once `found` is
        // set; the order of the tests ensures that.
        if (!IsPlaying(instance) && (!found || instance.obtained < events->instances[*slot].obtained))
        {
            *slot = s;
            found = true;
        }
    }
    if (found)
        return FMOD_OK;
    uint32_t behaviour = def->desc.behaviour;
    if (behaviour == FMOD_EVENT_MAXPLAYBACKS_JUST_FAIL)
        return FMOD_ERR_EVENT_FAILED;
    *slot = Victim(events, def, behaviour);
    // The candidate is judged by the information-only instance, set up by the caller just before;
    // an equally loud one fails so that repeats of one sound do not churn.
    if (behaviour == FMOD_EVENT_MAXPLAYBACKS_JUST_FAIL_IF_QUIETEST &&
        !(InstanceLoudness(events, events->instances[def->infoSlot]) >
          InstanceLoudness(events, events->instances[*slot])))
        return FMOD_ERR_EVENT_FAILED;
    return FMOD_OK;
}

// The live instance an event handle names, or null (stale handles, parameter handles).
Instance* EventOf(const FMOD::Event* event)
{
    uint32_t slot, param;
    Instance* instance = FindInstance(event, &slot, &param);
    // `param` is written only when the lookup succeeds, so the null test must come first. A param
    // of 0 marks the event itself.
    return instance && param == 0 ? instance : nullptr;
}

// Parameter handles hold the index plus one, so 1 means params[0]. On success `value` points into
// the live instance and writes through it change the instance; on failure neither output is set.
Instance* ParameterOf(const FMOD::EventParameter* parameter, const FMODEventParamDesc** desc, float** value)
{
    uint32_t slot, param;
    Instance* instance = FindInstance(parameter, &slot, &param);
    if (instance == nullptr || param == 0 || param > instance->def->desc.paramCount)
        return nullptr;
    *desc = &instance->def->params[param - 1];
    *value = &instance->params[param - 1];
    return instance;
}

// A bank without sub-sounds can only answer with itself, for an empty or matching name. Otherwise
// an empty name takes the first sub-sound, and a given name the first match in any case.
SoundImpl* PickSound(SoundImpl* bank, const char* name)
{
    if (bank->subs.empty())
        return name[0] == '\0' || strncasecmp(bank->info.name, name, sizeof(bank->info.name)) == 0 ? bank : nullptr;
    if (name[0] == '\0')
        return bank->subs[0];
    for (SoundImpl* sub : bank->subs)
        if (strncasecmp(sub->info.name, name, sizeof(sub->info.name)) == 0)
            return sub;
    return nullptr;
}
} // namespace

// From the top: 12 bits of system serial, 24 of generation, 8 of parameter, 20 of slot plus one.
// Serial 1, generation 2, param 3, slot 4 gives 0x0010000020300005. Adding one to the slot keeps a
// valid handle from being null. The result travels in a pointer, so pointers must be 64 bits wide.
uint64_t MakeEventHandle(const EventSystemImpl* events, uint32_t slot, uint32_t param)
{
    return (uint64_t(events->serial & 0xFFF) << 52) |
           (uint64_t(events->instances[slot].generation & kGenerationMask) << 28) | (uint64_t(param & 0xFF) << 20) |
           uint64_t(slot + 1);
}

// Checks the serial, slot range, use flag and generation before returning anything, so null and
// stale handles give null. The handle is never dereferenced. `slot` and `param` are written only
// on success.
Instance* FindInstance(const void* handle, uint32_t* slot, uint32_t* param)
{
    EventSystemImpl* events = g_EventSystem;
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(handle));
    if (events == nullptr || (h >> 52) != (events->serial & 0xFFF) || (h & 0xFFFFF) == 0)
        return nullptr;
    uint32_t s = uint32_t(h & 0xFFFFF) - 1;
    if (s >= events->instances.size())
        return nullptr;
    Instance& instance = events->instances[s];
    if (!instance.inUse || instance.generation != uint32_t((h >> 28) & kGenerationMask))
        return nullptr;
    *slot = s;
    *param = uint32_t((h >> 20) & 0xFF);
    return &instance;
}

// Takes a freed slot before growing the list, and returns false at the slot limit or when memory
// runs out. Growing changes `instances`, so take references to its elements after this call, not
// before.
bool NewSlot(EventSystemImpl* events, EventDef* def, bool infoOnly, uint32_t* slot)
{
    if (!events->freeSlots.empty())
    {
        *slot = events->freeSlots.back();
        events->freeSlots.pop_back();
    }
    else
    {
        if (events->instances.size() >= kMaxInstanceSlots)
            return false;
        try
        {
            events->instances.push_back(Instance());
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        *slot = uint32_t(events->instances.size() - 1);
    }
    Instance& instance = events->instances[*slot];
    // The generation outlives the reset; starting it afresh could let an old handle to this slot
    // match again.
    uint32_t generation = instance.generation;
    instance = Instance();
    instance.generation = generation;
    instance.inUse = true;
    instance.infoOnly = infoOnly;
    instance.def = def;
    // Starts from the project's parameter values; getEvent later replaces them with the
    // information-only instance's current ones.
    for (uint32_t i = 0; i < def->desc.paramCount; ++i)
        instance.params[i] = def->params[i].value;
    return true;
}

// Stops the voice and makes existing handles to the slot stale, parameter handles included. The
// slot stays in use and in its event's list, ready to be handed out again.
void RetireInstance(EventSystemImpl* events, uint32_t slot)
{
    Instance& instance = events->instances[slot];
    if (FMOD::Channel* channel = VoiceOf(instance))
        channel->stop();
    instance.channel = 0;
    instance.started = 0;
    // After 0xFFFFFF the count wraps to 0, which is skipped, so the next generation is 1.
    instance.generation = (instance.generation + 1) & kGenerationMask;
    if (instance.generation == 0)
        instance.generation = 1;
}

// No channel, a failed query and a finished voice all count as not playing. A channel value left
// over from an ended voice therefore does not keep its slot from being reused.
bool IsPlaying(const Instance& instance)
{
    bool playing = false;
    FMOD::Channel* channel = VoiceOf(instance);
    return channel && channel->isPlaying(&playing) == FMOD_OK && playing;
}

// Each parameter that drives volume scales the level by a straight line over its range. Event
// volume 0.8, instance volume 0.5 and a parameter at 2.5 of 0 to 10, with volume going from 0 to
// 1, give 0.8 * 0.5 * 0.25 = 0.1. Such a parameter needs rangeMax different from rangeMin.
float InstanceLevel(const Instance& instance)
{
    const EventDef* def = instance.def;
    float level = def->desc.volume * instance.volume;
    for (uint32_t i = 0; i < def->desc.paramCount; ++i)
    {
        const FMODEventParamDesc& p = def->params[i];
        if (p.drivesVolume)
        {
            float t = (instance.params[i] - p.rangeMin) / (p.rangeMax - p.rangeMin);
            level *= p.volumeAtMin + (p.volumeAtMax - p.volumeAtMin) * t;
        }
    }
    return level;
}

// An estimate used only to compare instances when one must give way; it is not sent to the voice.
// Unlike InstanceLevel it includes the category chain and, for 3-D events, distance to the
// listener, with the same distances and rolloff that start() sets.
float InstanceLoudness(const EventSystemImpl* events, const Instance& instance)
{
    const FMODEventDesc& desc = instance.def->desc;
    float loudness = InstanceLevel(instance) * ChainVolume(instance.def->category->group);
    if (desc.is3D)
        loudness *= DistanceGain(ListenerDistance(events->system, instance.position), desc.minDistance,
                                 desc.maxDistance, desc.linearRolloff ? FMOD_3D_LINEARROLLOFF : FMOD_3D_LOGROLLOFF);
    return loudness;
}
} // namespace FMODKit

using namespace FMODKit;

FMOD_RESULT FMOD::EventSystem::getEvent(const char* name, FMOD_EVENT_MODE mode, Event** event)
{
    FMODKit::ApiLock apiLock;
    EventSystemImpl* self = static_cast<EventSystemImpl*>(this);
    if (name == nullptr || event == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *event = nullptr;
    if (!self->initialised)
        return FMOD_ERR_UNINITIALIZED;
    // Not FMOD_ERR_INVALID_PARAM: callers read that as an unknown name.
    if (mode != FMOD_EVENT_DEFAULT && mode != FMOD_EVENT_INFOONLY)
        return FMOD_ERR_UNSUPPORTED;
    EventDef* def = FindEvent(self, name);
    if (def == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Requests in this mode share one instance and do not retire it, so earlier handles to it stay
    // valid. Changes made through it affect instances handed out later, not those already out.
    if (mode == FMOD_EVENT_INFOONLY)
    {
        *event = reinterpret_cast<Event*>(uintptr_t(MakeEventHandle(self, def->infoSlot, 0)));
        return FMOD_OK;
    }
    uint32_t slot = 0;
    FMOD_RESULT result = PickInstance(self, def, &slot);
    if (result != FMOD_OK)
        return result;
    // Must come before MakeEventHandle, which packs the new generation. It also silences a stolen
    // voice, and makes the previous holder's handle stale.
    RetireInstance(self, slot);
    Instance& instance = self->instances[slot];
    const Instance& info = self->instances[def->infoSlot];
    instance.volume = info.volume;
    instance.position = info.position;
    instance.velocity = info.velocity;
    instance.orientation = info.orientation;
    std::memcpy(instance.params, info.params, sizeof(instance.params));
    // This order decides which idle instance PickInstance recycles first; the latest one obtained
    // goes last.
    instance.obtained = ++self->sequence;
    *event = reinterpret_cast<Event*>(uintptr_t(MakeEventHandle(self, slot, 0)));
    return FMOD_OK;
}

FMOD_RESULT FMOD::Event::start()
{
    FMODKit::ApiLock apiLock;
    Instance* instance = EventOf(this);
    if (instance == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (instance->infoOnly)
        return FMOD_ERR_EVENT_INFOONLY;
    EventSystemImpl* events = g_EventSystem;
    const FMODEventDesc& desc = instance->def->desc;
    // The old voice is stopped before the bank is looked up, so a start that fails below leaves
    // the instance silent.
    if (FMOD::Channel* old = VoiceOf(*instance))
        old->stop();
    instance->channel = 0;

    SoundImpl* bank = nullptr;
    for (const Bank& b : events->banks)
        if (strcasecmp(b.name, desc.bank) == 0)
            bank = b.sound;
    if (bank == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    // Load state is read from the parent when the registered bank is itself a sub-sound.
    SoundImpl* top = bank->parent ? bank->parent : bank;
    if (top->state == FMOD_OPENSTATE_LOADING)
        return FMOD_ERR_NOTREADY;
    if (top->state == FMOD_OPENSTATE_ERROR)
        return top->openResult;
    SoundImpl* sound = PickSound(bank, desc.sound);
    if (sound == nullptr)
        return FMOD_ERR_EVENT_NOTFOUND;

    Channel* channel = nullptr;
    // The voice begins paused so that its mode, distances, group, volume and position are set
    // before anything is heard.
    FMOD_RESULT result = events->system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
    if (result != FMOD_OK)
        return result;
    channel->setMode((desc.loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF) | (desc.is3D ? FMOD_3D : FMOD_2D) |
                     (desc.linearRolloff ? FMOD_3D_LINEARROLLOFF : FMOD_3D_LOGROLLOFF));
    // A count of -1 repeats without end; 0 plays once.
    channel->setLoopCount(desc.loop ? -1 : 0);
    channel->set3DMinMaxDistance(desc.minDistance, desc.maxDistance);
    channel->setChannelGroup(instance->def->category->group);
    // ApplyToVoice finds the voice through this field, so it must be stored before that call.
    instance->channel = uint64_t(reinterpret_cast<uintptr_t>(channel));
    instance->started = ++events->sequence;
    ApplyToVoice(*instance);
    channel->setPaused(false);
    return FMOD_OK;
}

// Unlike RetireInstance, this keeps the generation, so the handle stays valid and can be started
// again until getEvent gives the slot to another request.
FMOD_RESULT FMOD::Event::stop(bool)
{
    FMODKit::ApiLock apiLock;
    Instance* instance = EventOf(this);
    if (instance == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (FMOD::Channel* channel = VoiceOf(*instance))
        channel->stop();
    instance->channel = 0;
    return FMOD_OK;
}

// READY is set for any live handle. A playing instance answers 0x19, and the information-only one,
// which start() refuses, 0x21.
FMOD_RESULT FMOD::Event::getState(FMOD_EVENT_STATE* state)
{
    FMODKit::ApiLock apiLock;
    Instance* instance = EventOf(this);
    if (instance == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (state == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *state = FMOD_EVENT_STATE_READY;
    if (IsPlaying(*instance))
        *state |= FMOD_EVENT_STATE_PLAYING | FMOD_EVENT_STATE_CHANNELSACTIVE;
    if (instance->infoOnly)
        *state |= FMOD_EVENT_STATE_INFOONLY;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Event::setVolume(float volume)
{
    FMODKit::ApiLock apiLock;
    Instance* instance = EventOf(this);
    if (instance == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // Infinities are refused rather than clamped, and NaN would pass straight through Clamp.
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    instance->volume = Clamp(volume, 0.0f, 1.0f);
    ApplyToVoice(*instance);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Event::getVolume(float* volume)
{
    FMODKit::ApiLock apiLock;
    Instance* instance = EventOf(this);
    if (instance == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = instance->volume;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Event::set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity,
                                         const FMOD_VECTOR* orientation)
{
    FMODKit::ApiLock apiLock;
    Instance* instance = EventOf(this);
    if (instance == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // All three vectors are checked before any is stored, so a refused call changes nothing.
    for (const FMOD_VECTOR* v : {position, velocity, orientation})
        if (v && !(std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z)))
            return FMOD_ERR_INVALID_PARAM;
    if (position)
        instance->position = *position;
    if (velocity)
        instance->velocity = *velocity;
    if (orientation)
        instance->orientation = *orientation;
    ApplyToVoice(*instance);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Event::get3DAttributes(FMOD_VECTOR* position, FMOD_VECTOR* velocity, FMOD_VECTOR* orientation)
{
    FMODKit::ApiLock apiLock;
    Instance* instance = EventOf(this);
    if (instance == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (position)
        *position = instance->position;
    if (velocity)
        *velocity = instance->velocity;
    if (orientation)
        *orientation = instance->orientation;
    return FMOD_OK;
}

// Uses FindInstance directly because the slot is needed to build the parameter's handle. That
// handle carries the instance's generation, so both go stale together.
FMOD_RESULT FMOD::Event::getParameter(const char* name, EventParameter** parameter)
{
    FMODKit::ApiLock apiLock;
    uint32_t slot, param;
    Instance* instance = FindInstance(this, &slot, &param);
    if (instance == nullptr || param != 0)
        return FMOD_ERR_INVALID_HANDLE;
    if (name == nullptr || parameter == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *parameter = nullptr;
    const EventDef* def = instance->def;
    // Index i is packed as i + 1, keeping 0 for the event itself. The handle has 8 bits for it, so
    // an event can have at most 255 parameters.
    for (uint32_t i = 0; i < def->desc.paramCount; ++i)
        if (strcasecmp(def->params[i].name, name) == 0)
        {
            *parameter = reinterpret_cast<EventParameter*>(uintptr_t(MakeEventHandle(g_EventSystem, slot, i + 1)));
            return FMOD_OK;
        }
    return FMOD_ERR_EVENT_NOTFOUND;
}

// Answers come from the event's definition, so they are the same for each of its instances.
// `value` must have room for an int or a float, depending on the index; copying with memcpy asks
// no alignment of it.
FMOD_RESULT FMOD::Event::getPropertyByIndex(int propertyindex, void* value, bool)
{
    FMODKit::ApiLock apiLock;
    Instance* instance = EventOf(this);
    if (instance == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (value == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    const FMODEventDesc& desc = instance->def->desc;
    int i = 0;
    float f = 0.0f;
    switch (propertyindex)
    {
    case FMOD_EVENTPROPERTY_MAX_PLAYBACKS_BEHAVIOR:
        i = int(desc.behaviour);
        std::memcpy(value, &i, sizeof(i));
        return FMOD_OK;
    case FMOD_EVENTPROPERTY_MODE:
        i = int(desc.is3D ? FMOD_3D : FMOD_2D);
        std::memcpy(value, &i, sizeof(i));
        return FMOD_OK;
    case FMOD_EVENTPROPERTY_3D_MINDISTANCE:
    case FMOD_EVENTPROPERTY_3D_MAXDISTANCE:
        f = propertyindex == FMOD_EVENTPROPERTY_3D_MINDISTANCE ? desc.minDistance : desc.maxDistance;
        std::memcpy(value, &f, sizeof(f));
        return FMOD_OK;
    default:
        return FMOD_ERR_INVALID_PARAM;
    }
}

// With a range of 0 to 10, setting 12 stores 10, and getValue then returns 10.
FMOD_RESULT FMOD::EventParameter::setValue(float value)
{
    FMODKit::ApiLock apiLock;
    const FMODEventParamDesc* desc;
    float* stored;
    Instance* instance = ParameterOf(this, &desc, &stored);
    if (instance == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (!std::isfinite(value))
        return FMOD_ERR_INVALID_PARAM;
    *stored = Clamp(value, desc->rangeMin, desc->rangeMax);
    // A parameter that drives volume is heard at once if the instance is playing, because the
    // level is worked out again here.
    ApplyToVoice(*instance);
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventParameter::getValue(float* value)
{
    FMODKit::ApiLock apiLock;
    const FMODEventParamDesc* desc;
    float* stored;
    if (ParameterOf(this, &desc, &stored) == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (value == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *value = *stored;
    return FMOD_OK;
}

// Either output may be null and is then skipped, whereas getValue treats null as an error.
FMOD_RESULT FMOD::EventParameter::getRange(float* rangemin, float* rangemax)
{
    FMODKit::ApiLock apiLock;
    const FMODEventParamDesc* desc;
    float* stored;
    if (ParameterOf(this, &desc, &stored) == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (rangemin)
        *rangemin = desc->rangeMin;
    if (rangemax)
        *rangemax = desc->rangeMax;
    return FMOD_OK;
}
