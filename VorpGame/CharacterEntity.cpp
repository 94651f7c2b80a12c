/*
 * Moves and animates one character, human or AI, through the phases of a frame. Tick feeds player
 * commands to the state machine, runs scripts and finds the ground; PostTick adds platform and
 * root motion and hands the sum to physics as a velocity; Resolve reads the result back into
 * m_WorldMatrix and passes it on to bodies and model; PostResolve checks for crushing. The phases
 * rely on that order, with m_Impulses carrying movement until Resolve clears it. Init builds the
 * parts, Bind puts them into the world and on the channels, and Unbind releases them.
 */
#include "VorpGame/CharacterEntity.h"

#include "Platform/Havok/Common/hkStepInfo.h"
#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Platform/Havok/Physics/hkpPrimitiveShapes.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Platform/Havok/Physics/hkpWorld.h"
#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Camera/CameraBehaviorEntity.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/DebugOverlay.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Input/Player.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/CollisionLayer.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Render/Renderable.h"
#include "Tools/Engine/Script/LuaScriptComponent.h"
#include "Tools/Engine/Script/StateMachine.h"
#include "VorpGame/PlacedModel.h"
#include "VorpGame/TraversalPlaneEntity.h"

#include <cmath>
#include <cstdio>
#include <cstring>

Resource::DefaultSerializer<CharacterEntity> CharacterEntity::s_Serializer("QN.Data.Level.CharacterEntityData");

VQ_DEFINE_RESOURCE_TYPE(CharacterEntity, "CharacterEntity", "Entity", &CharacterEntity::s_Serializer)

namespace
{
const Vector kZero(0.0f, 0.0f, 0.0f, 0.0f);
const Impulse kNoImpulse(kZero, kZero);
const char kPage[] = "CharacterEntity";
const unsigned int kWhite = 0xFFFFFFFFu;

/// A debug switch under `Character`, false unless a registry file sets it; looked up when used, so
/// nothing is added to the registry at start-up.
bool DebugSwitch(const char* pValue)
{
    RegistryHandle* pHandle = Registry::Instance()->GetHandle("Character", pValue, false);
    bool on = false;
    if (pHandle && pHandle->GetDataType() == RegistryHandle::DataType_Bool)
        pHandle->GetValue(&on);
    return on;
}

/// Shared by all characters, one at a time under the world lock; reset after each use so they
/// hold no handle between frames.
EnvironmentBodyPairCollector& EnvironmentCollector()
{
    static EnvironmentBodyPairCollector s_Collector(nullptr);
    return s_Collector;
}

ClosestEntityPointCollector& ClosestCollector()
{
    static ClosestEntityPointCollector s_Collector(nullptr);
    return s_Collector;
}

// One list is reused for each search by centre. PerformEntitySearch clears it before and after, so
// it must not be filled again while that loop runs.
ResourceHandleList& TempEntityList()
{
    static ResourceHandleList s_List(64, 64, INT_MAX);
    return s_List;
}

hkTransform Placement(const Matrix& matrix)
{
    hkTransform transform;
    Math::MatrixToHkTransform(&transform, matrix);
    return transform;
}

bool IsComponentEnabled(const Component* pComponent)
{
    return pComponent && pComponent->GetState().IsEnabled();
}

ArgSig PlayerSig()
{
    return ArgSig("Player", typeid(Player**));
}

/// The six methods re-sent as events of the same name and arguments.
ArgSig ForwardedSig(int index)
{
    const std::type_info& handle = typeid(ResourceHandle*);
    // Indexes 0 and 1 share a name and differ in the trailing bool, so both forms of the call are
    // accepted. Index 5 is served by the default branch.
    switch (index)
    {
    case 0:
        return ArgSig("PlayAnimtree", handle, typeid(const char*), handle, typeid(bool));
    case 1:
        return ArgSig("PlayAnimtree", handle, typeid(const char*), handle);
    case 2:
        return ArgSig("Kill", handle);
    case 3:
        return ArgSig("BeginScriptedMode", handle, typeid(bool), typeid(bool), handle, typeid(bool));
    case 4:
        return ArgSig("EndScriptedMode", handle);
    default:
        return ArgSig("WarpToMarker", handle, handle);
    }
}
// Has to match the cases above: ChannelEntries walks 0 to 5, and a higher count would register
// WarpToMarker again through the default branch.
const int kForwardedCount = 6;

ArgSig PackageUnloadedSig()
{
    return ArgSig("PackageUnloaded", typeid(const char*), typeid(const char*));
}

ArgSig DieSig()
{
    return ArgSig("Die");
}

// Tests each axis by itself rather than the length, and leaves W out. With a tolerance of 0.001 a
// vector of 0.001 on all three axes is still near, though its length is about 0.0017.
bool IsNear(const Vector& v, float tolerance)
{
    return Math::Abs(v.GetX()) <= tolerance && Math::Abs(v.GetY()) <= tolerance && Math::Abs(v.GetZ()) <= tolerance;
}
} // namespace

CharacterEntity::CharacterEntity()
    : m_Impulses(kNoImpulse), m_WorldMatrix(Math::IdentityMatrix), m_PreviousMatrix(Math::IdentityMatrix),
      m_pAnimTreeComponent(nullptr), m_pModelComponent(nullptr), m_pPhysicsComponent(nullptr),
      m_pClickTargetPhysicsComponent(nullptr), m_pCharacterScriptComponent(nullptr), m_pCommandScriptComponent(nullptr),
      m_pStateMachineComponent(nullptr), m_pPlayer(nullptr), m_Prefix{}, m_PedestalBoneName{}, m_MaxHitPoints(0.0f),
      m_IgnoreCollisions(false), m_IgnoreActivationDistance(false), m_Respawn{0.0f, false, false, -1.0f},
      m_StunnedTime(0.0f), m_pTraversalPlaneHandle(nullptr), m_pRoamPathHandle(nullptr),
      m_RoamPathMovementType(Looping), m_ActivationDistance(0.0f), m_UseTraversalPlane(false),
      m_GroundSearchOffsetMatrix(Math::IdentityMatrix), m_pGroundSearchShape(nullptr), m_pGroundSearchPhantom(nullptr),
      m_pWalkingSurface(nullptr), m_pLastWalkingSurface(nullptr), m_pEntitySearchShape(nullptr),
      m_pEntitySearchPhantom(nullptr), m_EntitySearchValid(false), m_SpawnCollisionEvents(false)
{
}

CharacterEntity::~CharacterEntity()
{
    delete m_pPlayer;
}

void CharacterEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    // Components are found by name and cast. A missing one, or one of another class, leaves a null
    // pointer, so later code tests these pointers before using the part.
    m_pAnimTreeComponent = dynamic_cast<AnimTreeComponent*>(GetComponent("AnimTreeComponent"));
    m_pModelComponent = dynamic_cast<ModelComponent*>(GetComponent("ModelComponent"));
    m_pPhysicsComponent = dynamic_cast<PhysicsComponent*>(GetComponent("PhysicsComponent"));
    m_pClickTargetPhysicsComponent = dynamic_cast<PhysicsComponent*>(GetComponent("ClickTargetPhysicsComponent"));
    m_pCharacterScriptComponent = dynamic_cast<LuaScriptComponent*>(GetComponent("CharacterScriptComponent"));
    m_pCommandScriptComponent = dynamic_cast<LuaScriptComponent*>(GetComponent("CommandScriptComponent"));
    m_pStateMachineComponent = dynamic_cast<StateMachineComponent*>(GetComponent("StateMachineComponent"));
    m_pGroundSearchShape = nullptr;
    m_pGroundSearchPhantom = nullptr;
    m_pEntitySearchShape = nullptr;
    m_pEntitySearchPhantom = nullptr;
    m_pPlayer = nullptr;
    m_SpawnCollisionEvents = true;
    m_DisableCollision.Init(25);
    m_NearbyEntityList.Init(25);
    m_InTriggerList.Init(5);
    ResourceHandle* pSelf = GetHandle();
    m_LuaContext.SetParentResource(pSelf);
    pSelf->Release();
    if (m_pCharacterScriptComponent)
        m_pCharacterScriptComponent->SetLuaContext(&m_LuaContext);
    if (m_pCommandScriptComponent)
        m_pCommandScriptComponent->SetLuaContext(&m_LuaContext);
    if (m_pStateMachineComponent)
        m_pStateMachineComponent->SetLuaContext(&m_LuaContext);

    pSerializer->ReadString("CharacterPrefix", m_Prefix, sizeof(m_Prefix));
    pSerializer->ReadString("PedestalBoneName", m_PedestalBoneName, sizeof(m_PedestalBoneName));
    pSerializer->ReadFloat("MaxHP", &m_MaxHitPoints);
    pSerializer->ReadBool("IgnoreCollisions", &m_IgnoreCollisions);
    pSerializer->ReadBool("IgnoreActivationDistance", &m_IgnoreActivationDistance);
    ResourceID plane;
    pSerializer->ReadResourceID("TraversalPlane", &plane);
    // This reference belongs to the character; SetTraversalPlane(nullptr) in Unbind gives it back.
    // An empty id means no plane.
    m_pTraversalPlaneHandle = plane.IsEmpty() ? nullptr : ResourceSystem::Instance()->GetHandle(plane);
    m_WorldMatrix = Math::IdentityMatrix;
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    if (m_pModelComponent)
        m_pModelComponent->SetWorldMatrix(m_WorldMatrix);
    m_PreviousMatrix = m_WorldMatrix;
    if (Model* pModel = m_pModelComponent ? m_pModelComponent->GetModel() : nullptr)
    {
        if (pModel->GetRenderType() != Renderable::RenderType_AlwaysVisible)
            pModel->SetRenderType(Renderable::RenderType_Dynamic);
    }
    m_GroundSearchOffsetMatrix = Math::IdentityMatrix;
    pSerializer->ReadMatrix("GroundSearchOffsetMatrix", &m_GroundSearchOffsetMatrix);
    // Needs the world matrix, the ground offset and the model component, so it comes after all
    // three are set.
    CreateSearchVolumes();
    const char* pPlayerType = pSerializer->GetEnumPointer("PlayerType");
    // A missing or unknown type falls to AI; the exact text "Human" is what makes a human player.
    const PlayerType type = pPlayerType && std::strcmp(pPlayerType, "Human") == 0 ? PlayerHuman : PlayerAI;
    if (type == PlayerHuman)
    {
        m_RoamPathMovementType = Looping;
    }
    else
    {
        float distance = 0.0f;
        pSerializer->ReadFloat("ActivationDistance", &distance);
        // Half the level's figure is kept: 20 becomes 10, which RenderDebugInfo draws as a radius.
        m_ActivationDistance = distance * 0.5f;
        pSerializer->ReadFloat("RespawnTime", &m_Respawn.m_Time);
        pSerializer->ReadBool("RespawnEnabled", &m_Respawn.m_Enable);
        m_Respawn.m_IsDead = false;
        // A negative time stands for no death; Kill stores the engine's timestamp and Revive puts
        // this value back.
        m_Respawn.m_DeathTimestamp = -1.0f;
        const char* pMovement = pSerializer->GetEnumPointer("RoamPathMovementType");
        // Set before the checks, so a null or unknown style asserts and then goes on as Looping.
        m_RoamPathMovementType = Looping;
        if (!pMovement)
            VQASSERT(FALSE, "Null NPC roam path movement type! Need to re-export level");
        else if (std::strcmp(pMovement, "PingPong") == 0)
            m_RoamPathMovementType = PingPong;
        else if (std::strcmp(pMovement, "Looping") != 0)
            VQASSERT(FALSE, "Invalid spline movement style %s, defaulting to Looping", pMovement);
    }
    pSerializer->ReadFloat("StunnedTime", &m_StunnedTime);
    m_pPlayer = new Player;
    m_pPlayer->Init(type, m_pCommandScriptComponent);
    ResourceID roamPath;
    pSerializer->ReadResourceID("RoamPath", &roamPath);
    m_pRoamPathHandle = roamPath.IsEmpty() ? nullptr : ResourceSystem::Instance()->GetHandle(roamPath);
    m_pPlayer->SetMovementRate(0.0f);
    m_pPlayer->ResetCurrentLook(m_WorldMatrix.GetLook());
    m_Impulses = kNoImpulse;
    m_UseTraversalPlane = true;
    m_pWalkingSurface = nullptr;
    m_pLastWalkingSurface = nullptr;
    m_ProxyListener.SetCharacter(this);
}

// Builds two sphere phantoms, one at the character for entity searches and one at the ground
// offset. They aren't in a world yet: Bind adds them under the write lock. The first search radius
// comes from the bounding box and is replaced there by kEntitySearchRadius. Each object starts
// with one Havok reference, which Unbind removes.
void CharacterEntity::CreateSearchVolumes()
{
    Vector center, halfExtents;
    const float radius = GetBoundingBox(&center, &halfExtents);
    const hkUint32 filter = hkpGroupFilter::calcFilterInfo(CollisionLayer_SearchPhantoms);
    m_pEntitySearchShape = new hkpSphereShape(radius);
    m_pEntitySearchPhantom = new hkpCachingShapePhantom(m_pEntitySearchShape, Placement(m_WorldMatrix), filter);
    Matrix probe;
    Math::Multiply(&probe, m_GroundSearchOffsetMatrix, m_WorldMatrix);
    m_pGroundSearchShape = new hkpSphereShape(kGroundSearchRadius);
    m_pGroundSearchPhantom = new hkpCachingShapePhantom(m_pGroundSearchShape, Placement(probe), filter);
}

void CharacterEntity::Bind()
{
    // Here rather than in Init, which runs on a package loader thread: the overlay is the main
    // thread's, and a page added from the loader would race with the frame reading the pages.
    static bool s_PageAdded = false;
    if (!s_PageAdded)
    {
        AllocationScope heap("Debug", "CharacterEntity::Bind");
        DebugOverlay::Instance()->AddPage(kPage);
        s_PageAdded = true;
    }
    ChannelEntries(true);
    Entity::Bind();
    PhysicsBase* pBody = GetBody();
    if (pBody && pBody->GetRootWorldObject())
        pBody->GetRootWorldObject()->setName("CharacterProxy");
    SetCanTick(true);
    m_pPlayer->SetCommandInterpreter(m_pCommandScriptComponent);
    if (pBody)
        pBody->SetMass(kProxyMass);
    {
        HavokWorldScopedWriteLock lock;
        m_pEntitySearchShape->setRadius(kEntitySearchRadius);
        // Setting the transform to its own value makes the phantom work out its bounds again for
        // the new radius; changing the shape alone doesn't do that. PerformEntitySearch uses the
        // same step.
        m_pEntitySearchPhantom->setTransform(m_pEntitySearchPhantom->getTransform());
        if (hkpWorld* pWorld = lock.GetWorld())
        {
            pWorld->addPhantom(m_pEntitySearchPhantom);
            pWorld->addPhantom(m_pGroundSearchPhantom);
        }
    }
    if (IsEnabled())
    {
        // Enable returns at once when the state is unchanged. Switching off and on again forces
        // the work of enabling: starting the state machine and resetting to the placed matrix.
        Enable(false);
        Enable(true);
    }
    if (m_pPlayer->GetTruePlayerType() == PlayerHuman)
    {
        if (CameraBehaviorEntity* pCamera = CameraBehaviorEntity::GetInstance())
        {
            ResourceHandle* pSelf = GetHandle();
            pCamera->SetFocalEntity(pSelf, nullptr, "PLIB:camera");
            pSelf->Release();
            pCamera->ResetBehaviors();
            pCamera->SetCurrentBehavior("SideScrolling", 1, BlendType_None, 0.3f);
        }
        ReadStartCheckpoint();
    }
    GetChannel()->AddEventListener(EventMap<CharacterEntity>(DieSig(), this, &CharacterEntity::OnDie));
    GetResourceType()->GetChannel()->AddEventListener(
        EventMap<CharacterEntity>(PackageUnloadedSig(), this, &CharacterEntity::OnPackageUnloaded));
    if (m_pTraversalPlaneHandle && m_UseTraversalPlane)
        SnapToTraversalPlane();
    // The plane alignment changed m_WorldMatrix alone, so the bodies have to follow it here.
    SnapBodies();
    ContainerList<Component*> physics(4);
    GetComponents(PhysicsComponent::StaticType(), &physics);
    for (int i = 0; i < physics.GetSize(); ++i)
    {
        PhysicsComponent* pComponent = static_cast<PhysicsComponent*>(physics[i]);
        // Goes through the components by type instead of using m_pPhysicsComponent, so that a
        // further character proxy gets the listener too. Unbind walks them the same way to take it
        // off.
        if (pComponent->GetType() == PhysicsComponent::TypeCharacterProxy && pComponent->GetPhysicsBase())
            pComponent->GetPhysicsBase()->SetCharacterProxyListener(&m_ProxyListener);
    }
}

void CharacterEntity::ReadStartCheckpoint()
{
    RegistryHandle* pCheckpoint = Registry::Instance()->GetHandle("Startup", "Checkpoint", false);
    const char* pName = "";
    if (pCheckpoint && pCheckpoint->GetDataType() == RegistryHandle::DataType_String)
        pCheckpoint->GetValue(&pName);
    if (!pName || !pName[0])
        return;
    ResourceHandleScope scope(pName);
    // A name no loaded resource holds asserts in the cast; the character then stays where the
    // level put it rather than being reset from a null matrix.
    Entity* pEntity = GetResourceAs<Entity>(scope.GetHandle(), __FILE__, __LINE__);
    if (!pEntity)
        return;
    ResourceSystem* pSystem = ResourceSystem::Instance();
    const bool isCheckpoint = pSystem->DoesTypeExist("CheckPointEntity") &&
                              pEntity->GetResourceType()->IsTypeOf(*pSystem->GetResourceType("CheckPointEntity"));
    VQASSERT(isCheckpoint, "Start checkpoint %s is not a CheckPointEntity", pName);
    const Matrix* pMatrix = isCheckpoint ? pEntity->GetWorldMatrix() : nullptr;
    if (pMatrix)
        Reset(pMatrix, false);
}

void CharacterEntity::Unbind()
{
    // Stopped first, while the components, player and lists a state may use are still there.
    if (m_pStateMachineComponent)
        m_pStateMachineComponent->Stop();
    ContainerList<Component*> physics(4);
    GetComponents(PhysicsComponent::StaticType(), &physics);
    for (int i = 0; i < physics.GetSize(); ++i)
    {
        PhysicsComponent* pComponent = static_cast<PhysicsComponent*>(physics[i]);
        if (pComponent->GetType() == PhysicsComponent::TypeCharacterProxy && pComponent->GetPhysicsBase())
            pComponent->GetPhysicsBase()->UnsetCharacterProxyListener(&m_ProxyListener);
    }
    SetTraversalPlane(nullptr);
    SetRoamPath(nullptr);
    {
        HavokWorldScopedWriteLock lock;
        for (hkpShapePhantom** ppPhantom : {&m_pEntitySearchPhantom, &m_pGroundSearchPhantom})
        {
            if (!*ppPhantom)
                continue;
            // Taken out of its world before the reference held here is dropped; a phantom that was
            // never added has no world to leave.
            if (hkpWorld* pWorld = (*ppPhantom)->getWorld())
                pWorld->removePhantom(*ppPhantom);
            (*ppPhantom)->removeReference();
            *ppPhantom = nullptr;
        }
        for (hkpSphereShape** ppShape : {&m_pEntitySearchShape, &m_pGroundSearchShape})
        {
            if (*ppShape)
                (*ppShape)->removeReference();
            *ppShape = nullptr;
        }
    }
    delete m_pPlayer;
    // Nulled so the destructor doesn't delete it a second time and OnGetPlayer, still registered
    // at this point, hands out null.
    m_pPlayer = nullptr;
    // Both lists hold a reference per entry, which has to be released before UnInit takes the
    // entries away.
    ClearNearbyEntities();
    for (int i = 0; i < m_InTriggerList.GetSize(); ++i)
        m_InTriggerList[i]->Release();
    m_DisableCollision.UnInit();
    m_NearbyEntityList.UnInit();
    m_InTriggerList.UnInit();
    GetChannel()->RemoveEventListener(EventMap<CharacterEntity>(DieSig(), this, &CharacterEntity::OnDie));
    GetResourceType()->GetChannel()->RemoveEventListener(
        EventMap<CharacterEntity>(PackageUnloadedSig(), this, &CharacterEntity::OnPackageUnloaded));
    Entity::Unbind();
    ChannelEntries(false);
}

void CharacterEntity::ChannelEntries(bool add)
{
    Channel* pChannel = GetChannel();
    typedef MethodMap<CharacterEntity> Method;
    const PropertyMap<CharacterEntity> player(PlayerSig(), this, &CharacterEntity::OnGetPlayer);
    if (add)
        pChannel->AddGetProperty(player);
    else
        pChannel->RemoveGetProperty(player);
    for (int i = 0; i < kForwardedCount; ++i)
    {
        const Method method(ForwardedSig(i), this, &CharacterEntity::OnResend);
        if (add)
            pChannel->AddMethod(method);
        else
            pChannel->RemoveMethod(method);
    }
}

void CharacterEntity::OnGetPlayer(const ArgList& list)
{
    *static_cast<Player**>(list.GetPointer(0)) = m_pPlayer;
}

void CharacterEntity::OnResend(const ArgList& list)
{
    // Scripts call one method; the character's scripts and state machine hear the event.
    GetChannel()->SendEvent(list);
}

void CharacterEntity::OnDie(const ArgList&)
{
    Kill();
}

// The order matters for AI characters: Enable ignores a dead one, so it has to run before m_IsDead
// is set or the character would stay enabled. Killing a dead, disabled character just moves the
// timestamp on.
void CharacterEntity::Kill()
{
    Enable(false);
    m_Respawn.m_DeathTimestamp = Engine::Instance()->GetTimestamp();
    m_Respawn.m_IsDead = true;
}

// Clears the dead flag first, since Enable would otherwise turn an AI character away.
void CharacterEntity::Revive()
{
    m_Respawn.m_DeathTimestamp = -1.0f;
    m_Respawn.m_IsDead = false;
    Enable(true);
}

bool CharacterEntity::IsHumanPlayer() const
{
    return m_pPlayer && m_pPlayer->GetPlayerType() == PlayerHuman;
}

void CharacterEntity::Enable(bool on)
{
    if (on == IsEnabled())
        return;
    // Holds in both directions: a dead AI character can't be switched on or off until Revive
    // clears the flag. A human one can be enabled while still marked dead.
    if (m_Respawn.m_IsDead && !IsHumanPlayer())
        return;
    {
        AllocationScope heap(GetHeapID(), "CharacterEntity::Enable");
        if (on)
        {
            StartStateMachine(false);
            StatusPrintf(SU_Engine, SI_Info, "%s Has Been Enabled.\n", GetName());
            // Passing the current matrix picks no new place; the call aligns the character to its
            // plane, drops pending impulses and puts the bodies back at the matrix, so no earlier
            // motion is carried over.
            Reset(&m_WorldMatrix, false);
        }
        else
        {
            StatusPrintf(SU_Engine, SI_Info, "%s Has Been Disabled.\n", GetName());
            if (m_pAnimTreeComponent)
                m_pAnimTreeComponent->StopAllAnimTrees();
            if (m_pStateMachineComponent)
                m_pStateMachineComponent->Stop();
        }
    }
    Entity::Enable(on);
}

void CharacterEntity::StartStateMachine(bool force)
{
    if (m_pStateMachineComponent)
        m_pStateMachineComponent->Start(force);
}

void CharacterEntity::StopStateMachine()
{
    if (m_pStateMachineComponent)
        m_pStateMachineComponent->Stop();
    if (m_pAnimTreeComponent)
        m_pAnimTreeComponent->StopAllAnimTrees();
}

void CharacterEntity::Reset(const Matrix* pMatrix, bool restartStateMachine)
{
    if (pMatrix)
        m_WorldMatrix = *pMatrix;
    // A copy, because ResetWorldMatrix takes a reference and changes m_WorldMatrix while it still
    // reads its argument.
    const Matrix matrix = m_WorldMatrix;
    ResetWorldMatrix(matrix);
    // Set again after the alignment: ResetWorldMatrix took the look from the matrix it was given,
    // while this is the look along the plane.
    if (m_pPlayer)
        m_pPlayer->ResetCurrentLook(m_WorldMatrix.GetLook());
    if (restartStateMachine)
        StartStateMachine(true);
}

void CharacterEntity::ResetWorldMatrix(const Matrix& matrix)
{
    m_WorldMatrix = matrix;
    if (m_pModelComponent)
        m_pModelComponent->SetWorldMatrix(matrix);
    if (m_pTraversalPlaneHandle && m_UseTraversalPlane)
        SnapToTraversalPlane();
    if (m_pPlayer)
        m_pPlayer->ResetCurrentLook(matrix.GetLook());
    // Pending movement belongs to the old place and would carry the character away from the new
    // one on the next Resolve.
    m_Impulses = kNoImpulse;
    PhysicsBase* pBody = GetBody();
    if (pBody && pBody->GetRootWorldObject() && pBody->GetRootWorldObject()->getWorld())
    {
        HavokWorldScopedWriteLock lock;
        pBody->SnapRootToMatrix(m_WorldMatrix);
    }
    if (PhysicsBase* pClickTarget = GetClickTargetBody())
        pClickTarget->SnapRootToMatrix(m_WorldMatrix);
}

void CharacterEntity::SetTraversalPlane(ResourceHandle* pHandle)
{
    // The new reference first, so setting the same plane again never frees it.
    if (pHandle)
        pHandle->AddRef();
    if (m_pTraversalPlaneHandle)
        m_pTraversalPlaneHandle->Release();
    m_pTraversalPlaneHandle = pHandle;
}

void CharacterEntity::ClearTraversalPlane()
{
    SetTraversalPlane(nullptr);
}

void CharacterEntity::SetRoamPath(ResourceHandle* pHandle)
{
    if (pHandle)
        pHandle->AddRef();
    if (m_pRoamPathHandle)
        m_pRoamPathHandle->Release();
    m_pRoamPathHandle = pHandle;
}

void CharacterEntity::SnapToTraversalPlane()
{
    if (!m_pTraversalPlaneHandle)
        return;
    TraversalPlaneEntity* pPlane = GetResourceAs<TraversalPlaneEntity>(m_pTraversalPlaneHandle, __FILE__, __LINE__);
    if (!pPlane)
        return;
    // Copied so that GetAlignedMatrix doesn't write to the matrix it reads.
    const Matrix source = m_WorldMatrix;
    pPlane->GetAlignedMatrix(&m_WorldMatrix, source);
}

PhysicsBase* CharacterEntity::GetBody() const
{
    return m_pPhysicsComponent ? m_pPhysicsComponent->GetPhysicsBase() : nullptr;
}

PhysicsBase* CharacterEntity::GetClickTargetBody() const
{
    return m_pClickTargetPhysicsComponent ? m_pClickTargetPhysicsComponent->GetPhysicsBase() : nullptr;
}

// Puts both bodies where m_WorldMatrix says, under one world lock. Needed after the matrix changed
// by other means than physics, or the next step would start from the old place.
void CharacterEntity::SnapBodies()
{
    HavokWorldScopedWriteLock lock;
    if (PhysicsBase* pBody = GetBody())
        pBody->SnapRootToMatrix(m_WorldMatrix);
    if (PhysicsBase* pClickTarget = GetClickTargetBody())
        pClickTarget->SnapRootToMatrix(m_WorldMatrix);
}

// Turns the animation's movement for this frame into an impulse. The delta is in the character's
// space, so delta times world is where the animation wants it, and the impulse is the way from the
// current matrix to that one. It is a displacement per frame, not a speed. Callers have to check
// m_pAnimTreeComponent first.
void CharacterEntity::RootMotionImpulse(Impulse* pImpulse)
{
    Matrix delta, target;
    m_pAnimTreeComponent->GetDeltaMatrix(&delta);
    Math::Multiply(&target, delta, m_WorldMatrix);
    Math::CalculateImpulse(pImpulse, m_WorldMatrix, target);
}

void CharacterEntity::ApplyPose()
{
    Model* pModel = m_pModelComponent ? m_pModelComponent->GetModel() : nullptr;
    if (pModel && pModel->GetSkeleton() && m_pAnimTreeComponent)
        m_pAnimTreeComponent->ApplyPose(pModel->WriteSkeleton());
}

void CharacterEntity::Tick(float deltaSeconds)
{
    DebugOverlay* pOverlay = DebugOverlay::Instance();
    const bool pageShown = pOverlay->GetNumPages() > 0 && pOverlay->IsPageDisplayed(kPage);
    if (pageShown)
    {
        pOverlay->SetPage(kPage);
        pOverlay->PrintLine(GetName()[0] ? GetName() : GetResourceID().ToString(), kWhite);
    }
    // Drops the cached search, so the first query after this point searches afresh and later ones
    // in the same tick share it.
    m_EntitySearchValid = false;
    // Without a state machine neither the player nor the scripts get their Tick here.
    if (m_pStateMachineComponent)
    {
        if (m_pPlayer)
        {
            // Commands are read for the state the machine is in now, and before it ticks, so that
            // it can act on this tick's input.
            if (State* pState = m_pStateMachineComponent->GetCurrentState())
                m_pPlayer->InterpretCommands(m_pStateMachineComponent->GetLuaContext(), pState->GetName());
            m_pPlayer->Tick(deltaSeconds);
        }
        m_pStateMachineComponent->Tick(deltaSeconds);
        if (m_pCharacterScriptComponent)
            m_pCharacterScriptComponent->ExecuteLuaFunction("Tick", "d", static_cast<double>(deltaSeconds));
        if (m_pCommandScriptComponent)
            m_pCommandScriptComponent->ExecuteLuaFunction("Tick", "d", static_cast<double>(deltaSeconds));
    }
    Entity::Tick(deltaSeconds);
    PerformGroundSearch();
    RenderDebugInfo();
    if (pageShown)
    {
        const Vector position = m_WorldMatrix.GetTranslation();
        const Vector look = m_WorldMatrix.GetLook();
        const Vector up = m_WorldMatrix.GetUp();
        pOverlay->PrintLine(kWhite, "      Pos: %4.3f, %4.3f, %4.3f", position.GetX(), position.GetY(),
                            position.GetZ());
        pOverlay->PrintLine(kWhite, "     Look: %4.3f, %4.3f, %4.3f", look.GetX(), look.GetY(), look.GetZ());
        pOverlay->PrintLine(kWhite, "       Up: %4.3f, %4.3f, %4.3f", up.GetX(), up.GetY(), up.GetZ());
    }
}

// Finds what the character stands on by placing a sphere at the ground offset and asking what it
// penetrates. PostTick uses the result to ride platforms.
void CharacterEntity::PerformGroundSearch()
{
    if (!m_pGroundSearchPhantom)
        return;
    HavokWorldScopedWriteLock lock;
    EnvironmentBodyPairCollector& collector = EnvironmentCollector();
    collector.Reset();
    ResourceHandle* pSelf = GetHandle();
    collector.SetOwner(pSelf);
    Matrix probe;
    Math::Multiply(&probe, m_GroundSearchOffsetMatrix, m_WorldMatrix);
    m_pGroundSearchPhantom->setTransform(Placement(probe));
    // Only the first hit is used, so the order of the results decides the surface; this keeps it
    // from varying between identical runs.
    m_pGroundSearchPhantom->ensureDeterministicOrder();
    // Cleared first: with no hit, or outside a world, the character stands on nothing.
    m_pWalkingSurface = nullptr;
    if (m_pGroundSearchPhantom->getWorld())
    {
        m_pGroundSearchPhantom->getPenetrations(collector);
        if (collector.m_Found.GetSize() > 0)
            m_pWalkingSurface = collector.m_Found[0]->m_pResource;
    }
    collector.Reset();
    collector.SetOwner(nullptr);
    pSelf->Release();
}

void CharacterEntity::PostTick(float deltaSeconds)
{
    if (m_pCharacterScriptComponent)
        m_pCharacterScriptComponent->ExecuteLuaFunction("PostTick", "d", static_cast<double>(deltaSeconds));
    if (m_pCommandScriptComponent)
        m_pCommandScriptComponent->ExecuteLuaFunction("PostTick", "d", static_cast<double>(deltaSeconds));
    AllocationScope heap(GetHeapID(), "CharacterEntity::PostTick");
    // A null surface fails the cast and adds nothing. The platform's own movement joins the
    // impulses, so the character is carried along even when it stands still.
    if (MovingPlatformToyEntity* pPlatform = dynamic_cast<MovingPlatformToyEntity*>(m_pWalkingSurface))
        m_Impulses.linear += pPlatform->GetPositionDelta();
    if (IsComponentEnabled(m_pAnimTreeComponent))
        m_pAnimTreeComponent->Tick(deltaSeconds);
    if (!IsEnabled())
        return;
    PhysicsBase* pBody = GetBody();
    // A frame of no time (a time scale of 0) would make the velocity infinite: no move this frame.
    if (!IsComponentEnabled(m_pPhysicsComponent) || !pBody || !(deltaSeconds > 0.0f))
        return;
    // Kept out of m_Impulses, because Resolve adds the root motion there itself; adding it here
    // too would count it twice.
    Impulse root = kNoImpulse;
    if (m_pAnimTreeComponent)
        RootMotionImpulse(&root);
    const float inverse = 1.0f / deltaSeconds;
    Vector velocity;
    // The impulses are displacements for the frame, and the body wants a speed: 0.1 units in 0.02
    // s become 5 units per second, which an unhindered step turns back into 0.1.
    Math::Scale(&velocity, (m_Impulses + root).linear, inverse);
    HavokWorldScopedWriteLock lock;
    pBody->SetLinearVelocity(velocity);
    const hkStepInfo step(0.0f, deltaSeconds);
    ResourceHandle* pSelf = GetHandle();
    CharacterEntityProxyPointCollector startPoints(pSelf);
    CharacterEntityProxyPointCollector castPoints(pSelf);
    pBody->IntegrateWithCollectors(step, &startPoints, &castPoints);
    pSelf->Release();
}

// Settles where the character is this frame. With a body in use, physics decides the position and
// the impulses supply the turn; without one the impulses supply both. The scripts run next and,
// with a body in use, the traversal plane then aligns the matrix before it goes to the bodies, the
// model and the pose.
void CharacterEntity::Resolve()
{
    m_PreviousMatrix = m_WorldMatrix;
    if (IsComponentEnabled(m_pAnimTreeComponent))
    {
        // PostTick used the root motion for velocity only; its turn, and for a character without a
        // body its movement, is applied here.
        Impulse root;
        RootMotionImpulse(&root);
        m_Impulses += root;
    }
    PhysicsBase* pBody = GetBody();
    const bool bodyInUse = IsComponentEnabled(m_pPhysicsComponent) && pBody;
    if (bodyInUse)
    {
        pBody->GetPhysicsMatrix(&m_WorldMatrix);
        // The physics matrix already contains the linear movement, so it has to be cleared or the
        // character would move twice. The angular part stays and turns it below.
        m_Impulses.linear = kZero;
        Matrix turned;
        Math::CalculateMatrix(&turned, m_WorldMatrix, m_Impulses);
        m_WorldMatrix = turned;
    }
    else
    {
        Matrix moved;
        Math::CalculateMatrix(&moved, m_WorldMatrix, m_Impulses);
        m_WorldMatrix = moved;
    }
    m_Impulses = kNoImpulse;
    {
        HavokWorldScopedWriteLock lock;
        // A sphere needs no rotation, so just the position is passed on. The ground phantom is
        // placed in PerformGroundSearch instead.
        if (m_pEntitySearchPhantom)
            m_pEntitySearchPhantom->setTransform(Placement(Matrix(m_WorldMatrix.GetTranslation())));
    }
    if (m_pCharacterScriptComponent)
        m_pCharacterScriptComponent->ExecuteLuaFunction("Resolve", "");
    if (m_pCommandScriptComponent)
        m_pCommandScriptComponent->ExecuteLuaFunction("Resolve", "");
    if (bodyInUse && m_UseTraversalPlane)
        SnapToTraversalPlane();
    // The turn and the plane changed the matrix after physics gave it, so the bodies are brought
    // back into line before the next step.
    SnapBodies();
    if (m_pModelComponent)
        m_pModelComponent->SetWorldMatrix(m_WorldMatrix);
    if (IsComponentEnabled(m_pAnimTreeComponent))
        ApplyPose();
    m_pLastWalkingSurface = m_pWalkingSurface;
}

void CharacterEntity::PostResolve()
{
    if (m_pCharacterScriptComponent)
        m_pCharacterScriptComponent->ExecuteLuaFunction("PostResolve", "");
    if (m_pCommandScriptComponent)
        m_pCommandScriptComponent->ExecuteLuaFunction("PostResolve", "");
    if (ProcessCrushDetection(this, m_WorldMatrix.GetTranslation(), Engine::Instance()->GetDeltaSeconds()))
    {
        ResourceHandle* pSelf = GetHandle();
        GetChannel()->QueueEvent(ArgList("EnvCrushDetected", pSelf));
        pSelf->Release();
    }
}

// The return value is a radius, which CreateSearchVolumes uses for its first search sphere. The
// centre is relative to the character, as RenderDebugInfo shows by applying the world matrix to
// it.
float CharacterEntity::GetBoundingBox(Vector* pCenter, Vector* pHalfExtents)
{
    return PlacedModel::GetBoundingBox(m_pModelComponent, pCenter, pHalfExtents);
}

const char* CharacterEntity::GetLuaObjectName(const char* pWhich)
{
    LuaScriptComponent* pScript =
        pWhich && std::strcmp(pWhich, "command") == 0 ? m_pCommandScriptComponent : m_pCharacterScriptComponent;
    return pScript ? pScript->GetLuaObjectName(pWhich) : nullptr;
}

void CharacterEntity::SetStaticFriction(float friction)
{
    if (PhysicsBase* pBody = GetBody())
        pBody->SetStaticFriction(friction);
}

float CharacterEntity::GetSurfaceDamage()
{
    PhysicsBase* pBody = GetBody();
    return pBody && IsComponentEnabled(m_pPhysicsComponent) ? pBody->GetSurfaceDamage() : 0.0f;
}

// Without an animation component the character's own matrix stands in, so the output is filled in
// either way. Otherwise the bone's matrix is relative to the character and the world matrix is
// applied to it.
void CharacterEntity::GetBoneMatrix(Matrix* pMatrix, const char* pBone, const char* pAnimTree)
{
    if (!m_pAnimTreeComponent)
    {
        *pMatrix = m_WorldMatrix;
        return;
    }
    Matrix bone;
    m_pAnimTreeComponent->GetBoneMatrix(&bone, pBone, pAnimTree);
    Math::Multiply(pMatrix, bone, m_WorldMatrix);
}

bool CharacterEntity::ReadBoneMatrix(Entity* pEntity, const char* pBone, Matrix* pMatrix)
{
    // The cameras look readers up by type, walking up from the entity's own: it is one of ours.
    CharacterEntity* pCharacter = static_cast<CharacterEntity*>(pEntity);
    pCharacter->GetBoneMatrix(pMatrix, pBone, nullptr);
    // False says that no bone was read; the matrix then holds the character's own.
    return pCharacter->m_pAnimTreeComponent != nullptr;
}

void CharacterEntity::ClearNearbyEntities()
{
    // No capacity means Init hasn't run or UnInit has, so there is nothing to release.
    if (m_NearbyEntityList.GetCapacity() == 0)
        return;
    for (int i = 0; i < m_NearbyEntityList.GetSize(); ++i)
        m_NearbyEntityList[i].m_pResourceHandle->Release();
    m_NearbyEntityList.Clear();
}

// Fills the nearby list in two passes. The first asks physics for bodies close to the search
// sphere; the second goes through loaded entities of the type and adds, by centre distance, those
// the first didn't list. The entries hold a reference each, released by the next
// ClearNearbyEntities.
void CharacterEntity::PerformEntitySearch(float radius, const char* pType)
{
    // Set before the early return, so a search that can't run counts as done and gives an empty
    // list until the next Tick.
    m_EntitySearchValid = true;
    ResourceSystem* pSystem = ResourceSystem::Instance();
    ResourceType* pWanted = pSystem->GetResourceType(pType);
    ClearNearbyEntities();
    if (!pWanted || !m_pEntitySearchPhantom)
        return;
    ResourceHandle* pSelf = GetHandle();
    {
        HavokWorldScopedWriteLock lock;
        m_pEntitySearchShape->setRadius(radius);
        m_pEntitySearchPhantom->setTransform(m_pEntitySearchPhantom->getTransform());
        ClosestEntityPointCollector& collector = ClosestCollector();
        collector.Reset();
        collector.SetOwner(pSelf);
        if (m_pEntitySearchPhantom->getWorld())
            m_pEntitySearchPhantom->getClosestPoints(collector);
        for (int i = 0; i < collector.m_Found.GetSize(); ++i)
        {
            const ClosestEntityPoint& point = collector.m_Found[i];
            Resource* pResource = point.m_pResourceHandle->m_pResource;
            if (!pResource || !pResource->GetResourceType()->IsTypeOf(*pWanted))
                continue;
            // The collector's reset below drops its own handles, so the list needs a reference of
            // its own.
            point.m_pResourceHandle->AddRef();
            m_NearbyEntityList.Add(point);
        }
        collector.Reset();
        collector.SetOwner(nullptr);
    }
    // Entities without bodies the sphere could meet are found by their centres.
    ResourceHandleList& entities = TempEntityList();
    entities.Clear();
    pSystem->GetResourceList(&entities, *pWanted, true);
    const Vector position = m_WorldMatrix.GetTranslation();
    const float radiusSquared = radius * radius;
    for (int i = 0; i < entities.GetSize(); ++i)
    {
        ResourceHandle* pHandle = entities[i];
        Entity* pEntity = dynamic_cast<Entity*>(pHandle->m_pResource);
        if (!pEntity || pEntity == this || !pEntity->GetWorldMatrix())
            continue;
        bool listed = false;
        // Entities found by physics are already listed; comparing handles keeps them from
        // appearing twice with a second distance.
        for (int j = 0; j < m_NearbyEntityList.GetSize() && !listed; ++j)
            listed = m_NearbyEntityList[j].m_pResourceHandle == pHandle;
        if (listed)
            continue;
        const Vector there = pEntity->GetWorldMatrix()->GetTranslation();
        Vector delta;
        Math::Subtract(&delta, position, there);
        if (IsNear(delta, 0.001f))
            continue;
        const float distanceSquared = Math::MagnitudeSquared(delta);
        // The limit is exclusive and compared as squares, which spares a root for those left out:
        // with a radius of 5, a centre exactly 5 away (25 >= 25) is skipped.
        if (distanceSquared >= radiusSquared)
            continue;
        ClosestEntityPoint point;
        point.m_pResourceHandle = pHandle;
        point.m_Position = there;
        Math::Normalize(&point.m_Normal, delta);
        point.m_Distance = Math::Sqrt(distanceSquared);
        pHandle->AddRef();
        m_NearbyEntityList.Add(point);
    }
    entities.Clear();
    pSelf->Release();
}

// Searches at most once per tick. A later call gets the same list whatever radius or type it
// passes, and FindNearbyEntity shares it. The reference is to the member list, which the next
// search overwrites.
const ContainerList<ClosestEntityPoint>& CharacterEntity::FindNearbyEntities(float radius, float, const char* pType,
                                                                             bool, bool)
{
    if (!m_EntitySearchValid)
        PerformEntitySearch(radius, pType);
    return m_NearbyEntityList;
}

// Picks the closest listed entity that passes the state, type, distance and view tests. Distance
// and view are measured in the character's own space with height taken out, so an entity well
// above or below counts by its distance over the ground. Gives null when none passes.
ResourceHandle* CharacterEntity::FindNearbyEntity(float radius, float viewAngle, const char* pType, bool includeEnabled,
                                                  bool includeDisabled)
{
    if (!m_EntitySearchValid)
        PerformEntitySearch(radius, pType);
    Matrix inverse;
    Math::Inverse(&inverse, m_WorldMatrix);
    Vector reference, halfExtents;
    GetBoundingBox(&reference, &halfExtents);
    reference.SetY(0.0f);
    // The view is split evenly to both sides of forward: 90 degrees allow 45 either way.
    const float halfAngle = Math::DegreesToRadians(viewAngle * 0.5f);
    // "Entity" takes any type; other names must equal the entity's own type name, so a derived
    // type doesn't match.
    const bool anyType = std::strcmp(pType, "Entity") == 0;
    ResourceHandle* pBest = nullptr;
    float bestSquared = 0.0f;
    for (int i = 0; i < m_NearbyEntityList.GetSize(); ++i)
    {
        const ClosestEntityPoint& entry = m_NearbyEntityList[i];
        Entity* pEntity = dynamic_cast<Entity*>(entry.m_pResourceHandle->m_pResource);
        if (!pEntity)
            continue;
        const bool enabled = pEntity->IsEnabled();
        if ((enabled && !includeEnabled) || (!enabled && !includeDisabled))
            continue;
        if (!anyType && std::strcmp(pEntity->GetResourceType()->ToString(), pType) != 0)
            continue;
        Vector local, delta;
        Math::Transform(&local, entry.m_Position, inverse);
        local.SetY(0.0f);
        Math::Subtract(&delta, local, reference);
        const float distanceSquared = Math::MagnitudeSquared(delta);
        if (distanceSquared > radius * radius)
            continue;
        // An entity right on the reference point has no direction and counts as straight ahead.
        float c = 1.0f;
        if (distanceSquared > 0.0f)
        {
            Vector direction;
            Math::Normalize(&direction, delta);
            // Forward is +Z here, so the unit direction's Z is the cosine of the angle to it.
            c = direction.GetZ();
        }
        // A half angle of up to 90 degrees can't reach behind the character, so a negative cosine
        // is out without an arc cosine.
        if (viewAngle <= 180.0f && c < 0.0f)
            continue;
        // Rounding can push the cosine just past 1, where the arc cosine isn't a number. With a 90
        // degree view, a cosine of 0.8 gives about 37 degrees and passes, while 0.6 gives about 53
        // and doesn't.
        const float angle = Math::ACos(Math::Clamp(c, -1.0f, 1.0f));
        // A full circle takes every direction: straight behind, acos gives a float pi just above
        // the half angle's.
        if (viewAngle < 360.0f && !(angle >= 0.0f && angle <= halfAngle))
            continue;
        // At equal distances the later entry wins.
        if (!pBest || distanceSquared <= bestSquared)
        {
            pBest = entry.m_pResourceHandle;
            bestSquared = distanceSquared;
        }
    }
    if (pBest && DebugSwitch("RenderNearbyEntities"))
    {
        if (Entity* pEntity = dynamic_cast<Entity*>(pBest->m_pResource))
            pEntity->DrawBoundingBoxes();
    }
    // The handle comes without a reference of its own; the nearby list's entry holds it. A caller
    // that keeps it beyond the next search has to add one.
    return pBest;
}

// Lets go of entities that were unloaded, which shows as a handle without a resource. The loops
// run backwards because a removal moves later entries down and would make a forward loop skip one.
void CharacterEntity::OnPackageUnloaded(const ArgList&)
{
    for (int i = m_NearbyEntityList.GetSize() - 1; i >= 0; --i)
    {
        ResourceHandle* pHandle = m_NearbyEntityList[i].m_pResourceHandle;
        if (pHandle->m_pResource)
            continue;
        m_NearbyEntityList.RemoveSorted(i);
        pHandle->Release();
    }
    for (int i = m_InTriggerList.GetSize() - 1; i >= 0; --i)
    {
        ResourceHandle* pHandle = m_InTriggerList[i];
        if (pHandle->m_pResource)
            continue;
        m_InTriggerList.RemoveSorted(i);
        pHandle->Release();
    }
}

void CharacterEntity::RenderDebugInfo()
{
    const bool matrix = DebugSwitch("RenderCharacterMatrix");
    const bool skeleton = DebugSwitch("RenderSkeleton");
    const bool box = DebugSwitch("RenderBoundingBox");
    const bool activation = DebugSwitch("RenderActivationDistance");
    const bool nearby = DebugSwitch("RenderNearbyEntities");
    const bool ground = DebugSwitch("RenderGroundSearchNode");
    if (!matrix && !skeleton && !box && !activation && !nearby && !ground)
        return;
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    Vector center, halfExtents;
    GetBoundingBox(&center, &halfExtents);
    const Vector position = m_WorldMatrix.GetTranslation();
    if (matrix)
    {
        Matrix at = m_WorldMatrix;
        Vector offset;
        // The box centre is in the character's space: it is turned and then added to the position,
        // so the axes appear in the middle of the box instead of at the character's origin.
        Math::Rotate(&offset, center, m_WorldMatrix);
        at.SetTranslation(position + offset);
        pGraphics->RenderMatrix(&at, 8.0f, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu);
    }
    if (skeleton && m_pAnimTreeComponent)
        m_pAnimTreeComponent->RenderSkeleton(m_WorldMatrix, 0.15f);
    if (box)
    {
        pGraphics->SetColor(kWhite);
        pGraphics->RenderBox(center, halfExtents, &m_WorldMatrix);
    }
    if (activation)
        pGraphics->RenderSphere(position, m_ActivationDistance, 8);
    if (nearby && m_NearbyEntityList.GetCapacity() > 0)
    {
        for (int i = 0; i < m_NearbyEntityList.GetSize(); ++i)
            pGraphics->RenderMarker(m_NearbyEntityList[i].m_Position, 0.25f);
    }
    if (ground)
    {
        Matrix probe;
        // Same product as in PerformGroundSearch, so the sphere shows where the search looks.
        Math::Multiply(&probe, m_GroundSearchOffsetMatrix, m_WorldMatrix);
        pGraphics->RenderSphere(probe.GetTranslation(), kGroundSearchRadius, 8);
    }
}
