/*
 * Maps the type name of serialized node data to the table row that can build and copy that node. A
 * lookup by full object type strips the shared prefix and then searches by data name, while a
 * caller holding an index goes straight to a row. The table is constant, so the pointers and
 * references handed out stay valid while the program runs.
 */
#include "Tools/Engine/Anim/AnimTreeNodeKinds.h"

#include "Tools/Engine/Anim/AnimNode.h"
#include "Tools/Engine/Anim/ConditionalNode.h"
#include "Tools/Engine/Anim/IKNodes.h"
#include "Tools/Engine/Anim/MoveToNode.h"
#include "Tools/Engine/Anim/OutputNode.h"
#include "Tools/Engine/Anim/PassThroughNodes.h"
#include "Tools/Engine/Anim/PhysicalNodes.h"
#include "Tools/Engine/Anim/SequenceNode.h"
#include "Tools/Engine/Anim/SingleBlendNode.h"
#include "Tools/Engine/Anim/SwitchNode.h"
#include "Tools/Engine/Anim/TimingNodes.h"
#include "Tools/Engine/Anim/ValueNodes.h"

#include <cstring>

namespace AnimTreeNodes
{
// An array rather than a pointer, so that sizeof gives its length. The extern declaration in the
// header gives this const external linkage.
const char kNodeTypePrefix[] = "QN.Data.AnimTreeData+";

namespace
{
/// Space a mirror entry reserves in the block; no mirror node is ever built.
const unsigned int kMirrorNodeSize = 64;

// One row per kind, tested in this order. Rows of kinds whose node is not built yet are absent:
// their data asserts as an undefined node type.
const NodeKind kNodeKinds[] = {
    MakeNodeKind<AnimNode>("AnimNodeData"),
    MakeNodeKind<SingleBlendNode>("SingleBlendNodeData"),
    MakeNodeKind<SpeedModifierNode>("SpeedModifierNodeData"),
    MakeNodeKind<TerminateNode>("TerminateNodeData"),
    MakeNodeKind<LookAtIKNode>("LookAtIKNodeData"),
    NodeKind{"MirrorNodeData", kMirrorNodeSize, nullptr, nullptr},
    MakeNodeKind<ReachForIKNode>("ReachForIKNodeData"),
    MakeNodeKind<MotionExtractionNode>("MotionExtractionNodeData"),
    MakeNodeKind<ConditionalNode>("ConditionalNodeData"),
    MakeNodeKind<TrimNode>("TrimNodeData"),
    MakeNodeKind<EventNode>("EventNodeData"),
    MakeNodeKind<FootIKNode>("FootIKNodeData"),
    MakeNodeKind<MoveToNode>("MoveToNodeData"),
    MakeNodeKind<BlendToGroundNode>("BlendToGroundNodeData"),
    MakeNodeKind<SwitchNode>("SwitchNodeData"),
    MakeNodeKind<SequenceNode>("SequenceNodeData"),
    MakeNodeKind<RagdollBlendNode>("RagdollBlendNodeData"),
    MakeNodeKind<SnapMatrixNode>("SnapMatrixNodeData"),
    MakeNodeKind<TimeScaleNode>("TimeScaleNodeData"),
    MakeNodeKind<BoolValueNode>("BoolValueNodeData"),
    MakeNodeKind<FloatValueNode>("FloatValueNodeData"),
    MakeNodeKind<IntValueNode>("IntValueNodeData"),
    MakeNodeKind<StringValueNode>("StringValueNodeData"),
    MakeNodeKind<HotBoneNode>("HotBoneNodeData"),
    MakeNodeKind<OutputNode>("OutputNodeData"),
};
const int kNumNodeKinds = sizeof(kNodeKinds) / sizeof(kNodeKinds[0]);
} // namespace

// Null for a null type, another prefix or an unlisted data name. A mirror type does find a row,
// but its build and copy pointers are null, so test them before calling.
const NodeKind* FindNodeKind(const char* pObjectType)
{
    const size_t prefixLength = sizeof(kNodeTypePrefix) - 1;
    if (!pObjectType || std::strncmp(pObjectType, kNodeTypePrefix, prefixLength) != 0)
        return nullptr;
    // "QN.Data.AnimTreeData+TrimNodeData" loses its 21-character prefix, and "TrimNodeData" is
    // found at index 9.
    const int index = FindNodeKindIndex(pObjectType + prefixLength);
    return index >= 0 ? &kNodeKinds[index] : nullptr;
}

// Whole names are compared, case included; the name must not be null.
int FindNodeKindIndex(const char* pDataName)
{
    for (int i = 0; i < kNumNodeKinds; ++i)
        if (std::strcmp(kNodeKinds[i].m_pDataName, pDataName) == 0)
            return i;
    return -1;
}

int GetNumNodeKinds()
{
    return kNumNodeKinds;
}

// No range check: the index must lie from 0 to GetNumNodeKinds() - 1, so catch a -1 from
// FindNodeKindIndex first.
const NodeKind& GetNodeKind(int index)
{
    return kNodeKinds[index];
}
} // namespace AnimTreeNodes
