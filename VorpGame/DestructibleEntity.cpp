/*
 * Contacts and channel methods change only two pieces of state, the mark m_Destroyed and the
 * countdown m_Timer; the break itself happens in Tick. There a marked entity's timer runs down
 * until Break sends the events, rearms both fields and disables the entity. Between breaks an
 * unmarked entity's timer holds the full delay, which is why marking needs nothing but the flag.
 * The world matrix is the one source for placement: Init, Bind, Resolve and ResetWorldMatrix copy
 * it to the model or the body, and both of these may be missing.
 */
#include "VorpGame/DestructibleEntity.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "VorpGame/PlacedModel.h"
#include "VorpGame/ProjectileEntity.h"

#include <cstring>

Resource::DefaultSerializer<DestructibleEntity>
    DestructibleEntity::s_Serializer("QN.Data.Level.DestructibleEntityData");

VQ_DEFINE_RESOURCE_TYPE(DestructibleEntity, "DestructibleEntity", "Entity", &DestructibleEntity::s_Serializer)

namespace
{
/// The only projectile type that breaks a destructible.
const char kBreakingProjectile[] = "Penshot";

bool IsBreakingProjectile(ResourceHandle* pHandle)
{
    // A handle without a resource, or with one that is no projectile, ends as null here and counts
    // as not breaking. The name comparison is exact, including case.
    ProjectileEntity* pShot = pHandle ? dynamic_cast<ProjectileEntity*>(pHandle->m_pResource) : nullptr;
    return pShot && std::strcmp(pShot->GetTypeName(), kBreakingProjectile) == 0;
}

typedef MethodMap<DestructibleEntity> DestructibleMethod;
} // namespace

DestructibleEntity::DestructibleEntity()
    : m_WorldMatrix(Math::IdentityMatrix), m_pModelComponent(nullptr), m_pPhysicsComponent(nullptr), m_Destroyed(false),
      m_Delay(0.0f), m_Timer(0.0f)
{
}

DestructibleEntity::~DestructibleEntity() {}

void DestructibleEntity::Init(ObjectSerializer* pSerializer)
{
    {
        // The inner block ends the base entity's namespace before "WorldMatrix" and "Delay" are
        // read, so those two are looked up outside it.
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    m_WorldMatrix = Math::IdentityMatrix;
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    m_pPhysicsComponent = dynamic_cast<PhysicsComponent*>(GetComponent("PhysicsComponent"));
    m_pModelComponent = dynamic_cast<ModelComponent*>(GetComponent("ModelComponent"));
    m_Delay = 0.0f;
    pSerializer->ReadFloat("Delay", &m_Delay);
    // Loaded here and again in Break, so that Mark can start a full countdown by setting the flag
    // alone.
    m_Timer = m_Delay;
    m_Destroyed = false;
    if (m_pModelComponent)
        m_pModelComponent->SetWorldMatrix(m_WorldMatrix);
}

void DestructibleEntity::Uninit()
{
    Entity::Uninit();
}

void DestructibleEntity::Bind()
{
    Entity::Bind();
    SetCanTick(true);
    if (PhysicsBase* pBody = GetBody())
        pBody->SnapRootToMatrix(m_WorldMatrix);
    ChannelMethods(true);
}

void DestructibleEntity::Unbind()
{
    Entity::Unbind();
    ChannelMethods(false);
}

void DestructibleEntity::ChannelMethods(bool add)
{
    Channel* pChannel = GetChannel();
    if (!pChannel)
        return;
    // One list serves adding and removing, so a method added to it is also taken off the channel
    // in Unbind.
    const DestructibleMethod methods[] = {
        DestructibleMethod(ArgSig("Destroy", typeid(ResourceHandle*)), this, &DestructibleEntity::OnDestroy),
        DestructibleMethod(ArgSig("RolyPolyStompImpact", typeid(ResourceHandle*)), this,
                           &DestructibleEntity::OnDestroy),
    };
    for (const DestructibleMethod& method : methods)
    {
        if (add)
            pChannel->AddMethod(method);
        else
            pChannel->RemoveMethod(method);
    }
}

PhysicsBase* DestructibleEntity::GetBody() const
{
    return m_pPhysicsComponent ? m_pPhysicsComponent->GetPhysicsBase() : nullptr;
}

void DestructibleEntity::Mark()
{
    // The timer still holds the delay, as Init and every break leave it.
    m_Destroyed = true;
}

void DestructibleEntity::Destroy()
{
    // Break leaves the entity disabled. Without this test a second "Destroy" would leave a mark
    // waiting on it, with no delay left, for when it is enabled again.
    if (!IsEnabled())
        return;
    // Zero is enough, because Tick subtracts before it compares: a frame of 0.02 s gives -0.02 and
    // breaks at once.
    m_Timer = 0.0f;
    m_Destroyed = true;
}

void DestructibleEntity::OnDestroy(const ArgList&)
{
    Destroy();
}

void DestructibleEntity::FireCollisionDetectedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                                    hkpContactPointConfirmedEvent* pEvent, int bodyIndex,
                                                    int otherBodyIndex, Vector normal, float)
{
    // Once marked, further contacts neither restart the countdown nor queue an event; the contact
    // that sets the mark still reaches the queue call below.
    if (m_Destroyed)
        return;
    if (PlacedModel::IsHumanCharacter(pOther) || IsBreakingProjectile(pOther))
        Mark();
    PlacedModel::QueueCollisionDetected(this, pOther, pOtherComponent, pEvent, bodyIndex, otherBodyIndex, normal);
}

void DestructibleEntity::FireCollisionProcessedEvent(ResourceHandle* pOther, PhysicsComponent*, hkpContactProcessEvent*,
                                                     int, int, Vector, Vector, float)
{
    if (!m_Destroyed && PlacedModel::IsHumanCharacter(pOther))
        Mark();
}

void DestructibleEntity::Tick(float deltaSeconds)
{
    if (!m_Destroyed)
        return;
    // The comparison is strict: with a delay of 0.5 s and frames of 0.25 s the timer goes 0.25, 0,
    // -0.25, and the break comes on the third frame.
    m_Timer -= deltaSeconds;
    if (m_Timer < 0.0f)
        Break();
}

void DestructibleEntity::Break()
{
    // Both events carry this handle. Without a handle or a channel they are skipped, but the
    // entity is still rearmed and disabled.
    ResourceHandleScope self(this);
    Channel* pChannel = self.GetHandle() ? self.GetHandle()->GetChannel() : nullptr;
    if (pChannel)
    {
        pChannel->SendEvent(ArgList("SetCollectionFlags", self.GetHandle()));
        pChannel->QueueEvent(ArgList("Destroyed", self.GetHandle()));
    }
    // Rearming before the disable means that an entity enabled again starts unmarked with its
    // whole delay.
    m_Timer = m_Delay;
    m_Destroyed = false;
    Enable(false);
}

void DestructibleEntity::Resolve()
{
    if (m_pModelComponent)
        m_pModelComponent->SetWorldMatrix(m_WorldMatrix);
}

void DestructibleEntity::ResetWorldMatrix(const Matrix& matrix)
{
    m_WorldMatrix = matrix;
    if (m_pModelComponent)
        m_pModelComponent->SetWorldMatrix(m_WorldMatrix);
    // The body has to follow the matrix too, or collisions would stay at the old place while the
    // model is drawn at the new one.
    if (PhysicsBase* pBody = GetBody())
        PlacedModel::SnapAndStop(pBody, m_WorldMatrix);
}

float DestructibleEntity::GetBoundingBox(Vector* pCenter, Vector* pHalfExtents)
{
    return PlacedModel::GetBoundingBox(m_pModelComponent, pCenter, pHalfExtents);
}
