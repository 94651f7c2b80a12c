#pragma once
// An animation tree from object data: all nodes built once into one 16-byte aligned block whose
// links point inside it. The block is never initialised: it is the template that every playing
// tree copies, and what `GetVariable` asks for the values the data gives.
#include "Tools/Engine/Anim/AnimTreeNodeKinds.h"
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Foundation/ContainerList.h"

namespace AnimTreeNodes
{
class OutputNode;
}

class AnimTreeAsset : public Asset, private AnimTreeNodes::NodeBuildContext
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    /// Nodes a tree's data may list: one less builds, this many asserts and nothing is built.
    static const int kMaxNodes = 128;

    /// Where a node of the block starts and how a tree copies it.
    struct NodeEntry
    {
        unsigned int m_Offset;
        const AnimTreeNodes::NodeKind* m_pKind;
    };

    AnimTreeAsset();
    ~AnimTreeAsset() override;

    /// Builds the block in two passes over "NodeDatas". A tree whose links name no built node, reach
    /// a node twice or in a cycle from the output node, or that has no output node asserts (naming
    /// tree and node) and keeps no output node: trees of it report finished.
    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;
    /// Releases the dependencies and frees the block and the hot-bone lists.
    void Uninit() override;
    bool HasAllDependencies() override;

    const unsigned char* GetNodeBlock() const { return m_pNodeBlock; }
    unsigned int GetNodeBlockSize() const { return m_BlockSize; }
    /// Null when the tree was refused.
    AnimTreeNodes::OutputNode* GetParentNode() const { return m_pParentNode; }
    unsigned int GetParentNodeOffset() const;
    /// The built nodes in block order (the inserted motion-extraction node last).
    int GetNumNodeEntries() const { return m_NumNodeEntries; }
    const NodeEntry& GetNodeEntry(int index) const { return m_pNodeEntries[index]; }
    const ContainerList<ResourceHandle*>& GetDependencyList() const { return m_DependencyList; }
    const ContainerList<int*>& GetHotBoneLists() const { return m_HotBoneLists; }

    /// The data's values of the asset's own block; without an output node asserts and gives false.
    bool GetVariable(const char* pVariableName, int* pValue);
    bool GetVariable(const char* pVariableName, bool* pValue);
    bool GetVariable(const char* pVariableName, float* pValue);
    bool GetVariable(const char* pVariableName, const char** ppValue);

    /// `alignment` × ceil(size ÷ alignment).
    static unsigned int AlignBlock(unsigned int size, unsigned int alignment)
    {
        return alignment * ((size + alignment - 1) / alignment);
    }

private:
    void AddDependency(ResourceHandle* pHandle) override;
    void AddHotBoneList(int* pList) override;
    /// Checks every link and the output node's tree, then turns indices into addresses.
    bool CheckAndFixUp(AnimTreeNodes::Node** apNodes, const AnimTreeNodes::NodeKind** apKinds, int numNodes);
    void FreeBlock();
    template <class T> bool GetDataVariable(const char* pVariableName, T* pValue);

    static Resource::DefaultSerializer<AnimTreeAsset> s_Serializer;

    unsigned char* m_pNodeBlock;
    unsigned int m_BlockSize;
    AnimTreeNodes::OutputNode* m_pParentNode;
    ContainerList<ResourceHandle*> m_DependencyList;
    ContainerList<int*> m_HotBoneLists;
    NodeEntry* m_pNodeEntries;
    int m_NumNodeEntries;
};
