/*
 * Loads three kinds of level entity from data and passes work on to their components. Init reads
 * the shared entity part in a nested namespace first, then the class's own keys, and the path and
 * time line then look up a component by name and keep a pointer that may be null. For AI paths,
 * Bind turns ticking on, and the tick draws the component's spline while a registry switch allows
 * it. The time line turns ticking on in Init instead.
 */
#include "VorpGame/LevelMarkerEntities.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Physics/SplineComponent.h"
#include "Tools/Engine/Script/TimeLineComponent.h"

Resource::DefaultSerializer<MarkerEntity> MarkerEntity::s_Serializer("QN.Data.Level.MarkerEntityData");
Resource::DefaultSerializer<AIPathEntity> AIPathEntity::s_Serializer("QN.Data.Level.AIPathEntityData");
Resource::DefaultSerializer<TimeLineEntity> TimeLineEntity::s_Serializer("QN.Data.Level.TimeLineEntityData");

VQ_DEFINE_RESOURCE_TYPE(MarkerEntity, "MarkerEntity", "Entity", &MarkerEntity::s_Serializer)
VQ_DEFINE_RESOURCE_TYPE(AIPathEntity, "AIPathEntity", "Entity", &AIPathEntity::s_Serializer)
VQ_DEFINE_RESOURCE_TYPE(TimeLineEntity, "TimeLineEntity", "Entity", &TimeLineEntity::s_Serializer)

namespace
{
RegistryBool s_RenderPathHelpers("Entity\\AI Path", "RenderHelpers", false);

void InitEntityPart(Entity* pEntity, ObjectSerializer* pSerializer)
{
    // The scope ends with this function, so the caller's next reads, such as "WorldMatrix", are
    // back in its own namespace.
    SerializerScope scope(Entity::GetNamespace(), pSerializer);
    // The qualified call bypasses virtual dispatch; a plain Init would re-enter the derived Init
    // that called this helper and never end.
    pEntity->Entity::Init(pSerializer);
}

// Expects 0..1, as nothing clamps here; 0.5 gives 127.5 and so 127.
unsigned char ColorByte(float value)
{
    return static_cast<unsigned char>(Math::TruncateToInt(value * 255.0f));
}
} // namespace

MarkerEntity::MarkerEntity() : m_WorldMatrix(Math::IdentityMatrix) {}

MarkerEntity::~MarkerEntity() {}

void MarkerEntity::Init(ObjectSerializer* pSerializer)
{
    InitEntityPart(this, pSerializer);
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
}

AIPathEntity::AIPathEntity()
    : m_WorldMatrix(Math::IdentityMatrix), m_pSplineComponent(nullptr),
      m_EditorColor(PackEditorColor(Vector(1.0f, 1.0f, 1.0f, 0.0f)))
{
}

AIPathEntity::~AIPathEntity() {}

unsigned int AIPathEntity::PackEditorColor(const Vector& color)
{
    // W holds alpha and goes first: the default (1, 1, 1, 0) packs to 0x00FFFFFF.
    return Color::MakeARGB(ColorByte(color.GetW()), ColorByte(color.GetX()), ColorByte(color.GetY()),
                           ColorByte(color.GetZ()));
}

void AIPathEntity::Init(ObjectSerializer* pSerializer)
{
    InitEntityPart(this, pSerializer);
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    Vector color(1.0f, 1.0f, 1.0f, 0.0f);
    pSerializer->ReadColor("EditorColor", &color);
    m_EditorColor = PackEditorColor(color);
    m_pSplineComponent = dynamic_cast<SplineComponent*>(GetComponent("SplineComponent"));
    if (m_pSplineComponent)
        m_pSplineComponent->SetWorldMatrix(&m_WorldMatrix);
}

void AIPathEntity::Bind()
{
    Entity::Bind();
    SetCanTick(true);
}

void AIPathEntity::Unbind()
{
    Entity::Unbind();
}

void AIPathEntity::Tick(float)
{
    if (!s_RenderPathHelpers || !GetPath())
        return;
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    pGraphics->SetColor(m_EditorColor);
    // Identity, because Init already gave the component the world matrix; passing that matrix here
    // would place the spline twice.
    pGraphics->RenderSpline(*GetPath(), Math::IdentityMatrix, 0.5f, 3);
}

const Spline* AIPathEntity::GetPath() const
{
    return m_pSplineComponent ? m_pSplineComponent->GetSpline() : nullptr;
}

TimeLineEntity::TimeLineEntity() : m_pTimeLineComponent(nullptr) {}

TimeLineEntity::~TimeLineEntity() {}

void TimeLineEntity::Init(ObjectSerializer* pSerializer)
{
    InitEntityPart(this, pSerializer);
    m_pTimeLineComponent = dynamic_cast<TimeLineComponent*>(GetComponent("TimeLineComponent"));
    SetCanTick(true);
}

void TimeLineEntity::Uninit()
{
    Entity::Uninit();
}

void TimeLineEntity::Tick(float deltaSeconds)
{
    Entity::Tick(deltaSeconds);
}
