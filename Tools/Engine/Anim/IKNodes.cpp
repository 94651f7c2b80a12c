/*
 * Bends the pose produced by a child node so that a bone looks at a point or a bone chain reaches
 * for one. Each Tick runs the child first, then edits the pose inside the child's result in place,
 * so nodes further up see the corrected bones. Targets are given in world space and brought into
 * model space through the entity whose handle Initialize stored. A weight computed from the
 * child's current frame fades the effect in and out, and the child's return value is passed on
 * whatever the solver did.
 */
#include "Tools/Engine/Anim/IKNodes.h"

#include "Platform/Havok/Animation/hkaAnimatedSkeleton.h"
#include "Platform/Havok/Animation/hkaCcdIkSolver.h"
#include "Platform/Havok/Animation/hkaLookAtIkSolver.h"
#include "Platform/Havok/Animation/hkaPose.h"
#include "Tools/Engine/Anim/AnimTreeNodeKinds.h"
#include "Tools/Engine/Anim/HavokBlendedAnim.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Assert.h"

#include <cstring>

namespace AnimTreeNodes
{
namespace
{
const float kFloatEpsilon = 1.1920929e-07f;

/// The frame held inside [start, end]: from below at the start, from above at the end.
float HeldFrame(float frame, float start, float end)
{
    // The start is applied first, then the end: for the range 0 to 10, frame -3 becomes 0 and
    // frame 12 becomes 10.
    const float held = Math::FastFpCompare(frame, start, frame, start);
    return Math::FastFpCompare(held, end + kFloatEpsilon, end, held);
}

/// Frames stay frames: no division by the frame rate.
void ReadFadeFrames(ObjectSerializer* pSerializer, float* pInStart, float* pInEnd, float* pOutStart, float* pOutEnd)
{
    ReadFrame(pSerializer, "BlendInStartFrame", pInStart);
    ReadFrame(pSerializer, "BlendInEndFrame", pInEnd);
    ReadFrame(pSerializer, "BlendOutStartFrame", pOutStart);
    ReadFrame(pSerializer, "BlendOutEndFrame", pOutEnd);
}

/// The kit result the input stored, or null (asserting with `pMessage` for another kind).
HavokBlendedAnim* KitResult(IBlendedAnim** pOutput, const char* pMessage)
{
    // The child may have stored no result; pOutput itself must not be null.
    if (!*pOutput)
        return nullptr;
    VQASSERT((*pOutput)->GetType() == IBlendedAnim::Havok, "%s", pMessage);
    // Repeats the asserted condition so that the cast below is never reached with another
    // animation type.
    if ((*pOutput)->GetType() != IBlendedAnim::Havok)
        return nullptr;
    return static_cast<HavokBlendedAnim*>(*pOutput);
}

/// The inverse of the entity's world matrix; the identity for an entity without a place.
void WorldToModel(Entity* pEntity, Matrix* pOut)
{
    const Matrix* pWorld = pEntity->GetWorldMatrix();
    *pOut = Math::IdentityMatrix;
    if (pWorld)
        Math::Inverse(pOut, *pWorld);
}
} // namespace

// With fade-in 0 to 10 and fade-out 20 to 30, frame 5 gives 0.5, frame 15 gives 1, frame 25 gives
// 0.5 and frame 35 gives 0.
float IkFadeWeight(float frame, float blendInStart, float blendInEnd, float blendOutStart, float blendOutEnd)
{
    const float inSpan = blendInEnd - blendInStart;
    // An empty fade-in span counts as fully in, which also avoids dividing by zero.
    const float blendIn = inSpan == 0.0f ? 1.0f : (HeldFrame(frame, blendInStart, blendInEnd) - blendInStart) / inSpan;
    const float outSpan = blendOutEnd - blendOutStart;
    // An empty fade-out span cuts straight to 0 once its start frame is reached.
    const float blendOut =
        outSpan == 0.0f ? 0.0f : 1.0f - (HeldFrame(frame, blendOutStart, blendOutEnd) - blendOutStart) / outSpan;
    // Both ramps are computed, but only one is used: the fade-out from its start frame on, the
    // fade-in before it.
    return Math::FastFpCompare(frame, blendOutStart, blendOut, blendIn);
}

void LookAtIKNode::Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    ReadName(pSerializer, "LookVariable", m_LookVariable, sizeof(m_LookVariable));
    ReadName(pSerializer, "WeightVariable", m_WeightVariable, sizeof(m_WeightVariable));
    ReadName(pSerializer, "BoneName", m_BoneName, sizeof(m_BoneName));
    PassThroughNode::Read(pSerializer, pContext);
    pSerializer->ReadFloat("Weight", &m_Weight);
    pSerializer->ReadVector("Look", &m_LookAt);
    pSerializer->ReadFloat("LookAtFilter", &m_LookAtFilter);
    ReadFadeFrames(pSerializer, &m_BlendInStartFrame, &m_BlendInEndFrame, &m_BlendOutStartFrame, &m_BlendOutEndFrame);
    // The keys from here on belong to the nested setup object, so the node's own keys have to be
    // read above this scope.
    SerializerScope setup("QN.Data.AnimTreeData+LookAtIKNodeData+IkSetup", pSerializer);
    pSerializer->ReadVector("EyePositionLS", &m_EyePositionLocalSpace);
    pSerializer->ReadVector("ForwardLS", &m_ForwardLocalSpace);
    pSerializer->ReadVector("LimitAxis", &m_LimitAxis);
    pSerializer->ReadFloat("LimitAngle", &m_LimitAngle);
}

void LookAtIKNode::Initialize(const InitializeDesc* pDesc)
{
    PassThroughNode::Initialize(pDesc);
    // Tick needs this handle to find the entity whose world matrix places the model.
    m_pResourceHandle = pDesc->pResourceHandle;
}

bool LookAtIKNode::SetVariable(const char* pVariableName, float value)
{
    return SetOwned(pVariableName, m_WeightVariable, value, &m_Weight);
}

bool LookAtIKNode::GetVariable(const char* pVariableName, float* pValue)
{
    return GetOwned(pVariableName, m_WeightVariable, m_Weight, pValue);
}

bool LookAtIKNode::SetVariable(const char* pVariableName, const Vector* pValue)
{
    return SetOwned(pVariableName, m_LookVariable, pValue, &m_LookAt);
}

bool LookAtIKNode::GetVariable(const char* pVariableName, Vector* pValue)
{
    return GetOwned(pVariableName, m_LookVariable, m_LookAt, pValue);
}

// Puts the filtered point on the target, so that after a reset the gaze does not glide over from
// where it last was.
void LookAtIKNode::ResetAnimation()
{
    m_LastLookAt = m_LookAt;
    m_pChild->ResetAnimation();
}

float LookAtIKNode::GetFadeWeight()
{
    // Four zeros mean that no fade was set up. IkFadeWeight would return 0 for them from frame 0
    // on, so the plain weight is used instead.
    if (m_BlendInStartFrame == 0.0f && m_BlendInEndFrame == 0.0f && m_BlendOutStartFrame == 0.0f &&
        m_BlendOutEndFrame == 0.0f)
        return m_Weight;
    return m_Weight * IkFadeWeight(m_pChild->GetCurrentFrame(), m_BlendInStartFrame, m_BlendInEndFrame,
                                   m_BlendOutStartFrame, m_BlendOutEndFrame);
}

bool LookAtIKNode::Tick(float* pDeltaSeconds, IBlendedAnim** pOutput)
{
    // The child has to tick first: it supplies the pose to edit, and the fade reads its frame
    // after the step.
    const bool playing = m_pChild->Tick(pDeltaSeconds, pOutput);
    HavokBlendedAnim* pResult = KitResult(pOutput, "LookAt Node was called with a node which is not a Havok Animation");
    hkaPose* pPose = pResult ? pResult->AccessPose() : nullptr;
    if (!pPose || !pPose->getSkeleton())
        return playing;
    // The pose's own skeleton, so that the index is one of its bones.
    const int boneIndex = hkaSkeletonUtils::findBoneWithName(*pPose->getSkeleton(), m_BoneName);
    VQASSERT(-1 != boneIndex, "Bone \"%s\" could not be found for LookAt IK Solver", m_BoneName);
    if (boneIndex < 0)
        return playing;
    const float weight = GetFadeWeight();
    // Not above 0 (or not a number): the pose and the filtered point stay.
    if (!(weight > 0.0f))
        return playing;
    Entity* pEntity = GetResourceAs<Entity>(m_pResourceHandle, __FILE__, __LINE__);
    if (pEntity)
        Solve(pPose, boneIndex, weight, pEntity);
    return playing;
}

void LookAtIKNode::Solve(hkaPose* pPose, int boneIndex, float weight, Entity* pEntity)
{
    // A fixed fraction per tick, whatever the tick's length.
    const float filter = m_LookAtFilter;
    // With a filter of 0.25, a last value of 0 and a target of 8, the point moves to 2, then to
    // 3.5 on the next tick. A filter of 1 jumps straight to the target.
    auto follow = [filter](float last, float target) { return last + (target - last) * filter; };
    m_LastLookAt.Set(follow(m_LastLookAt.GetX(), m_LookAt.GetX()), follow(m_LastLookAt.GetY(), m_LookAt.GetY()),
                     follow(m_LastLookAt.GetZ(), m_LookAt.GetZ()), m_LastLookAt.GetW());
    // The filtering happens in world space, before the conversion, so the entity's own movement is
    // not smoothed along with the target.
    Matrix worldToModel;
    WorldToModel(pEntity, &worldToModel);
    Vector target;
    Math::Transform(&target, m_LastLookAt, worldToModel);

    hkaLookAtIkSolver::Setup setup;
    // The fourth component is 0 because this is a direction.
    setup.m_fwdLS.set(m_ForwardLocalSpace.GetX(), m_ForwardLocalSpace.GetY(), m_ForwardLocalSpace.GetZ(), 0.0f);
    setup.m_eyePositionLS.set(m_EyePositionLocalSpace.GetX(), m_EyePositionLocalSpace.GetY(),
                              m_EyePositionLocalSpace.GetZ(), 0.0f);
    setup.m_limitAxisMS.set(m_LimitAxis.GetX(), m_LimitAxis.GetY(), m_LimitAxis.GetZ(), 0.0f);
    // The axis is given in the parent's space; a root bone's is taken as model space.
    const int parent = pPose->getSkeleton()->getParentIndex(boneIndex);
    // The solver takes the limit axis in model space, so the parent's model rotation is applied; a
    // direction needs no translation.
    if (parent >= 0)
        setup.m_limitAxisMS = hkQsTransform::rotate(pPose->getBoneModelSpace(parent).m_rotation, setup.m_limitAxisMS);
    setup.m_limitAngle = m_LimitAngle;

    hkVector4 targetMS;
    targetMS.set(target.GetX(), target.GetY(), target.GetZ(), 1.0f);
    // PROPAGATE makes the bone's descendants follow its new transform; without it they would keep
    // their old places in the model.
    hkaLookAtIkSolver::solve(setup, targetMS, weight, pPose->accessBoneModelSpace(boneIndex, hkaPose::PROPAGATE));
    // The solver changed model space only, so the local transforms are brought up to date for
    // later readers such as Blend.
    pPose->syncLocalSpace();
}

void ReachForIKNode::Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    ReadName(pSerializer, "ReachVariable", m_ReachVariable, sizeof(m_ReachVariable));
    ReadName(pSerializer, "StartBoneName", m_StartBoneName, sizeof(m_StartBoneName));
    ReadName(pSerializer, "EndBoneName", m_EndBoneName, sizeof(m_EndBoneName));
    Vector reach;
    // The matrix is replaced only when the key is present. The point is stored as a matrix because
    // the reach variable is one.
    if (pSerializer->ReadVector("Reach", &reach))
        m_ReachFor = Matrix(reach);
    ReadFadeFrames(pSerializer, &m_BlendInStartFrame, &m_BlendInEndFrame, &m_BlendOutStartFrame, &m_BlendOutEndFrame);
    PassThroughNode::Read(pSerializer, pContext);
}

void ReachForIKNode::Initialize(const InitializeDesc* pDesc)
{
    PassThroughNode::Initialize(pDesc);
    m_pResourceHandle = pDesc->pResourceHandle;
}

bool ReachForIKNode::SetVariable(const char* pVariableName, const Matrix* pValue)
{
    return SetOwned(pVariableName, m_ReachVariable, pValue, &m_ReachFor);
}

bool ReachForIKNode::GetVariable(const char* pVariableName, Matrix* pValue)
{
    return GetOwned(pVariableName, m_ReachVariable, m_ReachFor, pValue);
}

// Unlike the look-at node there is no weight of its own to multiply in, and four zero frames are
// not treated as a special case.
float ReachForIKNode::GetFadeWeight()
{
    return IkFadeWeight(m_pChild->GetCurrentFrame(), m_BlendInStartFrame, m_BlendInEndFrame, m_BlendOutStartFrame,
                        m_BlendOutEndFrame);
}

bool ReachForIKNode::Tick(float* pDeltaSeconds, IBlendedAnim** pOutput)
{
    // As in the look-at node, the child ticks first to supply both the pose and the frame for the
    // fade.
    const bool playing = m_pChild->Tick(pDeltaSeconds, pOutput);
    HavokBlendedAnim* pResult =
        KitResult(pOutput, "ReachFor Node was called with interfaces which is not havok Animation");
    hkaPose* pPose = pResult ? pResult->AccessPose() : nullptr;
    if (!pPose || !pPose->getSkeleton())
        return playing;
    Entity* pEntity = GetResourceAs<Entity>(m_pResourceHandle, __FILE__, __LINE__);
    // The solve runs whatever the weight, also at 0.
    if (pEntity)
        Solve(pPose, GetFadeWeight(), pEntity);
    return playing;
}

// Solves on a copy and then blends the copy into the pose by the weight.
void ReachForIKNode::Solve(hkaPose* pPose, float weight, Entity* pEntity)
{
    const hkaSkeleton* pSkeleton = pPose->getSkeleton();
    Matrix worldToModel;
    WorldToModel(pEntity, &worldToModel);
    Matrix reachModel;
    // World placement first, then the inverse of the entity's: for an unrotated entity at (10, 0,
    // 0), a reach point of (12, 1, 0) becomes (2, 1, 0). Only the translation is used, so the
    // reach matrix's rotation does not turn the end bone.
    Math::Multiply(&reachModel, m_ReachFor, worldToModel);
    const Vector target = reachModel.GetTranslation();

    // Looked up anew each tick; a bone that is not found, or a chain that is none, leaves the pose.
    hkArray<hkaCcdIkSolver::IkConstraint> constraints;
    hkaCcdIkSolver::IkConstraint constraint;
    constraint.m_startBone = hkaSkeletonUtils::findBoneWithName(*pSkeleton, m_StartBoneName);
    constraint.m_endBone = hkaSkeletonUtils::findBoneWithName(*pSkeleton, m_EndBoneName);
    constraint.m_targetMS.set(target.GetX(), target.GetY(), target.GetZ(), 0.0f);
    constraints.pushBack(constraint);

    const int numBones = pSkeleton->getNumBones();
    // A separate pose is needed because the untouched original is the other half of the blend
    // below.
    hkaPose solved(pSkeleton);
    // Copies all local transforms at once, so unsynced access to the new pose is enough. The
    // source is read synced, since the child may have left changes in model space.
    std::memcpy(solved.accessUnsyncedPoseLocalSpace(), pPose->getSyncedPoseLocalSpace(),
                sizeof(hkQsTransform) * static_cast<size_t>(numBones));
    // Runs 8 iterations at a gain of 0.5. When the solver reports failure, the original pose has
    // not been written to.
    if (!hkaCcdIkSolver(8, 0.5f).solve(constraints, solved))
        return;
    hkQsTransform* pLocal = pPose->accessSyncedPoseLocalSpace();
    // The pose is both first input and output. Weight 0 keeps it, 1 takes the solved one and 0.5
    // lies halfway between; bones the solver did not move are equal in both and stay put.
    hkaSkeletonUtils::blendPoses(numBones, pLocal, solved.getSyncedPoseLocalSpace(), weight, pLocal);
}
} // namespace AnimTreeNodes
