#pragma once
// Plays up to four inputs one after another, in input order or drawn at random, cross-fading each
// finished input out through a result of its own, and completes after a number of passes.
#include "Tools/Engine/Anim/AnimTreeNode.h"

namespace AnimTreeNodes
{
class SequenceNode : public MultiInputNode
{
public:
    /// "InputFrom", "StartInput" (kept, unused: every sequence starts at input 0), "LoopCount"
    /// (0: never completes), "Randomize" and "BlendTime" (seconds).
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);

    /// Initialises the inputs, makes the blend result as a copy of input 0's and picks the first
    /// input (a draw from `Math::VQRand` in random order; the tree's reset that follows draws again).
    void Initialize(const InitializeDesc* pDesc) override;
    /// Every input, then frees the blend result.
    void Uninitialize() override;
    /// Back to the start input (or a new draw) with no fade and no pass counted; every input resets.
    void ResetAnimation() override;
    /// Every input; clears the pass count and the completed state and plays on from the active input.
    void ResetLoopCount() override;
    // The active input's, not the blend's.
    void GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame) override;
    float GetDuration() override;
    float GetCurrentFrame() override;
    float GetCurrentTime() override;
    /// Ticks the active input; when it ends the next starts on the following tick while the ended
    /// one, frozen, fades out over the blend time of the delta its successor sees. False once
    /// completed: the active input is then held at its pose.
    bool Tick(float* pDeltaSeconds, IBlendedAnim** pOutput) override;
    IBlendedAnim* GetIBlendedAnim() override;

    int GetActiveChildIndex() const { return m_ActiveChildIndex; }
    /// The input fading out; -1 when none.
    int GetBlendIndex() const { return m_BlendIndex; }
    int GetCurrentLoop() const { return m_CurrentLoop; }
    bool IsCompleted() const { return m_Completed; }
    float GetCurrentBlend() const { return m_CurrentBlend; }
    /// The node's own result, which shows while a fade runs.
    IBlendedAnim* GetBlendResult() const { return m_pOutput; }

private:
    /// The next input after one ended, counting a pass when the order comes round.
    void Advance();

    int m_StartInput;
    int m_CurrentLoop;
    int m_LoopCount;
    int m_ActiveChildIndex;
    int m_RandomIterator;
    bool m_Randomize;
    bool m_Completed;
    float m_BlendTime;
    float m_CurrentBlend;
    int m_BlendIndex;
    IBlendedAnim* m_pOutput;
};
} // namespace AnimTreeNodes
