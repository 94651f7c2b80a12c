#pragma once
// Single-input nodes that pass playback through unchanged and add one side job: taking the root
// motion of each tick, or holding a reference for as long as the tree is initialised.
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
} // namespace AnimTreeNodes
