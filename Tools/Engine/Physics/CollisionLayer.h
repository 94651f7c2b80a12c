#pragma once
// The collision layers every body, phantom and character proxy lives on, the surface kinds
// characters read from what they touch, their level-data names, and the fixed table of layer pairs
// that never collide.

class hkpGroupFilter;

enum CollisionLayer
{
    CollisionLayer_EnvironmentFixed = 1,
    CollisionLayer_EnvironmentMovable = 2,
    CollisionLayer_EnvironmentDebris = 3,
    CollisionLayer_Trigger = 4,
    CollisionLayer_CharacterRagdoll = 5,
    CollisionLayer_CharacterProxy = 6,
    CollisionLayer_EnvironmentRaycast = 7,
    CollisionLayer_EnvironmentFoliage = 8,
    CollisionLayer_UserRaycast = 9,
    CollisionLayer_SearchPhantoms = 10,
    CollisionLayer_Projectiles = 11,
    CollisionLayer_CameraProxy = 12,
    CollisionLayer_CameraOnly = 13,
    CollisionLayer_AnimatedHierarchy = 14,
    CollisionLayer_NontraversableCheck = 15,
    CollisionLayer_Aux1 = 16,
    CollisionLayer_Aux2 = 17,
    CollisionLayer_Gestures = 18,
    CollisionLayer_Cursor = 19,
    CollisionLayer_CharacterProxyNPC = 20,
    CollisionLayer_ClickTarget = 21,
    CollisionLayer_ScreenBorders = 22,
    /// A count (one past the last layer), not a layer; 0 is not a layer either.
    CollisionLayer_NumLayers = 23,
};

/// Bit values; a physics component carries exactly one.
enum TraversableType
{
    TraversableType_None = 0,
    TraversableType_Ground = 0x2,
    TraversableType_Wall = 0x4,
    TraversableType_Ceiling = 0x8,
    TraversableType_Diggable = 0x10,
    TraversableType_AIOnly = 0x20,
};

/// Exact, case-sensitive; any other text asserts and gives `CollisionLayer_EnvironmentFixed`.
CollisionLayer CollisionLayerFromString(const char* pName);
/// The layer's name into `pBuffer` (cut to `size`), which is returned; a value outside 1 to 22
/// asserts and leaves the buffer empty.
char* CollisionLayerToString(CollisionLayer layer, char* pBuffer, unsigned long size);
/// Exact, case-sensitive; any other text asserts and gives `TraversableType_Ground`.
TraversableType TraversableTypeFromString(const char* pName);

/// The layer's name, or null outside 1 to 22; no assert.
const char* GetCollisionLayerName(int layer);

/// Switches off every layer pair of the fixed table (both directions); other pairs are untouched.
void DisableCollisionLayerPairs(hkpGroupFilter* pFilter);
