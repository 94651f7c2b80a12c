#pragma once
// A front-end or level entity that carries one Flash movie (its component "FlashComponent"): menus,
// the heads-up display, pop-ups, the loading transition. It keeps ticking while the game is paused,
// so menus over a paused game stay alive; the credits movie ("UI_Credits", any case) stops. The
// game system listens on this type's channel for the movies' string events. Main thread only.
#include "Tools/Engine/Core/Entity.h"

class FlashComponent;

class UIFlashEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<UIFlashEntity> s_Serializer;

    UIFlashEntity();
    ~UIFlashEntity() override;
    /// The entity part; finds the component "FlashComponent".
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    void Uninit() override;
    /// Ticks and pause-ticks.
    void Bind() override;
    void Unbind() override;
    /// The entity's tick, then the movie's: the movie advances once a tick, also when the entity's
    /// tick passed its component over (disabled or not running).
    void Tick(float deltaSeconds) override;
    void PostTick(float deltaSeconds) override;
    /// As Tick, except the credits movie, which stays still while paused.
    void PauseTick(float deltaSeconds) override;
    void Resolve() override;
    /// Nothing when the value is the entity's present one.
    void Enable(bool on) override;

    FlashComponent* GetFlashComponent() const { return m_pFlashComponent; }

private:
    FlashComponent* m_pFlashComponent;
};
