#pragma once
// The audio kit's event projects: line-based ASCII text, written by `MkData eventproject` or by
// hand in fixtures. '#' starts a comment; words are separated by blanks; lines end with LF or
// CR LF. The first line that is not empty names the format:
//   eventproject 1
//   category NAME                       a category under "master" (not "master" itself)
//   event PATH key=value...             an event, found by its path ("sfx/door")
//   param NAME key=value...             a parameter of the event above it
// Event keys: bank=FILE (required: the name a bank is registered under), sound=NAME (sub-sound;
// default the first), mode=2d|3d, mindistance=F, maxdistance=F (0 <= min <= max; defaults 1 and
// 10000), rolloff=log|linear, maxplaybacks=1..64 (default 1), behaviour=1..5 or steal-oldest,
// steal-newest, steal-quietest, just-fail, just-fail-if-quietest (default steal-oldest),
// volume=0..1 (default 1), loop=yes|no (default no), category=NAME (declared above, or "master").
// Param keys: min=F max=F (required, min < max), value=F (within the range; default min),
// volume=A:B (0..1 each: the parameter scales the event's volume from A at min to B at max,
// linearly). Names: categories and parameters 1 to 63 of [A-Za-z0-9_.-], event paths 1 to 127 of
// those and '/', banks 1 to 70 and sounds 1 to 31 printable characters. Names compare without
// regard to case; a name given twice in its scope is refused. Readers stop at the image's end.
#include "Platform/FMOD/FMODInternal.h"

#include <string>

const uint32_t kFMODEventProjectMaxBytes = 1u << 20;
const uint32_t kFMODEventProjectMaxLine = 1024;
const uint32_t kFMODEventMaxCategories = 64;
const uint32_t kFMODEventMaxEvents = 1024;
const uint32_t kFMODEventMaxParams = 16;
const uint32_t kFMODEventMaxPlaybacks = 64;

struct FMODEventCategoryDesc
{
    char name[64];
};

struct FMODEventParamDesc
{
    char name[64];
    float rangeMin;
    float rangeMax;
    float value;
    bool drivesVolume;
    float volumeAtMin;
    float volumeAtMax;
};

struct FMODEventDesc
{
    char name[128];
    char bank[71];  // as the designer asset's bank name field
    char sound[32]; // empty: the first sub-sound
    char category[64];
    bool is3D;
    bool linearRolloff;
    bool loop;
    float minDistance;
    float maxDistance;
    float volume;
    uint32_t maxPlaybacks;
    uint32_t behaviour;  // FMOD_EVENT_MAXPLAYBACKS_BEHAVIOR
    uint32_t firstParam; // in FMODEventProjectDesc::params
    uint32_t paramCount;
};

struct FMODEventProjectDesc
{
    FMODKit::Vector<FMODEventCategoryDesc> categories;
    FMODKit::Vector<FMODEventDesc> events;
    FMODKit::Vector<FMODEventParamDesc> params;
};

struct FMODEventProjectError
{
    uint32_t line; // 0: the image as a whole
    char message[128];
};

/// Reads `size` bytes of project text. False (with `error` filled when given) for damaged text;
/// never reads beyond `bytes + size`. Memory comes from the kit (std::bad_alloc when it runs out).
bool FMODEventProject_Parse(const uint8_t* bytes, size_t size, FMODEventProjectDesc* out, FMODEventProjectError* error);
/// The canonical text of a project: every key spelled out, no comments.
std::string FMODEventProject_Write(const FMODEventProjectDesc& project);
