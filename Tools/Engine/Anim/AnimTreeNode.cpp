/*
 * Implements the link handling and default routing that anim-tree node kinds share. A link changes
 * meaning as it moves through its life: the read functions store a list index in the pointer,
 * FixUpChildren swaps that index for a node's address in the asset's block, and initialisation
 * shifts the address into the playing tree's copy. The steps must run in that order, and only
 * after the last may a playing tree follow the link. From then on the three base classes forward
 * calls to one, two or up to four inputs and differ mainly in how they combine the answers.
 */
#include "Tools/Engine/Anim/AnimTreeNode.h"

#include "Tools/Engine/Anim/AnimTreeNodeKinds.h"
#include "Tools/Engine/Anim/IBlendedAnim.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Foundation/Assert.h"

#include <cstring>

namespace AnimTreeNodes
{
// The index travels in the pointer's own bits, so the link must not be dereferenced until
// FixUpLink has replaced it.
void ReadLink(ObjectSerializer* pSerializer, const char* pKey, Node** ppLink)
{
    int index = -1;
    pSerializer->ReadInt(pKey, &index);
    *ppLink = reinterpret_cast<Node*>(static_cast<intptr_t>(index));
}

// Does no range check, so an index of -1 has to be rejected beforehand. Run it once per link: a
// second pass would use an address as an index.
void FixUpLink(Node** ppLink, Node** pList)
{
    *ppLink = pList[reinterpret_cast<intptr_t>(*ppLink)];
}

// Keeps the node's offset within the block: with the asset at 0x2000 and the copy at 0x1000, a
// link to 0x2040 becomes 0x1040. Each call shifts the link again, so a copy may be relocated only
// once.
void RelocateLink(Node** ppLink, const InitializeDesc* pDesc)
{
    // Unsigned arithmetic: the copy may lie below the asset's block.
    *ppLink = reinterpret_cast<Node*>(reinterpret_cast<uintptr_t>(*ppLink) - pDesc->oldAddress + pDesc->newAddress);
}

void ReadName(ObjectSerializer* pSerializer, const char* pKey, char* pBuffer, int size)
{
    const char* pText = pSerializer->GetStringPointer(pKey);
    // A size of 0 must leave here, because size - 1 would turn into a huge size_t below and the
    // cut would no longer limit the copy.
    if (!pText || size <= 0)
        return;
    size_t length = std::strlen(pText);
    if (length > static_cast<size_t>(size - 1))
        length = static_cast<size_t>(size - 1);
    std::memcpy(pBuffer, pText, length);
    // Zeroes the whole tail, which also ends the string. With size 8, "LeftHand" is cut to 7
    // characters and the last byte becomes the terminator.
    std::memset(pBuffer + length, 0, static_cast<size_t>(size) - length);
}

void ReadFrame(ObjectSerializer* pSerializer, const char* pKey, float* pFrame)
{
    int frame = 0;
    if (pSerializer->ReadInt(pKey, &frame))
        *pFrame = static_cast<float>(frame);
}

void ReadFrameAsSeconds(ObjectSerializer* pSerializer, const char* pKey, float* pSeconds)
{
    int frame = 0;
    // Frame 45 becomes 1.5 seconds. Without the special case, -1 would turn into about -0.033 and
    // no longer compare equal to the unset mark.
    if (pSerializer->ReadInt(pKey, &frame))
        *pSeconds = frame == -1 ? -1.0f : static_cast<float>(frame) / kFramesPerSecond;
}

// The slot is emptied before the tick so that a null afterwards proves the input stored nothing,
// rather than showing a result left from an earlier call.
bool TickInput(Node* pInput, float* pDeltaSeconds, IBlendedAnim** ppResult)
{
    *ppResult = nullptr;
    const bool playing = pInput->Tick(pDeltaSeconds, ppResult);
    if (!*ppResult)
    {
        *ppResult = pInput->GetIBlendedAnim();
        // The fallback pose was not produced by this tick, so root motion still held in it would
        // be applied a second time.
        if (*ppResult && (*ppResult)->GetType() == IBlendedAnim::Havok)
            (*ppResult)->ClearDeltaFrame();
    }
    return playing;
}

void PassThroughNode::Read(ObjectSerializer* pSerializer, NodeBuildContext*)
{
    ReadLink(pSerializer, "InputFrom", &m_pChild);
}

void PassThroughNode::Initialize(const InitializeDesc* pDesc)
{
    // Until it is relocated the link still points at the asset's node, and the call below would
    // initialise that shared node instead of this tree's copy.
    RelocateLink(&m_pChild, pDesc);
    m_pChild->Initialize(pDesc);
}

void PassThroughNode::Uninitialize()
{
    m_pChild->Uninitialize();
}

bool PassThroughNode::SetVariable(const char* pVariableName, int value)
{
    return m_pChild->SetVariable(pVariableName, value);
}

bool PassThroughNode::SetVariable(const char* pVariableName, const Vector* pValue)
{
    return m_pChild->SetVariable(pVariableName, pValue);
}

bool PassThroughNode::SetVariable(const char* pVariableName, const Matrix* pValue)
{
    return m_pChild->SetVariable(pVariableName, pValue);
}

bool PassThroughNode::SetVariable(const char* pVariableName, float value)
{
    return m_pChild->SetVariable(pVariableName, value);
}

bool PassThroughNode::SetVariable(const char* pVariableName, const char* pValue)
{
    return m_pChild->SetVariable(pVariableName, pValue);
}

bool PassThroughNode::GetVariable(const char* pVariableName, int* pValue)
{
    return m_pChild->GetVariable(pVariableName, pValue);
}

bool PassThroughNode::GetVariable(const char* pVariableName, bool* pValue)
{
    return m_pChild->GetVariable(pVariableName, pValue);
}

bool PassThroughNode::GetVariable(const char* pVariableName, Vector* pValue)
{
    return m_pChild->GetVariable(pVariableName, pValue);
}

bool PassThroughNode::GetVariable(const char* pVariableName, Matrix* pValue)
{
    return m_pChild->GetVariable(pVariableName, pValue);
}

bool PassThroughNode::GetVariable(const char* pVariableName, float* pValue)
{
    return m_pChild->GetVariable(pVariableName, pValue);
}

bool PassThroughNode::GetVariable(const char* pVariableName, const char** ppValue)
{
    return m_pChild->GetVariable(pVariableName, ppValue);
}

void PassThroughNode::GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame)
{
    m_pChild->GetDeltaFrame(startTime, endTime, pDeltaFrame);
}

void PassThroughNode::ResetAnimation()
{
    m_pChild->ResetAnimation();
}

void PassThroughNode::ResetLoopCount()
{
    m_pChild->ResetLoopCount();
}

float PassThroughNode::GetDuration()
{
    return m_pChild->GetDuration();
}

float PassThroughNode::GetCurrentFrame()
{
    return m_pChild->GetCurrentFrame();
}

float PassThroughNode::GetCurrentTime()
{
    return m_pChild->GetCurrentTime();
}

// The child gets the caller's own step pointer, so a change it makes to the step is seen above
// this node as well.
bool PassThroughNode::Tick(float* pDeltaSeconds, IBlendedAnim** pOutput)
{
    return m_pChild->Tick(pDeltaSeconds, pOutput);
}

IBlendedAnim* PassThroughNode::GetIBlendedAnim()
{
    return m_pChild->GetIBlendedAnim();
}

void PassThroughNode::OnAssetReloaded(ResourceHandle* pResourceHandle)
{
    m_pChild->OnAssetReloaded(pResourceHandle);
}

void PassThroughNode::FixUpChildren(Node** pList)
{
    FixUpLink(&m_pChild, pList);
}

int PassThroughNode::GetLinks(Node** apLinks[kMaxLinks])
{
    apLinks[0] = &m_pChild;
    return 1;
}

// Derived kinds have to call this from their own Initialize, since this class does not override
// it.
void TwoInputNode::InitializeInputs(const InitializeDesc* pDesc)
{
    RelocateLink(&m_pChildA, pDesc);
    RelocateLink(&m_pChildB, pDesc);
    m_pChildA->Initialize(pDesc);
    m_pChildB->Initialize(pDesc);
}

void TwoInputNode::Uninitialize()
{
    m_pChildA->Uninitialize();
    m_pChildB->Uninitialize();
}

// If A's subtree takes the name, B's never sees the value. Only vector, matrix and text variables
// are routed here; int, float and bool ones are left to the derived kinds.
bool TwoInputNode::SetVariable(const char* pVariableName, const Vector* pValue)
{
    return SetFirstHolder(pVariableName, pValue);
}

bool TwoInputNode::SetVariable(const char* pVariableName, const Matrix* pValue)
{
    return SetFirstHolder(pVariableName, pValue);
}

bool TwoInputNode::SetVariable(const char* pVariableName, const char* pValue)
{
    return SetFirstHolder(pVariableName, pValue);
}

bool TwoInputNode::GetVariable(const char* pVariableName, Vector* pValue)
{
    return GetFirstHolder(pVariableName, pValue);
}

bool TwoInputNode::GetVariable(const char* pVariableName, Matrix* pValue)
{
    return GetFirstHolder(pVariableName, pValue);
}

bool TwoInputNode::GetVariable(const char* pVariableName, const char** ppValue)
{
    return GetFirstHolder(pVariableName, ppValue);
}

void TwoInputNode::ResetAnimation()
{
    m_pChildA->ResetAnimation();
    m_pChildB->ResetAnimation();
}

void TwoInputNode::ResetLoopCount()
{
    m_pChildA->ResetLoopCount();
    m_pChildB->ResetLoopCount();
}

void TwoInputNode::OnAssetReloaded(ResourceHandle* pResourceHandle)
{
    m_pChildA->OnAssetReloaded(pResourceHandle);
    m_pChildB->OnAssetReloaded(pResourceHandle);
}

void TwoInputNode::FixUpChildren(Node** pList)
{
    FixUpLink(&m_pChildA, pList);
    FixUpLink(&m_pChildB, pList);
}

int TwoInputNode::GetLinks(Node** apLinks[kMaxLinks])
{
    apLinks[0] = &m_pChildA;
    apLinks[1] = &m_pChildB;
    return 2;
}

// Packs the connected slots to the front: {5, -1, 2, -1} gives links 5 and 2, slots 0 and 2, and a
// count of 2. Entries of aSlots past the count are not written.
void MultiInputNode::ReadInputs(ObjectSerializer* pSerializer, int aSlots[kMaxLinks])
{
    int aInputFrom[kMaxLinks] = {-1, -1, -1, -1};
    // A short read may already have filled some entries, so all four are reset rather than keeping
    // part of the array.
    if (pSerializer->ReadIntArray("InputFrom", aInputFrom, kMaxLinks) != kMaxLinks)
        for (int& input : aInputFrom)
            input = -1;
    m_NumChildren = 0;
    for (int slot = 0; slot < kMaxLinks; ++slot)
    {
        if (aInputFrom[slot] == -1)
            continue;
        aSlots[m_NumChildren] = slot;
        m_pChild[m_NumChildren++] = reinterpret_cast<Node*>(static_cast<intptr_t>(aInputFrom[slot]));
    }
    // The link the build refuses: no input is no tree.
    if (m_NumChildren == 0)
        m_pChild[0] = reinterpret_cast<Node*>(static_cast<intptr_t>(-1));
}

void MultiInputNode::InitializeInputs(const InitializeDesc* pDesc)
{
    int numBones = 0;
    for (int i = 0; i < m_NumChildren; ++i)
    {
        RelocateLink(&m_pChild[i], pDesc);
        m_pChild[i]->Initialize(pDesc);
        // Asked only after the input's Initialize, which builds the state a result comes from.
        IBlendedAnim* pResult = m_pChild[i]->GetIBlendedAnim();
        // Input 0 sets the count the others are compared with, and a later input without a result
        // is skipped: 60, none, 60 passes, while 60, 58 asserts.
        if (i == 0)
            numBones = pResult ? pResult->GetBoneCount() : 0;
        else if (pResult)
            VQASSERT(pResult->GetBoneCount() == numBones,
                     "AnimTreeNodes: %s has blended animations with differing bone counts!",
                     pDesc->pAnimTreeName ? pDesc->pAnimTreeName : "");
    }
}

void MultiInputNode::Uninitialize()
{
    for (int i = 0; i < m_NumChildren; ++i)
        m_pChild[i]->Uninitialize();
}

// SetEvery places the child call to the left of the ||, so an earlier success cannot short-circuit
// it and all connected inputs receive the value.
bool MultiInputNode::SetVariable(const char* pVariableName, int value)
{
    return SetEvery(pVariableName, value);
}

bool MultiInputNode::SetVariable(const char* pVariableName, const Vector* pValue)
{
    return SetEvery(pVariableName, pValue);
}

bool MultiInputNode::SetVariable(const char* pVariableName, const Matrix* pValue)
{
    return SetEvery(pVariableName, pValue);
}

bool MultiInputNode::SetVariable(const char* pVariableName, float value)
{
    return SetEvery(pVariableName, value);
}

bool MultiInputNode::SetVariable(const char* pVariableName, const char* pValue)
{
    return SetEvery(pVariableName, pValue);
}

// If inputs 0 and 2 hold the name with 3 and 7, the caller reads 7, because input 2 writes last.
bool MultiInputNode::GetVariable(const char* pVariableName, int* pValue)
{
    return GetEvery(pVariableName, pValue);
}

bool MultiInputNode::GetVariable(const char* pVariableName, bool* pValue)
{
    return GetEvery(pVariableName, pValue);
}

bool MultiInputNode::GetVariable(const char* pVariableName, Vector* pValue)
{
    return GetEvery(pVariableName, pValue);
}

bool MultiInputNode::GetVariable(const char* pVariableName, Matrix* pValue)
{
    return GetEvery(pVariableName, pValue);
}

bool MultiInputNode::GetVariable(const char* pVariableName, float* pValue)
{
    return GetEvery(pVariableName, pValue);
}

bool MultiInputNode::GetVariable(const char* pVariableName, const char** ppValue)
{
    return GetEvery(pVariableName, ppValue);
}

// ResetAnimation has no counterpart here; the derived kinds must supply it.
void MultiInputNode::ResetLoopCount()
{
    for (int i = 0; i < m_NumChildren; ++i)
        m_pChild[i]->ResetLoopCount();
}

void MultiInputNode::OnAssetReloaded(ResourceHandle* pResourceHandle)
{
    for (int i = 0; i < m_NumChildren; ++i)
        m_pChild[i]->OnAssetReloaded(pResourceHandle);
}

// With no inputs the loop does not run, so the -1 left in entry 0 is never used as an index.
void MultiInputNode::FixUpChildren(Node** pList)
{
    for (int i = 0; i < m_NumChildren; ++i)
        FixUpLink(&m_pChild[i], pList);
}

int MultiInputNode::GetLinks(Node** apLinks[kMaxLinks])
{
    for (int i = 0; i < m_NumChildren; ++i)
        apLinks[i] = &m_pChild[i];
    // A count of 0 would look like a leaf, so a node without inputs falls through and reports
    // entry 0, which ReadInputs set to -1.
    if (m_NumChildren > 0)
        return m_NumChildren;
    apLinks[0] = &m_pChild[0];
    return 1;
}
} // namespace AnimTreeNodes
