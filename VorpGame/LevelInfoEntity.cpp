/*
 * Loads a level's settings and pushes them into systems that outlive the entity. Init reads the
 * data, takes the handles and applies the time scale; Bind calls RenderSafeUpdate, which copies
 * the other settings into the renderer, the CartoonOutlining statics and the physics world. Init
 * also asks for render-safe updates, so the same push can run more than once and has to stay
 * repeatable. It works from the members and the fog handle, so Init must come before it.
 */
#include "VorpGame/LevelInfoEntity.h"

#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ObjectState.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/TimeScaler.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Render/CartoonOutlining.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "VorpGame/FogEntity.h"

#include "Platform/Havok/Physics/hkpWorld.h"

Resource::DefaultSerializer<LevelInfoEntity> LevelInfoEntity::s_Serializer("QN.Data.Level.LevelInfoEntityData");

VQ_DEFINE_RESOURCE_TYPE(LevelInfoEntity, "LevelInfoEntity", "Entity", &LevelInfoEntity::s_Serializer)

LevelInfoEntity::LevelInfoEntity()
    : m_BackColor(0.0f, 0.0f, 0.0f, 0.0f), m_AmbientColor(0.0f, 0.0f, 0.0f, 0.0f), m_Gravity(0.0f, 0.0f, 0.0f, 0.0f),
      m_CartoonOutliningColor(0.0f, 0.0f, 0.0f, 0.0f), m_TimeScale(1.0f), m_ParticleOutlineId(0), m_UseBackColor(false),
      m_UseCartoonOutlining(false), m_pGlobalLighting(nullptr), m_pFogHandle(nullptr)
{
}

LevelInfoEntity::~LevelInfoEntity() {}

void LevelInfoEntity::Init(ObjectSerializer* pSerializer)
{
    {
        // Closed before the level's own settings are read, as those do not belong to Entity's
        // namespace.
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    pSerializer->ReadColor("AmbientColor", &m_AmbientColor);
    pSerializer->ReadColor("BackColor", &m_BackColor);
    pSerializer->ReadBool("UseBackColor", &m_UseBackColor);
    pSerializer->ReadInt("ParticleOutlineId", &m_ParticleOutlineId);
    pSerializer->ReadFloat("TimeScale", &m_TimeScale);
    pSerializer->ReadVector("Gravity", &m_Gravity);
    pSerializer->ReadBool("UseCartoonOutlining", &m_UseCartoonOutlining);
    pSerializer->ReadColor("CartoonOutliningColor", &m_CartoonOutliningColor);
    pSerializer->ReadResourceHandle("GlobalLightingTexture", &m_pGlobalLighting, false);
    ResourceID fogId;
    // The handle is kept rather than the fog entity itself, so the fog may turn up later;
    // RenderSafeUpdate looks through the handle on each run.
    if (pSerializer->ReadResourceID("DefaultFog", &fogId))
        m_pFogHandle = ResourceSystem::Instance()->GetHandle(fogId);
    // Has to follow the read of "TimeScale" above, or the constructor's 1.0 would be applied.
    SetTimeScaleValue(m_TimeScale);
    SetCanTick(true);
    SetWantsRenderSafeUpdate(true);
    // Unpaused without Entity::Pause, which belongs to the main thread: levels load on the loader's.
    ObjectState state = GetState();
    // The running flag is changed on the state just fetched, so the other flags set so far are
    // kept.
    state.SetRunning(true);
    SetState(state);
}

void LevelInfoEntity::Uninit()
{
    if (m_pGlobalLighting)
        m_pGlobalLighting->Release();
    // Cleared so that a second Uninit does not release the handle again and a later push does not
    // use it.
    m_pGlobalLighting = nullptr;
    if (m_pFogHandle)
        m_pFogHandle->Release();
    m_pFogHandle = nullptr;
    Entity::Uninit();
}

void LevelInfoEntity::Bind()
{
    Entity::Bind();
    RenderSafeUpdate();
}

void LevelInfoEntity::SetTimeScaleValue(float value)
{
    // Without an engine or a time scaler the call has no effect, and the value is not kept for
    // later.
    if (Engine* pEngine = Engine::Instance())
        if (TimeScaler* pScaler = pEngine->GetTimeScaler())
            pScaler->SetTimeScaleValue(value, 1);
}

void LevelInfoEntity::RenderSafeUpdate()
{
    RenderSystem* pSystem = RenderSystem::Instance();
    if (Renderer* pRenderer = pSystem ? pSystem->GetRenderer() : nullptr)
    {
        // Tested without an assert: a level may name a fog that is not loaded.
        if (m_pFogHandle && m_pFogHandle->m_pResource)
        {
            // The id may name a resource of another type, or a fog without its component; the
            // renderer then keeps its present default fog. The setting is taken as it stands now,
            // so a running fade counts only as far as it has got at this call.
            FogEntity* pFog = dynamic_cast<FogEntity*>(m_pFogHandle->m_pResource);
            if (FogComponent* pComponent = pFog ? pFog->GetFogComponent() : nullptr)
                pRenderer->SetDefaultFog(pComponent->GetDesc());
        }
        pRenderer->SetBackColor(m_BackColor, m_UseBackColor);
        pRenderer->SetAmbientColor(m_AmbientColor);
        // Unlike the fog, a null texture is handed over too rather than skipped.
        pRenderer->SetGlobalLightingTexture(m_pGlobalLighting);
    }
    // These are static members, written even when there is no renderer.
    CartoonOutlining::m_UseCartoonOutlining = m_UseCartoonOutlining;
    CartoonOutlining::m_CartoonOutliningColor = m_CartoonOutliningColor;
    CartoonOutlining::m_ParticleOutlineId = m_ParticleOutlineId;
    // Taken after the renderer's part and held to the end of the function, so that setGravity runs
    // under it; with no physics world, gravity is skipped.
    HavokWorldScopedWriteLock lock;
    if (hkpWorld* pWorld = lock.GetWorld())
        pWorld->setGravity(m_Gravity);
}
