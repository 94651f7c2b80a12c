#pragma once
// Nodes that hold one named value of the tree and pass playback through unchanged. A request of
// the node's own type and name takes (or writes out) the value; the request always goes on to the
// input, so a write reaches every holder of the name and in a read the holder nearest the leaves
// decides.
#include "Tools/Engine/Anim/AnimTreeNode.h"

namespace AnimTreeNodes
{
/// Kept length of value names and texts, the terminating zero included.
const int kValueTextSize = 32;

/// A bool, set and read through the int form as 0 or 1 (bools reach trees as ints).
class BoolValueNode : public PassThroughNode
{
public:
    /// "ValueName", "Value" and "InputFrom".
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);
    using PassThroughNode::GetVariable;
    using PassThroughNode::SetVariable;
    bool SetVariable(const char* pVariableName, int value) override;
    bool GetVariable(const char* pVariableName, int* pValue) override;
    bool GetVariable(const char* pVariableName, bool* pValue) override;
    bool GetValue() const { return m_Value; }

private:
    char m_ValueName[kValueTextSize];
    bool m_Value;
};

class FloatValueNode : public PassThroughNode
{
public:
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);
    using PassThroughNode::GetVariable;
    using PassThroughNode::SetVariable;
    bool SetVariable(const char* pVariableName, float value) override;
    bool GetVariable(const char* pVariableName, float* pValue) override;
    float GetValue() const { return m_Value; }

private:
    char m_ValueName[kValueTextSize];
    float m_Value;
};

class IntValueNode : public PassThroughNode
{
public:
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);
    using PassThroughNode::GetVariable;
    using PassThroughNode::SetVariable;
    bool SetVariable(const char* pVariableName, int value) override;
    /// Bool reads are not its own; they pass on like every other form, so a bool below it, which
    /// int writes reach, reads back too.
    bool GetVariable(const char* pVariableName, int* pValue) override;
    int GetValue() const { return m_Value; }

private:
    char m_ValueName[kValueTextSize];
    int m_Value;
};

/// A text of at most 31 characters; a read hands out the node's own buffer, valid until the next
/// write of the value or until the tree goes.
class StringValueNode : public PassThroughNode
{
public:
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);
    using PassThroughNode::GetVariable;
    using PassThroughNode::SetVariable;
    bool SetVariable(const char* pVariableName, const char* pValue) override;
    bool GetVariable(const char* pVariableName, const char** ppValue) override;
    const char* GetValue() const { return m_Value; }

private:
    char m_ValueName[kValueTextSize];
    char m_Value[kValueTextSize];
};
} // namespace AnimTreeNodes
