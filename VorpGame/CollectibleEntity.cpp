/*
 * Spins a pickup's model and retires it once a character enters its trigger. All collectibles
 * share one static clock: the first Tick after a Resolve advances it and the others leave it
 * alone, while Resolve turns the time into an angle and reopens the clock. For one step per frame,
 * the frame's Ticks must all run before its first Resolve. The trigger callback set in Bind leads
 * to Collect, which announces the pickup, disables the entity and marks it collected until Init
 * runs again.
 */
#include "VorpGame/CollectibleEntity.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "VorpGame/CharacterEntity.h"

#include <cstdlib>

Resource::DefaultSerializer<CollectibleEntity> CollectibleEntity::s_Serializer("QN.Data.Level.CollectibleEntityData");

VQ_DEFINE_RESOURCE_TYPE(CollectibleEntity, "CollectibleEntity", "Entity", &CollectibleEntity::s_Serializer)

float CollectibleEntity::m_ElapsedTime = 0.0f;
bool CollectibleEntity::m_UpdateTime = true;

namespace
{
// In turns per second: Resolve multiplies it by seconds and 2 pi, so the default 0.5 gives one
// turn every two seconds.
RegistryFloat s_RotateSpeed("GameData\\Shared\\Coins", "RotateSpeed", 0.5f);
RegistryBool s_Randomize("GameData\\Shared\\Coins", "Randomize", false);
constexpr float kTwoPi = 6.28318530718f;
} // namespace

CollectibleEntity::CollectibleEntity()
    : m_ElapsedTimeOffset(0.0f), m_CollectibleType{}, m_WorldMatrix(Math::IdentityMatrix), m_pTriggerComponent(nullptr),
      m_pModelComponent(nullptr), m_Collected(false)
{
}

CollectibleEntity::~CollectibleEntity() {}

void CollectibleEntity::TestSetElapsedTime(float seconds)
{
    m_ElapsedTime = seconds;
    m_UpdateTime = true;
}

void CollectibleEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    m_pTriggerComponent = dynamic_cast<TriggerComponent*>(GetComponent("TriggerComponent"));
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    pSerializer->ReadString("CollectibleType", m_CollectibleType, sizeof(m_CollectibleType));
    if (m_pTriggerComponent)
        m_pTriggerComponent->SetWorldMatrix(&m_WorldMatrix);
    m_pModelComponent = dynamic_cast<ModelComponent*>(GetComponent("ModelComponent"));
    if (m_pModelComponent)
        m_pModelComponent->SetWorldMatrix(m_WorldMatrix);
    // A head start of 0 to 0.999 seconds, used only when Randomize is on. A rand() of 1250 gives
    // 0.25 s, which at 0.5 turns per second is 45 degrees.
    m_ElapsedTimeOffset = static_cast<float>((std::rand() % 1000) / 1000.0);
    m_Collected = false;
}

void CollectibleEntity::Bind()
{
    Entity::Bind();
    SetCanTick(true);
    if (!m_pTriggerComponent)
        return;
    // The entity's own attachment keeps its handle alive while it is loaded.
    ResourceHandle* pHandle = ResourceSystem::Instance()->GetHandle(GetResourceID());
    pHandle->Release();
    m_pTriggerComponent->SetCallbacks(&OnTriggerEntered, &OnTriggerExited, pHandle);
}

void CollectibleEntity::Unbind()
{
    Entity::Unbind();
}

void CollectibleEntity::Tick(float deltaSeconds)
{
    // The trigger ticks ahead of the clock test, because the early return below would skip it for
    // collectibles that find the clock already advanced.
    if (m_pTriggerComponent && m_pTriggerComponent->GetState().IsEnabled())
        m_pTriggerComponent->Tick(deltaSeconds);
    if (!m_UpdateTime)
        return;
    m_UpdateTime = false;
    m_ElapsedTime += deltaSeconds;
    // Subtracting keeps the remainder past the wrap. The spin runs on smoothly only if kClockWrap
    // times the rotate speed is a whole number of turns.
    if (m_ElapsedTime > kClockWrap)
        m_ElapsedTime -= kClockWrap;
}

void CollectibleEntity::Resolve()
{
    // Set ahead of the model check so that a collectible without a model still reopens the clock.
    m_UpdateTime = true;
    if (!m_pModelComponent)
        return;
    const float seconds = s_Randomize ? m_ElapsedTime + m_ElapsedTimeOffset : m_ElapsedTime;
    Matrix spin, placed;
    Math::RotationY(&spin, seconds * kTwoPi * static_cast<float>(s_RotateSpeed));
    // m_WorldMatrix stays unspun: each angle is worked out afresh from the clock, so no rotation
    // accumulates.
    Math::Multiply(&placed, spin, m_WorldMatrix);
    m_pModelComponent->SetWorldMatrix(placed);
}

void CollectibleEntity::Enable(bool on)
{
    // A collected pickup refuses to be switched on again; disabling still goes through.
    if (on && m_Collected)
        return;
    Entity::Enable(on);
}

void CollectibleEntity::ResetWorldMatrix(const Matrix& matrix)
{
    m_WorldMatrix = matrix;
    // The model is not moved here; the next Resolve places it from the new matrix.
    if (m_pTriggerComponent)
        m_pTriggerComponent->SetWorldMatrix(&m_WorldMatrix);
}

void CollectibleEntity::GetRenderables(ContainerList<Renderable*>* pList)
{
    Model* pModel = m_pModelComponent ? m_pModelComponent->GetModel() : nullptr;
    if (!pModel)
        return;
    pList->Add(pModel);
    pModel->GetRenderables(pList);
}

void CollectibleEntity::OnTriggerEntered(TriggerComponent*, ResourceHandle* pOther, void* pUserData)
{
    Resource* pEntering = ResourceHandle::GetResource(pOther, __FILE__, __LINE__);
    if (!pEntering || !pEntering->GetResourceType()->IsTypeOf(*CharacterEntity::StaticType()))
        return;
    CollectibleEntity* pSelf =
        GetResourceAs<CollectibleEntity>(static_cast<ResourceHandle*>(pUserData), __FILE__, __LINE__);
    if (pSelf)
        pSelf->Collect();
}

void CollectibleEntity::Collect()
{
    ResourceHandle* pSelf = GetHandle();
    Channel* pChannel = GetChannel();
    // The collections count the pickup at once; the challenge and the scripts hear it after the tick.
    pChannel->SendEvent(ArgList("SetCollectionFlags", pSelf));
    pChannel->QueueEvent(ArgList("CollectibleCollected", pSelf));
    const char* pType = m_CollectibleType;
    pChannel->QueueEvent(ArgList("CollectibleCollected2", pSelf, pType));
    pSelf->Release();
    Enable(false);
    // Cleared only by Init; from here on Enable(true) has no effect.
    m_Collected = true;
}
