#pragma once
// Single-input nodes that change how their input plays: a speed factor, a window of frames, and a
// flag that stops playback.
#include "Tools/Engine/Anim/AnimTreeNode.h"

namespace AnimTreeNodes
{
/// Plays its input faster or slower by a factor a float variable sets (not limited).
class SpeedModifierNode : public PassThroughNode
{
public:
    /// "VariableName" (15 characters kept), "InputFrom" and "Speed".
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);

    using PassThroughNode::GetVariable;
    using PassThroughNode::SetVariable;
    /// The speed variable sets the factor; the write always reaches the input too.
    bool SetVariable(const char* pVariableName, float value) override;
    /// The input's value, when it holds the name, replaces the node's.
    bool GetVariable(const char* pVariableName, float* pValue) override;
    /// The input's motion over the span scaled by the factor.
    void GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame) override;
    float GetDuration() override;
    /// Scales the step in place; the caller sees the scaled step.
    bool Tick(float* pDeltaSeconds, IBlendedAnim** pOutput) override;

    float GetSpeed() const { return m_Speed; }

private:
    float m_Speed;
    char m_VariableName[16];
};

/// Writes its window of frames into the nodes below once, at `Initialize`, and limits span queries
/// to it.
class TrimNode : public PassThroughNode
{
public:
    /// "StartFrame", "EndFrame" and "InputFrom".
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);

    void Initialize(const InitializeDesc* pDesc) override;
    /// A start before the window is raised to it; otherwise an end after it is lowered (one
    /// bound per query).
    void GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame) override;

private:
    int m_StartFrame;
    int m_EndFrame;
};

/// While its flag is set, reports playback ended without ticking its input (storing no result)
/// and gives no root motion. The flag is written as an int variable and returns to its data value
/// at `ResetAnimation`.
class TerminateNode : public PassThroughNode
{
public:
    /// "Variable" (15 characters kept), "InputFrom" and "Terminate".
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);

    using PassThroughNode::GetVariable;
    using PassThroughNode::SetVariable;
    bool SetVariable(const char* pVariableName, int value) override;
    bool GetVariable(const char* pVariableName, int* pValue) override;
    bool GetVariable(const char* pVariableName, bool* pValue) override;
    void GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame) override;
    void ResetAnimation() override;
    bool Tick(float* pDeltaSeconds, IBlendedAnim** pOutput) override;

    bool IsTerminated() const { return m_Terminate; }

private:
    template <class T> bool GetFlag(const char* pVariableName, T* pValue);

    bool m_Terminate;
    bool m_DefaultValue;
    char m_Variable[16];
};
} // namespace AnimTreeNodes
