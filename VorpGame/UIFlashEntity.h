#pragma once
// A front-end or level entity that carries one Flash movie (its component "FlashComponent"). It keeps
// ticking while the game is paused, so menus over a paused game stay alive; the credits movie
// ("UI_Credits", any case) stops. Until the Flash component lands, the loading transition "UI_Loading"
// without a component answers as its movie would: enabled, it reports "TransInComplete"; asked to
// "Invoke" "TransitionOut", it reports "TransOutComplete". The start-up movie "UI_Startup" without a
// component has no videos to play: bound enabled, or enabled, it reports "IntroVideosComplete" at
// once. Main thread only.
#include "Tools/Engine/Core/Entity.h"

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
    /// Ticks and pause-ticks; the stand-in loading movie adds its "Invoke"; the stand-in start-up
    /// movie bound enabled reports its videos ended.
    void Bind() override;
    void Unbind() override;
    /// Pause-ticks as it ticks, except the credits movie.
    void PauseTick(float deltaSeconds) override;
    /// Nothing when the value is the entity's present one. The stand-in loading movie reports its
    /// transition in on each enabling call, since the game resets the movie before enabling it.
    void Enable(bool on) override;

    Component* GetFlashComponent() const { return m_pFlashComponent; }
    /// "Invoke"(handle, function name) of the stand-in loading movie.
    void OnInvoke(const ArgList& list);

private:
    bool IsStandInLoadingMovie() const;
    bool IsStandInStartupMovie() const;
    /// "CustomEventString"(own handle, name, value), queued as a movie's answer comes on a later frame.
    void QueueEventString(const char* pName, const char* pValue);

    Component* m_pFlashComponent;
    bool m_InvokeAdded;
};
