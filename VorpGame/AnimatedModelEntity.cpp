/*
 * Keeps one world matrix for a model posed by anim trees and copies it to the model, while the
 * physics body is sent after it. Each PostTick ticks the anim-tree component and gives the body a
 * target or velocities; Resolve then commits the same root motion and impulses to m_WorldMatrix
 * and clears the impulses, so PostTick has to run before Resolve within a frame. Play, the channel
 * handlers and Bind go through the same helpers, which is why a newly started tree has a pose at
 * once. The model and physics components may be missing, and most methods then skip their part.
 */
#include "VorpGame/AnimatedModelEntity.h"

#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "VorpGame/PlacedModel.h"

#include <cstdio>
#include <cstring>

Resource::DefaultSerializer<AnimatedModelEntity>
    AnimatedModelEntity::s_Serializer("QN.Data.Level.AnimatedModelEntityData");

VQ_DEFINE_RESOURCE_TYPE(AnimatedModelEntity, "AnimatedModelEntity", "Entity", &AnimatedModelEntity::s_Serializer)

namespace
{
const Vector kZero(0.0f, 0.0f, 0.0f, 0.0f);
// Built from kZero, so it must stay below it: objects of one file are initialised in the order
// they are written.
const Impulse kNoImpulse(kZero, kZero);

/// The model's asset id; empty without one.
ResourceID ModelId(Model* pModel)
{
    ResourceHandle* pHandle = pModel ? pModel->GetModelResourceHandle() : nullptr;
    return pHandle ? pHandle->GetResourceID() : ResourceID::m_Empty;
}

/// A debug switch under `AnimatedModelEntity`, false unless a registry file sets it. Looked up when
/// drawn rather than declared as a static value: nothing is added to the registry at start-up.
bool DebugSwitch(const char* pValue)
{
    RegistryHandle* pHandle = Registry::Instance()->GetHandle("AnimatedModelEntity", pValue, false);
    bool on = false;
    // A value of another type is not read, so the switch then stays off.
    if (pHandle && pHandle->GetDataType() == RegistryHandle::DataType_Bool)
        pHandle->GetValue(&on);
    return on;
}

// In this signature and the four below, position 0 is a resource handle that no handler here
// reads. The handlers take their own arguments from position 1 on, so changing a signature means
// changing the indices in its handler too.
ArgSig PlaySig()
{
    return ArgSig("Play", typeid(ResourceHandle*));
}

ArgSig StopSig()
{
    return ArgSig("Stop", typeid(ResourceHandle*));
}

ArgSig PlayAnimtreeSig()
{
    return ArgSig("PlayAnimtree", typeid(ResourceHandle*), typeid(ResourceHandle*));
}

ArgSig PlayAnimtree2Sig()
{
    return ArgSig("PlayAnimtree2", typeid(ResourceHandle*), typeid(ResourceHandle*), typeid(ResourceHandle*));
}

// The integer is read from position 1 and the material from position 2 in OnSwapMaterial.
ArgSig SwapMaterialSig()
{
    return ArgSig("SwapMaterial", typeid(ResourceHandle*), typeid(int), typeid(ResourceHandle*));
}
} // namespace

AnimatedModelEntity::AnimatedModelEntity()
    : m_Impulses(kNoImpulse), m_WorldMatrix(Math::IdentityMatrix), m_pAnimTreeHandle(nullptr),
      m_pModelComponent(nullptr), m_pPhysicsComponent(nullptr), m_pAnimTreeComponent(nullptr),
      m_SpawnCollisionEvents(false), m_BeginAnimated(false), m_PhysicsBone{}, m_AnimTreeName{}
{
}

AnimatedModelEntity::~AnimatedModelEntity() {}

void AnimatedModelEntity::Init(ObjectSerializer* pSerializer)
{
    {
        // The block ends the scope before this class reads its own fields, so only the entity part
        // is read under Entity's namespace.
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    m_pAnimTreeHandle = nullptr;
    m_SpawnCollisionEvents = true;
    m_BeginAnimated = false;
    m_PhysicsBone[0] = '\0';
    m_AnimTreeName[0] = '\0';
    // A component that is absent, or of another type than its name suggests, becomes null here;
    // this is why later methods test these pointers before use.
    m_pPhysicsComponent = dynamic_cast<PhysicsComponent*>(GetComponent("PhysicsComponent"));
    m_pModelComponent = dynamic_cast<ModelComponent*>(GetComponent("ModelComponent"));
    m_pAnimTreeComponent = dynamic_cast<AnimTreeComponent*>(GetComponent("AnimTreeComponent"));
    VQASSERT(m_pAnimTreeComponent, "Your scene file is out of date, please reexport the level");
    pSerializer->ReadBool("BeginAnimated", &m_BeginAnimated);
    pSerializer->ReadString("PhysicsBone", m_PhysicsBone, sizeof(m_PhysicsBone));
    pSerializer->ReadResourceHandle("AnimTreeAsset", &m_pAnimTreeHandle, true);
    m_WorldMatrix = Math::IdentityMatrix;
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    PlaceModel();
    m_Impulses = kNoImpulse;
}

void AnimatedModelEntity::Uninit()
{
    // Pairs with the reference taken in Init or by a later Play; clearing the pointer keeps a
    // second Uninit from releasing it twice.
    if (m_pAnimTreeHandle)
        m_pAnimTreeHandle->Release();
    m_pAnimTreeHandle = nullptr;
    Entity::Uninit();
}

void AnimatedModelEntity::Bind()
{
    Model* pModel = m_pModelComponent ? m_pModelComponent->GetModel() : nullptr;
    // Before the components bind: the anim-tree component then keeps this model.
    if (m_pAnimTreeComponent && pModel)
        m_pAnimTreeComponent->SetModelAsset(pModel->GetModelResourceHandle());
    Entity::Bind();
    // The model makes its skeleton as it binds.
    VQASSERT(pModel && pModel->GetSkeleton(),
             "AnimatedModelEntity::Bind - model '%s' in entity '%s' does not have a valid skeleton - can't be used "
             "as an animated model.",
             ModelId(pModel).ToString(), GetName());
    SetCanTick(true);
    ChannelMethods(true);

    // The name is worked out even when nothing starts now, because StartAnimTree and the bone
    // lookups identify the tree by this name and not by its handle.
    PlacedModel::TreeNameOf(m_pAnimTreeHandle, m_AnimTreeName);
    if (m_BeginAnimated && m_pAnimTreeHandle && m_pAnimTreeComponent)
    {
        m_pAnimTreeComponent->StartAnimTree(m_AnimTreeName, 1, 0.0f);
        // A tick of zero seconds lets the new tree produce its pose without moving time on;
        // ApplyPose then has something to copy to the skeleton.
        m_pAnimTreeComponent->Tick(0.0f);
        ApplyPose();
    }
    PlaceModel();
    // Comes after the pose, since with a physics bone the body's target is read from the animated
    // bone.
    UpdatePhysicsPose(0.0f);
}

void AnimatedModelEntity::Unbind()
{
    Entity::Unbind();
    ChannelMethods(false);
}

// Adds or removes the same table, so that each method added in Bind has an equal entry to remove
// in Unbind. A new handler needs just one more row. An entity without a channel is left alone.
void AnimatedModelEntity::ChannelMethods(bool add)
{
    Channel* pChannel = GetChannel();
    if (!pChannel)
        return;
    typedef MethodMap<AnimatedModelEntity> Map;
    const Map methods[] = {
        Map(PlaySig(), this, &AnimatedModelEntity::OnPlay),
        Map(StopSig(), this, &AnimatedModelEntity::OnStop),
        Map(PlayAnimtreeSig(), this, &AnimatedModelEntity::OnPlayAnimtree),
        Map(PlayAnimtree2Sig(), this, &AnimatedModelEntity::OnPlayAnimtree2),
        Map(SwapMaterialSig(), this, &AnimatedModelEntity::OnSwapMaterial),
    };
    for (const Map& method : methods)
    {
        if (add)
            pChannel->AddMethod(method);
        else
            pChannel->RemoveMethod(method);
    }
}

PhysicsBase* AnimatedModelEntity::GetBody() const
{
    return m_pPhysicsComponent ? m_pPhysicsComponent->GetPhysicsBase() : nullptr;
}

// Writes the model out even when the answer is false; Play uses it to name the model in its
// assert, and it may be null then.
bool AnimatedModelEntity::HasSkeleton(Model** ppModel)
{
    *ppModel = m_pModelComponent ? m_pModelComponent->GetModel() : nullptr;
    return *ppModel && (*ppModel)->GetSkeleton();
}

bool AnimatedModelEntity::IsAnimTreePlaying()
{
    return m_pAnimTreeComponent && m_pAnimTreeComponent->IsAnimTreePlaying();
}

void AnimatedModelEntity::Play(ResourceHandle* pTree, float blendOutTime)
{
    Model* pModel = nullptr;
    if (!HasSkeleton(&pModel))
    {
        VQASSERT(FALSE, "Play():  AnimatedModelEntity %s has model %s which does not have a skeleton.", GetName(),
                 ModelId(pModel).ToString());
        // Leaves before ReplaceTree, so the current tree, its handle and its name stay as they
        // were.
        return;
    }
    PlacedModel::ReplaceTree(m_pAnimTreeComponent, &m_pAnimTreeHandle, m_AnimTreeName, pTree, blendOutTime);
    // Runs the PostTick work with no time passed, so the body takes up the new tree now and not at
    // the next frame.
    PostTickHelper(0.0f);
}

void AnimatedModelEntity::Play(const char* pTreeId, float blendOutTime)
{
    // This handle lasts until the end of the call; the entity goes on using the tree through its
    // own reference in m_pAnimTreeHandle.
    ResourceHandleScope tree{ResourceID(pTreeId)};
    Play(tree.GetHandle(), blendOutTime);
}

// The handle and the name are kept, so the channel method "Play" can start the same tree again.
// For this reason a non-empty m_AnimTreeName does not mean that a tree is playing, and readers
// have to ask the component as well.
void AnimatedModelEntity::Stop()
{
    if (m_pAnimTreeComponent)
        m_pAnimTreeComponent->StopAllAnimTrees();
}

void AnimatedModelEntity::Tick(float)
{
    const bool renderMatrix = DebugSwitch("RenderMatrix");
    const bool renderSkeleton = DebugSwitch("RenderSkeleton");
    const bool renderBox = DebugSwitch("RenderBoundingBox");
    // With every switch off, the usual case, the bounding box is not computed.
    if (!renderMatrix && !renderSkeleton && !renderBox)
        return;
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    if (renderMatrix)
        pGraphics->RenderMatrix(&m_WorldMatrix, 8.0f, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu);
    Vector center, halfExtents;
    // Needed for the skeleton view too: its size argument follows the model, so a radius of 2
    // gives 0.15 * 2 = 0.3.
    const float radius = GetBoundingBox(&center, &halfExtents);
    if (renderSkeleton && m_pAnimTreeComponent)
        m_pAnimTreeComponent->RenderSkeleton(m_WorldMatrix, 0.15f * radius);
    if (renderBox)
    {
        pGraphics->SetColor(0xFFFFFFFFu);
        pGraphics->RenderBox(center, halfExtents, &m_WorldMatrix);
    }
}

void AnimatedModelEntity::PostTick(float deltaSeconds)
{
    PostTickHelper(deltaSeconds);
}

// The caller must have checked m_pAnimTreeComponent, as UpdatePhysicsPose does. A null tree name
// asks for the bone outside any tree.
void AnimatedModelEntity::GetPhysicsBoneMatrix(Matrix* pMatrix)
{
    const bool inTree = m_AnimTreeName[0] && m_pAnimTreeComponent->IsAnimTreePlaying();
    m_pAnimTreeComponent->GetBoneMatrix(pMatrix, m_PhysicsBone, inTree ? m_AnimTreeName : nullptr);
}

void AnimatedModelEntity::PostTickHelper(float deltaSeconds)
{
    if (!m_pAnimTreeComponent)
        return;
    // Ticked before the tests below, so animation goes on for a disabled entity and for one
    // without a body; Resolve still needs this tick's delta.
    m_pAnimTreeComponent->Tick(deltaSeconds);
    if (!IsEnabled())
        return;
    PhysicsBase* pBody = GetBody();
    if (!pBody)
        return;
    if (!m_pAnimTreeComponent->IsAnimTreePlaying())
    {
        // No tree gives a target here, so the body is moved by velocity alone. The impulses are
        // read but not cleared, because Resolve has yet to add them to the world matrix.
        PlacedModel::SetVelocities(pBody, m_Impulses.linear, m_Impulses.angular);
        return;
    }
    if (!pBody->GetKeyframedMotion())
        return;
    Matrix delta, target;
    m_pAnimTreeComponent->GetDeltaMatrix(&delta);
    // The target is built in a local and m_WorldMatrix stays untouched. Resolve applies the same
    // delta to the same matrix later; storing the result here would count the root motion twice.
    Math::Multiply(&target, delta, m_WorldMatrix);
    if (m_PhysicsBone[0])
    {
        Matrix bone, atBone;
        m_pAnimTreeComponent->GetBoneMatrix(&bone, m_PhysicsBone, m_AnimTreeName);
        // The bone matrix is relative to the entity, so it goes on the left and the moved entity
        // on the right, giving the bone's place in the world after this step.
        Math::Multiply(&atBone, bone, target);
        target = atBone;
    }
    if (!PlacedModel::IsZero(m_Impulses))
    {
        Matrix moved;
        PlacedModel::AddImpulses(&moved, m_WorldMatrix, target, m_Impulses);
        target = moved;
    }
    pBody->ApplyKeyFramedMotion(target, deltaSeconds);
}

void AnimatedModelEntity::Resolve()
{
    // Starting from the present matrix means that with no tree and no impulses the entity stays
    // where it is.
    Matrix next = m_WorldMatrix;
    if (IsAnimTreePlaying())
    {
        ApplyPose();
        Matrix delta;
        m_pAnimTreeComponent->GetDeltaMatrix(&delta);
        // The delta is in the entity's own space, hence on the left. With an unrotated entity at x
        // = 10 and a delta of 0.5 along x, next is at x = 10.5; if the entity is turned, the step
        // turns with it.
        Math::Multiply(&next, delta, m_WorldMatrix);
    }
    if (!PlacedModel::IsZero(m_Impulses))
    {
        Matrix moved;
        PlacedModel::AddImpulses(&moved, m_WorldMatrix, next, m_Impulses);
        next = moved;
    }
    m_WorldMatrix = next;
    PlaceModel();
    // Cleared last, as both PostTick and the block above read them. Impulses added from here on
    // belong to the next frame.
    m_Impulses = kNoImpulse;
}

void AnimatedModelEntity::AddImpulse(const Impulse& impulse)
{
    m_Impulses += impulse;
}

// Pending impulses survive the jump and are still applied by the next Resolve, now from the new
// place.
void AnimatedModelEntity::ResetWorldMatrix(const Matrix& matrix)
{
    m_WorldMatrix = matrix;
    PlaceModel();
    UpdatePhysicsPose(Engine::Instance()->GetDeltaSeconds());
}

void AnimatedModelEntity::UpdatePhysicsPose(float)
{
    PhysicsBase* pBody = GetBody();
    if (!pBody)
        return;
    Matrix target = m_WorldMatrix;
    if (m_PhysicsBone[0] && m_pAnimTreeComponent)
    {
        Matrix bone;
        GetPhysicsBoneMatrix(&bone);
        // Same order as in PostTickHelper: bone first, then entity, but with the present world
        // matrix instead of the root-motion target.
        Math::Multiply(&target, bone, m_WorldMatrix);
    }
    PlacedModel::SnapAndStop(pBody, target);
}

float AnimatedModelEntity::GetBoundingBox(Vector* pCenter, Vector* pHalfExtents)
{
    return PlacedModel::GetBoundingBox(m_pModelComponent, pCenter, pHalfExtents);
}

void AnimatedModelEntity::GetRenderables(ContainerList<Renderable*>* pList)
{
    PlacedModel::GetRenderables(m_pModelComponent, pList);
}

void AnimatedModelEntity::ApplyPose()
{
    Model* pModel = nullptr;
    if (HasSkeleton(&pModel) && m_pAnimTreeComponent)
        m_pAnimTreeComponent->ApplyPose(pModel->WriteSkeleton());
}

// m_WorldMatrix is the master and the model holds a copy, so this has to follow every change of
// the matrix, as it does in Init, Resolve and ResetWorldMatrix.
void AnimatedModelEntity::PlaceModel()
{
    if (m_pModelComponent)
        m_pModelComponent->SetWorldMatrix(m_WorldMatrix);
}

bool AnimatedModelEntity::GetBoneMatrix(Matrix* pMatrix, const char* pBone)
{
    if (!m_pAnimTreeComponent)
    {
        *pMatrix = m_WorldMatrix;
        return false;
    }
    // Asks about the current tree by name, so while only some other tree plays the bone is read
    // outside any tree.
    const bool inTree = m_AnimTreeName[0] && m_pAnimTreeComponent->IsAnimTreePlaying(m_AnimTreeName);
    Matrix bone;
    m_pAnimTreeComponent->GetBoneMatrix(&bone, pBone, inTree ? m_AnimTreeName : nullptr);
    Math::Multiply(pMatrix, bone, m_WorldMatrix);
    return true;
}

void AnimatedModelEntity::SetBoneMatrix(Matrix& boneWorldMatrix, const char* pBone, bool propagate)
{
    if (m_pAnimTreeComponent)
        m_pAnimTreeComponent->SetBoneMatrixNoAnimtree(boneWorldMatrix, pBone, propagate);
}

void AnimatedModelEntity::SetBonePosition(Matrix& boneWorldMatrix, const char* pBone, bool propagate)
{
    if (m_pAnimTreeComponent)
        m_pAnimTreeComponent->SetBonePositionNoAnimtree(boneWorldMatrix, pBone, propagate);
}

void AnimatedModelEntity::SyncSetBoneMatrix()
{
    if (!m_pAnimTreeComponent)
        return;
    m_pAnimTreeComponent->SyncSetBoneMatrix();
    // The bones set by hand live in the anim-tree component until this copies the pose to the
    // model's skeleton; the reverse order would show the old pose.
    ApplyPose();
}

bool AnimatedModelEntity::ReadBoneMatrix(Entity* pEntity, const char* pBone, Matrix* pMatrix)
{
    // The cameras look readers up by type, walking up from the entity's own: it is one of ours.
    return static_cast<AnimatedModelEntity*>(pEntity)->GetBoneMatrix(pMatrix, pBone);
}

void AnimatedModelEntity::OnPlay(const ArgList&)
{
    Play(m_pAnimTreeHandle, 0.0f);
}

void AnimatedModelEntity::OnStop(const ArgList&)
{
    Stop();
}

void AnimatedModelEntity::OnPlayAnimtree(const ArgList& list)
{
    Play(list.GetResourceHandle(1), 0.0f);
}

void AnimatedModelEntity::OnPlayAnimtree2(const ArgList& list)
{
    ResourceHandle* pTree = list.GetResourceHandle(1);
    ResourceHandle* pHandle = list.GetResourceHandle(2);
    VQASSERT(NULL != pTree, "AnimatedModelEntity::OnPlayAnimtree2 - Animtree is NULL");
    VQASSERT(NULL != pHandle, "AnimatedModelEntity::OnPlayAnimtree2 - Handle is NULL");
    if (pHandle)
    {
        if (Entity* pOther = GetResourceAs<Entity>(pHandle, __FILE__, __LINE__))
        {
            // Starts as this entity's own matrix, so if the other entity writes nothing the reset
            // leaves this one in place.
            Matrix there = m_WorldMatrix;
            pOther->GetWorldMatrix(&there);
            ResetWorldMatrix(there);
        }
    }
    // Played after the move, so that the root motion starts from the other entity's place.
    if (pTree)
        Play(pTree, 0.0f);
}

void AnimatedModelEntity::OnSwapMaterial(const ArgList& list)
{
    ResourceHandle* pMaterial = list.GetResourceHandle(2);
    VQASSERT(pMaterial && pMaterial->m_pResource, "Material %s not found in the database",
             pMaterial ? pMaterial->GetResourceID().ToString() : "(null)");
    if (Model* pModel = m_pModelComponent ? m_pModelComponent->GetModel() : nullptr)
        pModel->SetMaterialResourceHandle(list.GetInt(1), pMaterial);
}

void AnimatedModelEntity::FireCollisionDetectedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                                     hkpContactPointConfirmedEvent* pEvent, int bodyIndex,
                                                     int otherBodyIndex, Vector normal, float distance)
{
    if (m_SpawnCollisionEvents)
        PlacedModel::QueueCollisionDetected(this, pOther, pOtherComponent, pEvent, bodyIndex, otherBodyIndex, normal);
}
