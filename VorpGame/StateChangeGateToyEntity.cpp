/*
 * Runs a gate with a left and a right side, of which one is active at a time; each side has its
 * own model, trigger, animation tree, state and target matrix. m_RightSideActive selects the side,
 * and the GetActive methods read everything else through it. An entity entering the active trigger
 * makes the gate queue an event describing that side and then flip to the other; channel methods
 * can also set the side directly. One animation component serves both sides, so each switch points
 * it at the new model and restarts it with that side's tree.
 */
#include "VorpGame/StateChangeGateToyEntity.h"

#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "VorpGame/PlacedModel.h"

#include <cstring>
#include <initializer_list>

Resource::DefaultSerializer<StateChangeGateToyEntity>
    StateChangeGateToyEntity::s_Serializer("QN.Data.Level.StateChangeGateToyEntityData");

VQ_DEFINE_RESOURCE_TYPE(StateChangeGateToyEntity, "StateChangeGateToyEntity", "Entity",
                        &StateChangeGateToyEntity::s_Serializer)

namespace
{
// Off by default; Tick reads it to decide whether to draw the gate's axes and triggers.
RegistryBool s_RenderHelpers("Entity\\State Change Gate Toy Entity", "RenderHelpers", false);

typedef MethodMap<StateChangeGateToyEntity> GateMethod;

// Indexed by PlibStateType, so the order here must match the enum's values 0 to 3. A new state
// also needs the loop limit and the range check below raised.
const char* const kStateNames[] = {"Locomotion", "Balloon", "RolyPoly", "Bubble"};

/// The model asset's id text, for the asserts.
struct ModelAssetName
{
    explicit ModelAssetName(ModelComponent* pComponent)
    {
        // Any missing link, be it component, model or asset, leaves m_ID as constructed, so an
        // assert can be formatted for a broken gate as well.
        Model* pModel = pComponent ? pComponent->GetModel() : nullptr;
        if (ResourceHandle* pAsset = pModel ? pModel->GetModelResourceHandle() : nullptr)
            m_ID = pAsset->GetResourceID();
    }
    const char* c_str() const { return m_ID.ToString(); }
    ResourceID m_ID;
};

bool HasSkeleton(ModelComponent* pComponent)
{
    Model* pModel = pComponent ? pComponent->GetModel() : nullptr;
    return pModel && pModel->GetSkeleton();
}

// With no tree or no model the component keeps the asset it had before.
void PointTreeAt(AnimTreeComponent* pTree, ModelComponent* pComponent)
{
    Model* pModel = pComponent ? pComponent->GetModel() : nullptr;
    if (pTree && pModel)
        pTree->SetModelAsset(pModel->GetModelResourceHandle());
}
} // namespace

// The match is exact and case-sensitive: "Bubble" gives 3, while "bubble" asserts and gives
// Locomotion. Null gives Locomotion without an assert.
StateChangeGateToyEntity::PlibStateType StateChangeGateToyEntity::PlibStateTypeFromString(const char* pText)
{
    if (!pText)
        return Locomotion;
    for (int i = 0; i < 4; ++i)
    {
        if (std::strcmp(pText, kStateNames[i]) == 0)
            return static_cast<PlibStateType>(i);
    }
    VQASSERT(FALSE, "Invalid plib state %s, defaulting to Locomotion", pText);
    return Locomotion;
}

const char* StateChangeGateToyEntity::PlibStateTypeToString(PlibStateType state)
{
    // Checked as a number because a cast can put a value outside the enum's names, which would
    // read past the table.
    const int index = static_cast<int>(state);
    if (index < 0 || index > 3)
    {
        VQASSERT(FALSE, "Invalid plib state, defaulting to Locomotion");
        return kStateNames[Locomotion];
    }
    return kStateNames[index];
}

StateChangeGateToyEntity::StateChangeGateToyEntity()
    : m_WorldMatrix(Math::IdentityMatrix), m_pLeftAnimTreeHandle(nullptr), m_pRightAnimTreeHandle(nullptr),
      m_pLeftModelComponent(nullptr), m_pRightModelComponent(nullptr), m_pLeftTriggerComponent(nullptr),
      m_pRightTriggerComponent(nullptr), m_pAnimTreeComponent(nullptr), m_RightSideActive(false),
      m_LeftState(Locomotion), m_RightState(Locomotion), m_AnimTreeName{}, m_LeftMoveTo(Math::IdentityMatrix),
      m_RightMoveTo(Math::IdentityMatrix)
{
}

StateChangeGateToyEntity::~StateChangeGateToyEntity() {}

void StateChangeGateToyEntity::Init(ObjectSerializer* pSerializer)
{
    {
        // The scope covers only the entity part and must close before the gate's own keys are
        // read.
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    m_pLeftAnimTreeHandle = nullptr;
    m_pRightAnimTreeHandle = nullptr;
    // A component that is absent or of another class becomes null here, which is why later uses
    // test the pointers.
    m_pLeftTriggerComponent = dynamic_cast<TriggerComponent*>(GetComponent("LeftTriggerComponent"));
    m_pRightTriggerComponent = dynamic_cast<TriggerComponent*>(GetComponent("RightTriggerComponent"));
    m_pLeftModelComponent = dynamic_cast<ModelComponent*>(GetComponent("LeftModelComponent"));
    m_pRightModelComponent = dynamic_cast<ModelComponent*>(GetComponent("RightModelComponent"));
    m_pAnimTreeComponent = dynamic_cast<AnimTreeComponent*>(GetComponent("AnimTreeComponent"));
    m_RightSideActive = false;
    pSerializer->ReadBool("BeginRightSideActive", &m_RightSideActive);
    // The serializer hands over one reference with each handle.
    if (!pSerializer->ReadResourceHandle("LeftStateAnimTree", &m_pLeftAnimTreeHandle, true))
        VQASSERT(FALSE, "StateChangeGateToyEntity::Init - %s requires left state animtree!", GetName());
    if (!pSerializer->ReadResourceHandle("RightStateAnimTree", &m_pRightAnimTreeHandle, true))
        VQASSERT(FALSE, "StateChangeGateToyEntity::Init - %s requires right state animtree!", GetName());
    m_LeftState = PlibStateTypeFromString(pSerializer->GetEnumPointer("LeftState"));
    m_RightState = PlibStateTypeFromString(pSerializer->GetEnumPointer("RightState"));
    pSerializer->ReadMatrix("LeftMoveTo", &m_LeftMoveTo);
    pSerializer->ReadMatrix("RightMoveTo", &m_RightMoveTo);
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    // ResetWorldMatrix takes a reference and assigns it to m_WorldMatrix; the copy keeps source
    // and destination apart. The call passes the matrix just read on to the models and triggers.
    const Matrix matrix = m_WorldMatrix;
    ResetWorldMatrix(matrix);
}

void StateChangeGateToyEntity::Uninit()
{
    // Gives back the references taken in Init; clearing the pointers keeps a second Uninit from
    // releasing them twice.
    for (ResourceHandle** ppHandle : {&m_pLeftAnimTreeHandle, &m_pRightAnimTreeHandle})
    {
        if (*ppHandle)
            (*ppHandle)->Release();
        *ppHandle = nullptr;
    }
    Entity::Uninit();
}

void StateChangeGateToyEntity::Bind()
{
    // The tree component gets its model asset before the entity and its components are bound.
    PointTreeAt(m_pAnimTreeComponent, GetActiveModelComponent());
    Entity::Bind();
    // Both sides are checked, not just the active one, since the gate can flip to either while
    // running. A missing component or model fails the check too.
    for (ModelComponent* pModel : {m_pRightModelComponent, m_pLeftModelComponent})
    {
        const ModelAssetName asset(pModel);
        VQASSERT(HasSkeleton(pModel),
                 "StateChangeGateToyEntity::Bind - model '%s' in entity '%s' does not have a valid skeleton ",
                 asset.c_str(), GetName());
    }
    SetCanTick(true);
    ChannelMethods(true);
    StartTree(GetActiveAnimTreeHandle());
    // A tick of zero length followed by ApplyActivePose puts the tree's pose on the active
    // skeleton during Bind, without waiting for the first frame.
    if (m_pAnimTreeComponent)
        m_pAnimTreeComponent->Tick(0.0f);
    ApplyActivePose();
    for (TriggerComponent* pTrigger : {m_pLeftTriggerComponent, m_pRightTriggerComponent})
    {
        // The callbacks are static, so the gate travels as the user pointer and is cast back in
        // them.
        if (pTrigger)
            pTrigger->SetCallbacks(&OnTriggerEntered, &OnTriggerExited, this);
    }
    // Passing the current side changes no state but enables one model, disables the other and
    // restarts the tree through the same path as a later switch.
    ActivateRight(m_RightSideActive);
}

void StateChangeGateToyEntity::Unbind()
{
    Entity::Unbind();
    ChannelMethods(false);
}

// Adding and removing go through one table, so whatever Bind registers Unbind also takes away. The
// entries hold a raw pointer to this gate.
void StateChangeGateToyEntity::ChannelMethods(bool add)
{
    Channel* pChannel = GetChannel();
    if (!pChannel)
        return;
    typedef StateChangeGateToyEntity G;
    const GateMethod methods[] = {
        GateMethod(ArgSig("ActivateRight", typeid(ResourceHandle*)), this, &G::OnActivateRight),
        GateMethod(ArgSig("ActivateLeft", typeid(ResourceHandle*)), this, &G::OnActivateLeft),
    };
    for (const GateMethod& method : methods)
    {
        if (add)
            pChannel->AddMethod(method);
        else
            pChannel->RemoveMethod(method);
    }
}

// The argument is ignored. Activating the side that is already active still stops and restarts its
// tree.
void StateChangeGateToyEntity::OnActivateRight(const ArgList&)
{
    ActivateRight(true);
}

void StateChangeGateToyEntity::OnActivateLeft(const ArgList&)
{
    ActivateRight(false);
}

ResourceHandle* StateChangeGateToyEntity::GetActiveAnimTreeHandle() const
{
    return m_RightSideActive ? m_pRightAnimTreeHandle : m_pLeftAnimTreeHandle;
}

ModelComponent* StateChangeGateToyEntity::GetActiveModelComponent() const
{
    return m_RightSideActive ? m_pRightModelComponent : m_pLeftModelComponent;
}

TriggerComponent* StateChangeGateToyEntity::GetActiveTriggerComponent() const
{
    return m_RightSideActive ? m_pRightTriggerComponent : m_pLeftTriggerComponent;
}

StateChangeGateToyEntity::PlibStateType StateChangeGateToyEntity::GetActivePlibState() const
{
    return m_RightSideActive ? m_RightState : m_LeftState;
}

const Matrix& StateChangeGateToyEntity::GetActiveMoveTo() const
{
    return m_RightSideActive ? m_RightMoveTo : m_LeftMoveTo;
}

bool StateChangeGateToyEntity::ActiveModelHasSkeleton() const
{
    return HasSkeleton(GetActiveModelComponent());
}

void StateChangeGateToyEntity::ApplyActivePose()
{
    // The skeleton test also proves that the active component and its model exist, so the chain of
    // calls below needs no further checks.
    if (m_pAnimTreeComponent && ActiveModelHasSkeleton())
        m_pAnimTreeComponent->ApplyPose(GetActiveModelComponent()->GetModel()->WriteSkeleton());
}

void StateChangeGateToyEntity::StartTree(ResourceHandle* pAnimTree)
{
    // A side left without its asset has no tree: nothing is started under an empty name.
    PlacedModel::TreeNameOf(pAnimTree, m_AnimTreeName);
    if (m_pAnimTreeComponent && m_AnimTreeName[0])
        m_pAnimTreeComponent->StartAnimTree(m_AnimTreeName, 1, 0.0f);
}

// The new side must be stored before the tree is pointed and played, because the GetActive methods
// used for both read m_RightSideActive.
void StateChangeGateToyEntity::ActivateRight(bool right)
{
    if (m_pLeftModelComponent)
        m_pLeftModelComponent->Enable(!right);
    if (m_pRightModelComponent)
        m_pRightModelComponent->Enable(right);
    m_RightSideActive = right;
    PointTreeAt(m_pAnimTreeComponent, GetActiveModelComponent());
    Stop();
    Play(GetActiveAnimTreeHandle());
}

void StateChangeGateToyEntity::Play(ResourceHandle* pAnimTree)
{
    // Without a skeleton there is nothing to pose, so no tree is started and m_AnimTreeName keeps
    // its old text.
    if (!ActiveModelHasSkeleton())
    {
        const ModelAssetName asset(GetActiveModelComponent());
        VQASSERT(FALSE, "Play():  StateChangeGateToyEntity %s has model %s which does not have a skeleton.", GetName(),
                 asset.c_str());
        return;
    }
    if (!m_pAnimTreeComponent)
        return;
    // m_AnimTreeName still names the tree started last; it has to be stopped before StartTree
    // overwrites the name.
    if (m_AnimTreeName[0])
        m_pAnimTreeComponent->StopAnimTree(m_AnimTreeName, -1.0f, false);
    StartTree(pAnimTree);
}

void StateChangeGateToyEntity::Stop()
{
    if (m_pAnimTreeComponent)
        m_pAnimTreeComponent->StopAllAnimTrees();
}

void StateChangeGateToyEntity::Tick(float deltaSeconds)
{
    // Both triggers tick, whichever side is active: the inactive one still has exits to report.
    if (m_pLeftTriggerComponent)
        m_pLeftTriggerComponent->Tick(deltaSeconds);
    if (m_pRightTriggerComponent)
        m_pRightTriggerComponent->Tick(deltaSeconds);
    if (!s_RenderHelpers)
        return;
    DebugGraphics::Instance()->RenderMatrix(&m_WorldMatrix, 8.0f, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu);
    for (TriggerComponent* pTrigger : {m_pLeftTriggerComponent, m_pRightTriggerComponent})
    {
        if (pTrigger)
            pTrigger->Render();
    }
}

// Animation advances here and reaches the skeleton in Resolve.
void StateChangeGateToyEntity::PostTick(float deltaSeconds)
{
    if (m_pAnimTreeComponent)
        m_pAnimTreeComponent->Tick(deltaSeconds);
}

void StateChangeGateToyEntity::Resolve()
{
    // When no tree is playing the gate writes no pose, so the skeleton is left as it is.
    if (m_pAnimTreeComponent && m_pAnimTreeComponent->IsAnimTreePlaying())
        ApplyActivePose();
}

// Both sides share one matrix, so the inactive model and trigger are already in place when the
// gate flips.
void StateChangeGateToyEntity::ResetWorldMatrix(const Matrix& matrix)
{
    m_WorldMatrix = matrix;
    for (ModelComponent* pModel : {m_pLeftModelComponent, m_pRightModelComponent})
    {
        if (pModel)
            pModel->SetWorldMatrix(m_WorldMatrix);
    }
    for (TriggerComponent* pTrigger : {m_pLeftTriggerComponent, m_pRightTriggerComponent})
    {
        if (pTrigger)
            pTrigger->SetWorldMatrix(&m_WorldMatrix);
    }
}

float StateChangeGateToyEntity::GetBoundingBox(Vector* pCenter, Vector* pHalfExtents)
{
    return PlacedModel::GetBoundingBox(GetActiveModelComponent(), pCenter, pHalfExtents);
}

void StateChangeGateToyEntity::GetRenderables(ContainerList<Renderable*>* pList)
{
    PlacedModel::GetRenderables(GetActiveModelComponent(), pList);
}

void StateChangeGateToyEntity::OnTriggerEntered(TriggerComponent* pTrigger, ResourceHandle* pEntity, void* pUser)
{
    StateChangeGateToyEntity* pGate = static_cast<StateChangeGateToyEntity*>(pUser);
    // An entry into the inactive side's trigger is dropped, so it neither flips the gate nor
    // queues an event.
    if (!pGate || pTrigger != pGate->GetActiveTriggerComponent())
        return;
    Matrix target;
    // The move-to matrix is relative to the gate; multiplying by the gate's matrix puts the target
    // in the world.
    Math::Multiply(&target, pGate->GetActiveMoveTo(), pGate->m_WorldMatrix);
    // The event must be built before the flip, while the GetActive methods still describe the side
    // that was entered. With the left side active and LeftState "Balloon", it carries "Balloon"
    // and the left target, and only then does the right side take over.
    pGate->GetChannel()->QueueEvent(
        ArgList("GateTriggered", pEntity, PlibStateTypeToString(pGate->GetActivePlibState()), target));
    pGate->ActivateRight(!pGate->m_RightSideActive);
}

void StateChangeGateToyEntity::OnTriggerExited(TriggerComponent* pTrigger, ResourceHandle* pEntity, void* pUser)
{
    StateChangeGateToyEntity* pGate = static_cast<StateChangeGateToyEntity*>(pUser);
    if (!pGate)
        return;
    // The state comes from the trigger that was left, not from the active side. Entering the left
    // trigger has usually flipped the gate to the right by the time of the exit, yet the event
    // still carries the left state. Exits are not filtered by side.
    const PlibStateType form = pTrigger == pGate->m_pLeftTriggerComponent ? pGate->m_LeftState : pGate->m_RightState;
    pGate->GetChannel()->QueueEvent(ArgList("GateExited", pEntity, PlibStateTypeToString(form)));
}
