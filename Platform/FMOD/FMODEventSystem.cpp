/*
 * Carries the event API's system, project and category calls on top of the low-level system, and
 * keeps the registry of sound banks. Calls go in order: EventSystem_Create, then init, which makes
 * the master category, then load, which parses project text and gives its events slots in the
 * instance table. Projects own their event definitions, while categories belong to the system and
 * are shared between projects. The public functions take ApiLock before touching this state;
 * ForgetEventBank and the local helpers take no lock themselves.
 */
#include "Platform/FMOD/FMODEventInternal.h"
#include "Platform/FMOD/FMODEventTest.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace FMODKit
{
// Set by EventSystem_Create and cleared by release. ForgetEventBank relies on it, as it is given
// only a sound.
EventSystemImpl* g_EventSystem = nullptr;

namespace
{
// Raised before use, so the first system gets 1. The serial is part of the handle layout, which
// lets handles of successive systems differ.
uint32_t s_EventSerial = 0;
// What load requires in the caller's FMOD_EVENT_LOADINFO::size.
const int kLoadInfoSize = 24;

// The cast is unchecked, so the pointer must be one that EventSystem_Create handed out.
EventSystemImpl* Self(FMOD::EventSystem* events)
{
    return static_cast<EventSystemImpl*>(events);
}

// Ignores case, which events depend on: a description keeps the spelling of its own line, not that
// of the declaration.
CategoryImpl* FindCategory(const EventSystemImpl* events, const char* name)
{
    for (CategoryImpl* category : events->categories)
        if (strcasecmp(category->name, name) == 0)
            return category;
    return nullptr;
}

// A category with its group under the master category's group (the master category's under the
// master channel group).
CategoryImpl* MakeCategory(EventSystemImpl* events, const char* name)
{
    CategoryImpl* category = New<CategoryImpl>();
    if (category == nullptr)
        return nullptr;
    FMOD::ChannelGroup* group = nullptr;
    // The group is made before the category is listed, so a failure has just the bare object to
    // undo.
    if (events->system->createChannelGroup(name, &group) != FMOD_OK)
    {
        Delete(category);
        return nullptr;
    }
    // The first category made has no parent here and becomes the parent of later ones. That is why
    // init must make the master category before load can run.
    if (!events->categories.empty())
        events->categories[0]->group->addGroup(group);
    // The copy stops one byte short, and the zero-initialised array supplies the terminator.
    std::strncpy(category->name, name, sizeof(category->name) - 1);
    category->group = static_cast<GroupImpl*>(group);
    events->categories.push_back(category);
    return category;
}

// The slot is retired before it joins the free list, so its voice is stopped and old handles are
// stale by the time another event can take it. The table itself keeps its length, so other slot
// indices stay valid.
void FreeSlot(EventSystemImpl* events, uint32_t slot)
{
    RetireInstance(events, slot);
    Instance& instance = events->instances[slot];
    instance.inUse = false;
    instance.def = nullptr;
    events->freeSlots.push_back(slot);
}

// Also undoes a load that failed halfway: load lists the project before parsing, and BuildProject
// adds an event only once its info slot exists. Slots are freed before their EventDef, because the
// instances point to it. Categories the project brought in stay with the system.
void DestroyProject(EventSystemImpl* events, ProjectImpl* project)
{
    for (EventDef* def : project->events)
    {
        FreeSlot(events, def->infoSlot);
        for (uint32_t slot : def->slots)
            FreeSlot(events, slot);
        Delete(def);
    }
    for (size_t i = 0; i < events->projects.size(); ++i)
        if (events->projects[i] == project)
        {
            events->projects.erase(events->projects.begin() + long(i));
            break;
        }
    Delete(project);
}

FMOD_RESULT BuildProject(EventSystemImpl* events, ProjectImpl* project)
{
    // A name that already exists is reused, so two projects that both declare music share one
    // category and its volume.
    for (const FMODEventCategoryDesc& c : project->desc.categories)
        if (FindCategory(events, c.name) == nullptr && MakeCategory(events, c.name) == nullptr)
            return FMOD_ERR_MEMORY;
    for (const FMODEventDesc& desc : project->desc.events)
    {
        EventDef* def = New<EventDef>();
        if (def == nullptr)
            return FMOD_ERR_MEMORY;
        def->desc = desc;
        def->project = project;
        // Not null: the parser accepts only master or a category declared in the same project, and
        // the loop above has made sure those exist.
        def->category = FindCategory(events, desc.category);
        // Points into the project's own array, which must not grow from here on or the pointer
        // would dangle. With a paramCount of 0 there is nothing to read behind it.
        def->params = project->desc.params.data() + desc.firstParam;
        // One info-only slot is taken per event at load; playable ones are kept apart in `slots`.
        // A full table also ends as FMOD_ERR_MEMORY.
        if (!NewSlot(events, def, true, &def->infoSlot))
        {
            // The event is not in project->events yet, so DestroyProject would not find it.
            Delete(def);
            return FMOD_ERR_MEMORY;
        }
        project->events.push_back(def);
    }
    return FMOD_OK;
}
} // namespace

// Drops entries for the sound itself and for its sub-sounds. Each entry's sound is dereferenced,
// so this has to run while the registered sounds still exist.
void ForgetEventBank(const SoundImpl* sound)
{
    EventSystemImpl* events = g_EventSystem;
    if (events == nullptr)
        return;
    // Goes backwards so that an erase shifts only entries already visited. The decrement sits in
    // the test because the index is unsigned: three entries give 2, 1, 0.
    for (size_t i = events->banks.size(); i-- > 0;)
        if (events->banks[i].sound == sound || events->banks[i].sound->parent == sound)
            events->banks.erase(events->banks.begin() + long(i));
}
} // namespace FMODKit

using namespace FMODKit;

FMOD_RESULT FMOD::EventSystem_Create(EventSystem** eventsystem)
{
    FMODKit::ApiLock apiLock;
    if (eventsystem == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *eventsystem = nullptr;
    System* system = nullptr;
    FMOD_RESULT result = System_Create(&system);
    if (result != FMOD_OK)
        return result;
    EventSystemImpl* self = New<EventSystemImpl>();
    if (self == nullptr)
    {
        // The low-level system has no owner yet, so it is released here; the caller's pointer is
        // still null.
        system->release();
        return FMOD_ERR_MEMORY;
    }
    self->system = static_cast<SystemImpl*>(system);
    self->serial = ++s_EventSerial;
    g_EventSystem = self;
    *eventsystem = self;
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventSystem::init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata, FMOD_EVENT_INITFLAGS)
{
    FMODKit::ApiLock apiLock;
    EventSystemImpl* self = Self(this);
    FMOD_RESULT result = self->system->init(maxchannels, flags, extradriverdata);
    if (result != FMOD_OK)
        return result;
    // Made as soon as the low-level system is up, so that it lands at index 0, where MakeCategory
    // looks for the parent group.
    if (MakeCategory(self, "master") == nullptr)
        return FMOD_ERR_MEMORY;
    // Set last: load and getCategory refuse to work until the master category exists.
    self->initialised = true;
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventSystem::release()
{
    FMODKit::ApiLock apiLock;
    EventSystemImpl* self = Self(this);
    // DestroyProject takes the project off the list, which ends the loop. Projects go first, while
    // the low-level system is still there to stop their voices.
    while (!self->projects.empty())
        DestroyProject(self, self->projects.back());
    // The categories' groups go with the low-level system.
    for (CategoryImpl* category : self->categories)
        Delete(category);
    // Emptied before the system goes, so a ForgetEventBank call during its release would find no
    // entry to look at. The list only refers to sounds and does not release them.
    self->banks.clear();
    FMOD_RESULT result = self->system->release();
    g_EventSystem = nullptr;
    // The object is gone after this, hence the saved result.
    Delete(self);
    return result;
}

FMOD_RESULT FMOD::EventSystem::update()
{
    FMODKit::ApiLock apiLock;
    return Self(this)->system->update();
}

FMOD_RESULT FMOD::EventSystem::getSystemObject(System** system)
{
    FMODKit::ApiLock apiLock;
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = Self(this)->system;
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventSystem::getVersion(unsigned int* version)
{
    FMODKit::ApiLock apiLock;
    if (version == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *version = FMOD_EVENT_VERSION;
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventSystem::load(const char* name_or_data, FMOD_EVENT_LOADINFO* loadinfo, EventProject** project)
{
    FMODKit::ApiLock apiLock;
    EventSystemImpl* self = Self(this);
    // Cleared before the checks, so the caller sees null after a failure of whatever kind.
    if (project)
        *project = nullptr;
    if (!self->initialised)
        return FMOD_ERR_UNINITIALIZED;
    if (name_or_data == nullptr || project == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Loading by file name is not supported: projects come from memory only.
    if (loadinfo == nullptr || loadinfo->loadfrommemory_length == 0)
        return FMOD_ERR_UNSUPPORTED;
    if (loadinfo->size != kLoadInfoSize)
        return FMOD_ERR_INVALID_PARAM;
    ProjectImpl* p = New<ProjectImpl>();
    if (p == nullptr)
        return FMOD_ERR_MEMORY;
    p->owner = self;
    // Listed before it is filled, so that one DestroyProject call can undo a failure at either
    // stage below.
    self->projects.push_back(p);
    FMOD_RESULT result = FMOD_OK;
    // The parser and the vectors report lack of memory by throwing; it is turned into a result
    // code here.
    try
    {
        // Names and values are copied into `desc`, so the project keeps no pointer into the
        // caller's buffer. No error record is passed: damaged text shows up as FMOD_ERR_FORMAT
        // without its line.
        if (!FMODEventProject_Parse(reinterpret_cast<const uint8_t*>(name_or_data), loadinfo->loadfrommemory_length,
                                    &p->desc, nullptr))
            result = FMOD_ERR_FORMAT;
        else
            result = BuildProject(self, p);
    }
    catch (const std::bad_alloc&)
    {
        result = FMOD_ERR_MEMORY;
    }
    if (result != FMOD_OK)
    {
        DestroyProject(self, p);
        return result;
    }
    *project = p;
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventSystem::preloadFSB(const char* filename, int streaminstance, Sound* sound, bool)
{
    FMODKit::ApiLock apiLock;
    EventSystemImpl* self = Self(this);
    // Leaves room for the terminator: up to 70 characters, the same limit the parser sets for
    // bank=.
    if (filename == nullptr || streaminstance != 0 || std::strlen(filename) >= sizeof(Bank::name))
        return FMOD_ERR_INVALID_PARAM;
    // Without a sound the kit would open the file itself, which this one does not do.
    if (sound == nullptr)
        return FMOD_ERR_UNSUPPORTED;
    // Registering a name again replaces its sound, which keeps names unique for unloadFSB. The
    // null check above guarantees that a listed sound is not null, as ForgetEventBank needs.
    for (Bank& bank : self->banks)
        if (strcasecmp(bank.name, filename) == 0)
        {
            bank.sound = static_cast<SoundImpl*>(sound);
            return FMOD_OK;
        }
    Bank bank{};
    std::strcpy(bank.name, filename);
    bank.sound = static_cast<SoundImpl*>(sound);
    self->banks.push_back(bank);
    return FMOD_OK;
}

// Removes the registration only; the sound itself is neither released nor stopped here. Names
// match without regard to case.
FMOD_RESULT FMOD::EventSystem::unloadFSB(const char* filename, int streaminstance)
{
    FMODKit::ApiLock apiLock;
    EventSystemImpl* self = Self(this);
    if (filename == nullptr || streaminstance != 0)
        return FMOD_ERR_INVALID_PARAM;
    for (size_t i = 0; i < self->banks.size(); ++i)
        if (strcasecmp(self->banks[i].name, filename) == 0)
        {
            self->banks.erase(self->banks.begin() + long(i));
            return FMOD_OK;
        }
    return FMOD_ERR_EVENT_NOTFOUND;
}

FMOD_RESULT FMOD::EventSystem::getCategory(const char* name, EventCategory** category)
{
    FMODKit::ApiLock apiLock;
    EventSystemImpl* self = Self(this);
    if (name == nullptr || category == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *category = nullptr;
    if (!self->initialised)
        return FMOD_ERR_UNINITIALIZED;
    CategoryImpl* found = FindCategory(self, name);
    if (found == nullptr)
        return FMOD_ERR_EVENT_NOTFOUND;
    *category = found;
    // The category stays owned by the system and lives until its release, even after the project
    // that declared it is gone.
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventSystem::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                                       const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    FMODKit::ApiLock apiLock;
    return Self(this)->system->set3DListenerAttributes(listener, pos, vel, forward, up);
}

FMOD_RESULT FMOD::EventSystem::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel,
                                                       FMOD_VECTOR* forward, FMOD_VECTOR* up)
{
    FMODKit::ApiLock apiLock;
    return Self(this)->system->get3DListenerAttributes(listener, pos, vel, forward, up);
}

// Frees the object it is called on, along with its events and their instances, so the pointer and
// the event handles are dead afterwards.
FMOD_RESULT FMOD::EventProject::release()
{
    FMODKit::ApiLock apiLock;
    ProjectImpl* self = static_cast<ProjectImpl*>(this);
    DestroyProject(self->owner, self);
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventCategory::setVolume(float volume)
{
    FMODKit::ApiLock apiLock;
    // The level is kept by the channel group. Other groups hang under the master category's, so
    // its volume scales them as well.
    return static_cast<CategoryImpl*>(this)->group->setVolume(volume);
}

FMOD_RESULT FMOD::EventCategory::getVolume(float* volume)
{
    FMODKit::ApiLock apiLock;
    return static_cast<CategoryImpl*>(this)->group->getVolume(volume);
}

FMOD_RESULT FMOD::EventCategory::setPaused(bool paused)
{
    FMODKit::ApiLock apiLock;
    return static_cast<CategoryImpl*>(this)->group->setPaused(paused);
}

FMOD_RESULT FMOD::EventCategory::getPaused(bool* paused)
{
    FMODKit::ApiLock apiLock;
    return static_cast<CategoryImpl*>(this)->group->getPaused(paused);
}

// Test control.

int FMOD_Test_GetEventInstanceCount(FMOD::EventSystem* eventsystem)
{
    FMODKit::ApiLock apiLock;
    // Counts free slots too, so a caller walks the indices from 0 and looks at inUse.
    return int(Self(eventsystem)->instances.size());
}

FMOD_RESULT FMOD_Test_GetEventInstance(FMOD::EventSystem* eventsystem, int index, FMOD_TestEventInstance* out)
{
    FMODKit::ApiLock apiLock;
    EventSystemImpl* self = Self(eventsystem);
    if (out == nullptr || index < 0 || size_t(index) >= self->instances.size())
        return FMOD_ERR_INVALID_PARAM;
    const Instance& instance = self->instances[size_t(index)];
    std::memset(out, 0, sizeof(*out));
    out->inUse = instance.inUse;
    // A free slot is reported as success with zeroed fields; its `def` is null, so nothing below
    // may run.
    if (!instance.inUse)
        return FMOD_OK;
    // The pointer is a handle in disguise, not an address. Parameter field 0 names the event
    // itself.
    out->event = reinterpret_cast<FMOD::Event*>(uintptr_t(MakeEventHandle(self, uint32_t(index), 0)));
    // Points into the event definition, so it is good until the project is released.
    out->name = instance.def->desc.name;
    out->infoOnly = instance.infoOnly;
    out->playing = IsPlaying(instance);
    out->volume = instance.volume;
    out->level = InstanceLevel(instance);
    out->loudness = InstanceLoudness(self, instance);
    // The stored channel outlasts the voice, so it is passed on only while the instance plays.
    out->channel = out->playing ? ToChannel(instance.channel) : nullptr;
    out->category = instance.def->category;
    return FMOD_OK;
}

FMOD::ChannelGroup* FMOD_Test_GetCategoryGroup(FMOD::EventCategory* category)
{
    FMODKit::ApiLock apiLock;
    return static_cast<CategoryImpl*>(category)->group;
}

int FMOD_Test_GetBankCount(FMOD::EventSystem* eventsystem)
{
    FMODKit::ApiLock apiLock;
    return int(Self(eventsystem)->banks.size());
}

FMOD_RESULT FMOD_Test_GetBank(FMOD::EventSystem* eventsystem, int index, const char** name, FMOD::Sound** sound)
{
    FMODKit::ApiLock apiLock;
    EventSystemImpl* self = Self(eventsystem);
    if (index < 0 || size_t(index) >= self->banks.size())
        return FMOD_ERR_INVALID_PARAM;
    // Points into the bank list, so registering or unloading a bank may invalidate it.
    if (name)
        *name = self->banks[size_t(index)].name;
    if (sound)
        *sound = self->banks[size_t(index)].sound;
    return FMOD_OK;
}
