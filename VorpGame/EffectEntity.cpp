/*
 * Ties an effect component to an entity's place in a level and to the calls that start and stop
 * it. Init finds the component and reads the matrix; Bind then registers channel methods whose
 * handlers end in the public calls, and Unbind takes them off again. Tick hands over the elapsed
 * time alone, while the matrix is passed on in Init, Resolve and ResetWorldMatrix. The component
 * pointer may be null, and the calls that forward to it then do nothing.
 */
#include "VorpGame/EffectEntity.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Effects/EffectComponent.h"

#include <typeinfo>

Resource::DefaultSerializer<EffectEntity> EffectEntity::s_Serializer("QN.Data.Level.EffectEntityData");

VQ_DEFINE_RESOURCE_TYPE(EffectEntity, "EffectEntity", "Entity", &EffectEntity::s_Serializer)

EffectEntity::EffectEntity() : m_pEffectComponent(nullptr), m_WorldMatrix(Math::IdentityMatrix) {}

EffectEntity::~EffectEntity() {}

void EffectEntity::Init(ObjectSerializer* pSerializer)
{
    {
        // The base class reads its fields under its own namespace; the scope closes before
        // "WorldMatrix" is read.
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    // Null both when there is no such component and when it has another type, hence the tests
    // before each use.
    m_pEffectComponent = dynamic_cast<EffectComponent*>(GetComponent("EffectComponent"));
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    if (m_pEffectComponent)
        m_pEffectComponent->SetParentMatrix(m_WorldMatrix);
}

// One table serves adding and removing, so RemoveMethod gets the same signature, object and
// handler that AddMethod got.
void EffectEntity::ChangeMethods(bool add)
{
    typedef void (EffectEntity::*Handler)(const ArgList&);
    struct Method
    {
        const char* m_pName;
        Handler m_Handler;
    };
    static const Method kMethods[] = {
        {"Start", &EffectEntity::OnStart},
        {"Stop", &EffectEntity::OnStop},
        {"TurnOff", &EffectEntity::OnTurnOff},
        {"Deactivate_TurnOff", &EffectEntity::OnDeactivateTurnOff},
    };
    Channel* pChannel = GetChannel();
    if (!pChannel)
        return;
    for (const Method& method : kMethods)
    {
        ArgSig sig(method.m_pName);
        sig.AddResourceHandle();
        if (add)
            pChannel->AddMethod(MethodMap<EffectEntity>(sig, this, method.m_Handler));
        else
            pChannel->RemoveMethod(MethodMap<EffectEntity>(sig, this, method.m_Handler));
    }
}

void EffectEntity::Bind()
{
    Entity::Bind();
    SetCanTick(true);
    ChangeMethods(true);
}

void EffectEntity::Unbind()
{
    Entity::Unbind();
    ChangeMethods(false);
}

void EffectEntity::Tick(float deltaSeconds)
{
    if (m_pEffectComponent)
        m_pEffectComponent->Tick(deltaSeconds);
}

void EffectEntity::Resolve()
{
    if (!m_pEffectComponent)
        return;
    m_pEffectComponent->SetParentMatrix(m_WorldMatrix);
    m_pEffectComponent->Resolve();
}

void EffectEntity::ResetWorldMatrix(const Matrix& matrix)
{
    m_WorldMatrix = matrix;
    if (m_pEffectComponent)
        m_pEffectComponent->SetParentMatrix(m_WorldMatrix);
}

void EffectEntity::Start()
{
    if (m_pEffectComponent)
        m_pEffectComponent->Start();
}

void EffectEntity::Stop()
{
    if (m_pEffectComponent)
        m_pEffectComponent->Stop();
}

void EffectEntity::TurnOff(float delay)
{
    if (m_pEffectComponent)
        m_pEffectComponent->TurnOff(delay);
}

void EffectEntity::Deactivate_TurnOff(float delay)
{
    if (m_pEffectComponent)
        m_pEffectComponent->Deactivate_TurnOff(delay);
}

float EffectEntity::DelayArgument(const ArgList& list)
{
    // Argument 0 is the handle. The count is tested first, so argument 1 is asked for its type
    // only when it exists; an int there gives 0, not a converted value.
    if (list.GetCount() < 2 || *list.GetArgSig().GetType(1) != typeid(float))
        return 0.0f;
    return list.GetFloat(1);
}
