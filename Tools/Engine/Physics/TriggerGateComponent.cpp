/*
 * Tells on which side of a plane entities stand when they enter and leave a volume. Init merges
 * the two halves of a gate into one inner trigger, which does the detecting and filtering. Its
 * callbacks, installed by SetCallbacks, bring entries and exits to ReportSide, where the sign of
 * the entity's distance along the gate's look axis picks the side, its callback and its event. The
 * life cycle calls are passed on to the inner trigger, a plain member. The gate is placed with
 * SetWorldMatrix after Init, and again after a resize.
 */
#include "Tools/Engine/Physics/TriggerGateComponent.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"

Component::DefaultSerializer<TriggerGateComponent>
    TriggerGateComponent::s_Serializer("QN.Data.Level.TriggerGateComponentData");

VQ_DEFINE_COMPONENT_TYPE(TriggerGateComponent, "TriggerGateComponent", "Component", &TriggerGateComponent::s_Serializer)

namespace
{
void ReadTrigger(ObjectSerializer* pSerializer, const char* pName, Trigger* pTrigger)
{
    SerializerScope scope(pName, pSerializer);
    pSerializer->ReadMatrix("Matrix", &pTrigger->m_Matrix);
    pSerializer->ReadVolume("Volume", &pTrigger->m_Volume);
}

/// `matrix` moved along its own look axis by `distance`.
Matrix AlongLook(const Matrix& matrix, float distance)
{
    // The rotation is kept and only the translation changes. A negative distance moves towards
    // side B; the distance is in world units only while the look axis has unit length.
    const Vector look = matrix.GetLook();
    const Vector at = matrix.GetTranslation();
    Matrix moved = matrix;
    moved.SetTranslation(Vector(at.vector.x + look.vector.x * distance, at.vector.y + look.vector.y * distance,
                                at.vector.z + look.vector.z * distance));
    return moved;
}
} // namespace

TriggerGateComponent::TriggerGateComponent()
    : m_pUserData(nullptr), m_pEnteredACallback(nullptr), m_pExitedACallback(nullptr), m_pEnteredBCallback(nullptr),
      m_pExitedBCallback(nullptr)
{
    // An inherited field, so it cannot stand in the initializer list above.
    m_LocalMatrix = Math::IdentityMatrix;
}

TriggerGateComponent::~TriggerGateComponent() {}

void TriggerGateComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    {
        SerializerScope scope(Component::GetNamespace(), pSerializer);
        Component::Init(pSerializer, pParent);
    }
    Gate gate;
    {
        SerializerScope scope("TriggerGate", pSerializer);
        pSerializer->ReadMatrix("Matrix", &gate.m_Matrix);
        ReadTrigger(pSerializer, "TriggerVolumeA", &gate.m_TriggerA);
        ReadTrigger(pSerializer, "TriggerVolumeB", &gate.m_TriggerB);
    }
    char playerFilter[TriggerComponent::kFilterTextSize];
    // Read after the "TriggerGate" scope has closed: the filters lie beside that block, not in it.
    // The player filter becomes an enumeration value here, while the entity filter goes on as text
    // for the inner trigger to resolve.
    TriggerComponent::ReadFilterText(pSerializer, "PlayerTypeFilter", playerFilter);
    char entityFilter[TriggerComponent::kFilterTextSize];
    TriggerComponent::ReadFilterText(pSerializer, "EntityTypeFilter", entityFilter);
    InitGate(gate, pParent, TriggerComponent::PlayerFilterTypeFromString(playerFilter), entityFilter);
}

void TriggerGateComponent::Init(const Gate& gate, Resource* pParent, TriggerComponent::PlayerFilterType playerFilter,
                                const char* pEntityFilter)
{
    Component::Init("TriggerGate", pParent, true);
    InitGate(gate, pParent, playerFilter, pEntityFilter);
}

void TriggerGateComponent::InitGate(const Gate& gate, Resource* pParent,
                                    TriggerComponent::PlayerFilterType playerFilter, const char* pEntityFilter)
{
    m_LocalMatrix = gate.m_Matrix;
    // Side A's rotation, centred on the gate; side B only lengthens it.
    Trigger trigger;
    // Only A's rotation survives. The offsets of both halves are dropped, so the volume reaches
    // equally far to either side of the gate's origin.
    trigger.m_Matrix = gate.m_TriggerA.m_Matrix;
    trigger.m_Matrix.SetTranslation(Vector(0.0f, 0.0f, 0.0f));
    Volume volume = gate.m_TriggerA.m_Volume;
    // The length along the look axis is the height for a cylinder and the depth otherwise. Depths
    // of 2 for A and 3 for B give one volume of depth 5, with faces 2.5 in front of and behind the
    // gate.
    if (volume.GetShape() == ShapeType_Cylinder)
        volume.SetHeight(volume.GetHeight() + gate.m_TriggerB.m_Volume.GetHeight());
    else
        volume.SetDepth(volume.GetDepth() + gate.m_TriggerB.m_Volume.GetDepth());
    trigger.m_Volume = volume;
    m_TriggerComponent.Init(trigger, pParent, playerFilter, pEntityFilter);
}

void TriggerGateComponent::SetCallbacks(Callback pEnteredA, Callback pExitedA, Callback pEnteredB, Callback pExitedB,
                                        void* pUserData)
{
    m_pEnteredACallback = pEnteredA;
    m_pExitedACallback = pExitedA;
    m_pEnteredBCallback = pEnteredB;
    m_pExitedBCallback = pExitedB;
    m_pUserData = pUserData;
    // The inner trigger gets the gate itself as user data, so the static callbacks can find their
    // way back; the caller's pointer stays in the gate for the side callbacks.
    m_TriggerComponent.SetCallbacks(&OnTriggerEntered, &OnTriggerExited, this);
}

void TriggerGateComponent::SetWorldMatrix(const Matrix* pWorldMatrix)
{
    Matrix placement;
    // Local first, then the owner. The inner trigger puts its own local matrix in front of this,
    // giving inner local x gate local x owner.
    Math::Multiply(&placement, m_LocalMatrix, *pWorldMatrix);
    m_TriggerComponent.SetWorldMatrix(&placement);
}

void TriggerGateComponent::GetWorldMatrix(Matrix* pMatrix)
{
    // The inner trigger stands at its local matrix within the gate: undo that first.
    Matrix world, local, inverse;
    m_TriggerComponent.GetWorldMatrix(&world);
    m_TriggerComponent.GetLocalMatrix(&local);
    inverse = Math::IdentityMatrix;
    Math::Inverse(&inverse, local);
    // Inverse inner local x (inner local x gate local x owner) leaves gate local x owner. Without
    // this step the look axis would carry side A's rotation and the sides could be judged against
    // the wrong plane.
    Math::Multiply(pMatrix, inverse, world);
}

void TriggerGateComponent::OnTriggerEntered(TriggerComponent*, ResourceHandle* pEntity, void* pUserData)
{
    static_cast<TriggerGateComponent*>(pUserData)->ReportSide(Kind_Entered, pEntity);
}

void TriggerGateComponent::OnTriggerExited(TriggerComponent*, ResourceHandle* pEntity, void* pUserData)
{
    static_cast<TriggerGateComponent*>(pUserData)->ReportSide(Kind_Exited, pEntity);
}

void TriggerGateComponent::ReportSide(Kind kind, ResourceHandle* pEntity)
{
    // An entity that is no longer loaded has no position to test, so its exit is reported on
    // neither side.
    if (!ResourceHandle::CheckResourceLoaded(pEntity, __FILE__, __LINE__))
        return;
    Entity* pTarget = GetResourceAs<Entity>(pEntity, __FILE__, __LINE__);
    if (!pTarget)
        return;
    Vector position(0.0f, 0.0f, 0.0f);
    pTarget->GetPosition(&position);
    Matrix gate;
    GetWorldMatrix(&gate);
    Vector offset;
    Math::Subtract(&offset, position, gate.GetTranslation());
    // Only the sign matters. For a gate at the origin looking along +z, an entity at z = 3 gives 3
    // and is on side A, one at z = -1 gives -1 and is on side B. Exactly 0 counts as A.
    const float d = Math::DotProduct(gate.GetLook(), offset);

    Callback pA = kind == Kind_Entered ? m_pEnteredACallback : m_pExitedACallback;
    Callback pB = kind == Kind_Entered ? m_pEnteredBCallback : m_pExitedBCallback;
    const char* pEvent = nullptr;
    // The event depends on the callback: a side whose callback is null queues nothing, and the
    // other side does not step in for it. Entry and exit are judged separately, so an entity that
    // passes through gives "EnteredA" and then "ExitedB".
    if (pA && d >= 0.0f)
    {
        pA(this, pEntity, m_pUserData);
        pEvent = kind == Kind_Entered ? "EnteredA" : "ExitedA";
    }
    else if (pB && d < 0.0f)
    {
        pB(this, pEntity, m_pUserData);
        pEvent = kind == Kind_Entered ? "EnteredB" : "ExitedB";
    }
    if (!pEvent)
        return;
    ResourceHandleScope owner(GetParentResource());
    // Without an owner handle or a channel the event is dropped, though the callback has already
    // run. The user data is sent as a handle, so whoever calls SetCallbacks must pass a
    // ResourceHandle pointer or null.
    if (owner.GetHandle() && owner.GetHandle()->GetChannel())
        owner.GetHandle()->GetChannel()->QueueEvent(
            ArgList(pEvent, static_cast<ResourceHandle*>(m_pUserData), pEntity));
}

void TriggerGateComponent::Tick(float deltaSeconds)
{
    ProfilerTimer_Scope timer("Components\\Gate_Tick");
    m_TriggerComponent.Tick(deltaSeconds);
}

void TriggerGateComponent::Bind()
{
    Component::Bind();
    m_TriggerComponent.Bind();
}

void TriggerGateComponent::Unbind()
{
    // The reverse of Bind: the inner trigger goes first, while the gate's base part is still
    // bound.
    m_TriggerComponent.Unbind();
    Component::Unbind();
}

void TriggerGateComponent::StateChanged()
{
    m_TriggerComponent.StateChanged();
}

void TriggerGateComponent::ResizeTrigger(Vector& dimensions)
{
    // Exits caused by the resize come back through OnTriggerExited, so side callbacks can run
    // inside this call.
    m_TriggerComponent.ResizeTrigger(dimensions);
}

void TriggerGateComponent::Render()
{
    m_TriggerComponent.Render(Color::MakeARGB(255, 255, 255, 255));
    const Volume& volume = m_TriggerComponent.GetVolume();
    const bool cylinder = volume.GetShape() == ShapeType_Cylinder;
    // The same choice of axis as in InitGate: a cylinder's height runs along the look axis, which
    // leaves its depth as the height of the drawn face.
    const float half = (cylinder ? volume.GetHeight() : volume.GetDepth()) * 0.5f;
    const float height = cylinder ? volume.GetDepth() : volume.GetHeight();
    const bool occupied = m_TriggerComponent.GetNumIntersecting() > 0;
    const unsigned int green = Color::MakeARGB(255, 0, 255, 0);
    Matrix gate;
    GetWorldMatrix(&gate);
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    pGraphics->SetColor(occupied ? green : Color::MakeARGB(255, 0, 0, 255));
    // Side A's face, blue while empty; the red one below is side B's. With a depth of 5 they stand
    // at +2.5 and -2.5 along the look axis.
    pGraphics->RenderSquare(volume.GetWidth(), height, false, AlongLook(gate, half));
    pGraphics->SetColor(occupied ? green : Color::MakeARGB(255, 255, 0, 0));
    pGraphics->RenderSquare(volume.GetWidth(), height, false, AlongLook(gate, -half));
    pGraphics->RenderMatrix(&gate, half, Color::MakeARGB(255, 255, 0, 0), green, Color::MakeARGB(255, 0, 0, 255));
}

void TriggerGateComponent::Uninit()
{
    m_TriggerComponent.Uninit();
    // Placement and callbacks are cleared, so a gate initialised again reports no sides until
    // SetCallbacks is called anew.
    m_LocalMatrix = Math::IdentityMatrix;
    m_pUserData = nullptr;
    m_pEnteredACallback = nullptr;
    m_pExitedACallback = nullptr;
    m_pEnteredBCallback = nullptr;
    m_pExitedBCallback = nullptr;
    Component::Uninit();
}
