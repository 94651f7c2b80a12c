/*
 * Turns two happenings into queued channel events: a human player's character entering the
 * trigger, and a "MarkAsNext" call. Init gives the trigger two static callbacks with the entity's
 * own resource handle as user data, so OnEntered reaches the entity through that handle and not
 * through an object pointer. Bind and Unbind open and close the method side, while Tick drives the
 * trigger. The list of following breadcrumbs is only loaded and handed out here.
 */
#include "VorpGame/BreadcrumbEntity.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Input/Player.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "VorpGame/CharacterEntity.h"

Resource::DefaultSerializer<BreadcrumbEntity> BreadcrumbEntity::s_Serializer("QN.Data.Level.BreadcrumbEntityData");

namespace
{
RegistryBool s_RenderHelpers("Entity\\Breadcrumb", "RenderHelpers", false);

// Built in one place so that Bind and Unbind describe the same method; a difference between them
// could leave the method on the channel.
ArgSig MarkAsNextSig()
{
    ArgSig sig("MarkAsNext");
    sig.AddResourceHandle();
    return sig;
}
} // namespace

ResourceType* BreadcrumbEntity::StaticType()
{
    static ResourceTypeCache s_Type;
    return s_Type.Get("BreadcrumbEntity");
}

ResourceType* BreadcrumbEntity::GetResourceType() const
{
    return StaticType();
}

BreadcrumbEntity::BreadcrumbEntity() : m_pTriggerComponent(nullptr), m_WorldMatrix(Math::IdentityMatrix)
{
    m_NextBreadcrumbs.Init(4, -1);
}

BreadcrumbEntity::~BreadcrumbEntity() {}

void BreadcrumbEntity::Init(ObjectSerializer* pSerializer)
{
    {
        // The base entity's fields are read under its own namespace; the scope must close before
        // this class reads its fields.
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    m_pTriggerComponent = dynamic_cast<TriggerComponent*>(GetComponent("TriggerComponent"));
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    if (m_pTriggerComponent)
    {
        // The entity's own attachment keeps its handle alive while it is loaded.
        ResourceHandle* pHandle = ResourceSystem::Instance()->GetHandle(GetResourceID());
        pHandle->Release();
        m_pTriggerComponent->SetCallbacks(&OnEntered, &OnExited, pHandle);
        m_pTriggerComponent->SetWorldMatrix(&m_WorldMatrix);
    }
    pSerializer->ReadResourceIDArray("NextBreadcrumbNodes", &m_NextBreadcrumbs);
}

void BreadcrumbEntity::Bind()
{
    Entity::Bind();
    GetChannel()->AddMethod(MethodMap<BreadcrumbEntity>(MarkAsNextSig(), this, &BreadcrumbEntity::OnMarkAsNext));
}

void BreadcrumbEntity::Unbind()
{
    GetChannel()->RemoveMethod(MethodMap<BreadcrumbEntity>(MarkAsNextSig(), this, &BreadcrumbEntity::OnMarkAsNext));
    Entity::Unbind();
}

void BreadcrumbEntity::Tick(float deltaSeconds)
{
    if (!m_pTriggerComponent)
        return;
    m_pTriggerComponent->Tick(deltaSeconds);
    if (s_RenderHelpers)
        m_pTriggerComponent->Render();
}

void BreadcrumbEntity::OnMarkAsNext(const ArgList& list)
{
    // Argument 0 is the handle declared in MarkAsNextSig, and it is passed on in the event
    // unchanged.
    GetChannel()->QueueEvent(ArgList("MarkedAsNext", list.GetResourceHandle(0)));
}

void BreadcrumbEntity::OnEntered(TriggerComponent*, ResourceHandle* pEntering, void* pOwnHandle)
{
    Resource* pResource = pEntering ? pEntering->m_pResource : nullptr;
    ResourceType* pCharacterType = CharacterEntity::StaticType();
    // This test must stay ahead of the static_cast below, which checks nothing itself. An
    // unregistered character type also ends here.
    if (!pResource || !pCharacterType || !pResource->GetResourceType() ||
        !pResource->GetResourceType()->IsTypeOf(*pCharacterType))
        return;
    Player* pPlayer = static_cast<CharacterEntity*>(pResource)->GetPlayer();
    if (!pPlayer || pPlayer->GetTruePlayerType() != PlayerHuman)
        return;
    ResourceHandle* pOwn = static_cast<ResourceHandle*>(pOwnHandle);
    // The handle can exist while its resource is gone, so both are tested.
    if (pOwn && pOwn->m_pResource)
        pOwn->m_pResource->GetChannel()->QueueEvent(ArgList("Entered", pOwn));
}
