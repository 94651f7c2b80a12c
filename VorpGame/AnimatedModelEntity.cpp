#include "VorpGame/AnimatedModelEntity.h"

#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"

#include <cstdio>
#include <cstring>

Resource::DefaultSerializer<AnimatedModelEntity>
    AnimatedModelEntity::s_Serializer("QN.Data.Level.AnimatedModelEntityData");

VQ_DEFINE_RESOURCE_TYPE(AnimatedModelEntity, "AnimatedModelEntity", "Entity", &AnimatedModelEntity::s_Serializer)

namespace
{
/// The model's asset id; empty without one.
ResourceID ModelId(Model* pModel)
{
    ResourceHandle* pHandle = pModel ? pModel->GetModelResourceHandle() : nullptr;
    return pHandle ? pHandle->GetResourceID() : ResourceID::m_Empty;
}
} // namespace

AnimatedModelEntity::AnimatedModelEntity()
    : m_WorldMatrix(Math::IdentityMatrix), m_pAnimTreeHandle(nullptr), m_pModelComponent(nullptr),
      m_pAnimTreeComponent(nullptr), m_BeginAnimated(false), m_AnimTreeName{}
{
}

AnimatedModelEntity::~AnimatedModelEntity() {}

void AnimatedModelEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    m_pAnimTreeHandle = nullptr;
    m_BeginAnimated = false;
    m_AnimTreeName[0] = '\0';
    m_pModelComponent = dynamic_cast<ModelComponent*>(GetComponent("ModelComponent"));
    m_pAnimTreeComponent = dynamic_cast<AnimTreeComponent*>(GetComponent("AnimTreeComponent"));
    VQASSERT(m_pAnimTreeComponent, "Your scene file is out of date, please reexport the level");
    pSerializer->ReadBool("BeginAnimated", &m_BeginAnimated);
    pSerializer->ReadResourceHandle("AnimTreeAsset", &m_pAnimTreeHandle, true);
    m_WorldMatrix = Math::IdentityMatrix;
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    PlaceModel();
}

void AnimatedModelEntity::Uninit()
{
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

    m_AnimTreeName[0] = '\0';
    if (m_pAnimTreeHandle)
    {
        // At most 36 characters of the id are kept.
        const ResourceID id = m_pAnimTreeHandle->GetResourceID();
        std::snprintf(m_AnimTreeName, sizeof(m_AnimTreeName), "%s", id.ToString());
        if (char* pDot = std::strrchr(m_AnimTreeName, '.'))
            *pDot = '\0';
    }
    if (m_BeginAnimated && m_pAnimTreeHandle && m_pAnimTreeComponent)
    {
        m_pAnimTreeComponent->StartAnimTree(m_AnimTreeName, 1, 0.0f);
        m_pAnimTreeComponent->Tick(0.0f);
        ApplyPose();
    }
    PlaceModel();
}

void AnimatedModelEntity::PostTick(float deltaSeconds)
{
    if (m_pAnimTreeComponent)
        m_pAnimTreeComponent->Tick(deltaSeconds);
}

void AnimatedModelEntity::Resolve()
{
    if (m_pAnimTreeComponent && m_pAnimTreeComponent->IsAnimTreePlaying())
    {
        ApplyPose();
        Matrix delta;
        m_pAnimTreeComponent->GetDeltaMatrix(&delta);
        Matrix next;
        Math::Multiply(&next, delta, m_WorldMatrix);
        m_WorldMatrix = next;
    }
    PlaceModel();
}

void AnimatedModelEntity::ResetWorldMatrix(const Matrix& matrix)
{
    m_WorldMatrix = matrix;
    PlaceModel();
}

void AnimatedModelEntity::ApplyPose()
{
    Model* pModel = m_pModelComponent ? m_pModelComponent->GetModel() : nullptr;
    if (pModel && pModel->GetSkeleton() && m_pAnimTreeComponent)
        m_pAnimTreeComponent->ApplyPose(pModel->WriteSkeleton());
}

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
    const bool inTree = m_AnimTreeName[0] && m_pAnimTreeComponent->IsAnimTreePlaying(m_AnimTreeName);
    Matrix bone;
    m_pAnimTreeComponent->GetBoneMatrix(&bone, pBone, inTree ? m_AnimTreeName : nullptr);
    Math::Multiply(pMatrix, bone, m_WorldMatrix);
    return true;
}

bool AnimatedModelEntity::ReadBoneMatrix(Entity* pEntity, const char* pBone, Matrix* pMatrix)
{
    // The cameras look readers up by type, walking up from the entity's own: it is one of ours.
    return static_cast<AnimatedModelEntity*>(pEntity)->GetBoneMatrix(pMatrix, pBone);
}
