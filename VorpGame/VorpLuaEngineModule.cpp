#include "VorpGame/VorpLuaEngineModule.h"

#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "Tools/Engine/Script/StateMachine.h"
#include "VorpGame/ChallengeEntity.h"
#include "VorpGame/CharacterEntity.h"

#include <strings.h>

namespace
{
/// The characters of the last activation pass.
ResourceHandleList* g_TempEntityList = nullptr;
bool s_ActivationsRunning = false;

/// Gives back the last pass's handles while the resource system still exists; the list itself
/// stays, empty, for the next run.
void ReleaseTempEntityList()
{
    if (g_TempEntityList)
        g_TempEntityList->Uninit();
}

ResourceHandleList* TempEntityList()
{
    if (!g_TempEntityList)
    {
        g_TempEntityList = new ResourceHandleList();
        LuaSystem::SetShutdownHook(&ReleaseTempEntityList);
    }
    if (!g_TempEntityList->IsInitialized())
        g_TempEntityList->Init(64, 64, 2147483647);
    return g_TempEntityList;
}

/// The resource when its registered type is `pTypeName` or derives from it. By name, so the
/// classes scripts drive are told apart whichever library defines them.
Resource* CastByTypeName(ResourceHandle* pHandle, const char* pTypeName, int line)
{
    Resource* pResource = ResourceHandle::GetResource(pHandle, __FILE__, line);
    ResourceSystem* pSystem = ResourceSystem::Instance();
    const ResourceType* pActual = pResource ? pResource->GetResourceType() : nullptr;
    const bool ok =
        pActual && pSystem->DoesTypeExist(pTypeName) && pActual->IsTypeOf(*pSystem->GetResourceType(pTypeName));
    if (!ok)
    {
        VQASSERT(ok, "Resource cast does not match.  Resource: %s is trying to be cast to %s.  caller: %s, %d",
                 pActual ? pActual->ToString() : "NULL", pTypeName, __FILE__, line);
        return nullptr;
    }
    return pResource;
}

bool IsDying(CharacterEntity* pCharacter)
{
    StateMachineComponent* pMachine = pCharacter->GetStateMachine();
    State* pState = pMachine ? pMachine->GetCurrentState() : nullptr;
    const char* pName = pState ? pState->GetName() : nullptr;
    return pName && (strcasecmp(pName, "lightreact") == 0 || strcasecmp(pName, "die") == 0);
}

/// Steps 3.1 to 3.8 of the pass for one character.
void Activate(CharacterEntity* pTest, const CharacterEntity* pFocal, const Vector& focalPosition)
{
    if (pTest == pFocal || pTest->GetIgnoreActivationDistance())
        return;
    bool dead = pTest->IsDead();
    if (dead && pTest->GetRespawnEnabled() &&
        Engine::Instance()->GetTimestamp() - pTest->GetDeathTimestamp() > pTest->GetRespawnTime())
    {
        pTest->Revive();
        dead = false;
    }
    if (dead)
        return;
    Vector testPosition;
    pTest->GetPosition(&testPosition);
    Vector diff;
    Math::Subtract(&diff, testPosition, focalPosition);
    const float distanceSquared = Math::DotProduct(diff, diff);
    const float activation = pTest->GetActivationDistance();
    const float outer = activation + 0.1f * activation;
    const float inner = activation - 0.1f * activation;
    if (distanceSquared >= outer * outer)
    {
        // The state name is asked for only out here, where it decides.
        if (pTest->IsEnabled() && !IsDying(pTest))
            pTest->Enable(false);
    }
    else if (distanceSquared < inner * inner)
    {
        if (!pTest->IsEnabled())
            pTest->Enable(true);
    }
}
} // namespace

ResourceHandle* VorpLuaEngineModule::GetChallengeEntityHandle()
{
    Entity* pChallenge = GetChallengeEntity();
    if (!pChallenge)
        return nullptr;
    // The entity keeps its own reference on its handle, so Lua may borrow it.
    ResourceHandle* pHandle = ResourceSystem::Instance()->GetHandle(pChallenge->GetResourceID());
    pHandle->Release();
    return pHandle;
}

Entity* VorpLuaEngineModule::GetChallengeEntity()
{
    return ChallengeEntity::GetInstance();
}

#define VQ_GAME_CAST(Class)                                                                                            \
    Resource* VorpLuaEngineModule::CastTo##Class(ResourceHandle* pHandle)                                              \
    {                                                                                                                  \
        return CastByTypeName(pHandle, #Class, __LINE__);                                                              \
    }

VQ_GAME_CAST(CollisionEntity)
VQ_GAME_CAST(ModelEntity)
VQ_GAME_CAST(AnimatedModelEntity)
VQ_GAME_CAST(LuaScriptEntity)
VQ_GAME_CAST(TraversalPlaneEntity)
VQ_GAME_CAST(CameraBehaviorEntity)
VQ_GAME_CAST(CharacterEntity)
VQ_GAME_CAST(EffectEntity)
VQ_GAME_CAST(CursorEntity)
VQ_GAME_CAST(BrushesEntity)
VQ_GAME_CAST(TriggerEntity)
VQ_GAME_CAST(TriggerGateEntity)
VQ_GAME_CAST(AIPathEntity)
VQ_GAME_CAST(MaterialAsset)
VQ_GAME_CAST(ProjectileEntity)
VQ_GAME_CAST(ProjectileManagerEntity)
VQ_GAME_CAST(DefensiveNPCEntity)
VQ_GAME_CAST(OffensiveNPCEntity)
VQ_GAME_CAST(ChallengeEntity)
VQ_GAME_CAST(SoundEmitterEntity)

#undef VQ_GAME_CAST

void VorpLuaEngineModule::RunCharacterActivations(ResourceHandle* pFocalCharacterHandle)
{
    // A character's script running the pass from inside it (its "Enable" callback) would empty the
    // list under the loop below.
    if (s_ActivationsRunning)
    {
        VQASSERT(!s_ActivationsRunning, "RunCharacterActivations called from inside itself");
        return;
    }
    CharacterEntity* pFocal = GetResourceAs<CharacterEntity>(pFocalCharacterHandle, __FILE__, __LINE__);
    if (!pFocal)
        return;
    // Cleared however the pass ends: a script error unwinds through here.
    struct RunningScope
    {
        RunningScope() { s_ActivationsRunning = true; }
        ~RunningScope() { s_ActivationsRunning = false; }
    } running;
    Vector focalPosition;
    pFocal->GetPosition(&focalPosition);
    ResourceHandleList* pList = TempEntityList();
    pList->Clear();
    ResourceSystem::Instance()->GetResourceList(pList, *CharacterEntity::StaticType(), true);
    for (int i = 0; i < pList->GetSize(); ++i)
    {
        CharacterEntity* pTest = GetResourceAs<CharacterEntity>(pList->Get(i), __FILE__, __LINE__);
        if (pTest)
            Activate(pTest, pFocal, focalPosition);
    }
}

ResourceHandleList* VorpLuaEngineModule::GetTempEntityList()
{
    return g_TempEntityList;
}

FMOD::Channel* VorpLuaEngineModule::PlaySimpleSoundByName(const char* pWavAssetName)
{
    // A stream may start in a later tick and write its channel to the receiver then: the receiver
    // has static storage so that late write lands somewhere that still exists.
    static FMOD::Channel* s_pReceiver = nullptr;
    s_pReceiver = nullptr;
    SoundSystem::Instance()->PlaySound(pWavAssetName, nullptr, &s_pReceiver);
    FMOD::Channel* pChannel = s_pReceiver;
    s_pReceiver = nullptr;
    return pChannel;
}
