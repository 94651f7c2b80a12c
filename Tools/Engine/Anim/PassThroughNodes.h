#pragma once
// Single-input nodes that pass playback through unchanged and add one side job: taking the root
// motion of each tick, holding a reference for as long as the tree is initialised, or marking a
// frame with a channel event.
#include "Tools/Engine/Anim/AnimTreeNode.h"

namespace AnimTreeNodes
{
/// Marks the root motion of each tick as taken; span queries pass through untouched.
class MotionExtractionNode : public PassThroughNode
{
public:
    /// The input's tick; then `ExtractMotion` on the result it stored (none stored: nothing).
    bool Tick(float* pDeltaSeconds, IBlendedAnim** pOutput) override;
};

/// Holds the playing entity while initialised; a tree without one asserts.
class SnapMatrixNode : public PassThroughNode
{
public:
    // Reads "InputFrom" as every single-input node; "Frame" drives nothing.
    void Initialize(const InitializeDesc* pDesc) override;
    void Uninitialize() override;
    ResourceHandle* GetResourceHandle() const { return m_pResourceHandle; }

private:
    ResourceHandle* m_pResourceHandle;
};

/// Holds the animation named in its data while initialised.
class TimeScaleNode : public PassThroughNode
{
public:
    /// Reads "InputFrom" and "Animation" (also a dependency of the tree); "StartFrame" drives nothing.
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);
    void Initialize(const InitializeDesc* pDesc) override;
    void Uninitialize() override;
    ResourceHandle* GetAnimHandle() const { return m_pAnimHandle; }

private:
    /// The asset's dependency list keeps the data's reference; each initialised copy adds one.
    ResourceHandle* m_pAnimHandle;
};

/// Sends "AnimTreeEvent" (the playing resource's handle, the event name) on the playing resource's
/// channel, at once, in the forward tick after which the input's whole frame first reaches the
/// event frame. Fires at most once per arming; a forward tick below the frame, `ResetAnimation`
/// and `ResetLoopCount` arm it again. Ticks whose delta, as the input leaves it, is not above 0
/// neither fire nor arm.
class EventNode : public PassThroughNode
{
public:
    /// "EventFrame", "InputFrom" and "EventName" (31 characters kept).
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);

    /// Holds the playing resource (none: nothing is sent) until `Uninitialize`.
    void Initialize(const InitializeDesc* pDesc) override;
    void Uninitialize() override;
    void ResetAnimation() override;
    void ResetLoopCount() override;
    bool Tick(float* pDeltaSeconds, IBlendedAnim** pOutput) override;

    const char* GetEventName() const { return m_EventName; }
    bool IsArmed() const { return m_EventFrameCheck == m_EventFrame; }
    ResourceHandle* GetResourceHandle() const { return m_pResourceHandle; }

private:
    void SendEvent();

    char m_EventName[32];
    float m_EventFrame;
    /// The event frame while armed; the largest float once fired.
    float m_EventFrameCheck;
    ResourceHandle* m_pResourceHandle;
};
} // namespace AnimTreeNodes
