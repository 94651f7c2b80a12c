/*
 * Builds the template block of an anim tree from object data and keeps it, with the resources and
 * bone lists its nodes use, until Uninit. Init runs over the listed nodes twice: first to add up
 * their sizes, then to construct them in place, while their links still hold node indices.
 * CheckAndFixUp refuses broken links and shared or cyclic nodes before it turns the indices into
 * addresses, and the motion-extraction node goes in after that. A refused tree has a null output
 * node, which is what the variable getters and users of the asset test for.
 */
#include "Tools/Engine/Anim/AnimTreeAsset.h"

#include "Tools/Engine/Anim/OutputNode.h"
#include "Tools/Engine/Anim/PassThroughNodes.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"

#include <cstring>
#include <new>

using namespace AnimTreeNodes;

Resource::DefaultSerializer<AnimTreeAsset> AnimTreeAsset::s_Serializer("AnimTreeAsset");

VQ_DEFINE_RESOURCE_TYPE(AnimTreeAsset, "AnimTreeAsset", "Asset", &AnimTreeAsset::s_Serializer)

namespace
{
// Must stay a power of two: IsAligned uses it less one as a bit mask, so address 0x1010 passes
// (low bits 0) and 0x1018 fails (low bits 8).
const unsigned int kNodeAlignment = 16;
const std::align_val_t kBlockAlignment = std::align_val_t(kNodeAlignment);

bool IsAligned(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & (kNodeAlignment - 1)) == 0;
}

// The output node is recognised by its data type name, so this string has to match the registered
// kind.
bool IsOutputKind(const NodeKind* pKind)
{
    return std::strcmp(pKind->m_pDataName, "OutputNodeData") == 0;
}
} // namespace

AnimTreeAsset::AnimTreeAsset()
    : m_pNodeBlock(nullptr), m_BlockSize(0), m_pParentNode(nullptr), m_pNodeEntries(nullptr), m_NumNodeEntries(0)
{
    m_DependencyList.Init(10, -1, 0x7FFFFFFF);
    m_HotBoneLists.Init(5, -1, 0x7FFFFFFF);
}

// Uninit is what releases the dependencies and bone lists; here just the block goes. FreeBlock
// nulls its pointers, so running it again after Uninit does nothing.
AnimTreeAsset::~AnimTreeAsset()
{
    FreeBlock();
}

// No reference is added here, yet Uninit releases the handle once, so a builder hands over a
// reference of its own. Null is ignored.
void AnimTreeAsset::AddDependency(ResourceHandle* pHandle)
{
    if (pHandle)
        m_DependencyList.Add(pHandle);
}

// The list becomes the asset's and is freed with `delete[]`, so it must come from `new[]`.
void AnimTreeAsset::AddHotBoneList(int* pList)
{
    if (pList)
        m_HotBoneLists.Add(pList);
}

void AnimTreeAsset::Init(ObjectSerializer* pSerializer)
{
    pSerializer->LoadBXML();

    // First pass: the block's size.
    int wantsExtractMotion = 0;
    m_BlockSize = 0;
    const int numNodes = pSerializer->EnumChildren("NodeDatas");
    while (pSerializer->EnumNext())
    {
        const char* pType = pSerializer->GetObjectType();
        const NodeKind* pKind = FindNodeKind(pType);
        VQASSERT(pKind, "undefined node type %s", pType ? pType : "(none)");
        if (!pKind)
            continue;
        // Rounding up keeps the next node aligned: a kind of 40 bytes takes 48.
        m_BlockSize += AlignBlock(pKind->m_Size, kNodeAlignment);
        if (IsOutputKind(pKind))
            pSerializer->ReadInt("ExtractMotion", &wantsExtractMotion);
    }
    pSerializer->EnumEnd();

    VQASSERT(numNodes < kMaxNodes, "Animtree node count is greater than 128 and code array size must be increased");
    // The second pass and the checks use stack arrays of kMaxNodes entries, so a larger tree must
    // stop before them.
    if (numNodes >= kMaxNodes)
        return;
    const NodeKind& extractKind = GetNodeKind(FindNodeKindIndex("MotionExtractionNodeData"));
    // Not rounded up, because this node goes last and nothing has to be aligned after it.
    if (wantsExtractMotion)
        m_BlockSize += extractKind.m_Size;
    if (m_BlockSize == 0)
    {
        VQASSERT(false, "AnimTree %s has no output node", m_Name);
        return;
    }

    // Zero-filled here, whatever the allocator gives: fields no data sets start as zero.
    m_pNodeBlock = static_cast<unsigned char*>(::operator new(m_BlockSize, kBlockAlignment));
    std::memset(m_pNodeBlock, 0, m_BlockSize);
    VQASSERT(IsAligned(m_pNodeBlock), "Animtree node block must be allocated on a 16 byte boundary");
    // The extra entry is for the motion-extraction node, which the data does not list.
    m_pNodeEntries = new NodeEntry[numNodes + 1];

    // Second pass: every node built at its place, its links holding node indices.
    Node* apNodes[kMaxNodes] = {};
    // Both arrays are indexed by position in the data. A slot left null marks a node that was not
    // built, and CheckAndFixUp refuses links to it.
    const NodeKind* apKinds[kMaxNodes] = {};
    unsigned int offset = 0;
    pSerializer->EnumChildren("NodeDatas");
    // Must skip the same nodes as the first pass, or the offsets no longer fit the counted size. A
    // skipped node still uses up its index, so links to later nodes stay right.
    for (int nodeIndex = 0; nodeIndex < numNodes && pSerializer->EnumNext(); ++nodeIndex)
    {
        const NodeKind* pKind = FindNodeKind(pSerializer->GetObjectType());
        if (!pKind)
            continue;
        const unsigned int size = AlignBlock(pKind->m_Size, kNodeAlignment);
        if (offset + size > m_BlockSize)
            break;
        if (pKind->m_pBuild)
        {
            unsigned char* pAt = m_pNodeBlock + offset;
            VQASSERT(IsAligned(pAt), "Animtree node must be allocated on a 16 byte boundary");
            apNodes[nodeIndex] = pKind->m_pBuild(pAt, pSerializer, this);
            apKinds[nodeIndex] = pKind;
            m_pNodeEntries[m_NumNodeEntries++] = NodeEntry{offset, pKind};
            // If the data lists several output nodes, the last one built is used.
            if (IsOutputKind(pKind))
                m_pParentNode = static_cast<OutputNode*>(apNodes[nodeIndex]);
        }
        // A kind without a builder keeps its space too, since the first pass counted it.
        offset += size;
    }
    pSerializer->EnumEnd();

    // On refusal the block and its entries stay allocated until FreeBlock; the null output node
    // marks the tree as unusable.
    if (!CheckAndFixUp(apNodes, apKinds, numNodes))
    {
        m_pParentNode = nullptr;
        return;
    }

    // Has to follow the fix-up: before it, GetChild would give an index instead of an address. The
    // chain output, child becomes output, extraction, child.
    if (wantsExtractMotion)
    {
        unsigned char* pAt = m_pNodeBlock + offset;
        VQASSERT(IsAligned(pAt), "Animtree node must be allocated on a 16 byte boundary");
        MotionExtractionNode* pExtract = new (pAt) MotionExtractionNode();
        pExtract->SetChild(m_pParentNode->GetChild());
        m_pParentNode->SetChild(pExtract);
        m_pNodeEntries[m_NumNodeEntries++] = NodeEntry{offset, &extractKind};
    }
}

// All checks come before the first link is rewritten, so the links can be read as indices
// throughout and a refused tree keeps them unchanged.
bool AnimTreeAsset::CheckAndFixUp(Node** apNodes, const NodeKind** apKinds, int numNodes)
{
    // A link to no node would be followed into garbage, and a node reached twice would be
    // initialised (and its links relocated) twice: such trees are refused.
    for (int i = 0; i < numNodes; ++i)
    {
        if (!apNodes[i])
            continue;
        Node** apLinks[Node::kMaxLinks];
        const int numLinks = apNodes[i]->GetLinks(apLinks);
        for (int link = 0; link < numLinks; ++link)
        {
            // The pointer field holds a node index at this stage. 0 therefore means the first
            // node, not a missing link.
            const intptr_t target = reinterpret_cast<intptr_t>(*apLinks[link]);
            if (target < 0 || target >= numNodes || !apNodes[target])
            {
                VQASSERT(false, "AnimTree %s: input %d of node %d (%s) names no built node", m_Name, link, i,
                         apKinds[i]->m_pDataName);
                return false;
            }
        }
    }
    if (!m_pParentNode)
    {
        VQASSERT(false, "AnimTree %s has no output node", m_Name);
        return false;
    }

    // Depth-first walk from the output node. A node is marked when it is pushed, so it is pushed
    // at most once and the stack cannot outgrow kMaxNodes.
    bool reached[kMaxNodes] = {};
    int stack[kMaxNodes];
    int depth = 0;
    for (int i = 0; i < numNodes; ++i)
        if (apNodes[i] == m_pParentNode)
            stack[depth++] = i;
    reached[stack[0]] = true;
    while (depth > 0)
    {
        const int node = stack[--depth];
        Node** apLinks[Node::kMaxLinks];
        const int numLinks = apNodes[node]->GetLinks(apLinks);
        for (int link = 0; link < numLinks; ++link)
        {
            const int target = static_cast<int>(reinterpret_cast<intptr_t>(*apLinks[link]));
            // Catches shared nodes and cycles alike: if nodes 2 and 3 both link to 5, the second
            // arrival finds 5 marked. The output node is marked beforehand, so a link back to it
            // is caught as well.
            if (reached[target])
            {
                VQASSERT(false, "AnimTree %s: node %d (%s) is reached twice from the output node", m_Name, target,
                         apKinds[target]->m_pDataName);
                return false;
            }
            reached[target] = true;
            stack[depth++] = target;
        }
    }

    // Built nodes that the output node does not reach are relocated too; their links passed the
    // range check above.
    for (int i = 0; i < numNodes; ++i)
        if (apNodes[i])
            apNodes[i]->FixUpChildren(apNodes);
    return true;
}

void AnimTreeAsset::FreeBlock()
{
    // Nodes are trivially destructible: the block goes as bytes.
    if (m_pNodeBlock)
        ::operator delete(m_pNodeBlock, kBlockAlignment);
    m_pNodeBlock = nullptr;
    m_BlockSize = 0;
    m_pParentNode = nullptr;
    delete[] m_pNodeEntries;
    m_pNodeEntries = nullptr;
    m_NumNodeEntries = 0;
}

void AnimTreeAsset::Uninit()
{
    for (int i = 0; i < m_DependencyList.GetSize(); ++i)
        m_DependencyList.Get(i)->Release();
    m_DependencyList.Clear();
    FreeBlock();
    for (int i = m_HotBoneLists.GetSize() - 1; i >= 0; --i)
        delete[] m_HotBoneLists.Get(i);
    m_HotBoneLists.Clear();
    Asset::Uninit();
}

// A dependency that is itself an asset is asked in turn; for other resources, being loaded is
// enough.
bool AnimTreeAsset::HasAllDependencies()
{
    for (int i = 0; i < m_DependencyList.GetSize(); ++i)
    {
        ResourceHandle* pHandle = m_DependencyList.Get(i);
        if (!ResourceHandle::CheckResourceLoaded(pHandle, __FILE__, __LINE__))
            return false;
        Asset* pAsset = dynamic_cast<Asset*>(pHandle->m_pResource);
        if (pAsset && !pAsset->HasAllDependencies())
            return false;
    }
    return true;
}

// 0 is also the real offset when the output node comes first in the block, so test GetParentNode
// to recognise a refused tree.
unsigned int AnimTreeAsset::GetParentNodeOffset() const
{
    return m_pParentNode ? static_cast<unsigned int>(reinterpret_cast<unsigned char*>(m_pParentNode) - m_pNodeBlock)
                         : 0;
}

// The question goes to the output node of the template block, so the answer is the value from the
// data, whatever playing copies have been set to.
template <class T> bool AnimTreeAsset::GetDataVariable(const char* pVariableName, T* pValue)
{
    VQASSERT(m_pParentNode, "Anim Tree Asset is not Initialized: %s", m_Name);
    return m_pParentNode && m_pParentNode->GetVariable(pVariableName, pValue);
}

bool AnimTreeAsset::GetVariable(const char* pVariableName, int* pValue)
{
    return GetDataVariable(pVariableName, pValue);
}

bool AnimTreeAsset::GetVariable(const char* pVariableName, bool* pValue)
{
    return GetDataVariable(pVariableName, pValue);
}

bool AnimTreeAsset::GetVariable(const char* pVariableName, float* pValue)
{
    return GetDataVariable(pVariableName, pValue);
}

bool AnimTreeAsset::GetVariable(const char* pVariableName, const char** ppValue)
{
    return GetDataVariable(pVariableName, ppValue);
}
