/*
 * Helpers that keep no state of their own: the caller passes in the body, component, handle or
 * buffer, and results go back through its pointers. The body functions each hold the Havok world's
 * write lock for the whole of their change. The anim tree functions work on a handle and a name
 * that the caller stores as a pair, and ReplaceTree is what keeps the two in step. Missing
 * components, models and handles give empty or zero results, but the body functions need a real
 * body.
 */
#include "VorpGame/PlacedModel.h"

#include "Platform/Havok/Physics/hkpCollisionListener.h"
#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Input/Player.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "VorpGame/CharacterEntity.h"

#include <cstdio>
#include <cstring>

namespace
{
bool IsZeroVector(const Vector& v)
{
    return v.vector.x == 0.0f && v.vector.y == 0.0f && v.vector.z == 0.0f;
}
} // namespace

bool PlacedModel::IsZero(const Impulse& impulse)
{
    return IsZeroVector(impulse.linear) && IsZeroVector(impulse.angular);
}

void PlacedModel::AddImpulses(Matrix* pOut, const Matrix& world, const Matrix& target, const Impulse& impulses)
{
    Impulse toTarget;
    Math::CalculateImpulse(&toTarget, world, target);
    // The two impulses are summed before the matrix is built, so both act from `world` and neither
    // is applied on top of the other. With `target` 2 units along x and an extra linear impulse of
    // 1 along x, the result lies 3 units along x.
    Math::CalculateMatrix(pOut, world, toTarget + impulses);
}

void PlacedModel::TreeNameOf(ResourceHandle* pTree, char* pName)
{
    pName[0] = '\0';
    if (!pTree)
        return;
    const ResourceID id = pTree->GetResourceID();
    // The text is cut to 36 characters before the dot is looked for, so a dot further along is not
    // seen. "door.open.tree" becomes "door.open", and an id without a dot is kept whole.
    std::snprintf(pName, 37, "%s", id.ToString());
    if (char* pDot = std::strrchr(pName, '.'))
        *pDot = '\0';
}

void PlacedModel::ReplaceTree(AnimTreeComponent* pTrees, ResourceHandle** ppCurrent, char* pName, ResourceHandle* pTree,
                              float blendOutTime)
{
    // `pName` still holds the old tree's name here, so the stop has to come before TreeNameOf
    // overwrites it. An empty name means nothing was playing.
    if (pName[0] && pTrees)
        pTrees->StopAnimTree(pName, -1.0f, false);
    if (pTree)
        pTree->AddRef();
    if (*ppCurrent)
        (*ppCurrent)->Release();
    *ppCurrent = pTree;
    TreeNameOf(pTree, pName);
    if (pName[0] && pTrees)
        pTrees->StartAnimTree(pName, 1, blendOutTime);
}

bool PlacedModel::IsHumanCharacter(ResourceHandle* pHandle)
{
    CharacterEntity* pCharacter = pHandle ? dynamic_cast<CharacterEntity*>(pHandle->m_pResource) : nullptr;
    Player* pPlayer = pCharacter ? pCharacter->GetPlayer() : nullptr;
    return pPlayer && pPlayer->GetTruePlayerType() == PlayerHuman;
}

void PlacedModel::SetVelocities(PhysicsBase* pBody, const Vector& linear, const Vector& angular)
{
    HavokWorldScopedWriteLock lock;
    pBody->SetLinearVelocity(linear);
    pBody->SetAngularVelocity(angular);
}

void PlacedModel::SnapAndStop(PhysicsBase* pBody, const Matrix& matrix)
{
    HavokWorldScopedWriteLock lock;
    pBody->SnapRootToMatrix(matrix);
    pBody->SetLinearVelocity(Vector(0.0f, 0.0f, 0.0f, 0.0f));
    pBody->SetAngularVelocity(Vector(0.0f, 0.0f, 0.0f, 0.0f));
}

void PlacedModel::ApplyImpulse(PhysicsBase* pBody, const Impulse& impulse)
{
    HavokWorldScopedWriteLock lock;
    pBody->ApplyLinearImpulse(impulse.linear);
    pBody->ApplyAngularImpulse(impulse.angular);
}

void PlacedModel::QueueCollisionDetected(Resource* pSelf, ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                         hkpContactPointConfirmedEvent* pEvent, int bodyIndex, int otherBodyIndex,
                                         const Vector& normal)
{
    // Time-of-impact points are no contacts yet: only points confirmed from a manifold count.
    if (!pEvent || pEvent->m_type != hkpContactPointEventBase::TYPE_MANIFOLD || !pEvent->m_contactPoint)
        return;
    // The scope keeps the handle until the function returns, so it is still held while the event's
    // arguments are built.
    ResourceHandleScope self(pSelf);
    ResourceHandle* pHandle = self.GetHandle();
    if (!pHandle || !pHandle->GetChannel())
        return;
    const hkVector4& at = pEvent->m_contactPoint->getPosition();
    const Vector position(at(0), at(1), at(2));
    const char* pOtherName = pOtherComponent ? pOtherComponent->GetName() : "";
    pHandle->GetChannel()->QueueEvent(ArgList("OnCollisionDetected", pHandle, pOther, pOtherName, position, normal,
                                              normal.constant, pEvent->getProjectedVelocity(), bodyIndex,
                                              otherBodyIndex));
}

float PlacedModel::GetBoundingBox(ModelComponent* pComponent, Vector* pCenter, Vector* pHalfExtents)
{
    Model* pModel = pComponent ? pComponent->GetModel() : nullptr;
    const Vector* pModelCenter = nullptr;
    const Vector* pModelHalf = nullptr;
    // The model hands out pointers to its own vectors, which are copied below. Where it sets none,
    // they stay null and the caller gets zeros.
    const float radius = pModel ? pModel->GetBoundingBox(&pModelCenter, &pModelHalf) : 0.0f;
    const Vector zero(0.0f, 0.0f, 0.0f, 0.0f);
    *pCenter = pModelCenter ? *pModelCenter : zero;
    *pHalfExtents = pModelHalf ? *pModelHalf : zero;
    return radius;
}

void PlacedModel::GetRenderables(ModelComponent* pComponent, ContainerList<Renderable*>* pList)
{
    Model* pModel = pComponent ? pComponent->GetModel() : nullptr;
    if (!pModel)
        return;
    pList->Add(pModel);
    pModel->GetRenderables(pList);
}
