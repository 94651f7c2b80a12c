/*
 * Runs a private copy of an anim tree asset's nodes. Initialize copies the nodes into a block
 * owned by this object, and Tick drives them from the output node and keeps the resulting
 * m_pAnimOutput, which the bone and delta queries read. Most other calls go through
 * LazyGetParentNode, which builds the tree on demand from the saved description. m_Locked marks a
 * tick in progress, during which Tick, ResetAnimations and Uninitialize refuse to run. A reload of
 * the tree's own asset tears the copy down, and the next such call builds it again.
 */
#include "Tools/Engine/Anim/AnimTree.h"

#include "Tools/Engine/Anim/AnimTreeAsset.h"
#include "Tools/Engine/Anim/IBlendedAnim.h"
#include "Tools/Engine/Anim/OutputNode.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cstring>
#include <new>

using namespace AnimTreeNodes;

namespace
{
// The aligned new in Initialize and the aligned delete in FreeBlock must use the same value, so
// both take it from here.
const std::align_val_t kBlockAlignment = std::align_val_t(16);

// Shared by adding and removing the listener, so that both describe the same event.
ArgSig AssetReloadedSig()
{
    ArgSig sig("AssetReloaded");
    sig.AddResourceHandle();
    return sig;
}
} // namespace

AnimTree::AnimTree()
    : m_pHandle(nullptr), m_pAnimOutput(nullptr), m_pParentNode(nullptr), m_pNodeBlock(nullptr), m_Locked(false),
      m_Listening(false), m_LoopCount(0), m_CurrentLoop(0), m_AdditiveBlendAmount(0.0f), m_BlendOutDuration(0.0f),
      m_CurrentBlendOutTime(0.0f), m_InitializeDesc{nullptr, nullptr, nullptr}, m_StateName{}
{
}

AnimTree::~AnimTree()
{
    VQASSERT(!m_pHandle, "AnimTree is being deleted before UnInitialize() was called on it.");
    // The nodes own results and references, and the channel would call a deleted listener.
    if (m_pHandle && !m_Locked)
        Uninitialize();
}

void AnimTree::Initialize(const InitializeDesc* pDesc)
{
    if (m_pHandle)
        Uninitialize();
    // Uninitialize refuses while the tree is locked and leaves m_pHandle set; the tree in use is
    // then kept and the new description ignored.
    if (m_pHandle)
        return;
    // Saved before the asset is resolved, so that LazyGetParentNode can try again later if it does
    // not resolve now.
    m_InitializeDesc = *pDesc;
    AnimTreeAsset* pAsset = GetResourceAs<AnimTreeAsset>(pDesc->pAnimTreeHandle, __FILE__, __LINE__);
    if (!pAsset)
        return;
    // From here on the tree counts as initialized, even if the asset has no parent node; calls
    // then return their defaults.
    m_pHandle = pDesc->pAnimTreeHandle;
    std::strncpy(m_StateName, pAsset->GetName(), sizeof(m_StateName) - 1);
    m_StateName[sizeof(m_StateName) - 1] = '\0';
    // Keeps the part before the first dot: "Walk.tree" becomes "Walk".
    if (char* pDot = std::strchr(m_StateName, '.'))
        *pDot = '\0';

    if (pAsset->GetParentNode())
    {
        // Node by node: a byte copy of objects with virtual functions is not a copy in C++.
        const unsigned char* pSource = pAsset->GetNodeBlock();
        m_pNodeBlock = static_cast<unsigned char*>(::operator new(pAsset->GetNodeBlockSize(), kBlockAlignment));
        std::memset(m_pNodeBlock, 0, pAsset->GetNodeBlockSize());
        for (int i = 0; i < pAsset->GetNumNodeEntries(); ++i)
        {
            // Each node lands at the same offset as in the asset's block, which is why the asset's
            // parent node offset is also valid in the copy.
            const AnimTreeAsset::NodeEntry& entry = pAsset->GetNodeEntry(i);
            entry.m_pKind->m_pCopy(m_pNodeBlock + entry.m_Offset,
                                   reinterpret_cast<const Node*>(pSource + entry.m_Offset));
        }
        m_pParentNode = reinterpret_cast<OutputNode*>(m_pNodeBlock + pAsset->GetParentNodeOffset());

        AnimTreeNodes::InitializeDesc desc;
        desc.pWorldMatrix = nullptr;
        desc.pResourceHandle = pDesc->pResourceHandle;
        desc.pRagdoll = pDesc->pRagdoll;
        // The two block addresses let a node turn a pointer into the asset's block into one into
        // this copy: old + 64 becomes new + 64.
        desc.oldAddress = reinterpret_cast<uintptr_t>(pSource);
        desc.newAddress = reinterpret_cast<uintptr_t>(m_pNodeBlock);
        desc.pAnimTreeName = pAsset->GetName();
        m_pParentNode->Initialize(&desc);
        // Fetched now so that bone queries have an output before the first tick.
        m_pAnimOutput = m_pParentNode->GetIBlendedAnim();
    }
    m_AdditiveBlendAmount = 0.0f;
    m_BlendOutDuration = 0.0f;
    m_CurrentBlendOutTime = 0.0f;
    Listen(true);
}

void AnimTree::Listen(bool listen)
{
    // m_Listening makes repeated calls harmless: the listener is never added twice, nor removed
    // when it was not added.
    if (listen == m_Listening)
        return;
    Channel* pChannel = ResourceSystem::Instance()->GetChannel();
    if (listen)
        pChannel->AddEventListener(EventMap<AnimTree>(AssetReloadedSig(), this, &AnimTree::OnAssetReloaded));
    else
        pChannel->RemoveEventListener(EventMap<AnimTree>(AssetReloadedSig(), this, &AnimTree::OnAssetReloaded));
    m_Listening = listen;
}

// Frees raw memory without running node destructors, so the nodes must have given up what they own
// in Uninitialize first.
void AnimTree::FreeBlock()
{
    if (m_pNodeBlock)
        ::operator delete(m_pNodeBlock, kBlockAlignment);
    m_pNodeBlock = nullptr;
}

void AnimTree::Uninitialize()
{
    if (m_Locked)
    {
        // The block and the output slot are in use by the tick below.
        VQASSERT(false, "%s:  AnimTree is locked.\nFailed to Uninitialize().", GetFullName());
        return;
    }
    // The order matters: events stop before the nodes go away, and the nodes release their results
    // while their memory still exists. m_InitializeDesc is kept, so a later call can rebuild the
    // tree.
    Listen(false);
    if (m_pParentNode)
        m_pParentNode->Uninitialize();
    FreeBlock();
    m_pParentNode = nullptr;
    m_pAnimOutput = nullptr;
    m_pHandle = nullptr;
}

OutputNode* AnimTree::LazyGetParentNode()
{
    // Builds the tree if an earlier attempt failed or a reload tore it down. The result can still
    // be null, so callers have to check it.
    if (!m_pHandle && m_InitializeDesc.pAnimTreeHandle)
        Initialize(&m_InitializeDesc);
    return m_pParentNode;
}

bool AnimTree::Tick(float deltaSeconds, int* pLooped)
{
    ProfilerTimer_Scope timer("AnimTree\\Tick");
    *pLooped = 0;
    if (m_Locked)
    {
        VQASSERT(false, "StartAnimTree(%s):  AnimTree is locked.\nFailed to Tick().", GetFullName());
        // Reports "still playing", so a refused tick does not look like the end of the animation.
        return true;
    }
    // Set before the lazy build, so the nodes' Initialize is covered by the lock as well.
    m_Locked = true;
    OutputNode* pOutput = LazyGetParentNode();
    bool playing = false;
    if (pOutput)
    {
        // Clamps during the last pass only: with m_LoopCount 3 that is when m_CurrentLoop is 2.
        // Earlier passes run over the end so that the overshoot carries into the next one.
        pOutput->SetVariable("%clampAtEnd", m_LoopCount == m_CurrentLoop + 1 ? 1 : 0);
        float step = deltaSeconds;
        playing = TickInput(pOutput, &step, &m_pAnimOutput);
        if (!playing)
        {
            // An endless tree, with m_LoopCount 0, restarts without counting. With m_LoopCount 2,
            // the first end raises the count to 1, sets *pLooped and restarts; the second raises
            // it to 2 and playback stops.
            if (m_LoopCount != 0)
                ++m_CurrentLoop;
            if (m_LoopCount == 0 || m_CurrentLoop < m_LoopCount)
            {
                *pLooped = 1;
                pOutput->ResetLoopCount();
                playing = true;
            }
        }
    }
    m_Locked = false;
    return playing;
}

void AnimTree::ResetAnimations()
{
    if (m_Locked)
    {
        VQASSERT(false, "StartAnimTree(%s):  AnimTree is locked.\nFailed to ResetAnimations().", GetFullName());
        return;
    }
    OutputNode* pOutput = LazyGetParentNode();
    if (!pOutput)
        return;
    m_Locked = true;
    pOutput->ResetAnimation();
    // A tick of zero length brings m_pAnimOutput up to date with the reset nodes without advancing
    // time.
    float step = 0.0f;
    TickInput(pOutput, &step, &m_pAnimOutput);
    m_Locked = false;
}

// False means either that there is no tree or that the node did not accept the name. Calling this
// can build the tree.
template <class T> bool AnimTree::SetNodeVariable(const char* pVariableName, T value)
{
    OutputNode* pOutput = LazyGetParentNode();
    return pOutput && pOutput->SetVariable(pVariableName, value);
}

template <class T> bool AnimTree::GetNodeVariable(const char* pVariableName, T* pValue)
{
    OutputNode* pOutput = LazyGetParentNode();
    return pOutput && pOutput->GetVariable(pVariableName, pValue);
}

bool AnimTree::SetVariable(const char* pVariableName, int value)
{
    return SetNodeVariable(pVariableName, value);
}

bool AnimTree::SetVariable(const char* pVariableName, float value)
{
    return SetNodeVariable(pVariableName, value);
}

bool AnimTree::SetVariable(const char* pVariableName, const Vector* pValue)
{
    return SetNodeVariable(pVariableName, pValue);
}

bool AnimTree::SetVariable(const char* pVariableName, const Matrix* pValue)
{
    return SetNodeVariable(pVariableName, pValue);
}

bool AnimTree::SetVariable(const char* pVariableName, const char* pValue)
{
    return SetNodeVariable(pVariableName, pValue);
}

bool AnimTree::GetVariable(const char* pVariableName, int* pValue)
{
    return GetNodeVariable(pVariableName, pValue);
}

bool AnimTree::GetVariable(const char* pVariableName, bool* pValue)
{
    return GetNodeVariable(pVariableName, pValue);
}

bool AnimTree::GetVariable(const char* pVariableName, float* pValue)
{
    return GetNodeVariable(pVariableName, pValue);
}

bool AnimTree::GetVariable(const char* pVariableName, Vector* pValue)
{
    return GetNodeVariable(pVariableName, pValue);
}

bool AnimTree::GetVariable(const char* pVariableName, Matrix* pValue)
{
    return GetNodeVariable(pVariableName, pValue);
}

// T is deduced as const char* here, so the node's string overload is chosen.
bool AnimTree::GetVariable(const char* pVariableName, const char** ppValue)
{
    return GetNodeVariable(pVariableName, ppValue);
}

// Gives an empty string rather than null, so the assert messages can print it at any time.
const char* AnimTree::GetFullName() const
{
    return m_pHandle && m_pHandle->m_pResource ? m_pHandle->m_pResource->GetName() : "";
}

// This and the next three methods read m_pAnimOutput directly and do not build the tree; without
// an output they return -1 or null, or do nothing.
int AnimTree::GetBoneIndex(const char* pBoneName)
{
    return m_pAnimOutput ? m_pAnimOutput->GetBoneIndex(pBoneName) : -1;
}

const hkQsTransform* AnimTree::GetBoneModelSpace(int boneIndex)
{
    return m_pAnimOutput ? m_pAnimOutput->GetBoneModelSpace(boneIndex) : nullptr;
}

const hkQsTransform* AnimTree::GetDeltaTransform()
{
    return m_pAnimOutput ? m_pAnimOutput->GetDeltaFrame() : nullptr;
}

void AnimTree::ClearDeltaTransform()
{
    if (m_pAnimOutput)
        m_pAnimOutput->ClearDeltaFrame();
}

bool AnimTree::UseDeltaTransform()
{
    OutputNode* pOutput = LazyGetParentNode();
    return pOutput && pOutput->UseDeltaTransform();
}

void AnimTree::IncludeDeltaTransform(bool include)
{
    if (OutputNode* pOutput = LazyGetParentNode())
        pOutput->IncludeDeltaTransform(include);
}

void AnimTree::GetDeltaMatrix(float startTime, float endTime, Matrix* pMatrix)
{
    // Starts as identity, so without a tree the matrix describes no motion. Only rotation and
    // translation are carried over; the scale of the hkQsTransform is dropped.
    hkQsTransform delta;
    delta.setIdentity();
    if (OutputNode* pOutput = LazyGetParentNode())
        pOutput->GetDeltaFrame(startTime, endTime, &delta);
    const hkReal* q = delta.m_rotation.m_vec.m_quad;
    pMatrix->Set(Quaternion(q[0], q[1], q[2], q[3]),
                 Vector(delta.m_translation(0), delta.m_translation(1), delta.m_translation(2)));
}

void AnimTree::GetUsedBoneIndices(short* pIndices, int* pCount)
{
    if (OutputNode* pOutput = LazyGetParentNode())
        pOutput->GetUsedBoneIndices(pIndices, pCount);
    else
        *pCount = 0;
}

void AnimTree::GetUnusedBoneIndices(short* pIndices, int* pCount)
{
    if (OutputNode* pOutput = LazyGetParentNode())
        pOutput->GetUnusedBoneIndices(pIndices, pCount);
    else
        *pCount = 0;
}

void AnimTree::AddBonesToPartialBlend(const char* pBoneName, bool propogateToChildren)
{
    // The lazy build comes first, so m_pAnimOutput is already set when GetBoneIndex looks up the
    // name.
    if (OutputNode* pOutput = LazyGetParentNode())
        pOutput->AddBonesToPartialBlend(GetBoneIndex(pBoneName), propogateToChildren);
}

void AnimTree::RemoveBonesFromPartialBlend(const char* pBoneName, bool propogateToChildren)
{
    if (OutputNode* pOutput = LazyGetParentNode())
        pOutput->RemoveBonesFromPartialBlend(GetBoneIndex(pBoneName), propogateToChildren);
}

float AnimTree::GetDuration()
{
    OutputNode* pOutput = LazyGetParentNode();
    return pOutput ? pOutput->GetDuration() : 0.0f;
}

float AnimTree::GetCurrentTime()
{
    OutputNode* pOutput = LazyGetParentNode();
    return pOutput ? pOutput->GetCurrentTime() : 0.0f;
}

void AnimTree::OnAssetReloaded(const ArgList& args)
{
    ResourceHandle* pHandle = args.GetResourceHandle(0);
    // The nodes are copies of the old asset's, so the whole tree is dropped and rebuilt on demand.
    // Any other handle may belong to an animation inside the tree and is passed on to the nodes.
    if (m_pHandle && pHandle == m_pHandle)
        Uninitialize();
    else if (m_pParentNode)
        m_pParentNode->OnAssetReloaded(pHandle);
}
