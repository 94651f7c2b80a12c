#pragma once
// One Flash movie on an entity: reads the movie asset and the drawing settings from level data, owns
// the movie player, adds the entity's channel methods that drive the movie, queues the movie events
// ("Played", "Stopped", "Paused", "MovieReset"), ticks the movie with the entity, draws it only
// while entity and component are enabled, and rebuilds it when the tools link reloads its asset.
// Main thread only.
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/UI/SWFPlayer.h"

class ArgList;
class ResourceHandle;

class FlashComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    static DefaultSerializer<FlashComponent> s_Serializer;

    FlashComponent();
    ~FlashComponent() override;

    /// "SWFAsset", "WantsCursor", "MovieSendsShowEvent", "MovieSendsHideEvent", "RenderDepth",
    /// "RenderForeground"; not playing.
    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Component::Init;
    /// The channel methods and reload listeners, a reference on the owner, and the movie.
    void Bind() override;
    void Unbind() override;
    void Tick(float deltaSeconds) override;
    /// Plays while entity and component are enabled; otherwise stops and collects garbage.
    void StateChanged() override;
    void Reset() override;
    /// Only queues "Paused": the movie keeps running.
    void Pause() override;
    void Play() override;
    void Stop() override;

    // Typed operations (under the owner entity's heap). A missing variable, or one of another
    // kind, reads as "", 0, false or 0.0.
    void Invoke(const char* pFunction, const char* pSignature, ...);
    void Invoke(const ArgList& list);
    void NotifyEvent(const char* pSource, const ArgList& list);
    void SetVariableString(const char* pPath, const char* pValue);
    void SetVariableInt(const char* pPath, int value);
    void SetVariableBool(const char* pPath, bool value);
    void SetVariableFloat(const char* pPath, float value);
    /// A negative count asserts and sets nothing; the values are copied.
    void SetArrayInt(const char* pPath, int* pValues, int count);
    void SetArrayFloat(const char* pPath, float* pValues, int count);
    /// Valid until the variable changes.
    const char* GetVariableString(const char* pPath);
    int GetVariableInt(const char* pPath);
    bool GetVariableBool(const char* pPath);
    float GetVariableFloat(const char* pPath);
    bool WantsCursor() const { return m_WantsCursor; }
    bool HitTest(int type);

    SWFPlayer* GetPlayer() { return &m_Player; }
    ResourceHandle* GetSWFAssetHandle() const { return m_pSWFAssetHandle; }
    bool IsPlaying() const { return m_Playing; }
    Renderer::RenderStage GetRenderStage() const { return m_RenderStage; }
    bool MovieSendsShowEvent() const { return m_MovieSendsShowEvent; }
    bool MovieSendsHideEvent() const { return m_MovieSendsHideEvent; }

    // Channel methods and listeners.
    void OnPlay(const ArgList& list);
    void OnReset(const ArgList& list);
    void OnPause(const ArgList& list);
    void OnStop(const ArgList& list);
    void OnInvoke(const ArgList& list);
    void OnSetVariableString(const ArgList& list);
    void OnSetVariableInt(const ArgList& list);
    void OnSetVariableBool(const ArgList& list);
    void OnSetVariableFloat(const ArgList& list);
    void OnForceGarbageCollect(const ArgList& list);
    void OnNotifyAssetReloading(const ArgList& list);
    void OnPostAssetReloaded(const ArgList& list);

private:
    void AddChannelMaps(bool add);
    void InitializePlayer();
    bool IsOwnerAndComponentEnabled() const;
    void QueueMovieEvent(const char* pName);
    void SetValue(const char* pPath, GFxValue value);
    /// Undefined when missing.
    GFxValue GetValue(const char* pPath);
    ResourceHandle* GetOwnerHandle() const;

    ResourceHandle* m_pSWFAssetHandle;
    bool m_MovieSendsShowEvent;
    bool m_MovieSendsHideEvent;
    bool m_WantsCursor;
    float m_RenderDepth;
    bool m_Playing;
    Renderer::RenderStage m_RenderStage;
    SWFPlayer m_Player;
    bool m_Bound;
    bool m_OwnerReferenced;
};
