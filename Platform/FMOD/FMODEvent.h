#pragma once
// The audio kit's event system: designer events on top of the low-level system. Event projects
// are text of our own (FMODEventProject.h); each event plays one sub-sound of a bank registered
// with `preloadFSB`, on a voice in its category's group. Categories are "master" and those the
// projects name; their groups hang under the master channel group, so its volume and pause reach
// every event. One event system at a time, on one thread, like the low-level system it owns.
//
// Event, parameter handles carry a generation: once an instance has been stolen, reused or its
// project released, every call on its handles answers FMOD_ERR_INVALID_HANDLE.
#include "Platform/FMOD/FMOD.h"

typedef unsigned int FMOD_EVENT_MODE;
typedef unsigned int FMOD_EVENT_INITFLAGS;
typedef unsigned int FMOD_EVENT_STATE;

enum : unsigned int
{
    FMOD_EVENT_INIT_NORMAL = 0x0,
};

/// `getEvent` modes: a playable instance, or the event's one information-only instance.
enum : unsigned int
{
    FMOD_EVENT_DEFAULT = 0x0,
    FMOD_EVENT_INFOONLY = 0x4,
};

enum : unsigned int
{
    FMOD_EVENT_STATE_READY = 0x1,
    FMOD_EVENT_STATE_PLAYING = 0x8,
    FMOD_EVENT_STATE_CHANNELSACTIVE = 0x10,
    FMOD_EVENT_STATE_INFOONLY = 0x20,
};

/// What an event does when all its playbacks play and another instance is asked for.
enum FMOD_EVENT_MAXPLAYBACKS_BEHAVIOR
{
    FMOD_EVENT_MAXPLAYBACKS_STEAL_OLDEST = 1,
    FMOD_EVENT_MAXPLAYBACKS_STEAL_NEWEST = 2,
    FMOD_EVENT_MAXPLAYBACKS_STEAL_QUIETEST = 3,
    FMOD_EVENT_MAXPLAYBACKS_JUST_FAIL = 4,
    FMOD_EVENT_MAXPLAYBACKS_JUST_FAIL_IF_QUIETEST = 5,
};

/// `Event::getPropertyByIndex` indices: the behaviour and the mode (FMOD_3D or FMOD_2D) as int,
/// the 3-D distances as float.
enum FMOD_EVENT_PROPERTY
{
    FMOD_EVENTPROPERTY_MAX_PLAYBACKS_BEHAVIOR = 13,
    FMOD_EVENTPROPERTY_MODE = 14,
    FMOD_EVENTPROPERTY_3D_MINDISTANCE = 17,
    FMOD_EVENTPROPERTY_3D_MAXDISTANCE = 18,
};

/// `size` must be 24 (the record's size on the console, whatever `sizeof` is here); projects load
/// from memory only, `loadfrommemory_length` bytes.
struct FMOD_EVENT_LOADINFO
{
    unsigned int size;
    unsigned int loadfrommemory_length;
};

#define FMOD_EVENT_VERSION 0x00042600

namespace FMOD
{
class EventSystem;
class EventProject;
class EventCategory;
class Event;
class EventParameter;

/// Makes the event system and its low-level system; FMOD_ERR_INITIALIZED while a system exists.
FMOD_RESULT EventSystem_Create(EventSystem** eventsystem);

class EventSystem
{
public:
    /// Initialises the low-level system (as `System::init`) and makes the "master" category.
    FMOD_RESULT init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata,
                     FMOD_EVENT_INITFLAGS eventflags = FMOD_EVENT_INIT_NORMAL);
    /// Releases the projects, categories and the low-level system.
    FMOD_RESULT release();
    /// The low-level update: end callbacks of voices ended before it, then the mix.
    FMOD_RESULT update();
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT getVersion(unsigned int* version);
    /// A project from memory: `name_or_data` holds `loadinfo->loadfrommemory_length` bytes (copied
    /// into the kit's own structures). FMOD_ERR_FORMAT for damaged text; its categories are made
    /// (or shared with earlier projects). Events are found by name in load order.
    FMOD_RESULT load(const char* name_or_data, FMOD_EVENT_LOADINFO* loadinfo, EventProject** project);
    /// Registers a loaded bank under `filename` (replacing one of that name); events name banks by
    /// file name. The bank stays the caller's: releasing the sound drops the registration.
    FMOD_RESULT preloadFSB(const char* filename, int streaminstance, Sound* sound = nullptr,
                           bool unloadprevious = false);
    FMOD_RESULT unloadFSB(const char* filename, int streaminstance);
    /// `name` is the event's path ("sfx/door", any case). An unknown name answers exactly
    /// FMOD_ERR_INVALID_PARAM; an event at its playback limit that may not steal answers
    /// FMOD_ERR_EVENT_FAILED. A new instance starts with the information-only instance's volume,
    /// 3-D attributes and parameter values.
    FMOD_RESULT getEvent(const char* name, FMOD_EVENT_MODE mode, Event** event);
    /// "master" or a category of a loaded project (any case); others FMOD_ERR_EVENT_NOTFOUND.
    FMOD_RESULT getCategory(const char* name, EventCategory** category);
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                        FMOD_VECTOR* up);
};

class EventProject
{
public:
    /// Stops its instances and makes their handles stale; its categories stay.
    FMOD_RESULT release();
};

/// Volume and pause multiply into the voices of its events (its group under the master group).
class EventCategory
{
public:
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
};

class Event
{
public:
    /// Plays the event's sound from its start (a playing instance restarts). FMOD_ERR_EVENT_INFOONLY
    /// on the information-only instance; FMOD_ERR_FILE_NOTFOUND when its bank is not registered.
    FMOD_RESULT start();
    /// Stops at once, fading or not.
    FMOD_RESULT stop(bool immediate = false);
    FMOD_RESULT getState(FMOD_EVENT_STATE* state);
    /// 0 to 1; multiplies the project's volume and the parameters' volume curves.
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    /// Null arguments keep their values; the orientation is kept, not applied.
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity,
                                const FMOD_VECTOR* orientation = nullptr);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, FMOD_VECTOR* velocity, FMOD_VECTOR* orientation = nullptr);
    /// FMOD_ERR_EVENT_NOTFOUND for a name the event does not have.
    FMOD_RESULT getParameter(const char* name, EventParameter** parameter);
    /// See FMOD_EVENT_PROPERTY; other indices FMOD_ERR_INVALID_PARAM.
    FMOD_RESULT getPropertyByIndex(int propertyindex, void* value, bool this_instance = false);
};

class EventParameter
{
public:
    /// Clamped to the parameter's range.
    FMOD_RESULT setValue(float value);
    FMOD_RESULT getValue(float* value);
    FMOD_RESULT getRange(float* rangemin, float* rangemax);
};
} // namespace FMOD
