/*
 * Holds the tables behind the collision layers and the conversions that read them. Name lookups
 * are linear searches that assert and fall back to a fixed value on a miss, while lookups by
 * number are range checked first. The pair table is walked once per call to switch off collisions
 * in the given filter.
 */
#include "Tools/Engine/Physics/CollisionLayer.h"

#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/String.h"

#include <cstring>

namespace
{
// Indexed by the enum value, so the order must follow CollisionLayer exactly. Entry 0 is null
// because 0 is not a layer; it must never reach strcmp, which is why the search starts at 1.
const char* const kLayerNames[CollisionLayer_NumLayers] = {
    nullptr,
    "EnvironmentFixed",
    "EnvironmentMovable",
    "EnvironmentDebris",
    "Trigger",
    "CharacterRagdoll",
    "CharacterProxy",
    "EnvironmentRaycast",
    "EnvironmentFoliage",
    "UserRaycast",
    "SearchPhantoms",
    "Projectiles",
    "CameraProxy",
    "CameraOnly",
    "AnimatedHierarchy",
    "NontraversableCheck",
    "Aux1",
    "Aux2",
    "Gestures",
    "Cursor",
    "CharacterProxyNPC",
    "ClickTarget",
    "ScreenBorders",
};

// Pairs a name with its value, since these values are separate bits (0x2, 0x4, up to 0x20) and
// cannot serve as array indices the way layers do.
struct TraversableName
{
    const char* m_pName;
    TraversableType m_Type;
};

const TraversableName kTraversableNames[] = {
    {"None", TraversableType_None},       {"Ground", TraversableType_Ground},     {"Wall", TraversableType_Wall},
    {"Ceiling", TraversableType_Ceiling}, {"Diggable", TraversableType_Diggable}, {"AIOnly", TraversableType_AIOnly},
};

// For each layer, the layers it never collides with (0 ends a row). The relation is symmetric:
// every pair appears in both rows, 130 pairs in all.
const unsigned char kNeverCollide[CollisionLayer_NumLayers][21] = {
    {0},
    {4, 5, 8, 13, 14, 16, 18, 22, 0},
    {5, 7, 13, 15, 18, 19, 22, 0},
    {4, 6, 7, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 0},
    {1, 3, 4, 5, 7, 8, 9, 11, 13, 15, 18, 21, 22, 0},
    {1, 2, 4, 7, 12, 13, 14, 15, 16, 17, 18, 19, 22, 0},
    {3, 6, 7, 13, 15, 18, 19, 21, 0},
    {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 0},
    {1, 4, 7, 8, 13, 18, 19, 22, 0},
    {4, 13, 22, 0},
    {7, 11, 12, 13, 15, 18, 19, 22, 0},
    {3, 4, 7, 10, 13, 15, 18, 21, 22, 0},
    {3, 5, 7, 10, 15, 18, 19, 21, 22, 0},
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22, 0},
    {1, 3, 5, 7, 13, 15, 18, 19, 22, 0},
    {2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 0},
    {1, 3, 5, 7, 13, 15, 17, 19, 0},
    {3, 5, 7, 13, 15, 16, 19, 0},
    {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 19, 20, 21, 0},
    {2, 3, 5, 6, 7, 8, 10, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 0},
    {3, 7, 13, 15, 18, 19, 21, 22, 0},
    {4, 6, 7, 11, 12, 13, 15, 18, 19, 20, 21, 22, 0},
    {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 19, 20, 21, 0},
};

bool IsLayer(int layer)
{
    // Guards every indexed read of the name table: 1 and 22 pass, 0 and 23 do not.
    return layer > 0 && layer < CollisionLayer_NumLayers;
}
} // namespace

const char* GetCollisionLayerName(int layer)
{
    return IsLayer(layer) ? kLayerNames[layer] : nullptr;
}

CollisionLayer CollisionLayerFromString(const char* pName)
{
    // A null name fails the test in every round and so ends at the assert below, where it is
    // printed as "(null)".
    for (int layer = 1; layer < CollisionLayer_NumLayers; ++layer)
        if (pName && std::strcmp(pName, kLayerNames[layer]) == 0)
            return static_cast<CollisionLayer>(layer);
    VQASSERT(false, "No matching enum found for %s", pName ? pName : "(null)");
    return CollisionLayer_EnvironmentFixed;
}

char* CollisionLayerToString(CollisionLayer layer, char* pBuffer, unsigned long size)
{
    // Emptied before the layer is checked, so the early return leaves a valid empty string. With a
    // size of 0 this write is skipped.
    if (size > 0)
        pBuffer[0] = 0;
    if (!IsLayer(layer))
    {
        VQASSERT(false, "No matching string found for %d", static_cast<int>(layer));
        return pBuffer;
    }
    String::Copy(pBuffer, kLayerNames[layer], size);
    return pBuffer;
}

TraversableType TraversableTypeFromString(const char* pName)
{
    for (const TraversableName& entry : kTraversableNames)
        if (pName && std::strcmp(pName, entry.m_pName) == 0)
            return entry.m_Type;
    VQASSERT(false, "No traversable type enum for %s", pName ? pName : "(null)");
    return TraversableType_Ground;
}

void DisableCollisionLayerPairs(hkpGroupFilter* pFilter)
{
    // Row 0 is skipped and the 0 at the end of each row stops the inner loop. Row 9, {4, 13, 22,
    // 0}, gives the calls (9, 4), (9, 13) and (9, 22); the reverse (4, 9) comes from row 4, so
    // each pair of different layers is switched off from both sides. The longest rows hold 20
    // layers, which with the final 0 fills the 21 columns: a longer row needs a wider table.
    for (int layer = 1; layer < CollisionLayer_NumLayers; ++layer)
        for (const unsigned char* pOther = kNeverCollide[layer]; *pOther; ++pOther)
            pFilter->disableCollisionsBetween(layer, *pOther);
}
