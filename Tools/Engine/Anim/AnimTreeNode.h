#pragma once
// The common interface of anim-tree nodes. An asset builds all of a tree's nodes into one 16-byte
// aligned block whose child links point inside the block; every playing tree copy-constructs the
// nodes into a block of its own and relocates the links in `Initialize`. Nodes are never deleted
// one by one: they must be trivially destructible and own heap memory only while initialised.
#include <cstdint>
#include <cstring>

class Matrix;
class ObjectSerializer;
class Ragdoll;
class ResourceHandle;
class Vector;
struct hkQsTransform;

namespace AnimTreeNodes
{
class IBlendedAnim;
class Node;
class NodeBuildContext;

/// Tree time is seconds; frame numbers in data and in the reserved variables are at 30 a second.
const float kFramesPerSecond = 30.0f;

/// Passed down the tree by `Initialize`.
struct InitializeDesc
{
    Matrix* pWorldMatrix;
    /// The resource that plays the tree (usually the entity); may be null.
    ResourceHandle* pResourceHandle;
    /// The asset's block and the tree's copy: links move by newAddress - oldAddress.
    uintptr_t oldAddress;
    uintptr_t newAddress;
    const char* pAnimTreeName;
    Ragdoll* pRagdoll;
};

class Node
{
public:
    /// Most links a node kind has (the switch and sequence kinds take four inputs).
    static const int kMaxLinks = 4;

    /// Relocates the own links, initialises the children, then builds the per-tree state.
    virtual void Initialize(const InitializeDesc* pDesc) = 0;
    /// Releases the per-tree state and passes on to the children.
    virtual void Uninitialize() = 0;
    // Variables: a node that owns the name takes (or answers) it; the result is true when this node
    // or one below took it. Names compare exactly.
    virtual bool SetVariable(const char* pVariableName, int value) = 0;
    virtual bool SetVariable(const char* pVariableName, const Vector* pValue) = 0;
    virtual bool SetVariable(const char* pVariableName, const Matrix* pValue) = 0;
    virtual bool SetVariable(const char* pVariableName, float value) = 0;
    virtual bool SetVariable(const char* pVariableName, const char* pValue) = 0;
    virtual bool GetVariable(const char* pVariableName, int* pValue) = 0;
    virtual bool GetVariable(const char* pVariableName, bool* pValue) = 0;
    virtual bool GetVariable(const char* pVariableName, Vector* pValue) = 0;
    virtual bool GetVariable(const char* pVariableName, Matrix* pValue) = 0;
    virtual bool GetVariable(const char* pVariableName, float* pValue) = 0;
    virtual bool GetVariable(const char* pVariableName, const char** ppValue) = 0;
    /// Root motion of the subtree's animation between two times (seconds).
    virtual void GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame) = 0;
    virtual void ResetAnimation() = 0;
    /// Begins the next loop: the tree calls it when a pass ends and another follows.
    virtual void ResetLoopCount() = 0;
    virtual float GetDuration() = 0;
    virtual float GetCurrentFrame() = 0;
    virtual float GetCurrentTime() = 0;
    /// Advances; a node may change the step its inputs see through `pDeltaSeconds`. Stores its
    /// result at `pOutput` (a terminated node may store none). False once playback has ended.
    virtual bool Tick(float* pDeltaSeconds, IBlendedAnim** pOutput) = 0;
    virtual IBlendedAnim* GetIBlendedAnim() = 0;
    /// An asset was replaced live; nodes that use it rebuild their state.
    virtual void OnAssetReloaded(ResourceHandle* pResourceHandle) = 0;
    /// Asset build only: each link holding index k becomes `pList[k]`.
    virtual void FixUpChildren(Node** pList) = 0;
    /// The addresses of the node's links, at most kMaxLinks, in input order; the build checks
    /// them before `FixUpChildren`. Leaves have none.
    virtual int GetLinks(Node** apLinks[kMaxLinks]) { return 0; }

protected:
    Node() = default;
    Node(const Node&) = default;
    Node& operator=(const Node&) = default;
    ~Node() = default;
};

/// Link helpers shared by the node kinds.
/// A link as data gives it: the input's index in the node list, or -1 when the key is absent (which
/// the build refuses, as no node has that index).
void ReadLink(ObjectSerializer* pSerializer, const char* pKey, Node** ppLink);
/// The node list's entry at the index the link holds.
void FixUpLink(Node** ppLink, Node** pList);
/// Moves the link from the asset's block to the tree's copy.
void RelocateLink(Node** ppLink, const InitializeDesc* pDesc);
/// A text key cut to `size` - 1 characters; an absent key leaves the buffer as it is.
void ReadName(ObjectSerializer* pSerializer, const char* pKey, char* pBuffer, int size);
/// An int frame key as a float frame number, unchanged; an absent key leaves the value.
void ReadFrame(ObjectSerializer* pSerializer, const char* pKey, float* pFrame);
/// An int frame key as seconds; -1 (unset) stays -1. An absent key leaves the value.
void ReadFrameAsSeconds(ObjectSerializer* pSerializer, const char* pKey, float* pSeconds);

/// Ticks an input into a slot of the caller's own and returns its answer. A slot the input leaves
/// empty (a terminated input) takes the input's `GetIBlendedAnim()`, its last pose, with the root
/// motion of the tick cleared for kit results; `*ppResult` is null only for an input without one.
bool TickInput(Node* pInput, float* pDeltaSeconds, IBlendedAnim** ppResult);

/// A node of one input that passes every operation to it; kinds that add a side job override the
/// operations they change.
class PassThroughNode : public Node
{
public:
    void Initialize(const InitializeDesc* pDesc) override;
    void Uninitialize() override;
    bool SetVariable(const char* pVariableName, int value) override;
    bool SetVariable(const char* pVariableName, const Vector* pValue) override;
    bool SetVariable(const char* pVariableName, const Matrix* pValue) override;
    bool SetVariable(const char* pVariableName, float value) override;
    bool SetVariable(const char* pVariableName, const char* pValue) override;
    bool GetVariable(const char* pVariableName, int* pValue) override;
    bool GetVariable(const char* pVariableName, bool* pValue) override;
    bool GetVariable(const char* pVariableName, Vector* pValue) override;
    bool GetVariable(const char* pVariableName, Matrix* pValue) override;
    bool GetVariable(const char* pVariableName, float* pValue) override;
    bool GetVariable(const char* pVariableName, const char** ppValue) override;
    void GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame) override;
    void ResetAnimation() override;
    void ResetLoopCount() override;
    float GetDuration() override;
    float GetCurrentFrame() override;
    float GetCurrentTime() override;
    bool Tick(float* pDeltaSeconds, IBlendedAnim** pOutput) override;
    IBlendedAnim* GetIBlendedAnim() override;
    void OnAssetReloaded(ResourceHandle* pResourceHandle) override;
    void FixUpChildren(Node** pList) override;
    int GetLinks(Node** apLinks[kMaxLinks]) override;

    Node* GetChild() const { return m_pChild; }
    /// Asset build only (the inserted motion-extraction node).
    void SetChild(Node* pChild) { m_pChild = pChild; }

    /// Reads "InputFrom".
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);

protected:
    // A variable the node owns under the name `pOwnName`: the node answers first, then the input
    // is always asked with the same arguments; true when either took the name. On a read an input
    // that holds the name overwrites the node's value.
    template <class V, class T> bool SetOwned(const char* pVariableName, const char* pOwnName, V value, T* pField)
    {
        const bool owned = std::strcmp(pVariableName, pOwnName) == 0;
        if (owned)
            *pField = static_cast<T>(value);
        return m_pChild->SetVariable(pVariableName, value) || owned;
    }
    /// Vectors and matrices come by pointer; a null one is passed on but not taken.
    template <class T> bool SetOwned(const char* pVariableName, const char* pOwnName, const T* pValue, T* pField)
    {
        const bool owned = std::strcmp(pVariableName, pOwnName) == 0;
        if (owned && pValue)
            *pField = *pValue;
        return m_pChild->SetVariable(pVariableName, pValue) || owned;
    }
    template <class V, class T>
    bool GetOwned(const char* pVariableName, const char* pOwnName, const V& value, T* pValue)
    {
        const bool owned = std::strcmp(pVariableName, pOwnName) == 0;
        if (owned)
            *pValue = value;
        return m_pChild->GetVariable(pVariableName, pValue) || owned;
    }

    Node* m_pChild;
};

/// A node of two inputs, A and B: what the kinds pass to A and then B, and the text, vector and
/// matrix variables, which stop at the first input that holds the name.
class TwoInputNode : public Node
{
public:
    /// A, then B.
    void Uninitialize() override;
    bool SetVariable(const char* pVariableName, const Vector* pValue) override;
    bool SetVariable(const char* pVariableName, const Matrix* pValue) override;
    bool SetVariable(const char* pVariableName, const char* pValue) override;
    bool GetVariable(const char* pVariableName, Vector* pValue) override;
    bool GetVariable(const char* pVariableName, Matrix* pValue) override;
    bool GetVariable(const char* pVariableName, const char** ppValue) override;
    void ResetAnimation() override;
    void ResetLoopCount() override;
    void OnAssetReloaded(ResourceHandle* pResourceHandle) override;
    void FixUpChildren(Node** pList) override;
    int GetLinks(Node** apLinks[kMaxLinks]) override;

    Node* GetChildA() const { return m_pChildA; }
    Node* GetChildB() const { return m_pChildB; }

protected:
    /// Relocates both links, then initialises A and B in that order.
    void InitializeInputs(const InitializeDesc* pDesc);

    /// Asks A, and B only when A declined.
    template <class T> bool SetFirstHolder(const char* pVariableName, T value)
    {
        return m_pChildA->SetVariable(pVariableName, value) || m_pChildB->SetVariable(pVariableName, value);
    }
    template <class T> bool GetFirstHolder(const char* pVariableName, T* pValue)
    {
        return m_pChildA->GetVariable(pVariableName, pValue) || m_pChildB->GetVariable(pVariableName, pValue);
    }
    /// Asks both, A first: a holder in B's subtree overwrites A's answer.
    template <class T> bool GetLastHolder(const char* pVariableName, T* pValue)
    {
        const bool foundA = m_pChildA->GetVariable(pVariableName, pValue);
        const bool foundB = m_pChildB->GetVariable(pVariableName, pValue);
        return foundA || foundB;
    }
    template <class T> bool SetBoth(const char* pVariableName, T value)
    {
        const bool foundA = m_pChildA->SetVariable(pVariableName, value);
        const bool foundB = m_pChildB->SetVariable(pVariableName, value);
        return foundA || foundB;
    }

    Node* m_pChildA;
    Node* m_pChildB;
};

/// A node of up to four inputs read from a four-slot "InputFrom" array: the connected slots (any
/// entry but -1), in their order, become inputs 0, 1, ...; the entries past `m_NumChildren` stay
/// null. Operations it does not route itself go to every input in order, each asked even after an
/// earlier one answered, so in a read the last holder of the name decides.
class MultiInputNode : public Node
{
public:
    /// Every input.
    void Uninitialize() override;
    bool SetVariable(const char* pVariableName, int value) override;
    bool SetVariable(const char* pVariableName, const Vector* pValue) override;
    bool SetVariable(const char* pVariableName, const Matrix* pValue) override;
    bool SetVariable(const char* pVariableName, float value) override;
    bool SetVariable(const char* pVariableName, const char* pValue) override;
    bool GetVariable(const char* pVariableName, int* pValue) override;
    bool GetVariable(const char* pVariableName, bool* pValue) override;
    bool GetVariable(const char* pVariableName, Vector* pValue) override;
    bool GetVariable(const char* pVariableName, Matrix* pValue) override;
    bool GetVariable(const char* pVariableName, float* pValue) override;
    bool GetVariable(const char* pVariableName, const char** ppValue) override;
    void ResetLoopCount() override;
    void OnAssetReloaded(ResourceHandle* pResourceHandle) override;
    void FixUpChildren(Node** pList) override;
    /// The connected inputs; a node with none reports one link naming no node, which the build
    /// refuses (nothing may tick or divide by a missing input).
    int GetLinks(Node** apLinks[kMaxLinks]) override;

    int GetNumChildren() const { return m_NumChildren; }
    Node* GetChild(int index) const { return m_pChild[index]; }

protected:
    /// Reads and compacts "InputFrom"; `aSlots[i]` receives the data slot of input i. An absent
    /// array (or one of another type, or too short) connects nothing.
    void ReadInputs(ObjectSerializer* pSerializer, int aSlots[kMaxLinks]);
    /// For each input in order: relocates and initialises it, and checks that its result has the
    /// bone count of input 0's (asserting with the tree's name, and going on, when it has not).
    void InitializeInputs(const InitializeDesc* pDesc);

    template <class T> bool SetEvery(const char* pVariableName, T value)
    {
        bool found = false;
        for (int i = 0; i < m_NumChildren; ++i)
            found = m_pChild[i]->SetVariable(pVariableName, value) || found;
        return found;
    }
    template <class T> bool GetEvery(const char* pVariableName, T* pValue)
    {
        bool found = false;
        for (int i = 0; i < m_NumChildren; ++i)
            found = m_pChild[i]->GetVariable(pVariableName, pValue) || found;
        return found;
    }

    Node* m_pChild[kMaxLinks];
    int m_NumChildren;
};
} // namespace AnimTreeNodes
