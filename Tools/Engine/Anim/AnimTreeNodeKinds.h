#pragma once
// The table of anim-tree node kinds: for each data type name, the node class's size and how to
// build one from data and copy one into a tree's block. A new kind is one row in
// AnimTreeNodeKinds.cpp, made with MakeNodeKind<Class>("...NodeData"); the class needs a default
// constructor that leaves its fields zero, a copy constructor, and a
// `void Read(ObjectSerializer*, NodeBuildContext*)` that reads its data keys.
#include "Tools/Engine/Anim/AnimTreeNode.h"

#include <new>
#include <type_traits>

namespace AnimTreeNodes
{
/// What a node reading its data may hand to the asset being built.
class NodeBuildContext
{
public:
    virtual ~NodeBuildContext() {}
    /// An animation the node plays: the asset keeps the caller's reference and lists it among its
    /// dependencies. Null does nothing.
    virtual void AddDependency(ResourceHandle* pHandle) = 0;
    /// A hot-bone array made with `new int[]`: the asset owns it; every copy of the block shares it.
    virtual void AddHotBoneList(int* pList) = 0;
};

struct NodeKind
{
    /// The type name after "QN.Data.AnimTreeData+".
    const char* m_pDataName;
    /// The class's size; 0 for a kind that is never built (its space is reserved).
    unsigned int m_Size;
    /// Constructs a node at `pAt` (zero-filled, 16-byte aligned) and reads its data.
    Node* (*m_pBuild)(void* pAt, ObjectSerializer* pSerializer, NodeBuildContext* pContext);
    /// Copy-constructs `pSource` at `pAt`.
    Node* (*m_pCopy)(void* pAt, const Node* pSource);
};

template <class T> Node* BuildNode(void* pAt, ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    T* pNode = new (pAt) T();
    pNode->Read(pSerializer, pContext);
    return pNode;
}

template <class T> Node* CopyNode(void* pAt, const Node* pSource)
{
    return new (pAt) T(*static_cast<const T*>(pSource));
}

template <class T> constexpr NodeKind MakeNodeKind(const char* pDataName)
{
    // Blocks are freed as bytes: no destructor ever runs.
    static_assert(std::is_trivially_destructible<T>::value, "anim-tree nodes must be trivially destructible");
    static_assert(std::is_base_of<Node, T>::value, "anim-tree nodes derive from AnimTreeNodes::Node");
    return NodeKind{pDataName, static_cast<unsigned int>(sizeof(T)), &BuildNode<T>, &CopyNode<T>};
}

/// The prefix of every node's object type.
extern const char kNodeTypePrefix[];

/// The kind of an object type ("QN.Data.AnimTreeData+" and a data name), or null.
const NodeKind* FindNodeKind(const char* pObjectType);
/// Kinds are tested in table order.
int GetNumNodeKinds();
const NodeKind& GetNodeKind(int index);
/// The row of a data name (without the prefix); -1 when absent.
int FindNodeKindIndex(const char* pDataName);
} // namespace AnimTreeNodes
