/*
 * Plays a movie component as a level entity, in normal ticks and in pause ticks alike. Both routes
 * end in Tick, which lets the base entity advance the movie and steps in only when the base has
 * passed it over.
 */
#include "VorpGame/UIFlashEntity.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/UI/FlashComponent.h"

#include <strings.h>

Resource::DefaultSerializer<UIFlashEntity> UIFlashEntity::s_Serializer("QN.Data.Level.UIFlashEntityData");

VQ_DEFINE_RESOURCE_TYPE(UIFlashEntity, "UIFlashEntity", "Entity", &UIFlashEntity::s_Serializer)

UIFlashEntity::UIFlashEntity() : m_pFlashComponent(nullptr) {}

UIFlashEntity::~UIFlashEntity() = default;

void UIFlashEntity::Init(ObjectSerializer* pSerializer)
{
    {
        // The entity's own values sit in the level data's "EntityData".
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    m_pFlashComponent = dynamic_cast<FlashComponent*>(GetComponent("FlashComponent"));
}

void UIFlashEntity::Uninit()
{
    Entity::Uninit();
}

void UIFlashEntity::Bind()
{
    SetCanTick(true);
    SetCanPauseTick(true);
    Entity::Bind();
}

void UIFlashEntity::Unbind()
{
    Entity::Unbind();
}

void UIFlashEntity::Tick(float deltaSeconds)
{
    Entity::Tick(deltaSeconds);
    if (!m_pFlashComponent)
        return;
    // The entity's tick has already advanced a tickable, enabled and running movie: a second call
    // would play it at twice its rate.
    const ObjectState state = m_pFlashComponent->GetState();
    // Catches a movie that fails at least one of the three tests, such as one that is enabled and
    // tickable but not running, so it still advances once per call.
    if (!(state.CanTick() && state.IsEnabled() && state.IsRunning()))
        m_pFlashComponent->Tick(deltaSeconds);
}

void UIFlashEntity::PostTick(float deltaSeconds)
{
    Entity::PostTick(deltaSeconds);
}

void UIFlashEntity::PauseTick(float deltaSeconds)
{
    // The entity with this name, in upper or lower case, stands still during pause ticks; the rest
    // advance as in a normal tick.
    if (strcasecmp(GetName(), "UI_Credits") == 0)
        return;
    Tick(deltaSeconds);
}

void UIFlashEntity::Resolve()
{
    Entity::Resolve();
}

void UIFlashEntity::Enable(bool on)
{
    // Passes on changes only: enabling an entity that is already enabled never reaches the base
    // class, so its work is not repeated.
    if (on != GetState().IsEnabled())
        Entity::Enable(on);
}
