#pragma once
// The game's own functions of the script module "Engine": the level's challenge entity, typed
// casts of resource handles for the game classes scripts drive, the activation pass that wakes,
// puts to sleep and respawns the characters around a focal one, and a one-call sound player.
// Main thread, inside Lua calls.
class Entity;
class Resource;
class ResourceHandle;
class ResourceHandleList;

namespace FMOD
{
class Channel;
}

class VorpLuaEngineModule
{
public:
    /// The handle of the level's challenge entity (borrowed), or null outside a challenge level.
    static ResourceHandle* GetChallengeEntityHandle();
    /// The level's challenge entity (`ChallengeEntity::GetInstance`), or null outside a challenge level.
    static Entity* GetChallengeEntity();

    // The casts: the handle's resource when its registered type is the class or derives from it;
    // otherwise the cast assertion, and null. The resource is returned as the engine's `Resource`,
    // whose address every entity and asset class shares.
    static Resource* CastToCollisionEntity(ResourceHandle* pHandle);
    static Resource* CastToModelEntity(ResourceHandle* pHandle);
    static Resource* CastToAnimatedModelEntity(ResourceHandle* pHandle);
    static Resource* CastToLuaScriptEntity(ResourceHandle* pHandle);
    static Resource* CastToTraversalPlaneEntity(ResourceHandle* pHandle);
    static Resource* CastToCameraBehaviorEntity(ResourceHandle* pHandle);
    static Resource* CastToCharacterEntity(ResourceHandle* pHandle);
    static Resource* CastToEffectEntity(ResourceHandle* pHandle);
    static Resource* CastToCursorEntity(ResourceHandle* pHandle);
    static Resource* CastToBrushesEntity(ResourceHandle* pHandle);
    static Resource* CastToTriggerEntity(ResourceHandle* pHandle);
    static Resource* CastToTriggerGateEntity(ResourceHandle* pHandle);
    static Resource* CastToAIPathEntity(ResourceHandle* pHandle);
    static Resource* CastToMaterialAsset(ResourceHandle* pAssetHandle);
    static Resource* CastToProjectileEntity(ResourceHandle* pHandle);
    static Resource* CastToProjectileManagerEntity(ResourceHandle* pHandle);
    static Resource* CastToDefensiveNPCEntity(ResourceHandle* pHandle);
    static Resource* CastToOffensiveNPCEntity(ResourceHandle* pHandle);
    static Resource* CastToChallengeEntity(ResourceHandle* pHandle);
    static Resource* CastToSoundEmitterEntity(ResourceHandle* pHandle);

    /// Revives characters whose respawn time has passed, disables those beyond 1.1 times their
    /// activation distance from the focal character (unless dying) and enables those within 0.9
    /// times it. Not re-entrant: a call from inside a pass asserts and does nothing.
    static void RunCharacterActivations(ResourceHandle* pFocalCharacterHandle);
    /// The characters of the last pass, one reference each; made on first use and emptied when the
    /// Lua system shuts down. Null before the first pass.
    static ResourceHandleList* GetTempEntityList();

    /// Plays the wave asset of that resource id with the default parameters; its channel, or null
    /// when nothing started now (a stream that starts in a later tick gives null too).
    static FMOD::Channel* PlaySimpleSoundByName(const char* pWavAssetName);
};
